#pragma once
// A graphic scale bar for a viewer: alternately coloured boxes whose length
// stands for a ground distance of one significant digit, with that distance
// centred under them. It follows the viewer's zoom and position, and draws
// itself onto any paint device, a metafile or the clipboard.
#include <QFrame>
#include <QPainter>
#include <QRect>

#include <string>

#include "kernel/gis_types.h"
#include "kernel/gis_units.h"
#include "viewer/viewer.h"

class TGIS_Metafile;

// One box of the bar as long as `boxLength`, cut to its first significant
// digit as the number's text shows it (246.9 gives 200, 1.5e-7 gives 1e-7).
double GisScaleBarRound(double boxLength);

class TGIS_ControlScale : public QFrame, public TGIS_Subscriber {
public:
    explicit TGIS_ControlScale(QWidget* parent = nullptr);
    ~TGIS_ControlScale() override;
    TGIS_ControlScale(const TGIS_ControlScale&) = delete;
    TGIS_ControlScale& operator=(const TGIS_ControlScale&) = delete;

    TGIS_Viewer* GIS_Viewer() const { return viewer_; }
    // Follows the viewer from now on; none stops following.
    void SetGIS_Viewer(TGIS_Viewer* viewer);
    int Dividers() const { return dividers_; }
    // 0 or less becomes 1, above 100 becomes 50.
    void SetDividers(int value);
    TColor DividerColor1() const { return dividerColor1_; }
    void SetDividerColor1(TColor value);
    TColor DividerColor2() const { return dividerColor2_; }
    void SetDividerColor2(TColor value);
    TGIS_UnitsType UnitsType() const { return units_.UnitsType(); }
    void SetUnitsType(TGIS_UnitsType value);
    const std::string& UnitsTxt() const { return unitsTxt_; }
    // Appended to the number as it stands: a blank that should part them
    // belongs to the text.
    void SetUnitsTxt(const std::string& value);

    // Repaints when the viewer's zoom or position changed since the last.
    void SubscribedUpdate() override;
    void SubscribedDestroy() override;

    // Draws onto a foreign device at the resolution given (at least 10),
    // leaving its background as it is. A scale of 0 or less is the viewer's.
    void DrawOnDC(QPaintDevice& device, int pixelsPerInch, double scale, const QRect& rect);
    // The same with a painter already open on the device (a printer's page).
    void DrawOnDC(QPainter& painter, int pixelsPerInch, double scale, const QRect& rect);
    // Sizes the metafile to the control and draws into it.
    void PaintToMetafile(TGIS_Metafile& metafile, double scale);
    // The bar as a picture on the clipboard (SVG, and PNG beside it).
    virtual void CopyToClipboard(double scale);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Draws the bar with the painter into the rectangle; `foreign` leaves
    // the background unfilled.
    void DrawScale(QPainter& painter, const QRect& rect, double scale, int pixelsPerInch, bool foreign);
    bool ShowsBar() const;

    TGIS_Viewer* viewer_ = nullptr;
    int dividers_ = 5;
    TColor dividerColor1_ = 0x000000;
    TColor dividerColor2_ = 0xFFFFFF;
    TGIS_Units units_{gisUnitsTypeMeter, 1};
    std::string unitsTxt_;
    // The viewer's zoom and origin at the last repaint.
    double lastZoom_ = 0;
    TGIS_Point lastOrigin_{};
};
