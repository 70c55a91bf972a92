#pragma once
// What symbols need of the viewer that draws them. The viewer implements it;
// the kernel's symbols depend on nothing else of it.
#include "kernel/gdi.h"

#include <QPoint>

#include <vector>

class TGIS_SymbolViewer {
public:
    virtual ~TGIS_SymbolViewer() = default;
    // Twips to pixels at the current paint target; negative sizes are
    // pixels already and come back negated.
    virtual int TwipsToPixels(int size) = 0;
    virtual int PixelsToTwips(int pixels) = 0;
    // Rotation of the map in radians.
    virtual double RotationAngle() = 0;
    // Background colour of the map.
    virtual TColor Color() = 0;
    // True while the current paint target is a printer.
    virtual bool IsPrinting() = 0;
    // The drawing context of the current paint target.
    virtual TGIS_GDI* GetPaintGDI() = 0;
    // Pixel points that a shape drawer filled before drawing.
    virtual const std::vector<QPoint>& ScreenPoints() = 0;
};
