#include "model/base/picture.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>

GEVRA_PUBLISH(TPicture, TPersistent, "TPicture", p) {}

std::string TPicture::SaveToBmp() const
{
    if (bitmap_.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!bitmap_.save(&buffer, "BMP"))
        return {};
    return bytes.toStdString();
}

bool TPicture::LoadFromBmp(const std::string& bytes)
{
    bitmap_ = QImage();
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX))
        return false;
    return bitmap_.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "BMP");
}
