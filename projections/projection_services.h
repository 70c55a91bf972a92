#pragma once
// What the kernel's layers, layer configuration and viewer need of the
// projection library, behind one interface: they call it through
// GisProjectionServices() and never name a projection class. The legacy
// library registers its implementation when its registry is built
// (BuildProjectionList); tests may register a fake.
#include <memory>
#include <string>

#include "projections/datum.h"

class TGIS_ProjectionAbstract;
class TGIS_ProjectionConfig;

class TGIS_ProjectionServices {
public:
    virtual ~TGIS_ProjectionServices() = default;

    // Reads a layer's coordinate system from the current section: a defined
    // ellipsoid first, then a defined datum, then the "Projection.*" keys.
    // Returns an owned copy of the named projection, or none for an empty
    // code. Raises 0110 for an unknown code and 0003 when the keys cannot be
    // applied.
    virtual std::unique_ptr<TGIS_ProjectionAbstract> ReadProjection(TGIS_ProjectionConfig& config) = 0;
    // Writes a layer's coordinate system: with a projection, its ellipsoid,
    // its datum and its keys; without one, only an empty "Projection.Code".
    virtual void WriteProjection(TGIS_ProjectionConfig& config, const TGIS_ProjectionAbstract* projection) = 0;
    // An owned copy with the same class, parameters and datum.
    virtual std::unique_ptr<TGIS_ProjectionAbstract> CopyProjection(const TGIS_ProjectionAbstract& projection) = 0;
    // Moves a point from the plane of `from` to the plane of `to` through
    // geodetic coordinates and WGS 84. On any error returns false and leaves
    // the point as it was.
    virtual bool Reproject(TGIS_ProjectionAbstract& from, TGIS_ProjectionAbstract& to, TGIS_ProjectionPoint& point) = 0;
    // The registry's prototype of a code (the viewer measures maps in degrees
    // with "GEC"), or none.
    virtual TGIS_ProjectionAbstract* FindPrototype(const std::string& code) = 0;
};

// The registered services, or none before start-up.
TGIS_ProjectionServices* GisProjectionServices();
// Registers services (none unregisters); the caller keeps ownership.
void GisSetProjectionServices(TGIS_ProjectionServices* services);

// The legacy library's own implementation.
void GisRegisterLegacyProjectionServices();
void GisUnregisterLegacyProjectionServices();
