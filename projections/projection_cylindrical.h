/*
 * Declares six projections of the cylindrical family behind one interface, each turning longitude
 * and latitude into plane coordinates with Project and back with Unproject. Code that holds only a
 * TGIS_ProjectionAbstract can drive them: the three-letter code identifies the class, the
 * parameter set says which inputs count, and SetUp takes those inputs in. Derived constants,
 * series and coordinate bounds are fields of each object, so two objects of one class can be set
 * up for different ellipsoids and centres.
 */
#pragma once
// The legacy cylindrical projections (after the GEOTRANS modules and
// Snyder): "MER" Mercator, "MIL" Miller, "CEA" cylindrical equal area, "TCE"
// transverse cylindrical equal area, "EQC" equidistant cylindrical and "CAS"
// Cassini. Out-of-range input is corrected to its bound with a warning.
#include "projections/latitude_series.h"
#include "projections/projection_abstract.h"

class TGIS_ProjectionMercator final : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionMercator();
    std::string GetCode() const override { return "MER"; }
    std::string GetDescription() const override { return "Mercator"; }
    TGIS_ProjectionParameterSet GetUsedParameters() const override
    {
        // gisPrjScaleFactor is left out because the scale is derived from OriginLatitude, so a
        // value given for it would have no effect.
        return gisPrjCentralMeridian | gisPrjOriginLatitude | gisPrjFalseEasting | gisPrjFalseNorthing;
    }
    // The scale factor follows from the latitude of true scale,
    // OriginLatitude, whatever was given.
    void Prepare() override;
    // Virtual, so that code can make a new object without knowing the concrete type; the
    // unique_ptr hands ownership to the caller.
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void SetUp(const TGIS_ProjectionParameters& parameters) override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    // Conformal latitude back to geodetic.
    gisprj::ConformalSeries Conformal;
};

class TGIS_ProjectionMillerCyl final : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionMillerCyl();
    std::string GetCode() const override { return "MIL"; }
    std::string GetDescription() const override { return "Miller Cylindrical"; }
    TGIS_ProjectionParameterSet GetUsedParameters() const override
    {
        // Neither an origin latitude nor a scale factor is taken, so only the central meridian and
        // the two false offsets can be varied.
        return gisPrjCentralMeridian | gisPrjFalseEasting | gisPrjFalseNorthing;
    }
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void SetUp(const TGIS_ProjectionParameters& parameters) override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    // Eastings the inverse accepts, as offsets from FalseEasting.
    double MinEasting = -20015110;
    double MaxEasting = 20015110;
    // Some compilers make long double no wider than double, so the last digits of results can
    // differ between platforms.
    long double Ra = 0;
};

class TGIS_ProjectionCEA final : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionCEA();
    std::string GetCode() const override { return "CEA"; }
    std::string GetDescription() const override { return "Cylindrical Equal Area"; }
    TGIS_ProjectionParameterSet GetUsedParameters() const override
    {
        // OriginLatitude serves as the standard parallel, where the cylinder cuts the ellipsoid
        // and scale is true.
        return gisPrjCentralMeridian | gisPrjOriginLatitude | gisPrjFalseEasting | gisPrjFalseNorthing;
    }
    // Raises 0235 for a standard parallel at a pole, where no cylinder cuts.
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void SetUp(const TGIS_ProjectionParameters& parameters) override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    // The bounds are ordinary members and not constants: each object carries its own pair, and
    // these initial values hold from before the constructor's body runs until something assigns
    // others.
    double MinEasting = -20037509;
    double MaxEasting = 20037509;
    long double k0 = 0, qp = 0;
    // Authalic latitude is the latitude on a sphere with the same surface area as the ellipsoid;
    // equal-area formulas work through it, so the inverse needs a way back to geodetic latitude.
    gisprj::AuthalicSeries Authalic;
};

class TGIS_ProjectionTCEA final : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionTCEA();
    std::string GetCode() const override { return "TCE"; }
    std::string GetDescription() const override { return "Transverse Cylindrical Equal Area"; }
    TGIS_ProjectionParameterSet GetUsedParameters() const override
    {
        // The one parameter set in this group with a scale factor: here it is an independent input
        // and does not follow from the origin latitude.
        return gisPrjCentralMeridian | gisPrjOriginLatitude | gisPrjFalseEasting | gisPrjFalseNorthing |
               gisPrjScaleFactor;
    }
    // Raises 0235 for a zero scale factor, which every formula divides by.
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void SetUp(const TGIS_ProjectionParameters& parameters) override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    // In the transverse aspect the long side of the map runs north to south, so the northing
    // bound, about 20.0 million, is some three times the easting bound, about 6.4 million.
    double MinEasting = -6398628;
    double MaxEasting = 6398628;
    double MinNorthing = -20003931;
    double MaxNorthing = 20003931;
    long double qp = 0, M0 = 0;
    gisprj::AuthalicSeries Authalic;
    // The length of an ellipsoid's meridian arc has no closed elementary formula, hence a series.
    gisprj::MeridianSeries Meridian;
};

class TGIS_ProjectionEQC final : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionEQC();
    std::string GetCode() const override { return "EQC"; }
    std::string GetDescription() const override { return "Equidistant Cylindrical"; }
    TGIS_ProjectionParameterSet GetUsedParameters() const override
    {
        return gisPrjCentralMeridian | gisPrjOriginLatitude | gisPrjFalseEasting | gisPrjFalseNorthing;
    }
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void SetUp(const TGIS_ProjectionParameters& parameters) override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    double MinEasting = -20015110;
    double MaxEasting = 20015110;
    long double Ra = 0;
    // With OriginLatitude at 60 degrees this is half of Ra, and at the equator all of it. At a
    // pole the parallel has no length, so an inverse cannot divide by it.
    long double RaCosOrigin = 0; // Ra cos OriginLatitude; 0 at a pole
};

class TGIS_ProjectionCassini final : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionCassini();
    std::string GetCode() const override { return "CAS"; }
    std::string GetDescription() const override { return "Cassini"; }
    TGIS_ProjectionParameterSet GetUsedParameters() const override
    {
        return gisPrjCentralMeridian | gisPrjOriginLatitude | gisPrjFalseEasting | gisPrjFalseNorthing;
    }
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void SetUp(const TGIS_ProjectionParameters& parameters) override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    // A longitude more than 4 degrees from the central meridian is kept and
    // leaves 0241: the series lose accuracy there.
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    // Both axes are bounded, and the northing range is the wider one, nearly three times the
    // easting range.
    double MinEasting = -20037508.4;
    double MaxEasting = 20037508.4;
    double MinNorthing = -56575846;
    double MaxNorthing = 56575846;
    long double M0 = 0;
    gisprj::MeridianSeries Meridian;
};
