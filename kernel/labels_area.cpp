#include "kernel/labels_area.h"

#include <algorithm>
#include <cmath>

#include "kernel/gdi.h"
#include "platform/text.h"

TGIS_LabelsArea::TGIS_LabelsArea(TGIS_LabelsViewer* viewer) : viewer_(viewer) {}

bool TGIS_LabelsArea::IsDuplicate(const std::string& text) const
{
    return drawnTexts_.count(Utf8Upper(text)) != 0;
}

void TGIS_LabelsArea::AddText(const std::string& text)
{
    drawnTexts_.insert(Utf8Upper(text));
}

bool TGIS_LabelsArea::Allocate(const TGIS_Extent& e)
{
    // A partial repaint covers only part of the window, so labels of the
    // rest may lie beyond what is visible now.
    if (viewer_ && viewer_->FullPaint() && !viewer_->IncrementalPainting() &&
        !GisIsExtentInside(e, viewer_->GetVisibleExtent()))
        return false;

    const double zoom = viewer_ ? viewer_->Zoom() : 0;
    const double t = zoom > 0 ? 0.5 / zoom : 0;
    for (const TGIS_Extent& r : occupied_) {
        if (r.XMin <= e.XMax && r.XMax >= e.XMin && r.YMin <= e.YMax && r.YMax >= e.YMin) {
            // The same label met again (a second pass over one shape) keeps its place.
            return std::abs(e.XMin - r.XMin) <= t && std::abs(e.YMin - r.YMin) <= t &&
                   std::abs(e.XMax - r.XMax) <= t && std::abs(e.YMax - r.YMax) <= t;
        }
    }
    occupied_.push_back(e);
    return true;
}

bool TGIS_LabelsArea::AllocateCorners(const TGIS_Point& p1, const TGIS_Point& p2, const TGIS_Point& p3,
                                      const TGIS_Point& p4)
{
    TGIS_Extent e;
    e.XMin = std::min({p1.X, p2.X, p3.X, p4.X});
    e.XMax = std::max({p1.X, p2.X, p3.X, p4.X});
    e.YMin = std::min({p1.Y, p2.Y, p3.Y, p4.Y});
    e.YMax = std::max({p1.Y, p2.Y, p3.Y, p4.Y});
    return Allocate(e);
}

void TGIS_LabelsArea::Reset()
{
    drawnTexts_.clear();
    occupied_.clear();
}

namespace {

int TextAlignment(TGIS_LabelAlignment alignment)
{
    switch (alignment) {
    case gisLabelAlignmentLeftJustify: return 1;
    case gisLabelAlignmentCenter: return 2;
    case gisLabelAlignmentRightJustify: return 3;
    default: return 0;
    }
}

} // namespace

void TGIS_LabelsArea::MeasureText(TGIS_GDI& gdi, const std::string& text, QSize maximum,
                                  TGIS_LabelAlignment alignment, QSize& size)
{
    QRect r(0, 0, maximum.width(), maximum.height());
    gdi.DrawText(text, r, TextAlignment(alignment), 0, false, false);
    size = QSize(r.width(), r.height());
}

void TGIS_LabelsArea::DrawText(TGIS_GDI& gdi, const std::string& text, const QRect& rect, bool outline,
                               TGIS_LabelAlignment alignment, QRect& drawn)
{
    drawn = rect;
    gdi.DrawText(text, drawn, TextAlignment(alignment), 0, outline, true);
}
