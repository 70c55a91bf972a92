#pragma once
// The legacy whole-world projections (after the GEOTRANS modules and
// Snyder): "ROB" Robinson, "MOL" Mollweide, "EC4" Eckert IV, "EC6" Eckert
// VI, "WA4" Wagner IV, "WA7" Wagner VII, "GRI" Van der Grinten, all on a
// sphere, and the ellipsoidal "SIN" sinusoidal.
#include "projections/latitude_series.h"
#include "projections/projection_abstract.h"

// What the world projections share: the parameters they take (central
// meridian and false origin), their SetUp, the authalic radius and the
// easting window, which Prepare chooses by the sign of the central meridian.
class TGIS_ProjectionWorld : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionParameterSet GetUsedParameters() const override
    {
        return gisPrjCentralMeridian | gisPrjFalseEasting | gisPrjFalseNorthing;
    }
    void Prepare() override;
    void SetUp(const TGIS_ProjectionParameters& parameters) override;

    // Eastings the inverse accepts, offsets from FalseEasting.
    double MinEasting = 0;
    double MaxEasting = 0;
    long double Ra = 0;

    // The easting windows (maximum, minimum) for a central meridian east of
    // Greenwich, on it and west of it.
    struct EastingWindows {
        double eastMax, eastMin, zeroMax, zeroMin, westMax, westMin;
    };

protected:
    TGIS_ProjectionWorld(const EastingWindows* windows, double deltaNorthing);
    // Where SetUp puts a central meridian below -pi.
    virtual double MeridianBelowPi() const;
    // Whether SetUp stores a central meridian above pi reduced by one turn.
    virtual bool ReducesMeridian() const { return false; }
    // Project's corrections and the longitude difference.
    double GeodeticInput(double& lon, double& lat, double latLimit);
    // Unproject's easting, corrected to the window (0243), and northing
    // replaced by the false northing outside +- |DeltaNorthing| (0242).
    void PlaneInput(double& east, double& north);

    // Whether the windows follow the datum's authalic sphere (the spherical
    // projections) or stay those of WGS 84.
    virtual bool ScalesWindows() const { return true; }

private:
    static long double Wgs84AuthalicRadius();

    const EastingWindows* windows_;
    double wgs84DeltaNorthing_ = 0;
};

class TGIS_ProjectionRobinson final : public TGIS_ProjectionWorld {
public:
    TGIS_ProjectionRobinson();
    std::string GetCode() const override { return "ROB"; }
    std::string GetDescription() const override { return "Robinson"; }
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    // Raises 0235 when the latitude iteration needs more than 75 steps.
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    // The Robinson tables for -5, 0, 5, ..., 90 degrees; X scaled by 0.9858.
    long double TableX[20] = {};
    long double TableY[20] = {};
    // Stirling interpolation in a table at |lat| (radians).
    double Interpolate(const long double (&table)[20], double lat) const;

protected:
    double MeridianBelowPi() const override;
};

class TGIS_ProjectionMollweide final : public TGIS_ProjectionWorld {
public:
    TGIS_ProjectionMollweide();
    std::string GetCode() const override { return "MOL"; }
    std::string GetDescription() const override { return "Mollweide Pseudocylindrical"; }
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    long double Sqrt2Ra = 0; // sqrt 2 Ra
    long double Sqrt8Ra = 0; // 2 sqrt 2 Ra

private:
    double sqrt2Ra_ = 0, eastFactor_ = 0;
};

class TGIS_ProjectionEckert4 final : public TGIS_ProjectionWorld {
public:
    TGIS_ProjectionEckert4();
    std::string GetCode() const override { return "EC4"; }
    std::string GetDescription() const override { return "Eckert IV"; }
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    long double EastRa = 0;  // 0.4222382 Ra
    long double NorthRa = 0; // 1.3265004 Ra
};

class TGIS_ProjectionEckert6 final : public TGIS_ProjectionWorld {
public:
    TGIS_ProjectionEckert6();
    std::string GetCode() const override { return "EC6"; }
    std::string GetDescription() const override { return "Eckert VI"; }
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    long double R6 = 0; // Ra / sqrt(2 + pi)
    long double InvR6 = 0;
};

class TGIS_ProjectionWagner4 final : public TGIS_ProjectionWorld {
public:
    TGIS_ProjectionWagner4();
    std::string GetCode() const override { return "WA4"; }
    std::string GetDescription() const override { return "Wagner IV"; }
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    long double EastRa = 0;  // 0.8631 Ra
    long double NorthRa = 0; // 1.56548 Ra
};

class TGIS_ProjectionWagner7 final : public TGIS_ProjectionWorld {
public:
    TGIS_ProjectionWagner7();
    std::string GetCode() const override { return "WA7"; }
    std::string GetDescription() const override { return "Wagner VII"; }
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
};

class TGIS_ProjectionGrinten final : public TGIS_ProjectionWorld {
public:
    TGIS_ProjectionGrinten();
    std::string GetCode() const override { return "GRI"; }
    std::string GetDescription() const override { return "Van der Grinten"; }
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    long double PiRa = 0;
};

class TGIS_ProjectionSinusoid final : public TGIS_ProjectionWorld {
public:
    TGIS_ProjectionSinusoid();
    std::string GetCode() const override { return "SIN"; }
    std::string GetDescription() const override { return "Sinusoid"; }
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    gisprj::MeridianSeries Meridian;

protected:
    bool ReducesMeridian() const override { return true; }
    bool ScalesWindows() const override { return false; }
};
