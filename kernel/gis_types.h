#pragma once
// Value types of the GIS kernel: points, extents, colours and the small
// enumerations shared by rendering parameters, labels and fields.
// Comparisons are exact: no tolerance anywhere in this unit.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/enum_set.h"
#include "platform/object.h"
#include "platform/variant.h"

struct TGIS_Point {
    double X = 0;
    double Y = 0;
};

struct TGIS_Point3D {
    double X = 0;
    double Y = 0;
    double Z = 0;
    double M = 0; // a measure carried along with the coordinate
};

// Valid when XMax >= XMin and YMax >= YMin; a point-sized extent is valid.
struct TGIS_Extent {
    double XMin = 0;
    double YMin = 0;
    double XMax = 0;
    double YMax = 0;
};

// Screen (device) integer point and rectangle.
struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    bool operator==(const TRect&) const = default;
};

// Colours are $00BBGGRR (red in the low byte); a high byte of $FF marks a
// system colour such as clHighlight ($FF00000D).
using TColor = std::uint32_t;

enum TGIS_FieldType : int {
    gisFieldTypeString,
    gisFieldTypeNumber,
    gisFieldTypeFloat,
    gisFieldTypeBoolean,
    gisFieldTypeDate,
};

enum TGIS_LabelAlignment : int {
    gisLabelAlignmentSingle,
    gisLabelAlignmentLeftJustify,
    gisLabelAlignmentCenter,
    gisLabelAlignmentRightJustify,
    gisLabelAlignmentFollow,
};

enum TGIS_LabelPosition : int {
    gisLabelPositionUpLeft,
    gisLabelPositionUpCenter,
    gisLabelPositionUpRight,
    gisLabelPositionMiddleLeft,
    gisLabelPositionMiddleCenter,
    gisLabelPositionMiddleRight,
    gisLabelPositionDownLeft,
    gisLabelPositionDownCenter,
    gisLabelPositionDownRight,
    gisLabelPositionFlow,
};
// 16 bits, bit n for ordinal n, as stored in configuration files.
using TGIS_LabelPositions = EnumSet<TGIS_LabelPosition, std::uint16_t>;

enum TGIS_MarkerStyle : int {
    gisMarkerStyleBox,
    gisMarkerStyleCircle,
    gisMarkerStyleCross,
    gisMarkerStyleDiagCross,
    gisMarkerStyleTriangleUp,
    gisMarkerStyleTriangleDown,
    gisMarkerStyleTriangleLeft,
    gisMarkerStyleTriangleRight,
};

// The print preview's help request.
using TGIS_HelpEvent = std::function<void(TObject* _sender, const std::string& _name)>;

// Bounds of the maximal extent, the value that stands for "no restriction".
constexpr double GIS_MAX_DOUBLE = 8.5e307;

TGIS_Point GisPoint(double x, double y);
TGIS_Point3D GisPoint3DFrom2D(const TGIS_Point& p);
TGIS_Point GisPoint2DFrom3D(const TGIS_Point3D& p);
TGIS_Extent GisExtent(double xmin, double ymin, double xmax, double ymax);
// (1, 1, -1, -1): the start value of extent accumulations.
TGIS_Extent GisEmptyExtent();
// (-8.5e307, -8.5e307, 8.5e307, 8.5e307).
TGIS_Extent GisMaxExtent();
TPoint GisIntPoint(std::int32_t x, std::int32_t y);
TRect GisIntRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);

bool GisIsSamePoint(const TGIS_Point& a, const TGIS_Point& b);
bool GisIsSameExtent(const TGIS_Extent& a, const TGIS_Extent& b);
// Not (XMax >= XMin and YMax >= YMin): an extent with a NaN member is empty.
bool GisIsEmptyExtent(const TGIS_Extent& e);
// Touching borders intersect; emptiness is not checked. Inline: searches
// run it for every candidate.
inline bool GisExtentsIntersect(const TGIS_Extent& a, const TGIS_Extent& b)
{
    return a.XMin <= b.XMax && a.XMax >= b.XMin && a.YMin <= b.YMax && a.YMax >= b.YMin;
}
// a within b, borders included.
bool GisIsExtentInside(const TGIS_Extent& a, const TGIS_Extent& b);
// Beyond a tenth of the maximal extent on all four sides.
bool GisIsHugeExtent(const TGIS_Extent& e);

// An empty operand is ignored (the other one is returned unchanged).
TGIS_Extent GisExtentUnion(const TGIS_Extent& a, const TGIS_Extent& b);
// The overlap of the two extents, or (0, 0, 0, 0) when they do not
// intersect. That zero extent is not empty: a caller that uses the result
// as a search extent tests GisExtentsIntersect first.
TGIS_Extent GisExtentIntersection(const TGIS_Extent& a, const TGIS_Extent& b);
// Width times height, without an emptiness test.
double GisExtentArea(const TGIS_Extent& e);
TGIS_Point GisExtentCenter(const TGIS_Extent& e);

TGIS_Point GisPointAdd(const TGIS_Point& a, const TGIS_Point& b);
TGIS_Point GisPointSubtract(const TGIS_Point& a, const TGIS_Point& b);
double GisPointDistance(const TGIS_Point& a, const TGIS_Point& b);
double GisPointDistanceEx(const TGIS_Point& a, const TGIS_Point& b);
// Not provided: raises EAssertionFailed with GIS_RS_NOT_IMPLEMENTED.
double GisPoint3DDistance(const TGIS_Point3D& a, const TGIS_Point3D& b);
// Distance from p to the segment a-b.
double GisPointToSegmentDistance(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Point& p);
// Minimum of the end-point-to-segment distances; crossing segments are not
// detected (they give a positive distance).
double GisSegmentToSegmentDistance(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Point& c, const TGIS_Point& d);
// The point of a-b nearest to p; past the ends the nearer end, b on a tie.
TGIS_Point GisNearestPointOnSegment(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Point& p);

// 0 (pure black marks transparent pixels) becomes $010101.
TColor GisNonZeroColor(TColor color);
TColor GisRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// The empty value of a field type: "", 0.0, False or the date 1900-01-01;
// any other type leaves v unchanged.
void GisDefaultFieldValue(TGIS_FieldType type, Variant& v);
