#pragma once
// Base of the legacy projections: the parameter record, range-correction
// warnings, copies and the "Projection.*" configuration keys.
//
// Geodetic side: X longitude and Y latitude in radians, Z height in metres.
// Plane side: X easting and Y northing in metres, Z carried through.
#include <cstdint>
#include <memory>
#include <string>

#include "projections/datum.h"

class TGIS_ProjectionConfig;

// Bits of the parameter mask: which parameters a projection's SetUp takes.
enum TGIS_ProjectionParameter : std::uint16_t {
    gisPrjCentralMeridian = 1u << 0,
    gisPrjOriginLatitude = 1u << 1,
    gisPrjFalseEasting = 1u << 2,
    gisPrjFalseNorthing = 1u << 3,
    gisPrjStandardParallel1 = 1u << 4,
    gisPrjStandardParallel2 = 1u << 5,
    gisPrjZone = 1u << 6,
    gisPrjScaleFactor = 1u << 7,
    gisPrjAzimuth = 1u << 9,
    gisPrjPoint1 = 1u << 10,
    gisPrjPoint2 = 1u << 11,
};
using TGIS_ProjectionParameterSet = std::uint16_t;

// The fifteen parameters that SetUp takes, in their order.
struct TGIS_ProjectionParameters {
    double CentralMeridian = 0;
    double OriginLatitude = 0;
    double FalseEasting = 0;
    double FalseNorthing = 0;
    double StandardParallel1 = 0;
    double StandardParallel2 = 0;
    int Zone = 0;
    double ScaleFactor = 1;
    double LongitudeOfCenter = 0;
    double LatitudeOfCenter = 0;
    double Azimuth = 0;
    double LongitudeOfPoint1 = 0;
    double LatitudeOfPoint1 = 0;
    double LongitudeOfPoint2 = 0;
    double LatitudeOfPoint2 = 0;
};

class TGIS_ProjectionAbstract {
public:
    // Datum WGS 84, scale factor 1, every other parameter 0.
    TGIS_ProjectionAbstract();
    virtual ~TGIS_ProjectionAbstract();
    TGIS_ProjectionAbstract(const TGIS_ProjectionAbstract&) = delete;
    TGIS_ProjectionAbstract& operator=(const TGIS_ProjectionAbstract&) = delete;

    // The message of the most recent range correction; kept until replaced.
    std::string Warning;
    TGIS_Datum* Datum = nullptr;         // referenced, not owned
    TGIS_Ellipsoid* Ellipsoid = nullptr; // the datum's, taken by Prepare
    double ScaleFactor = 1;
    double FalseEasting = 0;
    double FalseNorthing = 0;
    // Half-widths of the eastings and northings the inverse accepts around
    // the false origin.
    double DeltaEasting = 0;
    double DeltaNorthing = 0;
    double CentralMeridian = 0;
    double OriginLatitude = 0;
    double StandardParallel1 = 0;
    double StandardParallel2 = 0;
    int Zone = 0;
    double LongitudeOfCenter = 0;
    double LatitudeOfCenter = 0;
    double Azimuth = 0;
    double LongitudeOfPoint1 = 0;
    double LatitudeOfPoint1 = 0;
    double LongitudeOfPoint2 = 0;
    double LatitudeOfPoint2 = 0;
    // Copies of the ellipsoid's constants, refreshed by Prepare.
    long double A = 0, B = 0, A2 = 0, B2 = 0, E2 = 0, E = 0, EP2 = 0;

    virtual std::string GetCode() const = 0;
    virtual std::string GetDescription() const = 0;
    virtual TGIS_ProjectionParameterSet GetUsedParameters() const { return 0; }
    // Takes the datum's ellipsoid (0200 when it is missing) and copies its
    // constants; projections derive their own constants after it.
    virtual void Prepare();
    // A new object of the same class in its constructed state.
    virtual std::unique_ptr<TGIS_ProjectionAbstract> Create() const = 0;
    virtual void SetUp(const TGIS_ProjectionParameters& parameters);
    // Both read their whole input before writing, so in and out may be one
    // record.
    virtual void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) = 0;
    virtual void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) = 0;

    // Stores the datum and prepares again; the same datum does nothing.
    void SetDatum(TGIS_Datum* datum);
    void AddWarning(const std::string& text) { Warning = text; }
    // The current values of the fifteen parameters.
    TGIS_ProjectionParameters Parameters() const;
    // A new projection of this class set up with all parameters and the datum
    // of this one; the caller owns it.
    std::unique_ptr<TGIS_ProjectionAbstract> CreateCopy() const;
    // Reads the datum and parameters from the "Projection.*" keys; any failure
    // becomes 0003, and a datum already set stays.
    void ReadConfig(TGIS_ProjectionConfig& config);
    void WriteConfig(TGIS_ProjectionConfig& config) const;

protected:
    // Stores the parameters that the mask names and leaves the others.
    void StoreUsedParameters(const TGIS_ProjectionParameters& parameters);
    // Puts back all fifteen parameters.
    void AssignParameters(const TGIS_ProjectionParameters& parameters);

    // Held by the SetUp of a projection whose Prepare may refuse its
    // parameters: unless committed, it puts back the parameters it found and
    // prepares them again. A configuration that a shared prototype refused
    // would otherwise stay in it and make every later SetUp fail too, since
    // each first prepares the values it holds.
    class SetUpGuard {
    public:
        explicit SetUpGuard(TGIS_ProjectionAbstract& projection);
        ~SetUpGuard();
        SetUpGuard(const SetUpGuard&) = delete;
        SetUpGuard& operator=(const SetUpGuard&) = delete;
        void Commit() { committed_ = true; }

    private:
        TGIS_ProjectionAbstract& projection_;
        TGIS_ProjectionParameters saved_;
        bool committed_ = false;
    };
};

// "GED": geodetic coordinates pass unchanged; NaN and infinity are refused.
class TGIS_ProjectionGeodetic : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionGeodetic();
    std::string GetCode() const override { return "GED"; }
    std::string GetDescription() const override { return "Geodetic (unprojected)"; }
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
};

// "GEC": geocentric X, Y, Z in metres on the datum's ellipsoid.
class TGIS_ProjectionGeocentric : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionGeocentric();
    std::string GetCode() const override { return "GEC"; }
    std::string GetDescription() const override { return "Geocentic (unprojected)"; }
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
};
