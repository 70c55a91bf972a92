#pragma once
// Holds a viewer's invalidations back for a scope: what the scope
// invalidates is gathered into one repaint at its end, also when an
// exception ends it, and a paint in between (building an R-tree lets the
// event loop run, for Esc) never draws a map half put together.
#include "viewer/viewer.h"

class TBlokadaWidoku {
public:
    explicit TBlokadaWidoku(TGIS_Viewer& viewer) : viewer_(viewer) { viewer_.Lock(); }
    ~TBlokadaWidoku() { viewer_.Unlock(); }
    TBlokadaWidoku(const TBlokadaWidoku&) = delete;
    TBlokadaWidoku& operator=(const TBlokadaWidoku&) = delete;

private:
    TGIS_Viewer& viewer_;
};
