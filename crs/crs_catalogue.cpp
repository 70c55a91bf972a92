#include "crs/crs_catalogue.h"

#include "crs/crs_proj_list.h"

std::unique_ptr<TGIS_CSUnitsList> CSUnitsList;
std::unique_ptr<TGIS_CSPrimeMeridianList> CSPrimeMeridianList;
std::unique_ptr<TGIS_CSEllipsoidList> CSEllipsoidList;
std::unique_ptr<TGIS_CSDatumList> CSDatumList;
std::unique_ptr<TGIS_CSTransformList> CSTransformList;
std::unique_ptr<TGIS_CSGeographicCooordinateSystemList> CSGeographicCoordinateSystemList;

void BuildCrsCatalogue()
{
    FreeCrsCatalogue();
    CSResetCodeCounter();
    // Each list fills itself while it is created and looks up the lists
    // before it, so each is published before the next is made.
    CSUnitsList = std::make_unique<TGIS_CSUnitsList>();
    CSPrimeMeridianList = std::make_unique<TGIS_CSPrimeMeridianList>();
    CSEllipsoidList = std::make_unique<TGIS_CSEllipsoidList>();
    CSDatumList = std::make_unique<TGIS_CSDatumList>();
    CSTransformList = std::make_unique<TGIS_CSTransformList>();
    CSGeographicCoordinateSystemList = std::make_unique<TGIS_CSGeographicCooordinateSystemList>();
    // Every projection starts on datum 6030.
    CSProjList = std::make_unique<TGIS_CSProjList>();
}

void FreeCrsCatalogue()
{
    CSProjList.reset();
    CSDatumList.reset();
    CSTransformList.reset();
    CSEllipsoidList.reset();
    CSPrimeMeridianList.reset();
    CSUnitsList.reset();
    CSGeographicCoordinateSystemList.reset();
}
