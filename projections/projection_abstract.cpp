/*
 * Holds what the projections share: the datum, the parameter fields and the ellipsoid constants
 * copied from the datum. Data runs one way, from datum and parameters through the virtual Prepare
 * into the constants that Project and Unproject read, so whatever changes a datum or parameter has
 * to prepare again. Copies, configuration and the rollback in SetUpGuard carry the parameters in
 * one record of fifteen values. The two unprojected systems at the end use this base without
 * taking a parameter.
 */
#include "projections/projection_abstract.h"

#include <cmath>

#include "projections/projection_config.h"
#include "projections/projection_errors.h"

// Leaves A, B and the other constants at 0: a virtual call made here would reach only this class's
// Prepare, so a concrete class calls Prepare in its own constructor.
TGIS_ProjectionAbstract::TGIS_ProjectionAbstract()
{
    Datum = GisDatumList().WGS84();
    if (!Datum)
        GisProjectionRaise(GIS_RS_ERR_INI_PARAMS, "", 0);
    Ellipsoid = Datum->GetEllipsoid();
}

TGIS_ProjectionAbstract::~TGIS_ProjectionAbstract() = default;

void TGIS_ProjectionAbstract::Prepare()
{
    Ellipsoid = Datum->GetEllipsoid();
    A = Ellipsoid->A;
    B = Ellipsoid->B;
    A2 = Ellipsoid->A2;
    B2 = Ellipsoid->B2;
    E2 = Ellipsoid->E2;
    E = Ellipsoid->E;
    EP2 = Ellipsoid->EP2;
}

// Stores none of the values: a class that takes parameters calls this first, then corrects and
// stores them and prepares again.
void TGIS_ProjectionAbstract::SetUp(const TGIS_ProjectionParameters& /*parameters*/) { Prepare(); }

void TGIS_ProjectionAbstract::SetDatum(TGIS_Datum* datum)
{
    // Null keeps the present datum, so the pointer set by the constructor is not lost.
    if (!datum || datum == Datum)
        return;
    Datum = datum;
    Prepare();
}

TGIS_ProjectionParameters TGIS_ProjectionAbstract::Parameters() const
{
    TGIS_ProjectionParameters p;
    p.CentralMeridian = CentralMeridian;
    p.OriginLatitude = OriginLatitude;
    p.FalseEasting = FalseEasting;
    p.FalseNorthing = FalseNorthing;
    p.StandardParallel1 = StandardParallel1;
    p.StandardParallel2 = StandardParallel2;
    p.Zone = Zone;
    p.ScaleFactor = ScaleFactor;
    p.LongitudeOfCenter = LongitudeOfCenter;
    p.LatitudeOfCenter = LatitudeOfCenter;
    p.Azimuth = Azimuth;
    p.LongitudeOfPoint1 = LongitudeOfPoint1;
    p.LatitudeOfPoint1 = LatitudeOfPoint1;
    p.LongitudeOfPoint2 = LongitudeOfPoint2;
    p.LatitudeOfPoint2 = LatitudeOfPoint2;
    return p;
}

// The mask comes from the derived class; with gisPrjCentralMeridian | gisPrjZone, say, two fields
// change and the rest keep their values. Nothing is prepared here, so the caller does that next.
void TGIS_ProjectionAbstract::StoreUsedParameters(const TGIS_ProjectionParameters& p)
{
    const TGIS_ProjectionParameterSet used = GetUsedParameters();
    if (used & gisPrjCentralMeridian)
        CentralMeridian = p.CentralMeridian;
    if (used & gisPrjOriginLatitude)
        OriginLatitude = p.OriginLatitude;
    if (used & gisPrjFalseEasting)
        FalseEasting = p.FalseEasting;
    if (used & gisPrjFalseNorthing)
        FalseNorthing = p.FalseNorthing;
    if (used & gisPrjStandardParallel1)
        StandardParallel1 = p.StandardParallel1;
    if (used & gisPrjStandardParallel2)
        StandardParallel2 = p.StandardParallel2;
    if (used & gisPrjZone)
        Zone = p.Zone;
    if (used & gisPrjScaleFactor)
        ScaleFactor = p.ScaleFactor;
    if (used & gisPrjAzimuth)
        Azimuth = p.Azimuth;
    // One bit covers both coordinates of a point, so they are taken or left together.
    if (used & gisPrjPoint1) {
        LongitudeOfPoint1 = p.LongitudeOfPoint1;
        LatitudeOfPoint1 = p.LatitudeOfPoint1;
    }
    if (used & gisPrjPoint2) {
        LongitudeOfPoint2 = p.LongitudeOfPoint2;
        LatitudeOfPoint2 = p.LatitudeOfPoint2;
    }
}

// Ignores the mask and corrects nothing, which suits a rollback: the saved values were read from
// these same fields. The derived constants are stale until Prepare runs.
void TGIS_ProjectionAbstract::AssignParameters(const TGIS_ProjectionParameters& p)
{
    CentralMeridian = p.CentralMeridian;
    OriginLatitude = p.OriginLatitude;
    FalseEasting = p.FalseEasting;
    FalseNorthing = p.FalseNorthing;
    StandardParallel1 = p.StandardParallel1;
    StandardParallel2 = p.StandardParallel2;
    Zone = p.Zone;
    ScaleFactor = p.ScaleFactor;
    LongitudeOfCenter = p.LongitudeOfCenter;
    LatitudeOfCenter = p.LatitudeOfCenter;
    Azimuth = p.Azimuth;
    LongitudeOfPoint1 = p.LongitudeOfPoint1;
    LatitudeOfPoint1 = p.LatitudeOfPoint1;
    LongitudeOfPoint2 = p.LongitudeOfPoint2;
    LatitudeOfPoint2 = p.LatitudeOfPoint2;
}

// The record is a copy taken at construction, so the guard has to be created before SetUp stores
// anything, and the projection has to outlive it.
TGIS_ProjectionAbstract::SetUpGuard::SetUpGuard(TGIS_ProjectionAbstract& projection)
    : projection_(projection), saved_(projection.Parameters())
{
}

TGIS_ProjectionAbstract::SetUpGuard::~SetUpGuard()
{
    if (committed_)
        return;
    projection_.AssignParameters(saved_);
    // An exception that left this destructor would end the program, as destructors are noexcept by
    // default.
    try {
        projection_.Prepare();
    } catch (const std::exception&) {
        // The saved parameters were prepared once already; should the datum
        // have changed since so that they no longer are, a destructor has
        // no way to say so, and the caller already has the first error.
    }
}

// Create yields an object on WGS 84, so the parameters are first prepared there; SetDatum then
// prepares them again on this datum, or does nothing when it is WGS 84 too. The datum itself is
// shared, and Warning is not carried over.
std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionAbstract::CreateCopy() const
{
    std::unique_ptr<TGIS_ProjectionAbstract> copy = Create();
    copy->SetUp(Parameters());
    copy->SetDatum(Datum);
    return copy;
}

void TGIS_ProjectionAbstract::ReadConfig(TGIS_ProjectionConfig& config)
{
    try {
        const std::string code = GisProjectionKey(config.ReadString("Projection.Code", GetCode()));
        // A configuration written for another projection is refused before anything here has
        // changed.
        if (code != GetCode())
            GisProjectionRaise(GIS_RS_ERR_INI_PARAMS, "", 0);
        const std::string datumCode =
            GisProjectionKey(config.ReadString("Projection.Datum", Datum ? Datum->Code : std::string()));
        TGIS_Datum* datum = GisDatumList().FindByCode(datumCode);
        if (!datum)
            GisProjectionRaise(GIS_RS_ERR_INI_PARAMS, "", 0);
        SetDatum(datum);

        // Starting from the current values makes each the fallback for its key. SetUp gets the
        // record only after the last key is read, so a failed read leaves the parameters as they
        // were.
        TGIS_ProjectionParameters p = Parameters();
        p.CentralMeridian = config.ReadFloat("Projection.CentralMeridian", p.CentralMeridian);
        p.OriginLatitude = config.ReadFloat("Projection.OriginLatitude", p.OriginLatitude);
        p.FalseEasting = config.ReadFloat("Projection.FalseEasting", p.FalseEasting);
        p.FalseNorthing = config.ReadFloat("Projection.FalseNorthing", p.FalseNorthing);
        // Spelled as in WriteConfig; both have to change together or a written configuration would
        // lose its parallels.
        p.StandardParallel1 = config.ReadFloat("Projection.StandardParalell_1", p.StandardParallel1);
        p.StandardParallel2 = config.ReadFloat("Projection.StandardParalell_2", p.StandardParallel2);
        p.Zone = config.ReadInteger("Projection.Zone", p.Zone);
        p.ScaleFactor = config.ReadFloat("Projection.ScaleFactor", p.ScaleFactor);
        p.LongitudeOfCenter = config.ReadFloat("Projection.LongitudeOfCenter", p.LongitudeOfCenter);
        p.LatitudeOfCenter = config.ReadFloat("Projection.LatitudeOfCenter", p.LatitudeOfCenter);
        p.Azimuth = config.ReadFloat("Projection.Azimuth", p.Azimuth);
        p.LongitudeOfPoint1 = config.ReadFloat("Projection.LongitudeOfPoint_1", p.LongitudeOfPoint1);
        p.LatitudeOfPoint1 = config.ReadFloat("Projection.LatitudeOfPoint_1", p.LatitudeOfPoint1);
        p.LongitudeOfPoint2 = config.ReadFloat("Projection.LongitudeOfPoint_2", p.LongitudeOfPoint2);
        p.LatitudeOfPoint2 = config.ReadFloat("Projection.LatitudeOfPoint_2", p.LatitudeOfPoint2);
        SetUp(p);
    } catch (const std::exception&) {
        // Errors raised inside the block, by a key, the datum or SetUp, leave here under this one
        // code.
        GisProjectionRaise(GIS_RS_ERR_INI_PARAMS, "", 0);
    }
}

// Writes all fifteen values whatever the mask says, in the units of the fields, so ReadConfig can
// take them back unconverted.
void TGIS_ProjectionAbstract::WriteConfig(TGIS_ProjectionConfig& config) const
{
    config.WriteString("Projection.Code", GetCode());
    config.WriteString("Projection.Datum", Datum ? Datum->Code : std::string());
    config.WriteFloat("Projection.CentralMeridian", CentralMeridian);
    config.WriteFloat("Projection.OriginLatitude", OriginLatitude);
    config.WriteFloat("Projection.FalseEasting", FalseEasting);
    config.WriteFloat("Projection.FalseNorthing", FalseNorthing);
    config.WriteFloat("Projection.StandardParalell_1", StandardParallel1);
    config.WriteFloat("Projection.StandardParalell_2", StandardParallel2);
    config.WriteInteger("Projection.Zone", Zone);
    config.WriteFloat("Projection.ScaleFactor", ScaleFactor);
    config.WriteFloat("Projection.LongitudeOfCenter", LongitudeOfCenter);
    config.WriteFloat("Projection.LatitudeOfCenter", LatitudeOfCenter);
    config.WriteFloat("Projection.Azimuth", Azimuth);
    config.WriteFloat("Projection.LongitudeOfPoint_1", LongitudeOfPoint1);
    config.WriteFloat("Projection.LatitudeOfPoint_1", LatitudeOfPoint1);
    config.WriteFloat("Projection.LongitudeOfPoint_2", LongitudeOfPoint2);
    config.WriteFloat("Projection.LatitudeOfPoint_2", LatitudeOfPoint2);
}

// ---------------------------------------------------------------------- GED

TGIS_ProjectionGeodetic::TGIS_ProjectionGeodetic() { Prepare(); }

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionGeodetic::Create() const
{
    return std::make_unique<TGIS_ProjectionGeodetic>();
}

// Coordinates pass unchanged, but NaN and infinity are no position to pass
// on: the next step of a reprojection would carry them into the map.
void TGIS_ProjectionGeodetic::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    if (!std::isfinite(in.Y))
        GisProjectionRaiseValue(GIS_RS_ERR_LATITUDE_INVALID, in.Y);
    if (!std::isfinite(in.X))
        GisProjectionRaiseValue(GIS_RS_ERR_LONGITUDE_INVALID, in.X);
    out = in;
}

// The same pass-through, but the values count as easting and northing here, so the codes differ;
// out is not written when either is refused.
void TGIS_ProjectionGeodetic::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    if (!std::isfinite(in.X))
        GisProjectionRaiseValue(GIS_RS_ERR_EASTING_INVALID, in.X);
    if (!std::isfinite(in.Y))
        GisProjectionRaiseValue(GIS_RS_ERR_NORTHING_INVALID, in.Y);
    out = in;
}

// ---------------------------------------------------------------------- GEC

TGIS_ProjectionGeocentric::TGIS_ProjectionGeocentric() { Prepare(); }

std::unique_ptr<TGIS_ProjectionAbstract> TGIS_ProjectionGeocentric::Create() const
{
    return std::make_unique<TGIS_ProjectionGeocentric>();
}

void TGIS_ProjectionGeocentric::Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    Ellipsoid->GeodeticToGeocentric(in, out);
}

void TGIS_ProjectionGeocentric::Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out)
{
    // Toms' formulas square and cube the coordinates: far beyond any orbit
    // they leave the doubles, and NaN passes them; neither is a point.
    constexpr double kLimit = 1e12;
    // Written as a negation because an ordered comparison with NaN is false: NaN fails the test
    // and is refused, while fabs(in.X) > kLimit would let it through.
    if (!(std::fabs(in.X) <= kLimit))
        GisProjectionRaiseValue(GIS_RS_ERR_EASTING_INVALID, in.X);
    if (!(std::fabs(in.Y) <= kLimit))
        GisProjectionRaiseValue(GIS_RS_ERR_NORTHING_INVALID, in.Y);
    if (!(std::fabs(in.Z) <= kLimit))
        GisProjectionRaiseValue(GIS_RS_ERR_COORIDINATE_INVALID, in.Z);
    Ellipsoid->GeocentricToGeodetic(in, out);
}
