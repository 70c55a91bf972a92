#pragma once
// A polyline of one or more parts.
#include "vector/shape.h"

class TGIS_ShapeArc : public TGIS_Shape {
public:
    TGIS_ShapeArc(const TGIS_Shape* source = nullptr, const std::uint8_t* buffer = nullptr, std::size_t size = 0,
                  bool mapped = false, std::int32_t uid = 0, TGIS_LayerVector* layer = nullptr);

    std::int32_t GetSmartSize() override
    {
        const TGIS_ParamsFeature& style = *GetParams()->GetLine();
        return SmartSizeFrom(style, style.GetSmartSize());
    }
    std::unique_ptr<TGIS_Shape> CreateCopy() const override;
    void AddPoint(const TGIS_Point& point) override;
    double DistanceToPart(const TGIS_Point& point, std::int32_t part, double tolerance,
                          TGIS_Point& nearest) const override;
    TGIS_Point GetCentroid() const override;
    double GetPartLength(std::int32_t part) const override;
    bool LocatePoint(const TGIS_Point& point, int mode, double tolerance) const override;
    bool IsInsideShape(const TGIS_Shape* shape, int mode) const override;
    bool HasCommonPoint(const TGIS_Shape* shape) const override;
    std::unique_ptr<TGIS_Shape> ClipToExtentEx(const TGIS_Extent& extent, bool detached) const override;
    // The point at `distance` along the whole line, shifted sideways by
    // `offset` (positive to the right of the direction of travel).
    bool GetPointAtDistance(std::int32_t part, TGIS_Point& point, double distance, double offset) const;
    // The stretch between two lengths along the line, or nil.
    std::unique_ptr<TGIS_ShapeArc> GetSubLine(std::int32_t part, double start, double end) const;
    std::string ExportToWKT() const override;
    std::vector<std::uint8_t> ExportToWKB() const override;
    std::vector<std::uint8_t> ExportToBlob() const override;
};

// The Liang-Barsky clipping of the parts of `shape` to `extent`, with the
// corners of the extent as turning points. Each ring or line part gives the
// points gathered for it.
std::vector<TGIS_Point> GisClipPartLiangBarsky(const TGIS_Shape& shape, std::int32_t part, const TGIS_Extent& extent);
