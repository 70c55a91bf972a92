/*
 * Loads or copies a picture and keeps a second, masked copy while transparency is on. Each way of
 * taking a picture replaces the image, sets or clears the file name and ends in remask(), so that
 * Image() matches the new picture.
 */
#include "kernel/bitmap.h"

#include "kernel/gis_paths.h"
#include "platform/errors.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>

namespace {

std::string absolutePath(const std::string& path) { return GisPathAbsolute(GisGetCurrentDir(), path); }

} // namespace

void TGIS_Bitmap::LoadFromFile(const std::string& path)
{
    const std::string abs = absolutePath(path);
    QImageReader reader(QString::fromStdString(abs));
    // The format is told from the file's content, so a wrong extension does no harm.
    reader.setDecideFormatFromContent(true);
    // Read into a local first: a failed load throws with the old picture and name still in place.
    QImage image = reader.read();
    if (image.isNull())
        throw Exception("Cannot read the picture " + abs + ": " + reader.errorString().toStdString());
    image_ = std::move(image);
    fileName_ = abs;
    remask();
}

void TGIS_Bitmap::LoadFromStream(const QByteArray& bytes)
{
    QImage image;
    if (!image.loadFromData(bytes))
        throw Exception("Cannot read the picture from the stream");
    image_ = std::move(image);
    fileName_.clear();
    remask();
}

bool TGIS_Bitmap::LoadFromClipboardFormat()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->mimeData() || !clipboard->mimeData()->hasImage())
        return false;
    image_ = clipboard->image();
    fileName_.clear();
    remask();
    return true;
}

void TGIS_Bitmap::Assign(const TGIS_Bitmap& source)
{
    if (&source == this)
        return;
    image_ = source.image_;
    transparent_ = source.transparent_;
    fileName_ = source.fileName_;
    remask();
}

void TGIS_Bitmap::Assign(const QImage& image)
{
    image_ = image;
    fileName_.clear();
    remask();
}

void TGIS_Bitmap::SetTransparent(bool transparent)
{
    transparent_ = transparent;
    remask();
}

void TGIS_Bitmap::remask()
{
    // Dropped first, so no second copy stays when transparency is off or the picture is empty.
    masked_ = QImage();
    if (!transparent_ || Empty())
        return;
    // As a transparent bitmap of the platform: the colour of the bottom-left
    // pixel is the one left out.
    const QRgb key = image_.pixel(0, image_.height() - 1);
    // This format gives 32 bits a pixel with alpha, which the QRgb access below relies on.
    masked_ = image_.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < masked_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked_.scanLine(y));
        // Alpha is left out of the comparison, and 0 is a fully transparent pixel.
        for (int x = 0; x < masked_.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                line[x] = 0;
    }
}
