#pragma once
// "UTM": the Universal Transverse Mercator grid. Computes the zone's
// parameters and hands the conversion to a transverse Mercator of its own.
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
    // Central meridian of a zone, radians.
    static double ZoneMeridian(int zone);

private:
    void SetWorkingParameters();
    // Sets the owned projection up for the current central meridian and false
    // northing; skipped when nothing changed since the last point.
    void PrepareTransverseMercator();

    std::unique_ptr<TGIS_ProjectionTransverseMercator> tm_;
    bool tmReady_ = false;
    TGIS_Datum* tmDatum_ = nullptr;
    double tmMeridian_ = 0;
    double tmFalseNorthing_ = 0;
};
