#pragma once
// "TMR": ellipsoidal transverse Mercator, a meridional-distance series in the
// third flattening and the transverse Mercator series to the eighth power of
// the longitude difference (after Snyder).
#include "projections/projection_abstract.h"

class TGIS_ProjectionTransverseMercator final : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionTransverseMercator();

    std::string GetCode() const override { return "TMR"; }
    std::string GetDescription() const override { return "Transverse Mercator"; }
    TGIS_ProjectionParameterSet GetUsedParameters() const override
    {
        return gisPrjCentralMeridian | gisPrjOriginLatitude | gisPrjFalseEasting | gisPrjFalseNorthing |
               gisPrjScaleFactor;
    }
    void Prepare() override;
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    void SetUp(const TGIS_ProjectionParameters& parameters) override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    // The values last given to SetUp; Prepare rebuilds the working
    // parameters from them, so a change of datum keeps them.
    TGIS_ProjectionPoint SetupOrigin;      // X central meridian, Y origin latitude
    TGIS_ProjectionPoint SetupFalseOrigin; // X false easting, Y false northing
    double SetupScaleFactor = 1;
    // Coefficients of the meridional distance.
    long double ap = 0, bp = 0, cp = 0, dp = 0, ep = 0;

private:
    // Meridional distance M(lat). The radii of curvature are written out
    // where used: N = a / w and R = a (1 - e^2) / w^3, w^2 = 1 - e^2 sin^2 lat.
    double MeridionalDistance(double sinLat, double cosLat, double lat) const;

    // Working copies of the constants in double, taken by Prepare.
    double a_ = 0, e2_ = 0, ep2_ = 0;
    double ap_ = 0, bp_ = 0, cp_ = 0, dp_ = 0, ep_ = 0;
    double originDistance_ = 0;     // M(OriginLatitude)
    double invAp_ = 0;              // 1 / ap
    double invMeridianRadius0_ = 0; // 1 / R(0) = 1 / (a (1 - e^2))
    // Rectifying-latitude series: the first estimate of the footpoint.
    double foot1_ = 0, foot2_ = 0, foot3_ = 0, foot4_ = 0;
};
