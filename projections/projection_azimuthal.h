#pragma once
// The legacy azimuthal projections (after the GEOTRANS modules and Snyder):
// "ORT" orthographic on the authalic sphere, any aspect, and "POL" the
// ellipsoidal polar stereographic of either pole.
#include "projections/latitude_series.h"
#include "projections/projection_abstract.h"

class TGIS_ProjectionOrthographic final : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionOrthographic();
    std::string GetCode() const override { return "ORT"; }
    std::string GetDescription() const override { return "Orthographic"; }
    TGIS_ProjectionParameterSet GetUsedParameters() const override
    {
        return gisPrjCentralMeridian | gisPrjOriginLatitude | gisPrjFalseEasting | gisPrjFalseNorthing;
    }
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void SetUp(const TGIS_ProjectionParameters& parameters) override;
    // Points of the far hemisphere are not refused: they fall on the disc
    // as near ones do.
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    long double Ra = 0, CosOrigin = 0, SinOrigin = 0;
};

class TGIS_ProjectionPolarStereographic final : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionPolarStereographic();
    std::string GetCode() const override { return "POL"; }
    std::string GetDescription() const override { return "Polar Stereographic"; }
    TGIS_ProjectionParameterSet GetUsedParameters() const override
    {
        return gisPrjCentralMeridian | gisPrjOriginLatitude | gisPrjFalseEasting | gisPrjFalseNorthing;
    }
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    // CentralMeridian (the longitude down from the pole) and OriginLatitude
    // (the latitude of true scale; negative for the south pole) are kept as
    // given, so that copies and configurations reproduce a southern
    // projection; the working values live in fields of their own.
    void SetUp(const TGIS_ProjectionParameters& parameters) override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    // Raises 0235 when the latitude iteration does not settle.
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    bool Southern = false;
    long double PoleLatitude = 0; // |OriginLatitude|
    long double PoleMeridian = 0; // CentralMeridian, negated in the south
    long double mc = 0, amc = 0, tc = 0, e4 = 0;
    gisprj::ConformalSeries Conformal;

private:
    bool TrueScaleAtPole() const;
    // ((1 - e sin lat) / (1 + e sin lat))^(e/2)
    double P(double lat) const;
};
