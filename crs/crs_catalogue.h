#pragma once
// The six global lists of the coordinate reference system catalogue. They
// exist between BuildCrsCatalogue and FreeCrsCatalogue, which the program
// calls at start and at the end; no list is built by a static initialiser.
#include <memory>

#include "crs/cs_datum.h"
#include "crs/cs_ellipsoid.h"
#include "crs/cs_geographic.h"
#include "crs/cs_units.h"

extern std::unique_ptr<TGIS_CSUnitsList> CSUnitsList;
extern std::unique_ptr<TGIS_CSPrimeMeridianList> CSPrimeMeridianList;
extern std::unique_ptr<TGIS_CSEllipsoidList> CSEllipsoidList;
extern std::unique_ptr<TGIS_CSDatumList> CSDatumList;
extern std::unique_ptr<TGIS_CSTransformList> CSTransformList;
extern std::unique_ptr<TGIS_CSGeographicCooordinateSystemList> CSGeographicCoordinateSystemList;

// Frees any catalogue there is, resets the automatic code counter and creates
// the lists in their order of dependence: units, prime meridians,
// ellipsoids, datums, transformations, geographic systems, and then the
// projection list (CSProjList, crs/crs_proj_list.h).
void BuildCrsCatalogue();
// Frees the lists: projections, datums, transformations, ellipsoids, prime
// meridians, units, geographic systems.
void FreeCrsCatalogue();
