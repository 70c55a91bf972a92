#pragma once
// Where labels were already placed during one paint, so that later labels
// neither overlap them nor repeat the same text.
#include <QRect>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/gis_types.h"

class TGIS_GDI;
struct TFont;

// What the labels area needs of its viewer; the viewer implements it.
class TGIS_LabelsViewer {
public:
    virtual ~TGIS_LabelsViewer() = default;
    virtual bool FullPaint() = 0;
    virtual bool IncrementalPainting() = 0;
    virtual TGIS_Extent GetVisibleExtent() = 0;
    // Pixels per map unit.
    virtual double Zoom() = 0;
};

class TGIS_LabelsArea {
public:
    explicit TGIS_LabelsArea(TGIS_LabelsViewer* viewer);

    TGIS_LabelsViewer* Viewer() const { return viewer_; }

    bool IsDuplicate(const std::string& text) const;
    void AddText(const std::string& text);
    // Reserves a label's map extent; False when it collides with an earlier
    // label or, on a full paint, sticks out of the visible extent.
    bool Allocate(const TGIS_Extent& extent);
    // Whether Allocate is certain to refuse a label before its size is
    // known: every extent the label may take holds `within` (a point, or a
    // line where one side of the label is known), and `known` gives the sides
    // of its extent that are known already (NaN for the others). Certain when
    // `within` does not lie inside the visible extent on a full paint, or a
    // taken extent meets it while no taken extent has the known sides within
    // the half pixel that lets the same label keep its place.
    bool IsSurelyRefused(const TGIS_Extent& within, const TGIS_Extent& known) const;
    // Allocate of the bounding extent of a possibly rotated label box.
    bool AllocateCorners(const TGIS_Point& p1, const TGIS_Point& p2, const TGIS_Point& p3, const TGIS_Point& p4);
    void Reset();

    // The size a label needs within the given maximum.
    static void MeasureText(TGIS_GDI& gdi, const std::string& text, QSize maximum, TGIS_LabelAlignment alignment,
                            QSize& size);
    // The height MeasureText gives the text once `font` is the context's,
    // where that is certain without measuring it; -1 otherwise.
    static int KnownTextHeight(const TGIS_GDI& gdi, const TFont& font, const std::string& text,
                               TGIS_LabelAlignment alignment);
    // Draws a label; drawn receives the rectangle the text took.
    static void DrawText(TGIS_GDI& gdi, const std::string& text, const QRect& rect, bool outline,
                         TGIS_LabelAlignment alignment, QRect& drawn);

    const std::vector<TGIS_Extent>& Occupied() const { return occupied_; }

private:
    // Half a pixel in map units: labels this close are the same label.
    double SameLabelTolerance() const;
    // The grid cells that e covers; false when it spans too many of them (or
    // lies too far out for a cell number), and it is then searched for
    // through the whole list.
    bool CellsOf(const TGIS_Extent& e, long long& x0, long long& x1, long long& y0, long long& y1) const;
    // Calls f(index, extent) for every taken extent that can meet e: those
    // of the grid cells e covers, or all of them while any is kept out of the
    // grid or e spans too many cells. An index may come more than once.
    template <class F>
    void ForEachNear(const TGIS_Extent& e, F&& f) const;

    TGIS_LabelsViewer* viewer_;
    // Case-folded texts: a label of ROAD repeats one of Road.
    std::set<std::string> drawnTexts_;
    std::vector<TGIS_Extent> occupied_;
    // Occupied extents by grid cell, so that a label is tested against its
    // neighbours only; the side of a cell follows the first label's size.
    double cell_ = 0;
    // The cells over the visible extent lie in one block, each the number of
    // its list of (extent, index) entries or -1; cells beyond the block are
    // kept by number. A list lies in one piece, so that a search reads it
    // straight instead of hopping from entry to entry; the lists keep their
    // room from paint to paint.
    long long blockX_ = 0, blockY_ = 0, blockWidth_ = 0, blockHeight_ = 0;
    struct BlockEntry {
        TGIS_Extent Extent; // a copy, so that a search stays within the list
        int Index;
    };
    std::vector<int> blockHeads_;
    std::vector<std::vector<BlockEntry>> blockLists_;
    std::size_t blockListsUsed_ = 0;
    std::unordered_map<std::uint64_t, std::vector<int>> grid_;
    // Lays out the block of cells once the side of a cell is known.
    void PlaceBlock();
    // The cell's index in the block, or -1 when it lies beyond it.
    long long BlockCell(long long x, long long y) const
    {
        x -= blockX_;
        y -= blockY_;
        return x >= 0 && x < blockWidth_ && y >= 0 && y < blockHeight_ ? y * blockWidth_ + x : -1;
    }
    // Extents kept out of the grid; while there are any, every search goes
    // through the whole list.
    std::vector<int> overflow_;
};
