/*
 * Draws a scale bar whose length stands for a round ground distance at the viewer's scale. The
 * widget's paint event, the foreign-device overloads and the metafile end in DrawScale, which
 * works out the ground length that fits the rectangle, rounds one box down and shrinks the bar to
 * match. The control subscribes to the viewer: SubscribedUpdate asks for a repaint when zoom or
 * origin changed, and SubscribedDestroy drops the pointer. With no viewer, an empty one or one at
 * its initial zoom, no bar is drawn.
 */
#include "viewer/control_scale.h"

#include <QBuffer>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPaintEvent>
#include <QPolygon>

#include <algorithm>
#include <cmath>

#include "kernel/gdi.h"
#include "kernel/gis_numbers.h"
#include "kernel/metafile.h"

namespace {

// The tolerance grows with the smaller zoom but stays at least 1e-12: for zooms near 1000 it is
// about 1e-9.
bool SameZoom(double a, double b)
{
    return std::fabs(a - b) <= std::max(1e-12, 1e-12 * std::min(std::fabs(a), std::fabs(b)));
}

// The font at the given resolution: its pixel size follows its point size.
QFont FontAt(const QFont& font, int pixelsPerInch)
{
    QFont scaled = font;
    // A font set in pixels has no point size, so its pixels are read at 96 per inch: 16 pixels are
    // 12 points, which at 300 per inch come to 50 pixels.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96;
    scaled.setPixelSize(std::max(1, static_cast<int>(std::lround(points * pixelsPerInch / 72))));
    return scaled;
}

} // namespace

double GisScaleBarRound(double boxLength)
{
    std::string text = GisFloatToStr(boxLength);
    bool seenDigit = false;
    for (char& c : text) {
        if (c == '.')
            continue;
        if (c < '0' || c > '9')
            break; // an exponent stays as it is
        if (seenDigit)
            c = '0';
        else if (c != '0')
            seenDigit = true;
    }
    return GisStrToFloat(text);
}

TGIS_ControlScale::TGIS_ControlScale(QWidget* parent) : QFrame(parent) { setAutoFillBackground(true); }

TGIS_ControlScale::~TGIS_ControlScale()
{
    if (viewer_)
        viewer_->Unsubscribe(this);
}

void TGIS_ControlScale::SetGIS_Viewer(TGIS_Viewer* viewer)
{
    if (viewer == viewer_)
        return;
    if (viewer_)
        viewer_->Unsubscribe(this);
    viewer_ = viewer;
    if (viewer_)
        viewer_->Subscribe(this);
    // Forgets the old viewer's zoom, so that the first notice of a new one standing at the same
    // zoom and origin still repaints.
    lastZoom_ = 0;
    update();
}

void TGIS_ControlScale::SetDividers(int value)
{
    // DrawScale divides by this count, so it must stay at least 1.
    if (value <= 0)
        value = 1;
    else if (value > 100)
        value = 50;
    if (value == dividers_)
        return;
    dividers_ = value;
    update();
}

void TGIS_ControlScale::SetDividerColor1(TColor value)
{
    if (value == dividerColor1_)
        return;
    dividerColor1_ = value;
    update();
}

void TGIS_ControlScale::SetDividerColor2(TColor value)
{
    if (value == dividerColor2_)
        return;
    dividerColor2_ = value;
    update();
}

void TGIS_ControlScale::SetUnitsType(TGIS_UnitsType value)
{
    if (value == units_.UnitsType())
        return;
    units_.SetUnitsType(value);
    update();
}

void TGIS_ControlScale::SetUnitsTxt(const std::string& value)
{
    if (value == unitsTxt_)
        return;
    unitsTxt_ = value;
    update();
}

void TGIS_ControlScale::SubscribedUpdate()
{
    if (!viewer_ || viewer_->IsEmpty())
        return;
    const TGIS_Point origin = viewer_->Origin();
    if (viewer_->Zoom() == lastZoom_ && origin.X == lastOrigin_.X && origin.Y == lastOrigin_.Y)
        return;
    lastZoom_ = viewer_->Zoom();
    lastOrigin_ = origin;
    update();
}

void TGIS_ControlScale::SubscribedDestroy()
{
    // The viewer is going away: with the pointer cleared, neither the destructor nor SetGIS_Viewer
    // unsubscribes from it later.
    viewer_ = nullptr;
    update();
}

void TGIS_ControlScale::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        update();
    QFrame::changeEvent(event);
}

void TGIS_ControlScale::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    DrawScale(painter, contentsRect(), 0, logicalDpiY(), false);
}

void TGIS_ControlScale::DrawOnDC(QPaintDevice& device, int pixelsPerInch, double scale, const QRect& rect)
{
    QPainter painter;
    if (!painter.begin(&device))
        return;
    DrawOnDC(painter, pixelsPerInch, scale, rect);
}

void TGIS_ControlScale::DrawOnDC(QPainter& painter, int pixelsPerInch, double scale, const QRect& rect)
{
    DrawScale(painter, rect, scale, std::max(10, pixelsPerInch), true);
}

void TGIS_ControlScale::PaintToMetafile(TGIS_Metafile& metafile, double scale)
{
    const QRect client = contentsRect();
    metafile.SetWidth(width());
    metafile.SetHeight(height());
    QPainter* canvas = metafile.GetCanvas();
    if (!canvas)
        return;
    DrawScale(*canvas, client, scale, logicalDpiY(), true);
    metafile.CloseCanvas();
}

void TGIS_ControlScale::CopyToClipboard(double scale)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    TGIS_Metafile metafile;
    PaintToMetafile(metafile, scale);
    // Programs that take no SVG take the same bar as a picture.
    QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    DrawOnDC(image, logicalDpiY(), scale, contentsRect());
    auto* data = new QMimeData;
    data->setData("image/svg+xml", metafile.SaveToStream());
    data->setImageData(image);
    // The clipboard takes ownership of the data object, so it is not deleted here.
    clipboard->setMimeData(data);
}

bool TGIS_ControlScale::ShowsBar() const
{
    return viewer_ && !viewer_->IsEmpty() && !SameZoom(viewer_->Zoom(), TGIS_Viewer::InitialZoom);
}

void TGIS_ControlScale::DrawScale(QPainter& painter, const QRect& r, double scale, int pixelsPerInch, bool foreign)
{
    if (!ShowsBar())
        return;
    painter.save();
    painter.setClipRect(r);
    const QFont font = FontAt(this->font(), pixelsPerInch);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QColor background = palette().color(QPalette::Window);
    if (!foreign)
        painter.fillRect(r, background);
    if (scale <= 0)
        scale = viewer_->GetScale();
    const int textHeight = metrics.height();
    const double width = r.width() - 2.0 * textHeight;
    // Pixels become metres on the device, then ground units: 960 pixels at 96 per inch are 0.254
    // m, at 1:10000 and a unit factor of 1 a length of 2540. The tests below are written so that
    // NaN fails them too.
    const double real = width * (2.54 / 100) / pixelsPerInch / scale / static_cast<double>(units_.Factor());
    // A control narrower than two lines of text leaves no room for a bar.
    if (!(scale > 0) || !(width > 0) || !(real > 0) || !std::isfinite(real)) {
        painter.restore();
        return;
    }
    // One box is rounded down, so the bar cannot outgrow the width: 2540 over 5 boxes is 508, cut
    // to 500, giving 2500 and a bar of 945 of the 960 pixels.
    const double rounded = GisScaleBarRound(real / dividers_) * dividers_;
    const QString label = QString::fromStdString(GisFloatToStr(rounded) + unitsTxt_);

    const int bar = static_cast<int>(std::lround(width * rounded / real));
    const int x0 = r.left() + (r.width() - bar) / 2;
    const double box = static_cast<double>(bar) / dividers_;
    const int boxWidth = static_cast<int>(std::lround(box));
    const int h = std::max(2, textHeight / 4);
    const int gap = std::max(2, textHeight / 8);
    // Centres bar, gap and label together; in a rectangle too low for them the top edge wins and
    // the label is clipped.
    const int top = std::max(r.top(), r.top() + r.height() / 2 - (h + gap + textHeight) / 2);

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    for (int i = 1; i <= dividers_; ++i) {
        painter.setBrush(GisQColor(i % 2 == 1 ? dividerColor1_ : dividerColor2_));
        // Starts are computed from the first box, not added up, so rounding does not pile up:
        // boxes of 33.3 pixels start at 0, 33 and 67.
        const int x = i == 1 ? x0 : static_cast<int>(std::lround((i - 1) * box + x0));
        const QPolygon polygon({QPoint(x, top), QPoint(x + boxWidth, top), QPoint(x + boxWidth, top + h),
                                QPoint(x, top + h), QPoint(x, top)});
        painter.drawPolygon(polygon);
    }
    const int labelX = r.left() + r.width() / 2 - metrics.horizontalAdvance(label) / 2;
    const int labelY = top + h + std::max(2, metrics.height() / 8);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QPoint(labelX, labelY + metrics.ascent()), label);
    painter.restore();
}
