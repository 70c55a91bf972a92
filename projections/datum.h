#pragma once
// Legacy datums and ellipsoids: the two global lists built from the DMA TR
// 8350.2 tables, conversion of geodetic positions between a datum and WGS 84,
// and the "Datum.*" / "Ellipsoid.*" keys of layer configurations.
//
// Geodetic positions carry X = longitude and Y = latitude in radians and
// Z = ellipsoidal height in metres.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TGIS_ProjectionConfig;

struct TGIS_ProjectionPoint {
    double X = 0;
    double Y = 0;
    double Z = 0;
};

// Arc seconds per radian.
inline constexpr double GIS_ARCSEC_PER_RADIAN = 206264.8062471;

class TGIS_Ellipsoid {
public:
    TGIS_Ellipsoid(const std::string& code, const std::string& description, double semiMajor, double inverseFlattening);

    std::string Code;
    std::string Description;
    long double A = 0; // semi-major axis, metres
    long double F = 0; // flattening
    long double B = 0; // semi-minor axis
    long double A2 = 0;
    long double B2 = 0;
    long double E2 = 0; // first eccentricity squared
    long double E = 0;
    long double EP2 = 0; // second eccentricity squared
    long double EP = 0;

    // Raises 0210 / 0211 for a latitude outside [-pi/2, pi/2] or a longitude
    // outside [-pi, pi]. Output X, Y, Z in metres.
    void GeodeticToGeocentric(const TGIS_ProjectionPoint& geodetic, TGIS_ProjectionPoint& geocentric) const;
    // Non-iterative (Toms' method); cannot fail.
    void GeocentricToGeodetic(const TGIS_ProjectionPoint& geocentric, TGIS_ProjectionPoint& geodetic) const;
};

enum TGIS_DatumType : std::uint8_t {
    gisDatumWGS84 = 0,
    gisDatumWGS72 = 1,
    gisDatumMolodensky = 2, // three-parameter
    gisDatumSevenParameter = 3,
};

class TGIS_Datum {
public:
    std::uint8_t DatumType = gisDatumWGS84;
    std::string Code;
    std::string Description;
    std::string EllipsoidCode;
    double DeltaX = 0, DeltaY = 0, DeltaZ = 0;
    double SigmaX = 0, SigmaY = 0, SigmaZ = 0;
    double RotationX = 0, RotationY = 0, RotationZ = 0; // radians
    double ValidityXMin = 0, ValidityXMax = 0;          // longitude, radians
    double ValidityYMin = 0, ValidityYMax = 0;          // latitude, radians
    double Scale = 1;

    // The ellipsoid of the global list named by EllipsoidCode; raises 0200
    // when the list has none.
    TGIS_Ellipsoid* GetEllipsoid() const;

    // Raise 0230 for a position outside the validity box (types 1 to 3), and
    // the geocentric conversion's errors near the poles.
    void ToWGS84(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) const;
    void FromWGS84(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) const;

private:
    void CheckValidity(const TGIS_ProjectionPoint& pt) const;
    void ShiftGeocentric(TGIS_ProjectionPoint& pt, bool toWgs84) const;
    void Shift(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out, bool toWgs84) const;
};

// A sorted list of codes compared without regard to case; each entry owns its
// object. Adding a present code replaces the object's contents in place, so
// projections that refer to the entry keep a valid reference.
template <typename T>
class TGIS_CodeList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    T* Items(int position) const;
    T* FindByCode(const std::string& code) const;
    int IndexOf(const std::string& code) const;

protected:
    T* Put(std::unique_ptr<T> item);

private:
    std::vector<std::pair<std::string, std::unique_ptr<T>>> items_; // key: upper-cased code
};

class TGIS_EllipsoidList : public TGIS_CodeList<TGIS_Ellipsoid> {
public:
    // The name is accepted for the table's sake and not kept.
    TGIS_Ellipsoid* Add(const std::string& code, const std::string& description, const std::string& name,
                        double semiMajor, double inverseFlattening);

    // Returns the listed ellipsoid named by "Ellipsoid.Code", or adds the one
    // the keys define and returns none. Raises 0003 for a definition whose
    // axis or flattening would give no ellipsoid.
    TGIS_Ellipsoid* LoadFromIni(TGIS_ProjectionConfig& config);
    void SaveToIni(TGIS_ProjectionConfig& config, const std::string& code) const;

    int WGS84Index() const { return wgs84_; }
    int WGS72Index() const { return wgs72_; }
    TGIS_Ellipsoid* WGS84() const { return wgs84_ < 0 ? nullptr : Items(wgs84_); }
    TGIS_Ellipsoid* WGS72() const { return wgs72_ < 0 ? nullptr : Items(wgs72_); }

private:
    int wgs84_ = -1;
    int wgs72_ = -1;
};

class TGIS_DatumList : public TGIS_CodeList<TGIS_Datum> {
public:
    // For type 2 the ten numbers are dX, sigma X, dY, sigma Y, dZ, sigma Z
    // (metres), south, north, west, east (degrees); for type 3 dX, dY, dZ
    // (metres), rX, rY, rZ (arc seconds), scale difference and three ignored
    // numbers; types 0 and 1 ignore them all. The name is not kept.
    TGIS_Datum* Add(std::uint8_t type, const std::string& code, const std::string& description, const std::string& name,
                    const std::string& ellipsoidCode, const double (&numbers)[10]);

    TGIS_Datum* LoadFromIni(TGIS_ProjectionConfig& config);
    void SaveToIni(TGIS_ProjectionConfig& config, const std::string& code) const;

    TGIS_Datum* WGS84() const { return wgs84_ < 0 ? nullptr : Items(wgs84_); }
    TGIS_Datum* WGS72() const { return wgs72_ < 0 ? nullptr : Items(wgs72_); }

private:
    int wgs84_ = -1;
    int wgs72_ = -1;
};

// Builds the two global lists from the built-in tables unless they exist.
void GisDatumsBuild();
// Frees both lists (program end).
void GisDatumsFree();
// The global lists; built on first use when start-up has not built them.
TGIS_EllipsoidList& GisEllipsoidList();
TGIS_DatumList& GisDatumList();
