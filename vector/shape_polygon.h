#pragma once
// A polygon of one or more closed rings; holes run opposite to their outer
// ring, and nesting is read with the even-odd rule.
#include "vector/shape.h"

class TGIS_InteriorPointSearch;

class TGIS_ShapePolygon : public TGIS_Shape {
public:
    TGIS_ShapePolygon(const TGIS_Shape* source = nullptr, const std::uint8_t* buffer = nullptr, std::size_t size = 0,
                      bool mapped = false, std::int32_t uid = 0, TGIS_LayerVector* layer = nullptr);

    std::int32_t GetSmartSize() override
    {
        const TGIS_ParamsFeature& style = *GetParams()->GetArea();
        return SmartSizeFrom(style, style.GetSmartSize());
    }
    std::unique_ptr<TGIS_Shape> CreateCopy() const override;
    void AddPoint(const TGIS_Point& point) override;
    void Reset() override;
    // As AddPoint, but the ring's first point is always appended again.
    void AddRingPoint(const TGIS_Point& point);
    void AddRingPoint3D(const TGIS_Point3D& point);
    double DistanceToPart(const TGIS_Point& point, std::int32_t part, double tolerance,
                          TGIS_Point& nearest) const override;
    TGIS_Point GetCentroid() const override;
    TGIS_Point GetInteriorPoint() const override;
    // The same point, the search keeping its memory in `search`.
    TGIS_Point GetInteriorPoint(TGIS_InteriorPointSearch& search) const;
    // The same point found with each piece of the search a clipped shape:
    // what the search by rings is held to.
    TGIS_Point GetInteriorPointPlain() const;
    double GetArea() const override;
    // The area of one ring, whatever its orientation.
    double GetPartArea(std::int32_t part) const override;
    double GetPartLength(std::int32_t part) const override;
    bool LocatePoint(const TGIS_Point& point, int mode, double tolerance) const override;
    bool IsInsideShape(const TGIS_Shape* shape, int mode) const override;
    bool HasCommonPoint(const TGIS_Shape* shape) const override;
    std::unique_ptr<TGIS_Shape> ClipToExtentEx(const TGIS_Extent& extent, bool detached) const override;
    std::string ExportToWKT() const override;
    std::vector<std::uint8_t> ExportToWKB() const override;
    std::vector<std::uint8_t> ExportToBlob() const override;

private:
    // The search from the centroid p that lies outside, piece by piece.
    TGIS_Point InteriorPointByPieces(TGIS_Point p) const;
    double SignedPartArea(std::int32_t part, const TGIS_Point& origin) const;
    // Whether the last ring still ends at the point AddPoint was given when
    // that point equalled the ring's first (the counts then, else -1).
    bool ClosedByCaller() const;
    std::int32_t closedAtPoints_ = -1;
    std::int32_t closedAtParts_ = -1;
};
