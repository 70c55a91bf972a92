/*
 * Records drawing commands into a QPicture and converts that picture to and from SVG. Commands go
 * through the QPainter that GetCanvas opens, so playing, saving and copying close the canvas
 * before they read the picture. The save methods all build on SaveToStream. The load methods all
 * go through loadSvg, which replays the parsed SVG on a fresh canvas.
 */
#include "kernel/metafile.h"

#include <QBuffer>
#include "kernel/gis_paths.h"
#include "platform/errors.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSvgGenerator>
#include <QSvgRenderer>

namespace {

const char* const kSvgMime = "image/svg+xml";

std::string absolutePath(const std::string& path) { return GisPathAbsolute(GisGetCurrentDir(), path); }

} // namespace

TGIS_Metafile::TGIS_Metafile() = default;

// The painter has to end while picture_, the device it draws on, is still alive.
TGIS_Metafile::~TGIS_Metafile() { CloseCanvas(); }

// The recording is not rescaled: a picture drawn 100 wide and then set to 200 plays into the left
// half of its target.
void TGIS_Metafile::SetWidth(int width)
{
    CloseCanvas();
    width_ = width;
}

void TGIS_Metafile::SetHeight(int height)
{
    CloseCanvas();
    height_ = height;
}

QPainter* TGIS_Metafile::GetCanvas()
{
    if (!canvas_) {
        // Each opening starts an empty picture, so drawing again after CloseCanvas replaces the
        // earlier recording instead of adding to it.
        picture_ = QPicture();
        picture_.setBoundingRect(QRect(0, 0, width_, height_));
        canvas_ = std::make_unique<QPainter>(&picture_);
        canvas_->setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
    return canvas_.get();
}

void TGIS_Metafile::CloseCanvas()
{
    if (!canvas_)
        return;
    canvas_->end();
    canvas_.reset();
    // The bounding rectangle is the drawing size, not the extent of what was drawn.
    picture_.setBoundingRect(QRect(0, 0, width_, height_));
}

void TGIS_Metafile::Play(QPainter& painter, const QRect& target)
{
    CloseCanvas();
    if (picture_.isNull() || width_ <= 0 || height_ <= 0 || target.isEmpty())
        return;
    painter.save();
    painter.translate(target.topLeft());
    // The axes scale separately: 200x100 played into 100x100 gives 0.5 and 1, so proportions may
    // change. The cast avoids integer division.
    painter.scale(double(target.width()) / width_, double(target.height()) / height_);
    painter.drawPicture(0, 0, picture_);
    painter.restore();
}

QByteArray TGIS_Metafile::SaveToStream()
{
    CloseCanvas();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(width_, height_));
    generator.setViewBox(QRect(0, 0, width_, height_));
    {
        // The generator finishes the document when the painter ends, so the painter must leave its
        // scope before bytes are returned.
        QPainter painter(&generator);
        if (!picture_.isNull())
            painter.drawPicture(0, 0, picture_);
    }
    return bytes;
}

void TGIS_Metafile::SaveToFile(const std::string& path)
{
    const QByteArray bytes = SaveToStream();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw Exception("Cannot write the picture " + path);
}

void TGIS_Metafile::SaveToClipboardFormat()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    // The clipboard takes ownership of data, so it is not deleted here.
    auto* data = new QMimeData;
    data->setData(kSvgMime, SaveToStream());
    clipboard->setMimeData(data);
}

void TGIS_Metafile::loadSvg(const QByteArray& svg)
{
    // Parsing comes before any change, so a text that is not SVG throws with the old picture, size
    // and open canvas intact.
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        throw Exception("Not a picture");
    CloseCanvas();
    // The view box holds the drawing size in pixels; the nominal size may be
    // in millimetres, which would not come back to the same pixels.
    const QSize size = renderer.viewBox().isEmpty() ? renderer.defaultSize() : renderer.viewBox().size();
    width_ = size.width();
    height_ = size.height();
    // GetCanvas reads width_ and height_, so both are set by now; the old canvas is closed, or
    // this would hand it back.
    QPainter* canvas = GetCanvas();
    renderer.render(canvas, QRectF(0, 0, width_, height_));
    CloseCanvas();
}

void TGIS_Metafile::LoadFromFile(const std::string& path)
{
    const std::string abs = absolutePath(path);
    QFile file(QString::fromStdString(abs));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception("Cannot read the picture " + abs);
    loadSvg(file.readAll());
    // Set only after the load succeeded, so a failed one keeps the former name.
    fileName_ = abs;
}

void TGIS_Metafile::LoadFromStream(const QByteArray& svg)
{
    loadSvg(svg);
    fileName_.clear();
}

void TGIS_Metafile::LoadFromClipboardFormat()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->mimeData() || !clipboard->mimeData()->hasFormat(kSvgMime))
        throw Exception("No picture on the clipboard");
    loadSvg(clipboard->mimeData()->data(kSvgMime));
    fileName_.clear();
}

void TGIS_Metafile::Assign(TGIS_Metafile& source)
{
    if (&source == this)
        return;
    // Commits the source's unfinished drawing, which the copy would otherwise lack; this is why
    // source is not const.
    source.CloseCanvas();
    CloseCanvas();
    fileName_ = source.fileName_;
    width_ = source.width_;
    height_ = source.height_;
    picture_ = source.picture_;
}
