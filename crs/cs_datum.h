#pragma once
// Datums of the catalogue and their transformations to WGS 84 (EPSG methods
// 9603, 9606, 9607, 9618, 9619 and 9636).
//
// Prime meridians are never applied here: a datum that differs from another
// only by its prime meridian (6801 to 6820) converts exactly as its parent.
#include <string>
#include <string_view>

#include "crs/cs_abstract.h"
#include "crs/cs_ellipsoid.h"
#include "kernel/gis_types.h"

class TGIS_CSTransform;

class TGIS_CSDatum : public TGIS_CSAbstract {
public:
    // The ellipsoid comes from the global ellipsoid list: EAssertionFailed
    // "Ellipsoid EPSG=%d does not exists" when it holds none of that code.
    TGIS_CSDatum(int code, std::string name, int ellipsoidCode, int transformCode);

    // Looked up in the global transformation list at first use and kept; a
    // lookup that finds nothing is tried again next time.
    TGIS_CSTransform* Transform();

    // Through the transformation; without one, the point is copied whole.
    void ToWGS(const TGIS_Point& point, TGIS_Point& result);
    void FromWGS(const TGIS_Point& point, TGIS_Point& result);
    void ToWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result);
    void FromWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result);

    TGIS_CSEllipsoid* Ellipsoid = nullptr; // referenced
    int TransformCode = 0;

private:
    TGIS_CSTransform* transform_ = nullptr;
};

// Converts from its source datum to WGS 84 (forward) and back. The geocentric
// methods compute on the source datum's ellipsoid on one side and on the
// WGS 84 ellipsoid (7030) on the other, both ways. Its name is always empty.
// The 3-D operations write X, Y and Z and keep M of the result; point and
// result may be one object.
class TGIS_CSTransform : public TGIS_CSAbstract {
public:
    // EAssertionFailed when the datum is unknown ("Tranformation EPSG=%d
    // refering to non existing datum EPSG=%d.") or has no ellipsoid.
    TGIS_CSTransform(int code, int datumCode, int variant, int area);

    void ToWGS(const TGIS_Point& point, TGIS_Point& result);
    void FromWGS(const TGIS_Point& point, TGIS_Point& result);
    virtual void ToWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result) = 0;
    virtual void FromWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result) = 0;

    int Method = 0;
    TGIS_CSDatum* Datum = nullptr;         // the source datum, referenced
    int Variant = 0;                       // descriptive only
    int Area = 0;                          // EPSG area of use, descriptive only
    TGIS_CSEllipsoid* Ellipsoid = nullptr; // the source datum's

protected:
    // Parameters a method does not use must be 0 ("Assertion failure").
    static void CheckUnused(std::initializer_list<double> values);
    // The ellipsoid of the WGS 84 side.
    const TGIS_CSEllipsoid& Wgs() const { return *wgs_; }

private:
    TGIS_CSEllipsoid* wgs_ = nullptr;
};

class TGIS_CSTransformGeocentricTranslations : public TGIS_CSTransform {
public:
    TGIS_CSTransformGeocentricTranslations(int code, int datumCode, int variant, int area, const double (&p)[10]);
    void ToWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result) override;
    void FromWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result) override;

    double tX = 0, tY = 0, tZ = 0;
};

// The rotation matrix of the small-angle Helmert methods and its exact
// inverse, built once.
struct TGIS_CSRotation {
    long double R[3][3] = {};
    long double RInv[3][3] = {};
    // The same in double, which the conversions use.
    double Rd[3][3] = {};
    double RInvd[3][3] = {};
    void Build(long double rx, long double ry, long double rz, bool coordinateFrame);
};

class TGIS_CSTransformPositionVector7Params : public TGIS_CSTransform {
public:
    TGIS_CSTransformPositionVector7Params(int code, int datumCode, int variant, int area, const double (&p)[10]);
    void ToWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result) override;
    void FromWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result) override;

    double tX = 0, tY = 0, tZ = 0, rX = 0, rY = 0, rZ = 0, s = 1;
    TGIS_CSRotation Rotation;

protected:
    TGIS_CSTransformPositionVector7Params(int code, int datumCode, int variant, int area, const double (&p)[10],
                                          bool coordinateFrame);
};

// Position vector's formulas with the matrix transposed.
class TGIS_CSTransformCoordinateFrameRotation : public TGIS_CSTransformPositionVector7Params {
public:
    TGIS_CSTransformCoordinateFrameRotation(int code, int datumCode, int variant, int area, const double (&p)[10]);
};

class TGIS_CSTransformGeographicalAndHighOffsets : public TGIS_CSTransform {
public:
    TGIS_CSTransformGeographicalAndHighOffsets(int code, int datumCode, int variant, int area, const double (&p)[10]);
    void ToWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result) override;
    void FromWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result) override;

    double dLambda = 0, dPhi = 0, dH = 0;
};

class TGIS_CSTransformGeographicalOffsets : public TGIS_CSTransform {
public:
    TGIS_CSTransformGeographicalOffsets(int code, int datumCode, int variant, int area, const double (&p)[10]);
    void ToWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result) override;
    void FromWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result) override;

    double dLambda = 0, dPhi = 0;
};

class TGIS_CSTransformMolodenskiBadekas : public TGIS_CSTransform {
public:
    TGIS_CSTransformMolodenskiBadekas(int code, int datumCode, int variant, int area, const double (&p)[10]);
    void ToWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result) override;
    void FromWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result) override;

    double tX = 0, tY = 0, tZ = 0, rX = 0, rY = 0, rZ = 0, s = 1, pX = 0, pY = 0, pZ = 0;
    TGIS_CSRotation Rotation;
};

class TGIS_CSDatumList : public TGIS_CSAbstractList {
public:
    TGIS_CSDatumList() { Init(); }
    void Init() override;
    void Add(int code, std::string_view name, int ellipsoidCode, int transformCode);
    using TGIS_CSAbstractList::Add;
    // Found by the name, "D_" and the name, or the name without a leading
    // "D_", whatever its fields; else the first datum on the same ellipsoid
    // with the same transformation code (0 matches only datums without one).
    TGIS_CSDatum* FindOrAdd(int code, std::string_view name, int ellipsoidCode, int transformCode);
    TGIS_CSDatum* ByCode(int code) { return static_cast<TGIS_CSDatum*>(FindByCode(code)); }
    TGIS_CSDatum* ByName(std::string_view name) { return static_cast<TGIS_CSDatum*>(FindByName(name)); }
};

class TGIS_CSTransformList : public TGIS_CSAbstractList {
public:
    TGIS_CSTransformList() { Init(); }
    void Init() override;
    // EAssertionFailed "Transformation EPSG=%d does not exist." for a method
    // other than the six; nothing is added then.
    void Add(int code, int method, int datumCode, int variant, int area, const double (&p)[10]);
    using TGIS_CSAbstractList::Add;
    TGIS_CSTransform* ByCode(int code) { return static_cast<TGIS_CSTransform*>(FindByCode(code)); }
    TGIS_CSTransform* ByName(std::string_view name) { return static_cast<TGIS_CSTransform*>(FindByName(name)); }
};
