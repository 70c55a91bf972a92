#pragma once
// A label that follows a polyline: laid along the first straight enough run
// of the line that is long enough for the text, above a line digitised left
// to right, below one digitised right to left, never upside down.
#include <QPoint>

#include <functional>
#include <string>
#include <vector>

#include "kernel/gdi.h"

// How one line-following label is drawn, taken from the arc's parameters.
struct TGIS_ArcLabelStyle {
    TFont Font;
    std::uint8_t Charset = 1;
    TColor HaloColor = 0xFFFFFF; // the label colour: the text's outline
    int HalfLineWidth = 0;       // pixels: the text clears the drawn line
    bool MiddleCenter = false;   // centred on the line instead of beside it
    // Asked with the label box's four screen corners when the layer allocates
    // labels; False refuses the place and the search goes on along the line.
    std::function<bool(QPoint s, QPoint p, QPoint c1, QPoint c2)> Allocate;
};

// Screen points of one part, dropping points within 4 pixels of the last
// one kept so that jitter does not break straight runs.
void GisArcLabelScreenPoints(const std::vector<QPoint>& part, std::vector<QPoint>& out);

class T_arcLabel {
public:
    struct Placement {
        QPoint TopLeft;
        double Angle = 0;     // radians, as the text drawer takes it (clockwise on the screen)
        bool Flipped = false; // the line runs right to left
    };

    T_arcLabel(const std::vector<QPoint>& points, std::string text, const TGIS_ArcLabelStyle& style);

    // Sets the context up, finds a place and draws; False when no run fits.
    bool Draw(TGIS_GDI& gdi);
    // Finds a place for text of the given size without drawing.
    bool Place(int width, int height, Placement& placement);

    static int Deviation(QPoint s, QPoint p, QPoint q);
    static QPoint Shift(QPoint s, QPoint p, QPoint q, int d);
    static QPoint PointAlong(QPoint s, QPoint p, int distance);

private:
    bool FindRun(int i, int width, int limit, QPoint& s, QPoint& p, int& deviation) const;

    const std::vector<QPoint>& points_;
    std::string text_;
    const TGIS_ArcLabelStyle& style_;
};

// Rounded Euclidean distance of two screen points.
int GisScreenDistance(QPoint a, QPoint b);
