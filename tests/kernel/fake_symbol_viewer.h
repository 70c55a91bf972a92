#pragma once
// A viewer for symbol tests: 96 pixels per inch, a settable rotation,
// background and paint target.
#include "kernel/symbol_viewer.h"

#include <cstdlib>

namespace drawingtest {

class FakeSymbolViewer : public TGIS_SymbolViewer {
public:
    explicit FakeSymbolViewer(TGIS_GDI* gdi) : gdi(gdi) {}
    int TwipsToPixels(int size) override { return size < 0 ? -size : size * 96 / 1440; }
    int PixelsToTwips(int pixels) override { return pixels * 1440 / 96; }
    double RotationAngle() override { return rotation; }
    TColor Color() override { return background; }
    bool IsPrinting() override { return printing; }
    TGIS_GDI* GetPaintGDI() override { return gdi; }
    const std::vector<QPoint>& ScreenPoints() override { return points; }

    TGIS_GDI* gdi;
    double rotation = 0;
    TColor background = 0xFFFFFF;
    bool printing = false;
    std::vector<QPoint> points;
};

} // namespace drawingtest
