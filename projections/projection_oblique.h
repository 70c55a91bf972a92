#pragma once
// "HOT" and "HT2": the ellipsoidal Hotine oblique Mercator (after Snyder
// and GEOTRANS) defined by a centre and the azimuth of the central line, or
// by two points on it; "NZMG": the New Zealand Map Grid, complex power series
// of the published grid definition. None of them corrects its input: values
// their formulas cannot take are refused.
#include "projections/latitude_series.h"
#include "projections/projection_abstract.h"

class TGIS_ProjectionHotine : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionHotine();
    std::string GetCode() const override { return "HOT"; }
    std::string GetDescription() const override { return "Hotine Olique Mercator Azimuth Center"; }
    TGIS_ProjectionParameterSet GetUsedParameters() const override
    {
        return gisPrjCentralMeridian | gisPrjOriginLatitude | gisPrjFalseEasting | gisPrjFalseNorthing |
               gisPrjScaleFactor | gisPrjAzimuth;
    }
    // Raises 0220 for a centre on the equator or at a pole, and 0235 for a
    // zero scale factor.
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void SetUp(const TGIS_ProjectionParameters& parameters) override;
    // Raises 0235 at the poles of the central line.
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    // Raises 0235 when the footpoint latitude does not settle.
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    // Snyder's constants; HB, HA and HE are his B, A and E (the base's A, B
    // and E belong to the ellipsoid).
    long double SinOrigin = 0, CosOrigin = 0;
    long double HB = 0, HA = 0, t0 = 0, D = 0, F = 0, HE = 0;
    long double Lambda0 = 0; // longitude of the natural origin
    long double SinGamma0 = 0, CosGamma0 = 0;
    long double SinAzimuth = 0, CosAzimuth = 0;
    long double u0 = 0;
    gisprj::ConformalSeries Conformal;

protected:
    // Steps 1 and 2 of Prepare: B, A, t0, D, F and E of the centre.
    void PrepareCentre();
    // Copies the constants into the working doubles of the conversions.
    void TakeWorkingCopies();
    // The centre and false origin as SetUp corrects and stores them.
    TGIS_ProjectionParameters CorrectCentre(const TGIS_ProjectionParameters& parameters);

private:
    double b_ = 0, a_ = 0, e_ = 0, logE_ = 0, lambda0_ = 0;
    double sinGamma0_ = 0, cosGamma0_ = 0, sinAzimuth_ = 0, cosAzimuth_ = 0, u0_ = 0;
    double aOverB_ = 0, bOverA_ = 0, invB_ = 0;
};

class TGIS_ProjectionHotine2 final : public TGIS_ProjectionHotine {
public:
    TGIS_ProjectionHotine2();
    std::string GetCode() const override { return "HT2"; }
    std::string GetDescription() const override { return "Hotine Olique Mercator Two Point"; }
    TGIS_ProjectionParameterSet GetUsedParameters() const override
    {
        return gisPrjCentralMeridian | gisPrjOriginLatitude | gisPrjFalseEasting | gisPrjFalseNorthing |
               gisPrjScaleFactor | gisPrjPoint1 | gisPrjPoint2;
    }
    // Derives CentralMeridian and Azimuth from the two points, and may move
    // the second point's longitude by a turn to within pi of the first.
    // Raises 0223 for points of one latitude and 0220 for a first point on
    // the equator or a pole.
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void SetUp(const TGIS_ProjectionParameters& parameters) override;
};

class TGIS_ProjectionNZMG final : public TGIS_ProjectionAbstract {
public:
    // Datum "GEO"; the grid's origin and false origin are fixed.
    TGIS_ProjectionNZMG();
    std::string GetCode() const override { return "NZMG"; }
    std::string GetDescription() const override { return "New Zealand Map Grid"; }
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    // Raises 0235 when Newton's iteration does not settle.
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    long double SemiMajor = 0, InvSemiMajor = 0;
};
