#include "model/base/picture.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>

GEVRA_PUBLISH(TPicture, TPersistent, "TPicture", p) {}

namespace {

// The resolution words of a BMP's BITMAPINFOHEADER (or a later header that
// begins like it), after the 14 bytes of the file header.
constexpr std::size_t kResolutionAt = 14 + 24;
// Pixels per metre: 100 dpi, what Qt gives an image where no screen is, so
// that the files written so far without one keep their bytes.
constexpr std::uint32_t kResolution = 3937;

bool HasResolution(const std::string& bmp)
{
    if (bmp.size() < kResolutionAt + 8)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bmp.data()) + 14;
    return (p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24) >= 40;
}

std::uint32_t GetWord(const std::string& bytes, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}

void PutWord(std::string& bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

} // namespace

std::string TPicture::SaveToBmp() const
{
    if (bitmap_.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!bitmap_.save(&buffer, "BMP"))
        return {};
    std::string bmp = bytes.toStdString();
    // Qt writes the image's resolution, which is the screen's for a new
    // image where a GUI runs and 100 dpi where none does.
    if (HasResolution(bmp)) {
        const auto [across, down] = resolution_.value_or(std::pair{kResolution, kResolution});
        PutWord(bmp, kResolutionAt, across);
        PutWord(bmp, kResolutionAt + 4, down);
    }
    return bmp;
}

bool TPicture::LoadFromBmp(const std::string& bytes)
{
    bitmap_ = QImage();
    resolution_ = {};
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX))
        return false;
    if (!bitmap_.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "BMP"))
        return false;
    if (HasResolution(bytes))
        resolution_ = std::pair{GetWord(bytes, kResolutionAt), GetWord(bytes, kResolutionAt + 4)};
    return true;
}
