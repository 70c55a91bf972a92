#pragma once
// The small pie or bar chart drawn at a shape.
#include <QPoint>

#include <vector>

#include "kernel/gis_types.h"

class TGIS_GDI;

inline constexpr int GIS_CHART_PIE = 0;
inline constexpr int GIS_CHART_BAR = 1;

// The colour of each of the eight chart values, in order.
extern const TColor GIS_CHART_PALETTE[8];

// values[0] and values[1] are the lower and upper bound of the bar scale;
// values[2 ...] are up to eight values, 8.5e307 or more meaning missing.
// A style other than pie or bar is an internal error.
void GisDrawChart(TGIS_GDI& gdi, QPoint centre, int size, int style, const std::vector<double>& values);
