#pragma once
// Topological repair as the geometry readers and the blob export need it,
// through the topology engine.
#include <memory>

class TGIS_Shape;

// Repairs the shape in place (rings of several polygons merged, crossings
// and duplicate points removed).
void GisRepairShapeInPlace(TGIS_Shape& shape);
// A repaired copy of the shape, which itself stays as it is; nil when
// nothing of it survives the repair.
std::unique_ptr<TGIS_Shape> GisRepairedCopy(const TGIS_Shape& shape);
