#pragma once
// Grid reference systems: MGRS over UTM and UPS (AA lettering, no Norway or
// Svalbard zones), its F-16 variant and GEOREF. They sit in the projection
// list but do not project: Project and Unproject hand the point back, and
// the work is done by PointToGridText and GridTextToPoint. Every failure
// raises EAbort, the silent cancellation, and nothing else.
//
// An MGRS object re-parametrises its own UTM or UPS projection as it goes,
// so one object must not serve two threads at once.
#include <memory>
#include <string>
#include <string_view>

#include "crs/crs_proj_abstract.h"

class TGIS_CSProjUniversalTransverseMercator;
class TGIS_CSProjUniversalPolarStereographic;

class TGIS_CSProjGridAbstract : public TGIS_CSProjAbstract {
public:
    TGIS_CSProjGridAbstract(int code, std::string name);
    // The point handed back; a non-finite one fails with −14 (−15 the
    // other way), so that no NaN comes back as a result.
    TGIS_Point Project(const TGIS_Point& point) override;
    TGIS_Point Unproject(const TGIS_Point& point) override;
    // The reference of (longitude, latitude) in radians, with `precision`
    // (clamped to 0..5) digits for each axis.
    virtual std::string PointToGridText(const TGIS_Point& point, int precision) = 0;
    // The south-west corner of the referenced square, radians. Blanks may
    // stand anywhere between the parts; letters may be of either case.
    virtual TGIS_Point GridTextToPoint(std::string_view text) = 0;
};

class TGIS_CSProjMGRS : public TGIS_CSProjGridAbstract {
public:
    TGIS_CSProjMGRS(int code, std::string name);
    ~TGIS_CSProjMGRS() override;
    // Hands the datum to both inner projections.
    void Prepare() override;
    std::string PointToGridText(const TGIS_Point& point, int precision) override;
    TGIS_Point GridTextToPoint(std::string_view text) override;

private:
    void SetUtmZone(int zone);
    void SetUpsHemisphere(bool north);
    // Project or Unproject through an inner projection; EAbort on failure.
    static TGIS_Point Through(TGIS_CSProjAbstract& inner, const TGIS_Point& point, bool forward);
    std::unique_ptr<TGIS_CSProjUniversalTransverseMercator> utm_;
    std::unique_ptr<TGIS_CSProjUniversalPolarStereographic> ups_;
    int utmZone_ = 0; // the zone the UTM projection is set to, 0 for none
    int upsPole_ = 0; // +1 or −1 when the UPS projection is set
};

// MGRS with "00" after a reference of precision 0.
class TGIS_CSProjF16GRS : public TGIS_CSProjMGRS {
public:
    TGIS_CSProjF16GRS(int code, std::string name);
    std::string PointToGridText(const TGIS_Point& point, int precision) override;
};

// 15° quadrangles, 1° cells and minutes, on angles alone.
class TGIS_CSProjGEOREF : public TGIS_CSProjGridAbstract {
public:
    TGIS_CSProjGEOREF(int code, std::string name);
    std::string PointToGridText(const TGIS_Point& point, int precision) override;
    TGIS_Point GridTextToPoint(std::string_view text) override;
};
