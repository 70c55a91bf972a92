#pragma once
// A viewer as layers see it, with every value a test may want to steer and
// a record of the busy protocol's calls.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "layer/layer_abstract.h"

class FakeViewerLink : public TGIS_ViewerLink {
public:
    TGIS_Units units;
    double angle = 0;
    int recalcs = 0;
    TGIS_LayerAbstract* existing = nullptr;
    double scale = 1.0 / 10000;
    double zoom = 1; // pixels per map unit
    bool useRTree = false;
    // Busy protocol: the texts prepared, the positions shaken, the releases,
    // and how many shakes pass before abort is answered (-1: never).
    std::vector<std::string> busyTexts;
    std::vector<int> busyPositions;
    int busyEnd = 0;
    int releases = 0;
    int abortAfter = -1;
    bool busy = false;
    // Every invalidation asked for, in order.
    std::vector<std::pair<TGIS_Extent, bool>> invalidations;

    TGIS_ProjectionAbstract* GetProjection() const override { return nullptr; }
    const TGIS_Units& GetUnits() const override { return units; }
    double GetRotationAngle() const override { return angle; }
    TGIS_Point RotatePoint(const TGIS_Point& p) const override
    {
        return GisPoint(p.X * std::cos(angle) - p.Y * std::sin(angle), p.X * std::sin(angle) + p.Y * std::cos(angle));
    }
    TGIS_Point UnrotatePoint(const TGIS_Point& p) const override
    {
        return GisPoint(p.X * std::cos(angle) + p.Y * std::sin(angle), -p.X * std::sin(angle) + p.Y * std::cos(angle));
    }
    void RecalcExtent() override { ++recalcs; }
    TGIS_LayerAbstract* FindLayer(const std::string& name) const override
    {
        return existing && existing->Name() == name ? existing : nullptr;
    }
    void RemoveLayer(TGIS_LayerAbstract*) override {}
    int GetCodePage() const override { return 0; }
    int GetOutCodePage() const override { return 1250; }
    bool HourglassShake() override { return false; }
    void BusyPrepare(TObject*, const std::string& text) override
    {
        busyTexts.push_back(text);
        busy = true;
    }
    void BusyShake(TObject*, int pos, int end, bool& abort) override
    {
        busyPositions.push_back(pos);
        busyEnd = end;
        if (abortAfter >= 0 && static_cast<int>(busyPositions.size()) > abortAfter)
            abort = true;
    }
    void BusyRelease(TObject*) override
    {
        ++releases;
        busy = false;
    }
    bool IsBusy() const override { return busy; }
    double GetScale() const override { return scale; }
    double GetZoom() const override { return zoom; }
    // Zoom / pixels per inch x 1440, at 96 pixels to the inch.
    double GetZoomInTwips() const override { return zoom / 96.0 * 1440.0; }
    bool UseRTree() const override { return useRTree; }
    void InvalidateExtent(const TGIS_Extent& extent, bool full) override { invalidations.emplace_back(extent, full); }
};
