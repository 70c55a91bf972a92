/*
 * Declares a shape of a single location whose overrides cover editing, unlocking, hit tests,
 * clipping and export, with the marker size and the centroid answered inline.
 */
#pragma once
// A shape of one location, drawn as a marker.
#include "vector/shape.h"

class TGIS_ShapePoint : public TGIS_Shape {
public:
    TGIS_ShapePoint(const TGIS_Shape* source = nullptr, const std::uint8_t* buffer = nullptr, std::size_t size = 0,
                    bool mapped = false, std::int32_t uid = 0, TGIS_LayerVector* layer = nullptr);

    std::int32_t GetSmartSize() override
    {
        const TGIS_ParamsFeature& style = *GetParams()->GetMarker();
        // The second argument is 0 here, where the multipoint shape passes the style's own smart
        // size.
        return SmartSizeFrom(style, 0);
    }
    std::unique_ptr<TGIS_Shape> CreateCopy() const override;
    void AddPart() override;
    void AddPoint(const TGIS_Point& point) override;
    void ExtendExtent(const TGIS_Point& point) override;
    // Level 4 survives this call, so a detached clip result stays locked.
    void Unlock() override;
    double DistanceToPart(const TGIS_Point& point, std::int32_t part, double tolerance,
                          TGIS_Point& nearest) const override;
    // One location is its own centroid, so the result is exact and needs no extent.
    TGIS_Point GetCentroid() const override { return GetPoint(0, 0); }
    bool LocatePoint(const TGIS_Point& point, int mode, double tolerance) const override;
    bool IsInsideShape(const TGIS_Shape* shape, int mode) const override;
    bool HasCommonPoint(const TGIS_Shape* shape) const override;
    std::unique_ptr<TGIS_Shape> ClipToExtentEx(const TGIS_Extent& extent, bool detached) const override;
    std::string ExportToWKT() const override;
    std::vector<std::uint8_t> ExportToWKB() const override;
    std::vector<std::uint8_t> ExportToBlob() const override;
};
