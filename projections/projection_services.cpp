/*
 * Connects the kernel's projection interface to the legacy lists of ellipsoids, datums and
 * projections. One static object without state of its own does the work, and a global pointer
 * selects the services in use. That pointer is null until services are registered, so callers must
 * be ready for null.
 */
#include "projections/projection_services.h"

#include <exception>

#include "projections/projection_abstract.h"
#include "projections/projection_list.h"

namespace {

TGIS_ProjectionServices* gServices = nullptr;

class TGIS_LegacyProjectionServices final : public TGIS_ProjectionServices {
public:
    std::unique_ptr<TGIS_ProjectionAbstract> ReadProjection(TGIS_ProjectionConfig& config) override
    {
        GisEllipsoidList().LoadFromIni(config);
        GisDatumList().LoadFromIni(config);
        TGIS_ProjectionAbstract* prototype = ProjectionList().LoadFromIni(config);
        if (!prototype)
            return nullptr;
        // The list keeps its prototype; the caller owns a separate copy.
        return prototype->CreateCopy();
    }

    void WriteProjection(TGIS_ProjectionConfig& config, const TGIS_ProjectionAbstract* projection) override
    {
        if (projection) {
            if (projection->Ellipsoid)
                GisEllipsoidList().SaveToIni(config, projection->Ellipsoid->Code);
            if (projection->Datum)
                GisDatumList().SaveToIni(config, projection->Datum->Code);
        }
        ProjectionList().SaveToIni(config, projection);
    }

    std::unique_ptr<TGIS_ProjectionAbstract> CopyProjection(const TGIS_ProjectionAbstract& projection) override
    {
        return projection.CreateCopy();
    }

    bool Reproject(TGIS_ProjectionAbstract& from, TGIS_ProjectionAbstract& to, TGIS_ProjectionPoint& point) override
    {
        try {
            // The four steps run on a local point that is copied back only after the last one, so
            // an exception in FromWGS84, for example, leaves the caller's point unchanged.
            TGIS_ProjectionPoint pt = point;
            from.Unproject(pt, pt);
            from.Datum->ToWGS84(pt, pt);
            to.Datum->FromWGS84(pt, pt);
            to.Project(pt, pt);
            point = pt;
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    TGIS_ProjectionAbstract* FindPrototype(const std::string& code) override
    {
        return ProjectionList().FindByCode(code);
    }
};

TGIS_LegacyProjectionServices gLegacyServices;

} // namespace

TGIS_ProjectionServices* GisProjectionServices() { return gServices; }

void GisSetProjectionServices(TGIS_ProjectionServices* services) { gServices = services; }

void GisRegisterLegacyProjectionServices() { gServices = &gLegacyServices; }

void GisUnregisterLegacyProjectionServices()
{
    // Clears the pointer only while it still holds the legacy object, so other services registered
    // since then, such as a test's fake, stay in place.
    if (gServices == &gLegacyServices)
        gServices = nullptr;
}
