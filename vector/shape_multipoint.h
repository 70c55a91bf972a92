/*
 * Declares a shape that holds its locations in one part and answers size, copy, hit-test, clip and
 * export calls through overrides of TGIS_Shape, with the marker size and the centroid worked out
 * inline.
 */
#pragma once
// A set of locations kept in one part, drawn as markers.
#include "vector/shape.h"

class TGIS_ShapeMultiPoint : public TGIS_Shape {
public:
    TGIS_ShapeMultiPoint(const TGIS_Shape* source = nullptr, const std::uint8_t* buffer = nullptr, std::size_t size = 0,
                         bool mapped = false, std::int32_t uid = 0, TGIS_LayerVector* layer = nullptr);

    std::int32_t GetSmartSize() override
    {
        // The style is dereferenced at once, so GetParams() and its marker must exist before this
        // is called.
        const TGIS_ParamsFeature& style = *GetParams()->GetMarker();
        return SmartSizeFrom(style, style.GetSmartSize());
    }
    std::unique_ptr<TGIS_Shape> CreateCopy() const override;
    void AddPart() override;
    void AddPoint(const TGIS_Point& point) override;
    double DistanceToPart(const TGIS_Point& point, std::int32_t part, double tolerance,
                          TGIS_Point& nearest) const override;
    // Centre of the bounding box, not the mean of the points: X values 0, 1 and 10 give 5.
    TGIS_Point GetCentroid() const override { return GisExtentCenter(GetProjectedExtent()); }
    bool LocatePoint(const TGIS_Point& point, int mode, double tolerance) const override;
    bool IsInsideShape(const TGIS_Shape* shape, int mode) const override;
    bool HasCommonPoint(const TGIS_Shape* shape) const override;
    std::unique_ptr<TGIS_Shape> ClipToExtentEx(const TGIS_Extent& extent, bool detached) const override;
    std::string ExportToWKT() const override;
    std::vector<std::uint8_t> ExportToWKB() const override;
    std::vector<std::uint8_t> ExportToBlob() const override;
};
