#pragma once
// "UTM": the Universal Transverse Mercator grid. Computes the zone's
// parameters and hands the conversion to a transverse Mercator of its own.
#include <numbers>

#include "projections/projection_transverse_mercator.h"

class TGIS_ProjectionUTM : public TGIS_ProjectionAbstract {
public:
    TGIS_ProjectionUTM();
    ~TGIS_ProjectionUTM() override;

    std::string GetCode() const override { return "UTM"; }
    std::string GetDescription() const override { return "Universal Transverse Mercator (UTM)"; }
    TGIS_ProjectionParameterSet GetUsedParameters() const override { return gisPrjZone; }
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override;
    // Takes only the zone: 1 to 60 north, -1 to -60 south, 0 to let the first
    // projected point choose it. Raises 0225 for a zone beyond 60.
    void SetUp(const TGIS_ProjectionParameters& parameters) override;
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override;

    // The zone of a point (longitude in 0 .. 2 pi, latitude), Norway and
    // Svalbard included; negative in the south.
    static int ZoneOf(double lon, double lat);
    // Central meridian of a zone, radians. Inline: it runs on every point.
    static double ZoneMeridian(int zone)
    {
        const int z = zone < 0 ? -zone : zone;
        const int degrees = z >= 31 ? 6 * z - 183 : 6 * z + 177;
        return degrees * (std::numbers::pi / 180.0);
    }

private:
    static constexpr double kGridScale = 0.9996;
    static constexpr double kGridFalseEasting = 500000;

    // The grid's constants, set again by every conversion as the saved
    // configuration shows the values of the last one.
    void SetWorkingParameters()
    {
        OriginLatitude = 0;
        FalseEasting = kGridFalseEasting;
        FalseNorthing = 0;
        ScaleFactor = kGridScale;
    }
    // Sets the owned projection up for the current central meridian and false
    // northing; skipped when nothing changed since the last point, which
    // leaves it as a fresh set-up would. Inline: it runs on every point.
    void PrepareTransverseMercator()
    {
        if (!(tmReady_ && tmDatum_ == Datum && tmMeridian_ == CentralMeridian && tmFalseNorthing_ == FalseNorthing))
            SetUpTransverseMercator();
    }
    void SetUpTransverseMercator();

    std::unique_ptr<TGIS_ProjectionTransverseMercator> tm_;
    bool tmReady_ = false;
    TGIS_Datum* tmDatum_ = nullptr;
    double tmMeridian_ = 0;
    double tmFalseNorthing_ = 0;
};
