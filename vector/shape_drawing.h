#pragma once
// How shapes draw themselves: markers, lines, areas with holes, labels,
// charts, selection and editing overlays.
//
// Drawing reads a handful of viewer values for every vertex (zoom, extent,
// origin, page offset), so a pass takes them once into a TGIS_DrawState and
// every shape of the pass draws through it; the screen buffers in it keep
// their capacity from shape to shape, so a pass allocates nothing per shape.
#include <QImage>
#include <QPoint>
#include <QRegion>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/gis_types.h"
#include "vector/interior_point.h"

class TGIS_GDI;
class TGIS_LabelsArea;
class TGIS_SymbolViewer;
class TGIS_Shape;
class TGIS_LayerVector;
class TGIS_ParamsSectionVector;

// The part of the viewer's shape editor that the editing overlays show.
struct TGIS_EditView {
    const TGIS_Shape* Shape = nullptr; // under edit; compared by layer and uid
    std::int32_t Part = 0;
    std::int32_t CurrentPoint = -1;
    bool ShowPointsNumbers = false;
    bool Tracking = false; // other shapes of the layer show their vertices
};

// How far from the device a screen coordinate may lie. A point farther (a
// damaged coordinate, a deep zoom) is drawn at this distance, so that no
// double outside an int's range is made an int, and sums and differences
// of two screen coordinates stay inside an int. Lines and areas are cut to
// the view before they become pixels; only lone points reach the limit,
// where nothing shows.
inline constexpr double GisScreenLimit = double(1 << 28);

// The screen coordinate within +-GisScreenLimit; NaN goes to the limit.
inline double GisScreenClip(double v)
{
    return v < GisScreenLimit ? (v > -GisScreenLimit ? v : -GisScreenLimit) : GisScreenLimit;
}

struct TGIS_DrawState {
    TGIS_GDI* Gdi = nullptr;
    // Twips to pixels, symbol drawing and the viewer's screen point buffer.
    TGIS_SymbolViewer* Symbols = nullptr;
    TGIS_LabelsArea* Labels = nullptr;
    std::vector<QPoint>* ScreenPoints = nullptr;

    double Zoom = 0;
    TGIS_Extent Extent{}; // the viewer's full extent
    TGIS_Point Origin{};
    QPoint PageOffset;
    TGIS_Extent Visible{}; // the visible extent of the running paint
    bool IsPainting = false;
    bool FullPaint = false;
    bool IncrementalPainting = false;
    bool OverlayPhase = false; // painting only the uncached overlays
    bool ScreenTarget = true;  // painting for the screen (flashing animates)
    bool Locked = false;

    int SelectionWidth = 100; // twips
    TColor SelectionColor = 0xFFFFFF;
    bool SelectionOutlineOnly = false;
    TGIS_EditView Editor;

    // Scratch of the running pass, reused by every shape.
    std::vector<int> PartLengths;
    std::vector<std::uint8_t> PartDrawn;
    std::vector<QPoint> Scratch;
    TGIS_InteriorPointSearch InteriorPoints;

    // Shapes compute their own pixels and truncate toward zero, unlike the
    // viewer's MapToScreen, which rounds.
    QPoint ToScreen(double x, double y) const
    {
        return QPoint(int(GisScreenClip((x - Extent.XMin - Origin.X) * Zoom)) + PageOffset.x(),
                      int(GisScreenClip((Extent.YMax - y - Origin.Y) * Zoom)) + PageOffset.y());
    }
    // Fractional screen position, for pattern origins and tile grids.
    void ToScreenF(double x, double y, double& sx, double& sy) const
    {
        sx = (x - Extent.XMin - Origin.X) * Zoom + PageOffset.x();
        sy = (Extent.YMax - y - Origin.Y) * Zoom + PageOffset.y();
    }
    TGIS_Point ToMap(double px, double py) const
    {
        return TGIS_Point{(px - PageOffset.x()) / Zoom + Origin.X + Extent.XMin,
                          Extent.YMax - ((py - PageOffset.y()) / Zoom + Origin.Y)};
    }
    TGIS_Extent ScreenToMapRect(int left, int top, int right, int bottom) const;
    int Pixels(int twips) const;
    // A zoom that is not above 0 ends the drawing silently (EAbort); an empty
    // viewer extent is a broken contract.
    void CheckView() const;
};

// The screen pixels of every part of a shape, thinned so that no part hands
// more than GisMaxScreenPoints points to the device.
inline constexpr int GisMaxScreenPoints = 729;

// The thinned pixels of one part from the start of the screen buffer: the
// first and last points stay, inner ones only farther than `tolerance`
// pixels from the last kept one, repeated with a growing tolerance until
// fewer than GisMaxScreenPoints remain. False for a part without points.
bool GisPreparePartScreenPoints(const TGIS_Shape& shape, TGIS_DrawState& state, int tolerance, std::int32_t part,
                                int& count);

// The marker figures of a style at (x, y) with size s, drawn with the
// current pen and brush.
void GisDrawMarkerFigure(TGIS_GDI& gdi, TGIS_MarkerStyle style, int s, int x, int y);

// The even-odd fill of rings given as runs of screen points, each run a
// closed ring, with the current brush, then their outlines with the current
// pen. Single rings and clear brushes are drawn ring by ring.
void GisFillRings(TGIS_GDI& gdi, const QPoint* points, const int* counts, int parts);

// The region GisFillRings fills: the pixels that lie in an odd number of
// the rings' own regions, rings of at most one pixel either way left out.
QRegion GisRingsRegion(const QPoint* points, const int* counts, int parts);
// The same, each ring combined in turn into the region so far: the plain
// form, which costs about N^2.3 for N rings.
QRegion GisRingsRegionPlain(const QPoint* points, const int* counts, int parts);

// The state of the layer's (the shape's layer's) viewer, taken now; False
// without a viewer.
bool GisDrawStateOf(const TGIS_LayerVector* layer, TGIS_DrawState& state);
bool GisDrawStateOf(const TGIS_Shape& shape, TGIS_DrawState& state);

// A label along one part of `followed` (the arc itself or its clip to the
// view) with the arc's parameters; False when no run of the line fits it.
bool GisDrawArcLabel(TGIS_Shape& arc, const TGIS_Shape& followed, std::int32_t part, const std::string& text,
                     TGIS_DrawState& state);

// Whether labels certain to be refused for want of room are turned away
// before their text is read, measured or laid out (a crowded map refuses
// most). Off, every label takes the full placement: the plain form that the
// early refusal must agree with.
inline bool GisLabelsRefusedEarly = true;
// The drawing of each shape kind through a pass state.
void GisDrawShape(TGIS_Shape& shape, TGIS_DrawState& state);
void GisDrawShapeLabel(TGIS_Shape& shape, TGIS_DrawState& state);
void GisDrawShapeChart(TGIS_Shape& shape, TGIS_DrawState& state);
void GisDrawShapeEditing(TGIS_Shape& shape, TGIS_DrawState& state);
void GisDrawVertexMarkers(TGIS_Shape& shape, TGIS_DrawState& state);

// The drawable copy: the shape itself when it lies inside the extent the
// mode gives, otherwise its clip, owned by `owner`; nil when nothing is left.
// Mode 0: the +/-16000 pixel window, only for shapes that big; 1: the
// visible extent widened by an inch; 2: the visible extent.
TGIS_Shape* GisDrawableShape(const TGIS_Shape& shape, const TGIS_DrawState& state, int mode,
                             std::unique_ptr<TGIS_Shape>& owner);
bool GisIsOutsideView(const TGIS_DrawState& state, const TGIS_Point& point, int mode);

// The map area a shape covers on the screen, symbols and label included.
TGIS_Extent GisExtentWithSymbols(const TGIS_Shape& shape, const TGIS_DrawState& state);
// How far the symbols and label of a shape of the type drawn with the
// section reach beyond its extent, in map units across (X) and up (Y).
TGIS_Point GisSymbolMargins(TGIS_ParamsSectionVector& section, std::uint8_t shapeType, const TGIS_DrawState& state);
TGIS_Extent GisInvalidateExtent(const TGIS_Shape& shape, const TGIS_DrawState& state);
// Whether GisInvalidateExtent takes in the symbols and labels, not only the
// shape's own extent.
bool GisInvalidatesWithSymbols(const TGIS_DrawState& state);

// The shape as a raster index: vertices scaled into the bitmap less the
// margin (Y downwards, not flipped), lines in silver 3 pixels wide, areas
// filled black. scale is (0, 0) when the shape's extent has no area.
void GisDrawShapeOnBitmap(const TGIS_Shape& shape, QImage& bitmap, int margin, TGIS_Point& scale);

// The highlight and second styles of flashing, set on a shape's own section.
void GisSetFlashStyle(TGIS_ParamsSectionVector& section, bool highlight, TGIS_SymbolViewer* viewer);
