/*
 * Keeps labels from overprinting one another, by remembering the extents already taken and the
 * texts already drawn. Allocate accepts or refuses an extent; the first one accepted sets the size
 * of a cell grid, and later queries look only at the cells they touch. Cells around the view live
 * in a flat block, those outside it in a hash map, and extents that fit no grid in an overflow
 * list that turns queries into full scans. IsSurelyRefused answers early from the same data
 * without changing it. Reset empties all of this, and the remaining functions pass text measuring
 * and drawing to the GDI.
 */
#include "kernel/labels_area.h"

#include <algorithm>
#include <cmath>

#include "kernel/gdi.h"
#include "platform/text.h"

TGIS_LabelsArea::TGIS_LabelsArea(TGIS_LabelsViewer* viewer) : viewer_(viewer) {}

bool TGIS_LabelsArea::IsDuplicate(const std::string& text) const { return drawnTexts_.count(Utf8Upper(text)) != 0; }

// Allocate does not record texts, so IsDuplicate knows only those handed in here. Both fold case:
// after "Oslo", "OSLO" is a duplicate.
void TGIS_LabelsArea::AddText(const std::string& text) { drawnTexts_.insert(Utf8Upper(text)); }

namespace {

// The casts wrap negative cells, so x = -1 fills the upper half with 0xFFFFFFFF. Keys stay
// distinct because CellsOf limits cell numbers to below 1e9 in size.
std::uint64_t cellKey(long long x, long long y) { return std::uint64_t(std::uint32_t(x)) << 32 | std::uint32_t(y); }

} // namespace

double TGIS_LabelsArea::SameLabelTolerance() const
{
    // Zoom 2 gives 0.25. Without a viewer the tolerance is 0, and only an identical extent counts
    // as the same label.
    const double zoom = viewer_ ? viewer_->Zoom() : 0;
    return zoom > 0 ? 0.5 / zoom : 0;
}

bool TGIS_LabelsArea::CellsOf(const TGIS_Extent& e, long long& x0, long long& x1, long long& y0, long long& y1) const
{
    if (!(cell_ > 0))
        return false;
    const double fx0 = std::floor(e.XMin / cell_), fx1 = std::floor(e.XMax / cell_);
    const double fy0 = std::floor(e.YMin / cell_), fy1 = std::floor(e.YMax / cell_);
    constexpr double kLimit = 1e9;
    // Written as a negated test so that NaN fails too. The limit is checked before the casts
    // below, and the cap bounds the work per extent: 8 by 8 cells pass, 9 by 8 do not.
    if (!(std::abs(fx0) < kLimit && std::abs(fx1) < kLimit && std::abs(fy0) < kLimit && std::abs(fy1) < kLimit &&
          (fx1 - fx0 + 1) * (fy1 - fy0 + 1) <= 64))
        return false;
    x0 = (long long)fx0, x1 = (long long)fx1, y0 = (long long)fy0, y1 = (long long)fy1;
    return true;
}

template <class F>
void TGIS_LabelsArea::ForEachNear(const TGIS_Extent& e, F&& f) const
{
    // An extent spanning several cells is passed to `f` once for each cell shared with `e`, and
    // not in order of placement, so callbacks must bear repeats and any order.
    long long x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    // An overflow extent is in no cell, so a single one forces the scan of everything.
    if (!overflow_.empty() || !CellsOf(e, x0, x1, y0, y1)) {
        for (std::size_t i = 0; i < occupied_.size(); ++i)
            f(int(i), occupied_[i]);
        return;
    }
    for (long long x = x0; x <= x1; ++x)
        for (long long y = y0; y <= y1; ++y) {
            const long long cell = BlockCell(x, y);
            if (cell >= 0) {
                if (const int list = blockHeads_[std::size_t(cell)]; list >= 0)
                    for (const BlockEntry& b : blockLists_[std::size_t(list)])
                        f(b.Index, b.Extent);
                continue;
            }
            const auto found = grid_.find(cellKey(x, y));
            if (found != grid_.end())
                for (const int i : found->second)
                    f(i, occupied_[std::size_t(i)]);
        }
}

void TGIS_LabelsArea::PlaceBlock()
{
    blockWidth_ = blockHeight_ = 0;
    blockHeads_.clear();
    blockListsUsed_ = 0;
    if (!viewer_ || !(cell_ > 0))
        return;
    // Beyond the view as far again as its half: outside a full paint,
    // labels of shapes across its edges are placed there too.
    const TGIS_Extent v = viewer_->GetVisibleExtent();
    // With a view from 0 to 100 and cells of 10, the margin is 50 and the columns run from -6 to
    // 16, 23 in all.
    const double mx = (v.XMax - v.XMin) / 2, my = (v.YMax - v.YMin) / 2;
    const double fx0 = std::floor((v.XMin - mx) / cell_) - 1, fx1 = std::floor((v.XMax + mx) / cell_) + 1;
    const double fy0 = std::floor((v.YMin - my) / cell_) - 1, fy1 = std::floor((v.YMax + my) / cell_) + 1;
    // A view of very many cells (labels tiny against it) keeps them all by number.
    constexpr double kLimit = 1e9, kMaxCells = 1 << 20;
    if (!(std::abs(fx0) < kLimit && std::abs(fx1) < kLimit && std::abs(fy0) < kLimit && std::abs(fy1) < kLimit &&
          (fx1 - fx0 + 1) * (fy1 - fy0 + 1) <= kMaxCells))
        return;
    blockX_ = (long long)fx0;
    blockY_ = (long long)fy0;
    blockWidth_ = (long long)(fx1 - fx0) + 1;
    blockHeight_ = (long long)(fy1 - fy0) + 1;
    // -1 marks a cell without a list; Allocate gives it one when the first extent lands there.
    blockHeads_.assign(std::size_t(blockWidth_ * blockHeight_), -1);
}

// The label must contain `within`; a NaN side in `known` is one not known yet and matches
// anything. True means Allocate would refuse the label, while false promises nothing.
bool TGIS_LabelsArea::IsSurelyRefused(const TGIS_Extent& within, const TGIS_Extent& known) const
{
    if (viewer_ && viewer_->FullPaint() && !viewer_->IncrementalPainting() &&
        !GisIsExtentInside(within, viewer_->GetVisibleExtent()))
        return true;
    if (occupied_.empty())
        return false;
    const double t = SameLabelTolerance();
    // Without branches, as whether a neighbour meets the label is anyone's guess.
    const auto near = [t](double side, double taken) { return unsigned(std::isnan(side)) | unsigned(std::abs(side - taken) <= t); };
    // The same label met again lies within t of every side of the label, so
    // it meets `within` widened by t.
    bool covered = false, maybeSame = false;
    ForEachNear(GisExtent(within.XMin - t, within.YMin - t, within.XMax + t, within.YMax + t),
                [&](int, const TGIS_Extent& r) {
                    covered |= GisExtentsIntersect(r, within);
                    maybeSame |= (near(known.XMin, r.XMin) & near(known.YMin, r.YMin) & near(known.XMax, r.XMax) &
                                  near(known.YMax, r.YMax)) != 0;
                });
    // An extent that may be the same label blocks the early answer, since Allocate could accept on
    // meeting it first.
    return covered && !maybeSame;
}

bool TGIS_LabelsArea::Allocate(const TGIS_Extent& e)
{
    // A partial repaint covers only part of the window, so labels of the
    // rest may lie beyond what is visible now.
    if (viewer_ && viewer_->FullPaint() && !viewer_->IncrementalPainting() &&
        !GisIsExtentInside(e, viewer_->GetVisibleExtent()))
        return false;

    const double t = SameLabelTolerance();
    if (occupied_.empty()) {
        grid_.clear();
        // A first label of 40 by 10 gives cells of 80, so labels of like size touch at most four.
        // The size must be set before PlaceBlock divides by it, and holds until Reset.
        cell_ = 2 * std::max(e.XMax - e.XMin, e.YMax - e.YMin);
        // With 0, CellsOf fails for every extent and all go to the overflow list.
        if (!(cell_ > 0) || !std::isfinite(cell_))
            cell_ = 0;
        PlaceBlock();
    }
    // The first overlapping extent in the order of placement decides.
    int first = -1;
    // Keeping the lowest index makes the result independent of the order in which cells are
    // visited.
    ForEachNear(e, [&](int i, const TGIS_Extent& r) {
        if ((first < 0 || i < first) && GisExtentsIntersect(r, e))
            first = i;
    });
    if (first >= 0) {
        // The same label met again (a second pass over one shape) keeps its place.
        const TGIS_Extent& r = occupied_[std::size_t(first)];
        // True here adds nothing. With a tolerance of 0.25, a shift of 0.2 is accepted and one of
        // 0.3 refused.
        return std::abs(e.XMin - r.XMin) <= t && std::abs(e.YMin - r.YMin) <= t && std::abs(e.XMax - r.XMax) <= t &&
               std::abs(e.YMax - r.YMax) <= t;
    }
    const int index = int(occupied_.size());
    occupied_.push_back(e);
    long long x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    if (!CellsOf(e, x0, x1, y0, y1))
        overflow_.push_back(index);
    else
        for (long long x = x0; x <= x1; ++x)
            for (long long y = y0; y <= y1; ++y)
                if (const long long cell = BlockCell(x, y); cell >= 0) {
                    // The reference stays valid while blockLists_ grows, as blockHeads_ is not
                    // resized here.
                    int& list = blockHeads_[std::size_t(cell)];
                    if (list < 0) {
                        // Lists left from before a Reset are emptied and used again, keeping their
                        // storage.
                        if (blockListsUsed_ == blockLists_.size())
                            blockLists_.emplace_back();
                        else
                            blockLists_[blockListsUsed_].clear();
                        list = int(blockListsUsed_++);
                    }
                    blockLists_[std::size_t(list)].push_back({e, index});
                } else {
                    grid_[cellKey(x, y)].push_back(index);
                }
    return true;
}

// Reserves the upright box around the corners, so a slanted label takes more room than it covers:
// (0,5), (5,0), (10,5), (5,10) take the full square from 0 to 10.
bool TGIS_LabelsArea::AllocateCorners(const TGIS_Point& p1, const TGIS_Point& p2, const TGIS_Point& p3,
                                      const TGIS_Point& p4)
{
    TGIS_Extent e;
    e.XMin = std::min({p1.X, p2.X, p3.X, p4.X});
    e.XMax = std::max({p1.X, p2.X, p3.X, p4.X});
    e.YMin = std::min({p1.Y, p2.Y, p3.Y, p4.Y});
    e.YMax = std::max({p1.Y, p2.Y, p3.Y, p4.Y});
    return Allocate(e);
}

void TGIS_LabelsArea::Reset()
{
    drawnTexts_.clear();
    occupied_.clear();
    grid_.clear();
    overflow_.clear();
    cell_ = 0;
    blockWidth_ = blockHeight_ = 0;
    blockHeads_.clear();
    // blockLists_ itself keeps its old entries; they are unreachable once the heads are gone.
    blockListsUsed_ = 0;
}

namespace {

int TextAlignment(TGIS_LabelAlignment alignment)
{
    switch (alignment) {
    case gisLabelAlignmentLeftJustify: return 1;
    case gisLabelAlignmentCenter: return 2;
    case gisLabelAlignmentRightJustify: return 3;
    default: return 0;
    }
}

} // namespace

void TGIS_LabelsArea::MeasureText(TGIS_GDI& gdi, const std::string& text, QSize maximum, TGIS_LabelAlignment alignment,
                                  QSize& size)
{
    // The rectangle goes in as the limit and is read back as the measured size.
    QRect r(0, 0, maximum.width(), maximum.height());
    gdi.DrawText(text, r, TextAlignment(alignment), 0, false, false);
    size = QSize(r.width(), r.height());
}

int TGIS_LabelsArea::KnownTextHeight(const TGIS_GDI& gdi, const TFont& font, const std::string& text,
                                     TGIS_LabelAlignment alignment)
{
    // Measured without a width limit, such text takes one line exactly; a
    // text with a character that decoding keeps whatever the rest (a lone
    // byte-order mark decodes to none) takes a line at all.
    if (TextAlignment(alignment) != 0 ||
        std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return -1;
    // -1 above tells the caller that the height is not known in advance and the text has to be
    // measured.
    return gdi.KnownLineHeight(font);
}

void TGIS_LabelsArea::DrawText(TGIS_GDI& gdi, const std::string& text, const QRect& rect, bool outline,
                               TGIS_LabelAlignment alignment, QRect& drawn)
{
    drawn = rect;
    gdi.DrawText(text, drawn, TextAlignment(alignment), 0, outline, true);
}
