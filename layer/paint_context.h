#pragma once
// What layers and the shapes they draw read of the viewer that is painting
// them: zoom and extents, the drawing context, the labels area, the
// selection style, the paint targets and where the paint stands. The viewer
// implements it; drawing code reaches it through the layer's link and knows
// nothing else of the viewer.
#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

#include "kernel/gis_types.h"
#include "kernel/labels_area.h"
#include "kernel/symbol_viewer.h"

class TGIS_LayerAbstract;
class TGIS_Viewer;
// Declared with the shape drawing; only the viewer builds one and only the
// drawing code reads it.
struct TGIS_EditView;

// Where the viewer is drawing right now.
enum TGIS_PaintTarget : int {
    gisPaintTargetNone,
    gisPaintTargetScreen,
    gisPaintTargetPrinter,
    gisPaintTargetBitmap, // a bitmap given by SetTargetBitmap
    gisPaintTargetCache,
    gisPaintTargetLabels,
    gisPaintTargetCharts,
    gisPaintTargetBlend,
    gisPaintTargetExport,
    gisPaintTargetMetafile,
};

// How selected shapes are drawn.
struct TGIS_SelectionStyle {
    int Width = 100;         // twips
    TColor Color = 0xFFFFFF; // $FFFFFF: paint with the selection pattern
    bool OutlineOnly = false;
};

class TGIS_PaintContext : public TGIS_SymbolViewer, public TGIS_LabelsViewer {
public:
    // The viewer as the layers' paint events name their sender; drawing code
    // only hands it on.
    virtual TGIS_Viewer* EventSender() = 0;

    // ---- Extents --------------------------------------------------------------
    // The full extent of the map.
    virtual const TGIS_Extent& Extent() const = 0;
    virtual const TGIS_Point& Origin() const = 0;
    virtual const TPoint& PageOffset() const = 0;
    virtual TGIS_Extent ScreenToMapRect(const TRect& rect) = 0;
    // The visible extent fixed at the start of the running paint.
    virtual const TGIS_Extent& PaintExtent() const = 0;
    // The pixel rectangle to paint now.
    virtual QRect GetPaintRect(bool withOffset) = 0;
    // The image size of the running export.
    virtual QSize ExportSize() const = 0;

    // ---- Drawing --------------------------------------------------------------
    virtual TGIS_LabelsArea& LabelsArea() = 0;
    // The buffer shapes fill with their pixels before drawing.
    virtual std::vector<QPoint>& ScreenPointsBuffer() = 0;
    virtual TGIS_SelectionStyle SelectionStyle() const = 0;
    virtual TGIS_EditView EditorView() const = 0;

    // ---- Where the paint stands -------------------------------------------------
    virtual bool IsPainting() = 0;
    virtual bool IsLocked() = 0;
    virtual TGIS_PaintTarget PaintTarget() const = 0;
    virtual TGIS_PaintTarget OuterTarget() const = 0;
    // The labels and charts bitmaps of the running paint are in use.
    virtual bool LabelsPrepared() const = 0;
    // Switch drawing to the labels or charts bitmap and return the target to
    // put back with RestorePaintTarget.
    virtual TGIS_PaintTarget SetLabelsPaintTarget() = 0;
    virtual TGIS_PaintTarget SetChartsPaintTarget() = 0;
    virtual void RestorePaintTarget(TGIS_PaintTarget target) = 0;

    // ---- The layer stack --------------------------------------------------------
    // Whether the viewer keeps a cached picture of its layers.
    virtual bool PaintsCached() const = 0;
    // Index 0 is drawn first (bottom).
    virtual const std::vector<TGIS_LayerAbstract*>& Layers() const = 0;
};
