#pragma once
// How the road network measures its roads on the ground. A layer in a
// projected system is measured in its own units (taken as metres); a layer
// in degrees (its .prj names a geographic coordinate system) is measured on
// the ellipsoid, so that lengths, distance limits and speeds keep their
// meaning in metres. A zone's outline, whose buffers and grid cells are
// metres too, is drawn in a plane around its centre (TGIS_GroundFrame) and
// brought back to the layer's coordinates.
#include <memory>
#include <string>

#include "kernel/gis_types.h"

class TGIS_LayerVector;
class TGIS_Shape;

namespace GeographicLib {
class Geodesic;
class AzimuthalEquidistant;
} // namespace GeographicLib

// The ellipsoid of a geographic coordinate system and the size of its
// angular unit in degrees.
struct TGIS_GeographicSystem {
    double SemiMajor = 6378137.0;
    double Flattening = 1 / 298.257223563;
    double UnitDegrees = 1;
};

// The geographic system a .prj text (WKT) names; false for a projected,
// geocentric or unreadable one.
bool GisGeographicSystemOfWkt(const std::string& wkt, TGIS_GeographicSystem& system);
// The same for the .prj beside the layer's file; false without one.
bool GisGeographicSystemOfLayer(const TGIS_LayerVector* layer, TGIS_GeographicSystem& system);

class TGIS_NetworkGround {
public:
    // The plane of the layer's own units.
    TGIS_NetworkGround();
    explicit TGIS_NetworkGround(const TGIS_GeographicSystem& system);
    ~TGIS_NetworkGround();
    TGIS_NetworkGround(const TGIS_NetworkGround& other);
    TGIS_NetworkGround& operator=(const TGIS_NetworkGround& other);
    // Geographic when the layer's .prj says so, the plane otherwise.
    static TGIS_NetworkGround OfLayer(const TGIS_LayerVector* layer);

    bool IsGeographic() const { return geodesic_ != nullptr; }
    const TGIS_GeographicSystem& System() const { return system_; }
    // Metres between two points of the layer (the geodesic in degrees).
    double Distance(const TGIS_Point& a, const TGIS_Point& b) const;
    // Metres along every part of a line.
    double Length(const TGIS_Shape& shape) const;
    // The point `distance` metres from a towards b, of a segment whose
    // length is `segment` (Distance(a, b)).
    TGIS_Point Along(const TGIS_Point& a, const TGIS_Point& b, double distance, double segment) const;

private:
    friend class TGIS_GroundFrame;
    TGIS_GeographicSystem system_;
    std::shared_ptr<const GeographicLib::Geodesic> geodesic_;
};

// A plane in metres around a centre: the layer's own plane for a projected
// layer, the azimuthal equidistant projection of the ellipsoid around the
// centre for a layer in degrees (distances from the centre exact, others
// within a fraction of a percent over some hundreds of kilometres).
class TGIS_GroundFrame {
public:
    TGIS_GroundFrame(const TGIS_NetworkGround& ground, const TGIS_Point& centre);
    ~TGIS_GroundFrame();
    TGIS_GroundFrame(const TGIS_GroundFrame&) = delete;
    TGIS_GroundFrame& operator=(const TGIS_GroundFrame&) = delete;

    bool IsIdentity() const { return !projection_; }
    // Layer coordinates to the frame and back.
    TGIS_Point Forward(const TGIS_Point& p) const;
    TGIS_Point Reverse(const TGIS_Point& p) const;
    // A copy of the shape with every vertex moved, of no layer; moved into
    // the frame, a vertex within a millimetre of the straight line of its
    // neighbours is left out.
    std::unique_ptr<TGIS_Shape> Forward(const TGIS_Shape& shape) const;
    std::unique_ptr<TGIS_Shape> Reverse(const TGIS_Shape& shape) const;
    // A layer extent that holds the frame's extent.
    TGIS_Extent ReverseExtent(const TGIS_Extent& extent) const;

private:
    std::unique_ptr<TGIS_Shape> Moved(const TGIS_Shape& shape, bool forward) const;

    TGIS_GeographicSystem system_;
    TGIS_Point centre_{};
    std::unique_ptr<GeographicLib::AzimuthalEquidistant> projection_;
};
