#pragma once
// Base of every map projection of the coordinate reference system library:
// the class header, the parameters, the datum's ellipsoid constants, the
// frame every forward and inverse operation shares (range check, longitude
// wrapping, false origin, 1e300 for "no result" with a negative error
// number), and the routines the projection formulas share.
//
// Angles are radians, projected coordinates metres. No operation raises:
// a failure gives (1e300, 1e300) and a negative ErrorNumber.
//
// Each concrete constructor ends with its own class's Prepare (a C++
// constructor runs only its own class's override), which leaves the state
// the final class defines.
#include <array>
#include <cstdint>
#include <string>

#include "crs/cs_abstract.h"
#include "kernel/gis_types.h"

class TGIS_CSDatum;
class TGIS_CSEllipsoid;

// Bit numbers of the parameters in a TGIS_CSProjParameterSet.
enum TGIS_CSProjParameter : int {
    csCentralMeridian,
    csLatitudeOfOrigin,
    csFalseEasting,
    csFalseNorthing,
    csStandardParallel_1,
    csStandardParallel_2,
    csPseudoStandardParallel_1,
    csZone,
    csScaleFactor,
    csLongitudeOfCenter,
    csLatitudeOfCenter,
    csAzimuth,
    csLongitudeOfPoint_1,
    csLatitudeOfPoint_1,
    csLongitudeOfPoint_2,
    csLatitudeOfPoint_2,
    csExtraParameter_1,
    csExtraParameter_2,
    csExtraParameter_3,
};
using TGIS_CSProjParameterSet = std::uint32_t;

constexpr TGIS_CSProjParameterSet CSProjParameterBit(TGIS_CSProjParameter p) { return TGIS_CSProjParameterSet{1} << p; }

// What SetUp takes, in its order: seventeen doubles and the zone.
struct TGIS_CSProjParameters {
    double CentralMeridian = 0;
    double LatitudeOfOrigin = 0;
    double FalseEasting = 0;
    double FalseNorthing = 0;
    double StandardParallel_1 = 0;
    double StandardParallel_2 = 0;
    int Zone = 0;
    double ScaleFactor = 1;
    double LongitudeOfCenter = 0;
    double LatitudeOfCenter = 0;
    double Azimuth = 0;
    double LongitudeOfPoint_1 = 0;
    double LatitudeOfPoint_1 = 0;
    double LongitudeOfPoint_2 = 0;
    double LatitudeOfPoint_2 = 0;
    double ExtraParameter_1 = 0;
    double ExtraParameter_2 = 0;
    double ExtraParameter_3 = 0;
};

// Error numbers of the projections (PROJ's list).
enum : int {
    CSPROJ_ERR_LAT_OR_LON = -14,
    CSPROJ_ERR_INVERSE_INPUT = -15,
    CSPROJ_ERR_INV_MLFN = -17,
    CSPROJ_ERR_PHI2 = -18,
    CSPROJ_ERR_ASIN_ACOS = -19,
    CSPROJ_ERR_TOLERANCE = -20,
    CSPROJ_ERR_CONIC_PARALLELS = -21,
    CSPROJ_ERR_PARALLEL_90 = -22,
    CSPROJ_ERR_PARALLEL_0 = -23,
    CSPROJ_ERR_TRUE_SCALE_90 = -24,
    CSPROJ_ERR_TWO_POINTS = -25,
    CSPROJ_ERR_LAGRANGE = -27,
    CSPROJ_ERR_SATELLITE = -28,
    CSPROJ_ERR_PATH = -29,
    CSPROJ_ERR_OBLIQUE = -33,
    CSPROJ_ERR_ELLIPSOID_REQUIRED = -34,
    CSPROJ_ERR_UTM_ZONE = -35,
    CSPROJ_ERR_OBLATED = -39,
    CSPROJ_ERR_LAT_1_OR_2 = -41,
    CSPROJ_ERR_LAT_1_EQ_LAT_2 = -42,
    CSPROJ_ERR_EULER_1 = -42,
    CSPROJ_ERR_EULER_2 = -43,
};

constexpr double CSPROJ_HUGE = 1e300;

// Parameter bits 0 to 3 (CentralMeridian to FalseNorthing), and 0 to 4 with
// StandardParallel_1.
constexpr TGIS_CSProjParameterSet CSPROJ_BITS_0_3 = 0xF;
constexpr TGIS_CSProjParameterSet CSPROJ_BITS_0_4 = 0x1F;

struct TGIS_CSComplex {
    double r = 0;
    double i = 0;
};

class TGIS_CSProjAbstract : public TGIS_CSAbstract {
public:
    // Datum 6030 of the global datum list, every parameter 0 but
    // ScaleFactor 1. Does not prepare.
    TGIS_CSProjAbstract(int code, std::string name);

    // The name with blanks for "_", one blank and the suffix, trimmed.
    std::string GetDescription() const override;
    // Derives every constant from the datum and the parameters. A failure
    // sets ErrorNumber and is kept: until a Prepare succeeds, every Project
    // and Unproject fails with that number.
    virtual void Prepare();
    // Stores the parameters the class's ParameterSet names, then prepares.
    void SetUp(const TGIS_CSProjParameters& parameters);
    // Radians to metres; the base copies the point.
    virtual TGIS_Point Project(const TGIS_Point& point);
    // Metres to radians; the base (a class without inverse) copies the point
    // and leaves ErrorNumber as it was.
    virtual TGIS_Point Unproject(const TGIS_Point& point);
    // X and Y through Project or Unproject; Z and M copied.
    TGIS_Point3D Project3D(const TGIS_Point3D& point);
    TGIS_Point3D Unproject3D(const TGIS_Point3D& point);

    TGIS_CSDatum* Datum() const { return datum_; }
    // A different datum is stored and prepared for; the same one changes
    // nothing.
    void SetDatum(TGIS_CSDatum* datum);

    // Class header.
    std::uint8_t Family = 0;
    TGIS_CSProjParameterSet ParameterSet = 0;
    bool HasInverse = false;
    bool IsEllipsoidal = true;
    std::string DescriptionSuffix;
    // A fourth flag of the class header whose meaning is unknown; nothing
    // reads it.
    bool IsStandard = true;

    // Parameters.
    double CentralMeridian = 0;
    double LatitudeOfOrigin = 0;
    double FalseEasting = 0;
    double FalseNorthing = 0;
    double StandardParallel_1 = 0;
    double StandardParallel_2 = 0;
    double PseudoStandardParallel_1 = 0;
    int Zone = 0;
    double ScaleFactor = 1;
    double LongitudeOfCenter = 0;
    double LatitudeOfCenter = 0;
    double Azimuth = 0;
    double LongitudeOfPoint_1 = 0;
    double LatitudeOfPoint_1 = 0;
    double LongitudeOfPoint_2 = 0;
    double LatitudeOfPoint_2 = 0;
    double ExtraParameter_1 = 0;
    double ExtraParameter_2 = 0;
    double ExtraParameter_3 = 0;

    // 0 after a successful operation, else the negative number of the last
    // failure.
    int ErrorNumber = 0;

    TGIS_CSEllipsoid* Ellipsoid = nullptr; // the datum's, taken by Prepare

    // Ellipsoid constants and working origin, set by Prepare.
    double a = 0, es = 0, e = 0, ra = 0, one_es = 0, rone_es = 0;
    double lam0 = 0, phi0 = 0, x0 = 0, y0 = 0, k0 = 1;
    double to_meter = 1, fr_meter = 1;

protected:
    // The frame of every concrete operation. Begin returns false when the
    // operation has failed already (End then gives (1e300, 1e300)).
    bool ProjectBegin(const TGIS_Point& point);
    TGIS_Point ProjectEnd();
    bool UnprojectBegin(const TGIS_Point& point);
    TGIS_Point UnprojectEnd();
    // A concrete Prepare that cannot take its parameters.
    void PrepareFailed(int number);
    // Refuses the latitude parameters of the ParameterSet that lie beyond a
    // pole: standard parallels with −22, the other latitudes with −14. Run
    // by the base Prepare; a class whose standard parallel is a latitude of
    // true scale refuses it again with its own number.
    void CheckLatitudeParameters();
    // Whether the last Prepare succeeded.
    bool Prepared() const { return prepareError_ == 0; }
    // The working origin from the parameters: lam0, phi0, x0, y0.
    void PrepareOrigin();

    // Shared routines (PROJ's of the same names).
    static double qsfn(double sinphi, double e, double one_es);
    static double phi1(double qs, double e, double one_es);
    static double adjlon(double lam);
    static std::array<double, 5> enfn(double es);
    static double mlfn(double phi, double sinphi, double cosphi, const std::array<double, 5>& en);
    double inv_mlfn(double m, double es, const std::array<double, 5>& en);
    static double msfn(double sinphi, double cosphi, double es);
    static double tsfn(double phi, double sinphi, double e);
    double phi2(double ts, double e);
    // phi2 by Newton's method on tan φ (Karney, "Transverse Mercator with an
    // accuracy of a few nanometers", 2011; PROJ's pj_sinhpsi2tanphi): about
    // two steps of roots and hyperbolic functions where phi2 takes five of a
    // power and two trigonometric functions, and exact to rounding where
    // phi2 stops within 1e-10. The Lambert conformal conic's and the Hotine
    // oblique Mercator's inverses took 1.5 and 1.2 times PROJ's time with
    // phi2 (bench/crs_projections). At most 5 steps, then ErrorNumber −18
    // and 1e300, as phi2.
    double phi2Newton(double ts, double e);
    double aasin(double v);
    double aacos(double v);
    static double asqrt(double v);
    static double aatan2(double n, double d);
    static std::array<double, 3> authset(double es);
    static double authlat(double beta, const std::array<double, 3>& apa);
    static TGIS_CSComplex zpoly1(TGIS_CSComplex z, const TGIS_CSComplex* c, int n);
    static TGIS_CSComplex zpolyd1(TGIS_CSComplex z, const TGIS_CSComplex* c, int n, TGIS_CSComplex* der);

    // Working point: (lam, phi) in radians, (x, y) on the unit sphere.
    double lam = 0, phi = 0, x = 0, y = 0;

private:
    TGIS_CSDatum* datum_ = nullptr;
    int prepareError_ = 0;
};
