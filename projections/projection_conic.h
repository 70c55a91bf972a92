#pragma once
// The legacy conic projections (after the GEOTRANS modules and Snyder):
// "ALB" Albers equal-area, "LAM" Lambert conformal with two standard
// parallels, "PLC" polyconic and "BON" Bonne.
#include "projections/latitude_series.h"
#include "projections/projection_abstract.h"

class TGIS_ProjectionAlbers final : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionAlbers();
    std::string GetCode() const override { return "ALB"; }
    std::string GetDescription() const override { return "Albers Equal Area Conic"; }
    TGIS_ProjectionParameterSet GetUsedParameters() const override
    {
        return gisPrjCentralMeridian | gisPrjOriginLatitude | gisPrjFalseEasting | gisPrjFalseNorthing |
               gisPrjStandardParallel1 | gisPrjStandardParallel2;
    }
    // Raises 0235 when the cone constant is 0 (parallels symmetric about the
    // equator).
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void SetUp(const TGIS_ProjectionParameters& parameters) override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    long double n = 0, C = 0, rho0 = 0;
    long double poleQ = 0; // |q| at the poles
};

class TGIS_ProjectionLambert final : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionLambert();
    std::string GetCode() const override { return "LAM"; }
    std::string GetDescription() const override { return "Lambert Conformal Conic"; }
    TGIS_ProjectionParameterSet GetUsedParameters() const override
    {
        return gisPrjCentralMeridian | gisPrjOriginLatitude | gisPrjFalseEasting | gisPrjFalseNorthing |
               gisPrjStandardParallel1 | gisPrjStandardParallel2;
    }
    // Raises 0235 when the parallels give no cone (a zero cone constant) or
    // put the origin at infinity.
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void SetUp(const TGIS_ProjectionParameters& parameters) override;
    // Raises 0235 for the pole opposite the cone's apex, which lies at
    // infinity.
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    long double n = 0, aF = 0, rho0 = 0;
    gisprj::ConformalSeries Conformal;

private:
    // Working copies in double for the conversions.
    double n_ = 0, aF_ = 0, rho0_ = 0, e_ = 0, invN_ = 0;
};

class TGIS_ProjectionPolyconic final : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionPolyconic();
    std::string GetCode() const override { return "PLC"; }
    std::string GetDescription() const override { return "Polyconic"; }
    TGIS_ProjectionParameterSet GetUsedParameters() const override
    {
        return gisPrjCentralMeridian | gisPrjOriginLatitude | gisPrjFalseEasting | gisPrjFalseNorthing;
    }
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void SetUp(const TGIS_ProjectionParameters& parameters) override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    // The window of the inverse, offsets from the false origin.
    double MinEasting = -20037509;
    double MaxEasting = 20037509;
    double MinNorthing = -15348215;
    double MaxNorthing = 15348215;
    long double M0 = 0;
    gisprj::MeridianSeries Meridian;
};

class TGIS_ProjectionBonne final : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionBonne();
    std::string GetCode() const override { return "BON"; }
    std::string GetDescription() const override { return "Bonne"; }
    TGIS_ProjectionParameterSet GetUsedParameters() const override
    {
        return gisPrjCentralMeridian | gisPrjOriginLatitude | gisPrjFalseEasting | gisPrjFalseNorthing;
    }
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void SetUp(const TGIS_ProjectionParameters& parameters) override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    long double M1 = 0, am1sin = 0;
    gisprj::MeridianSeries Meridian;
};
