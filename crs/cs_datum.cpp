/*
 * Converts points between a datum and WGS 84 and fills the lists of datums and transformations. A
 * datum hands each point to its transformation, whose 2-D calls run through the 3-D ones of the
 * concrete method. The geocentric methods share one path over X, Y, Z coordinates and differ only
 * in the formula applied there, while the offset methods add to longitude and latitude directly.
 * Constructors resolve codes through the global lists, so ellipsoids must be listed before datums
 * and datums before transformations.
 */
#include "crs/cs_datum.h"

#include "crs/crs_catalogue.h"
#include "crs/crs_tables.h"
#include "platform/errors.h"

TGIS_CSDatum::TGIS_CSDatum(int code, std::string name, int ellipsoidCode, int transformCode)
    : TGIS_CSAbstract(code, std::move(name)), TransformCode(transformCode)
{
    // A list that does not exist yet counts as an unknown code, so building a datum too early ends
    // in the same exception as a wrong ellipsoid code.
    Ellipsoid = CSEllipsoidList ? CSEllipsoidList->ByCode(ellipsoidCode) : nullptr;
    if (!Ellipsoid)
        throw EAssertionFailed(CSFormatCodes("Ellipsoid EPSG=%d does not exists", {ellipsoidCode}));
}

TGIS_CSTransform* TGIS_CSDatum::Transform()
{
    // The lookup waits until first use because a transformation's constructor itself needs its
    // datum to be listed already. Code 0 means no transformation and never reaches the list. The
    // pointer kept here is not owned: it is good only as long as CSTransformList holds the object.
    if (!transform_ && TransformCode != 0 && CSTransformList)
        transform_ = CSTransformList->ByCode(TransformCode);
    return transform_;
}

void TGIS_CSDatum::ToWGS(const TGIS_Point& point, TGIS_Point& result)
{
    if (TGIS_CSTransform* t = Transform())
        t->ToWGS(point, result);
    else
        result = point;
}

void TGIS_CSDatum::FromWGS(const TGIS_Point& point, TGIS_Point& result)
{
    if (TGIS_CSTransform* t = Transform())
        t->FromWGS(point, result);
    else
        result = point;
}

void TGIS_CSDatum::ToWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result)
{
    // The two branches treat M differently: a transformation leaves the M of the result as it was,
    // while the plain copy overwrites it with the point's.
    if (TGIS_CSTransform* t = Transform())
        t->ToWGS3D(point, result);
    else
        result = point;
}

void TGIS_CSDatum::FromWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result)
{
    if (TGIS_CSTransform* t = Transform())
        t->FromWGS3D(point, result);
    else
        result = point;
}

TGIS_CSTransform::TGIS_CSTransform(int code, int datumCode, int variant, int area)
    : TGIS_CSAbstract(code, std::string()), Variant(variant), Area(area)
{
    // The source datum is required, since its ellipsoid is the one the geocentric methods compute
    // on. As in the datum's constructor, a missing list is reported like an unknown code.
    Datum = CSDatumList ? CSDatumList->ByCode(datumCode) : nullptr;
    if (!Datum)
        throw EAssertionFailed(
            CSFormatCodes("Tranformation EPSG=%d refering to non existing datum EPSG=%d.", {code, datumCode}));
    Ellipsoid = Datum->Ellipsoid;
    GisAssert(Ellipsoid != nullptr);
    wgs_ = CSEllipsoidList->ByCode(7030);
    GisAssert(wgs_ != nullptr);
}

void TGIS_CSTransform::CheckUnused(std::initializer_list<double> values)
{
    // The comparison is exact: even a tiny remainder fails, and so does NaN, while negative zero
    // passes.
    for (const double v : values)
        GisAssert(v == 0);
}

void TGIS_CSTransform::ToWGS(const TGIS_Point& point, TGIS_Point& result)
{
    TGIS_Point3D p = GisPoint3DFrom2D(point);
    // One object serves as input and output, which the 3-D operations allow. A height the method
    // produces is dropped on the way back to 2-D.
    ToWGS3D(p, p);
    result = GisPoint2DFrom3D(p);
}

void TGIS_CSTransform::FromWGS(const TGIS_Point& point, TGIS_Point& result)
{
    TGIS_Point3D p = GisPoint3DFrom2D(point);
    FromWGS3D(p, p);
    result = GisPoint2DFrom3D(p);
}

namespace {

// The geocentric methods: geodetic to geocentric on one ellipsoid, a formula,
// back to geodetic on the other. `result` may be `point`; its M stays.
template <class Formula>
void ThroughGeocentric(const TGIS_Point3D& point, TGIS_Point3D& result, const TGIS_CSEllipsoid& from,
                       const TGIS_CSEllipsoid& to, Formula formula)
{
    // g and h start as copies so that the fields the conversions do not write, such as M, hold
    // defined values. ToGeocentric takes radians and throws for a latitude beyond ±π/2 or a
    // longitude beyond ±π. As result is written only at the end, it is unchanged then.
    TGIS_Point3D g = point;
    from.ToGeocentric(point, g);
    TGIS_Point3D h = g;
    formula(g, h);
    TGIS_Point3D out = result;
    to.ToGeodetic(h, out);
    result.X = out.X;
    result.Y = out.Y;
    result.Z = out.Z;
}

// Computes out = scale · (m · v) + o. The offset is added after scaling and is not scaled itself:
// with the identity matrix, scale 2, x = 3 and ox = 1, out.X is 7.
void Multiply(const double (&m)[3][3], double x, double y, double z, TGIS_Point3D& out, double scale, double ox,
              double oy, double oz)
{
    out.X = scale * (m[0][0] * x + m[0][1] * y + m[0][2] * z) + ox;
    out.Y = scale * (m[1][0] * x + m[1][1] * y + m[1][2] * z) + oy;
    out.Z = scale * (m[2][0] * x + m[2][1] * y + m[2][2] * z) + oz;
}

} // namespace

TGIS_CSTransformGeocentricTranslations::TGIS_CSTransformGeocentricTranslations(int code, int datumCode, int variant,
                                                                               int area, const double (&p)[10])
    : TGIS_CSTransform(code, datumCode, variant, area)
{
    // Only the three shifts may be set. A stray value throws inside the constructor, so no such
    // object reaches a list.
    CheckUnused({p[3], p[4], p[5], p[6], p[7], p[8], p[9]});
    Method = 9603;
    tX = p[0];
    tY = p[1];
    tZ = p[2];
}

void TGIS_CSTransformGeocentricTranslations::ToWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result)
{
    ThroughGeocentric(point, result, *Ellipsoid, Wgs(), [this](const TGIS_Point3D& g, TGIS_Point3D& h) {
        h.X = g.X + tX;
        h.Y = g.Y + tY;
        h.Z = g.Z + tZ;
    });
}

void TGIS_CSTransformGeocentricTranslations::FromWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result)
{
    // The ellipsoids change places as well as the signs: the point is read on the WGS 84 ellipsoid
    // and the result is expressed on the datum's own.
    ThroughGeocentric(point, result, Wgs(), *Ellipsoid, [this](const TGIS_Point3D& g, TGIS_Point3D& h) {
        h.X = g.X - tX;
        h.Y = g.Y - tY;
        h.Z = g.Z - tZ;
    });
}

// Fills the matrix, its inverse and their double copies. The angles enter the matrix directly as
// small-angle terms, so they must be in radians.
void TGIS_CSRotation::Build(long double rx, long double ry, long double rz, bool coordinateFrame)
{
    // Position vector rows; the coordinate frame convention is its transpose.
    const long double pv[3][3] = {{1, -rz, ry}, {rz, 1, -rx}, {-ry, rx, 1}};
    // Swapping the indexes transposes the matrix, which reverses the sense of the rotation:
    // R[0][1] is -rz for position vector and rz for coordinate frame. The transpose is not the
    // exact inverse, because the small-angle matrix is not orthogonal: with rz = 0.001 alone, R
    // times its transpose has 1.000001 in its first diagonal place. That is why the inverse is
    // computed separately.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            R[r][c] = coordinateFrame ? pv[c][r] : pv[r][c];
    // The determinant is 1 + rx² + ry² + rz², never 0.
    GisAssert(CSInvertMatrix(R, RInv));
    // Rounding to double comes last, so the inverse is worked out from the long double matrix and
    // not from rounded entries.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            Rd[r][c] = static_cast<double>(R[r][c]);
            RInvd[r][c] = static_cast<double>(RInv[r][c]);
        }
}

TGIS_CSTransformPositionVector7Params::TGIS_CSTransformPositionVector7Params(int code, int datumCode, int variant,
                                                                             int area, const double (&p)[10])
    : TGIS_CSTransformPositionVector7Params(code, datumCode, variant, area, p, false)
{
}

// Serves both rotation conventions: the flag selects the method code and the orientation of the
// matrix, and the conversions below then work unchanged for either.
TGIS_CSTransformPositionVector7Params::TGIS_CSTransformPositionVector7Params(int code, int datumCode, int variant,
                                                                             int area, const double (&p)[10],
                                                                             bool coordinateFrame)
    : TGIS_CSTransform(code, datumCode, variant, area)
{
    Method = coordinateFrame ? 9607 : 9606;
    tX = p[0];
    tY = p[1];
    tZ = p[2];
    rX = p[3];
    rY = p[4];
    rZ = p[5];
    // p[6] is the scale difference as a plain fraction, so 0.000002 gives a factor of 1.000002 and
    // 0 leaves lengths as they are.
    s = 1 + p[6];
    Rotation.Build(rX, rY, rZ, coordinateFrame);
}

void TGIS_CSTransformPositionVector7Params::ToWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result)
{
    ThroughGeocentric(point, result, *Ellipsoid, Wgs(), [this](const TGIS_Point3D& g, TGIS_Point3D& h) {
        Multiply(Rotation.Rd, g.X, g.Y, g.Z, h, s, tX, tY, tZ);
    });
}

void TGIS_CSTransformPositionVector7Params::FromWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result)
{
    ThroughGeocentric(point, result, Wgs(), *Ellipsoid, [this](const TGIS_Point3D& g, TGIS_Point3D& h) {
        // Undoes the forward steps in reverse order: shift off first, then the inverse rotation
        // and 1 / s. Without rotation, with s = 2 and tX = 10, an X of 3 goes forward to 16 and
        // returns as (16 - 10) / 2 = 3.
        Multiply(Rotation.RInvd, g.X - tX, g.Y - tY, g.Z - tZ, h, 1 / s, 0, 0, 0);
    });
}

TGIS_CSTransformCoordinateFrameRotation::TGIS_CSTransformCoordinateFrameRotation(int code, int datumCode, int variant,
                                                                                 int area, const double (&p)[10])
    : TGIS_CSTransformPositionVector7Params(code, datumCode, variant, area, p, true)
{
}

TGIS_CSTransformGeographicalAndHighOffsets::TGIS_CSTransformGeographicalAndHighOffsets(int code, int datumCode,
                                                                                       int variant, int area,
                                                                                       const double (&p)[10])
    : TGIS_CSTransform(code, datumCode, variant, area)
{
    CheckUnused({p[3], p[4], p[5], p[6], p[7], p[8], p[9]});
    Method = 9618;
    // The latitude offset comes first in the parameters but applies to Y, and the longitude offset
    // in p[1] applies to X.
    dPhi = p[0];
    dLambda = p[1];
    dH = p[2];
}

void TGIS_CSTransformGeographicalAndHighOffsets::ToWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result)
{
    // No ellipsoid takes part: the offsets are added as they stand and must be in the units of the
    // point. Each coordinate is read before it is written, so point and result may be the same
    // object.
    result.X = point.X + dLambda;
    result.Y = point.Y + dPhi;
    result.Z = point.Z + dH;
}

void TGIS_CSTransformGeographicalAndHighOffsets::FromWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result)
{
    result.X = point.X - dLambda;
    result.Y = point.Y - dPhi;
    result.Z = point.Z - dH;
}

TGIS_CSTransformGeographicalOffsets::TGIS_CSTransformGeographicalOffsets(int code, int datumCode, int variant, int area,
                                                                         const double (&p)[10])
    : TGIS_CSTransform(code, datumCode, variant, area)
{
    // p[2] must be 0 too: a height offset is refused here instead of being silently ignored, as
    // only method 9618 applies one.
    CheckUnused({p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]});
    Method = 9619;
    dPhi = p[0];
    dLambda = p[1];
}

void TGIS_CSTransformGeographicalOffsets::ToWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result)
{
    result.X = point.X + dLambda;
    result.Y = point.Y + dPhi;
    // The height has to be copied even though it does not change, or a separate result object
    // would keep its old Z.
    result.Z = point.Z;
}

void TGIS_CSTransformGeographicalOffsets::FromWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result)
{
    result.X = point.X - dLambda;
    result.Y = point.Y - dPhi;
    result.Z = point.Z;
}

TGIS_CSTransformMolodenskiBadekas::TGIS_CSTransformMolodenskiBadekas(int code, int datumCode, int variant, int area,
                                                                     const double (&p)[10])
    : TGIS_CSTransform(code, datumCode, variant, area)
{
    // This method uses all ten parameters, so there are none to check for being 0.
    Method = 9636;
    tX = p[0];
    tY = p[1];
    tZ = p[2];
    rX = p[3];
    rY = p[4];
    rZ = p[5];
    s = 1 + p[6];
    pX = p[7];
    pY = p[8];
    pZ = p[9];
    // The rotation always follows the coordinate frame convention here.
    Rotation.Build(rX, rY, rZ, true);
}

void TGIS_CSTransformMolodenskiBadekas::ToWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result)
{
    ThroughGeocentric(point, result, *Ellipsoid, Wgs(), [this](const TGIS_Point3D& g, TGIS_Point3D& h) {
        const double px = pX, py = pY, pz = pZ;
        // Rotation and scale act about the pivot (pX, pY, pZ), so a point lying on it moves by the
        // translation alone. Without rotation, with pX = 100, tX = 5 and s = 2, an X of 103
        // becomes 2 · 3 + 105 = 111.
        Multiply(Rotation.Rd, g.X - px, g.Y - py, g.Z - pz, h, s, px + tX, py + tY, pz + tZ);
    });
}

void TGIS_CSTransformMolodenskiBadekas::FromWGS3D(const TGIS_Point3D& point, TGIS_Point3D& result)
{
    ThroughGeocentric(point, result, Wgs(), *Ellipsoid, [this](const TGIS_Point3D& g, TGIS_Point3D& h) {
        const double px = pX, py = pY, pz = pZ;
        // Takes off pivot and translation, turns and scales back, then restores the pivot. The 111
        // of the forward example gives (111 - 100 - 5) / 2 + 100 = 103.
        Multiply(Rotation.RInvd, g.X - px - tX, g.Y - py - tY, g.Z - pz - tZ, h, 1 / s, px, py, pz);
    });
}

void TGIS_CSDatumList::Init()
{
    // Transformations hold plain pointers to the datums of this list, so those built on the
    // earlier datums must be rebuilt after a new Init.
    Clear();
    for (const CrsDatumRow& row : CrsDatumTable())
        Add(row.Code, row.Name, row.EllipsoidCode, row.TransformCode);
}

void TGIS_CSDatumList::Add(int code, std::string_view name, int ellipsoidCode, int transformCode)
{
    // The code is assigned before the datum is constructed, so an automatic number is used up even
    // when the ellipsoid turns out to be unknown.
    TGIS_CSAbstractList::Add(
        std::make_unique<TGIS_CSDatum>(CSAssignCode(code), std::string(name), ellipsoidCode, transformCode));
}

TGIS_CSDatum* TGIS_CSDatumList::FindOrAdd(int code, std::string_view name, int ellipsoidCode, int transformCode)
{
    const auto find = [this](const std::string& n) -> TGIS_CSDatum* {
        if (TGIS_CSDatum* d = ByName(n))
            return d;
        if (TGIS_CSDatum* d = ByName("D_" + n))
            return d;
        // Either case of the prefix letter is accepted, in line with the case-folding name lookup.
        if (n.size() >= 2 && (n[0] == 'D' || n[0] == 'd') && n[1] == '_')
            return ByName(std::string_view(n).substr(2));
        return nullptr;
    };
    // With numbering off, a name match is returned without comparing its fields, so the caller may
    // get a datum on another ellipsoid than it asked for. A new datum keeps the given code only if
    // that code is free, and otherwise gets an automatic one.
    return CSFindOrAdd<TGIS_CSDatum>(
        *this, code, name, false, find,
        [&](const TGIS_CSDatum& d) {
            // Ellipsoids are compared by code, not by their axes, so two of equal shape listed
            // under different codes do not match.
            return d.Ellipsoid && d.Ellipsoid->Code == ellipsoidCode && d.TransformCode == transformCode;
        },
        [&](int c, const std::string& n) { Add(c, n, ellipsoidCode, transformCode); });
}

// Every row looks up its datum while it is added, so CSDatumList must be filled by then. A row
// that fails ends the loop with its exception.
void TGIS_CSTransformList::Init()
{
    Clear();
    for (const CrsTransformRow& row : CrsTransformTable())
        Add(row.Code, row.Method, row.DatumCode, row.Variant, row.Area, row.P);
}

void TGIS_CSTransformList::Add(int code, int method, int datumCode, int variant, int area, const double (&p)[10])
{
    // The object is complete before the list is touched, so a failing constructor leaves the list
    // as it was. Codes are assigned inside the cases, so an unknown method does not use up an
    // automatic number.
    std::unique_ptr<TGIS_CSTransform> t;
    switch (method) {
    case 9603:
        t = std::make_unique<TGIS_CSTransformGeocentricTranslations>(CSAssignCode(code), datumCode, variant, area, p);
        break;
    case 9606:
        t = std::make_unique<TGIS_CSTransformPositionVector7Params>(CSAssignCode(code), datumCode, variant, area, p);
        break;
    case 9607:
        t = std::make_unique<TGIS_CSTransformCoordinateFrameRotation>(CSAssignCode(code), datumCode, variant, area, p);
        break;
    case 9618:
        t = std::make_unique<TGIS_CSTransformGeographicalAndHighOffsets>(CSAssignCode(code), datumCode, variant, area,
                                                                         p);
        break;
    case 9619:
        t = std::make_unique<TGIS_CSTransformGeographicalOffsets>(CSAssignCode(code), datumCode, variant, area, p);
        break;
    case 9636:
        t = std::make_unique<TGIS_CSTransformMolodenskiBadekas>(CSAssignCode(code), datumCode, variant, area, p);
        break;
    default: throw EAssertionFailed(CSFormatCodes("Transformation EPSG=%d does not exist.", {method}));
    }
    TGIS_CSAbstractList::Add(std::move(t));
}
