#pragma once
// The base of every vector feature. Geometry is kept in the record layout of
// the shapefile main file: a header buffer (bounding box, counts, part
// starts) and a buffer of 16-byte points. A shape read from a file borrows
// both buffers from the reader ("mapped") and is valid only until the reader
// reads its next record; copies and editable shapes own their buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/gis_types.h"
#include "kernel/params.h"
#include "platform/object.h"
#include "platform/variant.h"

class QImage;
class TGIS_LayerVector;

enum TGIS_ShapeType : std::uint8_t {
    gisShapeTypeNone = 0,
    gisShapeTypePoint = 2,
    gisShapeTypeMultiPoint = 3,
    gisShapeTypeArc = 4,
    gisShapeTypePolygon = 5,
};

class TGIS_ShapeAbstract : public TObject {};

class TGIS_Shape : public TGIS_ShapeAbstract, public TGIS_ParamsShapeLink {
public:
    ~TGIS_Shape() override;
    TGIS_Shape(const TGIS_Shape&) = delete;
    TGIS_Shape& operator=(const TGIS_Shape&) = delete;

    // --- state (public as in the design; change it through the operations)
    bool Is3D = false;
    bool IsEmpty = true;
    TGIS_LayerVector* Layer = nullptr;
    bool IsIndexed = false;
    std::uint8_t LockLevel = 0;
    bool ChangedWhileLocked = false;
    std::unique_ptr<std::vector<Variant>> FieldValues;
    TGIS_Extent IndexedExtent{};
    std::int32_t Uid = 0;
    std::uint8_t ShapeType = gisShapeTypeNone;
    bool IsMapped = false;
    bool IsObsolete = false;
    bool IsDeleted = false;
    bool IsTopologyClean = false;
    bool IsHidden = false;
    bool IsSelected = false;
    bool IsInMemory = false;
    bool IsNew = false;
    bool IsModified = false;

    // Re-initialises the shape from a source shape and/or a record buffer of
    // `size` bytes laid out by ShapeType. A mapped buffer is borrowed and must
    // outlive the shape's use; its counts are checked against `size` and a
    // record that does not fit raises EGIS_Exception (0040).
    void Initialize(const TGIS_Shape* source, const std::uint8_t* buffer, std::size_t size, bool mapped,
                    std::int32_t uid, TGIS_LayerVector* layer);

    virtual std::unique_ptr<TGIS_Shape> CreateCopy() const = 0;
    void Unmap();
    void MarkModified();

    // --- buffers
    const std::uint8_t* Header() const { return header_; }
    const std::uint8_t* Points() const { return points_; }
    std::size_t HeaderCapacity() const { return headerCapacity_; }
    std::size_t PointsCapacity() const { return pointsCapacity_; }
    std::size_t GetHeaderSize() const;
    std::size_t GetPointsSize() const;
    std::size_t GetGeometrySize() const { return GetHeaderSize() + GetPointsSize(); }

    // --- geometry reading (viewer coordinates below lock level 2). The
    // storage of all four kinds is read here, by ShapeType.
    void GetExtent(TGIS_Extent& extent) const;
    TGIS_Extent GetExtent() const
    {
        TGIS_Extent e;
        GetExtent(e);
        return e;
    }
    virtual TGIS_Extent GetProjectedExtent() const;
    std::int32_t GetPartStart(std::int32_t part) const;
    std::int32_t GetNumPoints() const;
    std::int32_t GetNumParts() const;
    std::int32_t GetPartSize(std::int32_t part) const;
    // Stored coordinates, no projection.
    TGIS_Point GetStoredPoint(std::int32_t part, std::int32_t index) const;
    TGIS_Point GetPoint(std::int32_t part, std::int32_t index) const;
    void GetPoint(std::int32_t part, std::int32_t index, TGIS_Point& point) const { point = GetPoint(part, index); }
    void GetPointXY(std::int32_t part, std::int32_t index, double& x, double& y) const;
    TGIS_Point3D GetPoint3D(std::int32_t part, std::int32_t index) const;
    // Shapes hold no Z or M: both come out 0.
    void GetPointXY3D(std::int32_t part, std::int32_t index, double& x, double& y, double& z, double& m) const;
    // The stored points of a line or ring part when they are what GetPoint
    // gives (no transform to the viewer): pairs of doubles, not aligned.
    // Null otherwise, and for a part that does not exist.
    const std::uint8_t* DirectPartPoints(std::int32_t part, std::int32_t& count) const;
    // Point i of a part: from DirectPartPoints' answer, or by GetPoint where
    // that was null.
    TGIS_Point PartPointAt(const std::uint8_t* direct, std::int32_t part, std::int32_t i) const
    {
        return direct ? StoredPointAt(direct, i) : GetPoint(part, i);
    }
    // Point i of DirectPartPoints' answer when that was not null.
    static TGIS_Point StoredPointAt(const std::uint8_t* direct, std::int32_t i)
    {
        TGIS_Point p;
        std::memcpy(&p, direct + static_cast<std::size_t>(i) * 16, 16);
        return p;
    }
    // f(x, y) for each point of a part as GetPoint gives it; the transform
    // is asked about once, not for every point.
    template <class F>
    void ForEachPartPoint(std::int32_t part, F&& f) const
    {
        std::int32_t n = 0;
        if (const std::uint8_t* at = DirectPartPoints(part, n)) {
            for (std::int32_t i = 0; i < n; ++i, at += 16) {
                double xy[2];
                std::memcpy(xy, at, 16);
                f(xy[0], xy[1]);
            }
            return;
        }
        n = GetPartSize(part);
        for (std::int32_t i = 0; i < n; ++i) {
            const TGIS_Point p = GetPoint(part, i);
            f(p.X, p.Y);
        }
    }
    TGIS_Point GetFirstPoint() const { return GetPoint(0, 0); }
    TGIS_Point GetLastPoint() const;
    TGIS_Point3D GetFirstPoint3D() const { return GisPoint3DFrom2D(GetFirstPoint()); }
    TGIS_Point3D GetLastPoint3D() const { return GisPoint3DFrom2D(GetLastPoint()); }
    void FindNearestVertex(const TGIS_Point& point, double& distance, double tolerance, TGIS_Point& nearest) const;
    // The kernel has no 3D distance: a shape with vertices raises "Feature
    // not implemented".
    void FindNearestVertex3D(const TGIS_Point3D& point, double& distance, double tolerance,
                             TGIS_Point3D& nearest) const;

    // --- geometry editing
    virtual void AddPart();
    virtual void AddPoint(const TGIS_Point& point) = 0;
    void AddPoint3D(const TGIS_Point3D& point);
    // Replaces point `index` of `part` or, with index -1 or the part's size,
    // appends to it; only the last part can grow. Stored as given.
    virtual void SetPoint(std::int32_t part, std::int32_t index, const TGIS_Point& point);
    virtual void SetPoint3D(std::int32_t part, std::int32_t index, const TGIS_Point3D& point);
    bool AddPointAzimuth(bool absolute, double azimuth, double distance);
    virtual void ExtendExtent(const TGIS_Point& point);
    virtual void Reset();
    void Lock(std::uint8_t level);
    virtual void Unlock();
    void CopyGeometryFrom(const TGIS_Shape* source);
    // Appends a part of `points` and the first of them again, as AddPart
    // and AddRingPoint for each would on a shape locked at level 2 or
    // above, but in one step: point by point, a clip of a polygon of half
    // a million points spent most of its time growing the shape.
    void AppendClosedRing(const std::vector<TGIS_Point>& points);
    // The same of `count` stored points (pairs of doubles, unaligned).
    void AppendClosedRing(const std::uint8_t* points, std::int32_t count);

    // --- geometry exchange (vector/geometry_reader.cpp). Exports give
    // nothing for an empty shape. Byte arrays are little-endian records.
    virtual std::string ExportToWKT() const = 0;
    virtual std::vector<std::uint8_t> ExportToWKB() const = 0;
    // The GDO geometry blob.
    virtual std::vector<std::uint8_t> ExportToBlob() const = 0;
    // New shapes of this shape's layer (not added to it), or nil.
    std::unique_ptr<TGIS_Shape> CreateFromWKT(const std::string& text) const;
    std::unique_ptr<TGIS_Shape> CreateFromWKB(const std::vector<std::uint8_t>& bytes) const;
    std::unique_ptr<TGIS_Shape> CreateFromBlob(const std::vector<std::uint8_t>& bytes) const;
    // Replace this shape's geometry; a geometry of another kind leaves the
    // shape empty, and a reading that fails leaves it as it was. Text comes
    // in as viewer coordinates (the unlocked path), bytes as stored values.
    void ImportWKT(const std::string& text);
    void ImportWKB(const std::vector<std::uint8_t>& bytes);
    void ImportBlob(const std::vector<std::uint8_t>& bytes);
    // The record bytes, header then points, as the shape keeps them; an
    // empty shape leaves `bytes` as it was.
    void ExportPoints(std::vector<std::uint8_t>& bytes) const;
    // Takes record bytes laid out by this shape's type; attribute values and
    // own parameters are dropped. Bytes that do not fit raise 0040.
    void ImportPoints(const std::vector<std::uint8_t>& bytes);

    // --- parameters
    // The section the shape is drawn with: its own, else the layer's current
    // one (also while a pass ignores the shapes' own sections), else a shared
    // default. The section is linked to this shape, so that a change made
    // through it goes to the shape's own section, never to the one returned.
    TGIS_ParamsSectionVector* GetParams();
    bool HasOwnParams() const override { return ownParams_ != nullptr; }
    TGIS_ParamsSectionVector* OwnParams() const override { return ownParams_.get(); }
    void SetOwnParams(std::unique_ptr<TGIS_ParamsSectionVector> section) override;
    void ClearParams();

    // --- drawing, through the viewer of the shape's layer (nothing without
    // one); the layer's passes draw through vector/shape_drawing.h instead
    void Draw();
    void DrawLabel();
    void DrawChart();
    void DrawEditing();
    void DrawVertexMarkers();
    // The map area the shape covers on the screen, symbols and label included.
    TGIS_Extent GetExtentWithSymbols();
    void Invalidate(bool full);
    // Draws a copy in the highlight colours `count` times, `delay` ms apart.
    void Flash(int count, int delay);
    // The shape as a raster index of the topology engine.
    void DrawOnBitmap(QImage& bitmap, int margin, TGIS_Point& scale) const;

    // --- layer-facing
    bool IsEditable() const { return IsInMemory || Uid == 0 || !Layer; }
    TGIS_Shape* MakeEditable();
    TGIS_Shape* Duplicate();
    void Delete();
    void CopyFields(const TGIS_Shape* source);
    void MoveToPoint(const TGIS_Point& point, TGIS_LayerVector* snapLayer, double tolerance);
    void AddToRTree();
    void UpdateRTree();
    bool IsIndexedNow() const;

    // --- attribute values
    Variant GetFieldEx(const std::string& name) const;
    Variant GetField(const std::string& name) const;
    // The same for the layer's field at `index` (0 <= index < FieldsCount),
    // for walks that look the field up once.
    Variant GetFieldExAt(int index) const;
    Variant GetFieldAt(int index) const;
    void SetField(const std::string& name, const Variant& value);
    // The same for the layer's field at `index` (0 <= index < FieldsCount).
    void SetFieldAt(int index, const Variant& value);
    bool LocateJoinedRow() const;
    std::string GetLabelText(const std::string& value, const std::string& field) const;
    void FormatFieldValue(const std::string& name, const std::string& format, std::string& text) const;

    // --- measures and tests (defaults; the subclasses override)
    double Distance(const TGIS_Point& point, double tolerance) const;
    virtual double DistanceToPart(const TGIS_Point& point, std::int32_t part, double tolerance,
                                  TGIS_Point& nearest) const = 0;
    double DistanceToShape(const TGIS_Shape* shape) const;
    virtual TGIS_Point GetCentroid() const { return GisPoint(0, 0); }
    virtual TGIS_Point GetInteriorPoint() const { return GetCentroid(); }
    virtual double GetArea() const { return 0; }
    // The sum of the parts' lengths; 0 for shapes whose parts have none.
    virtual double GetLength() const;
    virtual double GetPartLength(std::int32_t) const { return 0; }
    // The screen size in twips below which the shape is too small to draw:
    // the smart-size field's value when the style names one, else the
    // style's own smart size; 0 when there is none.
    virtual std::int32_t GetSmartSize() { return 0; }
    // The area of one part; 0 for shapes without areas.
    virtual double GetPartArea(std::int32_t) const { return 0; }
    // The name the report model and the map manager use for GetLength.
    double Length() const { return GetLength(); }
    virtual bool LocatePoint(const TGIS_Point&, int, double) const { return false; }
    virtual bool IsInsideShape(const TGIS_Shape*, int) const { return false; }
    virtual bool HasCommonPoint(const TGIS_Shape*) const { return false; }
    bool IsInsideExtent(const TGIS_Extent& extent, int mode) const;
    virtual std::unique_ptr<TGIS_Shape> ClipToExtentEx(const TGIS_Extent&, bool) const { return nullptr; }
    std::unique_ptr<TGIS_Shape> ClipToExtent(const TGIS_Extent& extent) const { return ClipToExtentEx(extent, false); }

    // --- overlays through a temporary topology engine. With `returnNew` the
    // result is a new shape (nil when empty); otherwise this shape takes the
    // result's geometry (and is emptied when there is none) and nil is
    // returned. A union or symmetric difference of shapes of different
    // dimensions that is no single shape raises EGIS_Exception (0010) and
    // leaves this shape as it was.
    std::unique_ptr<TGIS_Shape> Union(TGIS_Shape* shape, bool returnNew);
    std::unique_ptr<TGIS_Shape> Intersection(TGIS_Shape* shape, bool returnNew);
    std::unique_ptr<TGIS_Shape> Difference(TGIS_Shape* shape, bool returnNew);
    std::unique_ptr<TGIS_Shape> SymmetricDifference(TGIS_Shape* shape, bool returnNew);
    // The DE-9IM pattern test of this shape against another, and whether
    // they have any point in common, through a temporary topology engine.
    bool Relate(const TGIS_Shape* shape, const std::string& pattern) const;
    bool Intersects(const TGIS_Shape* shape) const;

protected:
    // The smart size that `style` gives this shape: its field's value, 0 when
    // that is no integer, or `plain` when the style names no field.
    std::int32_t SmartSizeFrom(const TGIS_ParamsFeature& style, std::int32_t plain) const;
    // Length of the path through a part's vertices in order (a ring's
    // closing vertex is stored, so rings need no special case).
    double VertexPathLength(std::int32_t part) const;
    // The base constructor of the subclasses; the subclass sets ShapeType
    // before Initialize is given a buffer.
    TGIS_Shape(std::uint8_t type, const TGIS_Shape* source, const std::uint8_t* buffer, std::size_t size, bool mapped,
               std::int32_t uid, TGIS_LayerVector* layer);

    // The relation-based containment tests of lines, polygons and
    // multipoints: mode 0 "**F", mode 1 the same for the centroid, mode 2 "T".
    bool RelateInside(const TGIS_Shape* shape, int mode) const;
    bool AllVerticesWithin(const TGIS_Point& point, double tolerance) const;
    bool AnyVertexWithin(const TGIS_Point& point, double tolerance) const;
    bool AnyEdgeWithin(const TGIS_Point& point, double tolerance) const;

    // Ensures room for one more part index and one more point.
    void EnsureCapacity();
    void RecomputeBox();
    std::int32_t HeaderInt(std::size_t offset) const
    {
        std::int32_t v;
        std::memcpy(&v, header_ + offset, 4);
        return v;
    }
    void SetHeaderInt(std::size_t offset, std::int32_t value);
    double HeaderDouble(std::size_t offset) const;
    void SetHeaderDouble(std::size_t offset, double value);
    void StorePoint(std::int32_t absoluteIndex, const TGIS_Point& point);
    TGIS_Point StoredAt(std::int32_t absoluteIndex) const
    {
        TGIS_Point p;
        std::memcpy(&p, points_ + static_cast<std::size_t>(absoluteIndex) * 16, 16);
        return p;
    }
    // Viewer to layer coordinates below lock level 2.
    TGIS_Point ToLayer(const TGIS_Point& point) const;
    // The common start of appending a viewer point to the last part of a line
    // or ring: gives the point in layer coordinates and the last part's index.
    // An empty part takes the point twice, as a zero-length segment the next
    // point stretches; then the append is done and the answer is true.
    bool StartAppendToLastPart(const TGIS_Point& point, TGIS_Point& stored, std::int32_t& last);
    void FreeBuffers();
    // The header's box as stored, whatever IsEmpty says.
    TGIS_Extent GetExtentRaw() const;
    // The layer's extent grows by the box unless the lock level forbids it.
    void GrowLayerExtent(const TGIS_Extent& box);

    std::uint8_t* header_ = nullptr;
    std::uint8_t* points_ = nullptr;
    std::size_t headerCapacity_ = 0;
    std::size_t pointsCapacity_ = 0;

private:
    std::unique_ptr<TGIS_ParamsSectionVector> ownParams_;

    // SetFieldAt, a refusal naming the field as `name`.
    void SetFieldAt(int index, const Variant& value, const std::string& name);
    void SetGeometryBuffer(const std::uint8_t* buffer, std::size_t size);
    void CopyIntoOwned();
    std::size_t RawHeaderSize() const;
    std::size_t RawPointsCount() const;
    std::unique_ptr<TGIS_Shape> Overlay(TGIS_Shape* shape, std::uint8_t operation, bool returnNew);
    // The topology engine's "T" relation of the extent's rectangle with this
    // shape.
    bool ExtentRelate(const TGIS_Extent& extent) const;
};

// Helpers of the shapes unit.
bool GisPointInExtent(const TGIS_Point& point, const TGIS_Extent& extent);
bool GisPointInPolygon(const TGIS_Point& point, const TGIS_Shape* shape, std::int32_t part);
bool GisSegmentsIntersect(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Point& c, const TGIS_Point& d);
bool GisSegmentsIntersection(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Point& c, const TGIS_Point& d,
                             TGIS_Point& point);
// The azimuth of a vector, from +Y towards +X, in (-pi, pi].
double GisAzimuth(double dx, double dy);
