// The topology engine's fast paths held equal to their plain forms: the
// crossing search by monotone runs against the all-pairs sweep, the
// relations of shapes that keep apart against the noded graph, and results
// written ring by ring against point by point. Also the crossing search's
// budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "kernel/gis_exception.h"
#include "tests/vector/ring_shapes.h"
#include "vector/layer_vector.h"
#include "vector/shape_arc.h"
#include "vector/shape_multipoint.h"
#include "vector/shape_point.h"
#include "vector/shape_polygon.h"
#include "vector/topology.h"
#include "vector/topology_contour.h"
#include "vector/topology_memory.h"
#include "vector/topology_overlay.h"

namespace {

using ringshapes::Arc;
using ringshapes::Matrix;
using ringshapes::Points;
using ringshapes::Polygon;
using ringshapes::RandomShape;
using ringshapes::Ring;
using ringshapes::Wavy;

// The noded paths as text, vertex by vertex.
std::string NodedPaths(const std::vector<const T_Contour*>& contours, double fine, bool plain)
{
    TGIS_Extent extent = GisEmptyExtent();
    for (const T_Contour* c : contours)
        extent = GisExtentUnion(extent, c->Extent);
    T_OverlayGraph graph(fine, extent);
    graph.SetPlainNoding(plain);
    int operand = 0;
    for (const T_Contour* c : contours)
        graph.AddContour(*c, operand++);
    graph.Node(nullptr, "test");
    std::string out;
    for (const T_OverlayGraph::Path& path : graph.Paths()) {
        for (std::int32_t v : path.Vertices)
            out += std::to_string(graph.At(v).X) + " " + std::to_string(graph.At(v).Y) + ",";
        out += ";";
    }
    return out;
}

// The rings of a polygon, each from its smallest vertex, in sorted order:
// equal for equal regions traced from different starting edges.
std::string Rings(const TGIS_Shape* s)
{
    if (!s)
        return "-";
    std::vector<std::string> rings;
    for (std::int32_t p = 0; p < s->GetNumParts(); ++p) {
        Ring r;
        for (std::int32_t i = 0; i + 1 < s->GetPartSize(p); ++i)
            r.push_back(s->GetPoint(p, i));
        const auto least = std::min_element(r.begin(), r.end(), [](const TGIS_Point& a, const TGIS_Point& b) {
            return a.X < b.X || (a.X == b.X && a.Y < b.Y);
        });
        std::rotate(r.begin(), least, r.end());
        std::string text;
        for (const TGIS_Point& q : r)
            text += std::to_string(q.X) + " " + std::to_string(q.Y) + ",";
        rings.push_back(text);
    }
    std::sort(rings.begin(), rings.end());
    std::string out;
    for (const std::string& r : rings)
        out += r + ";";
    return out;
}

} // namespace

TEST(TopologyFastPaths, CrossingSearchByRunsEqualsTheAllPairsSweep)
{
    // Grid stars (shared vertices, collinear overlaps, touches, invalid
    // rings) and wavy rings (long monotone runs) noded both ways: the same
    // vertices in the same order on every path. A pair search that misses
    // one touching pair leaves a path without that vertex.
    std::mt19937 rng(118);
    const double fine = 1e-9;
    int compared = 0;
    for (int k = 0; k < 300; ++k) {
        std::vector<std::unique_ptr<TGIS_Shape>> shapes;
        if (k % 3 == 0) {
            shapes.push_back(Polygon({Wavy(rng, 0, 0, 100, 200 + k)}));
            shapes.push_back(Polygon({Wavy(rng, 30, 10, 90, 150 + k), Wavy(rng, 30, 10, 30, 60)}));
        } else {
            shapes.push_back(RandomShape(rng, 4, 16));
            shapes.push_back(RandomShape(rng, 2 + static_cast<int>(rng() % 3), 16));
        }
        std::vector<std::unique_ptr<T_Contour>> contours;
        std::vector<const T_Contour*> view;
        for (const auto& s : shapes) {
            contours.push_back(s->ShapeType == gisShapeTypePolygon ? T_Contour::CreateFromPolygon(*s, fine, false)
                                                                   : T_Contour::CreateFromArc(*s, fine));
            view.push_back(contours.back().get());
        }
        EXPECT_EQ(NodedPaths(view, fine, false), NodedPaths(view, fine, true)) << k;
        ++compared;
    }
    EXPECT_EQ(compared, 300);
}

TEST(TopologyFastPaths, OverlaysOfClippedOperandsEqualTheWholeOnes)
{
    // An intersection nodes both operands clipped to the common extent, a
    // difference the second clipped to the first's: the same rings as the
    // plain engine's, which nodes them whole. Wavy rings overlap in part,
    // as the neighbours of two layers do; grid stars touch and share edges.
    std::mt19937 rng(114);
    int clipped = 0;
    for (int k = 0; k < 200; ++k) {
        std::unique_ptr<TGIS_Shape> a, b;
        if (k % 2 == 0) {
            a = Polygon({Wavy(rng, 0, 0, 100, 100 + k)});
            const double dx = std::uniform_real_distribution<double>(-150, 150)(rng);
            const double dy = std::uniform_real_distribution<double>(-150, 150)(rng);
            b = Polygon({Wavy(rng, dx, dy, 80, 90 + k), Wavy(rng, dx, dy, 20, 40)});
        } else {
            a = RandomShape(rng, 4, 16);
            b = RandomShape(rng, 4, 16);
        }
        for (std::uint8_t op = 0; op < 4; ++op) {
            TGIS_Topology fast, plain;
            plain.SetPlain(true);
            const std::string want = Rings(plain.Combine(a.get(), b.get(), op, false).get());
            EXPECT_EQ(Rings(fast.Combine(a.get(), b.get(), op, false).get()), want) << k << " op " << int(op);
            if ((op == 1 || op == 2) && !GisIsExtentInside(b->GetExtent(), a->GetExtent()))
                ++clipped;
        }
    }
    EXPECT_GT(clipped, 100);
}

TEST(TopologyFastPaths, RelationsFromTheOutlinesEqualTheGraphs)
{
    // Every type pair, apart, touching, crossing, nested, and a shape with
    // its own copy (lines crossing themselves lie on their copies there):
    // what the outlines tell equals the graph's matrix, cell by cell, and
    // the predicates built on it. Rings far apart on a coarse grid keep many
    // pairs apart.
    std::mt19937 rng(116);
    TGIS_Topology fast, plain;
    plain.SetPlain(true);
    int apart = 0;
    for (int k = 0; k < 400; ++k) {
        auto a = RandomShape(rng, k % 5, 24);
        auto b = k % 9 == 0 ? a->CreateCopy() : RandomShape(rng, (k / 5) % 5, 24);
        const std::string m = Matrix(fast, a.get(), b.get());
        EXPECT_EQ(m, Matrix(plain, a.get(), b.get())) << k;
        EXPECT_EQ(fast.Intersects(a.get(), b.get()), plain.Intersects(a.get(), b.get())) << k;
        EXPECT_EQ(fast.Touches(a.get(), b.get()), plain.Touches(a.get(), b.get())) << k;
        EXPECT_EQ(fast.IsWithin(a.get(), b.get()), plain.IsWithin(a.get(), b.get())) << k;
        if (m[4] == 'F' && m[0] == 'F')
            ++apart;
    }
    EXPECT_GT(apart, 100) << "too few pairs exercise the shortcut";

    // Nested without touching: a ring with a hole around the other shape, an
    // island in the hole, lines in the hole and across.
    auto frame = Polygon({{GisPoint(0, 0), GisPoint(0, 10), GisPoint(10, 10), GisPoint(10, 0)},
                          {GisPoint(2, 2), GisPoint(8, 2), GisPoint(8, 8), GisPoint(2, 8)}});
    std::vector<std::unique_ptr<TGIS_Shape>> others;
    others.push_back(Polygon({{GisPoint(4, 4), GisPoint(4, 6), GisPoint(6, 6), GisPoint(6, 4)}}));
    others.push_back(Polygon({{GisPoint(1, 1), GisPoint(1, 9), GisPoint(9, 9), GisPoint(9, 1)}}));
    others.push_back(Polygon({{GisPoint(-1, -1), GisPoint(-1, 11), GisPoint(11, 11), GisPoint(11, -1)}}));
    others.push_back(Arc({{GisPoint(3, 3), GisPoint(7, 7)}, {GisPoint(0.5, 0.5), GisPoint(1.5, 5)}}));
    others.push_back(Arc({{GisPoint(3, 3), GisPoint(12, 3)}}));
    others.push_back(Points({GisPoint(5, 5), GisPoint(1, 1), GisPoint(20, 20)}));
    // Two copies of one ring: no region at all.
    others.push_back(Polygon({{GisPoint(0.5, 0.5), GisPoint(0.5, 1.5), GisPoint(1.5, 1.5), GisPoint(1.5, 0.5)},
                              {GisPoint(0.5, 0.5), GisPoint(0.5, 1.5), GisPoint(1.5, 1.5), GisPoint(1.5, 0.5)}}));
    for (const auto& o : others) {
        EXPECT_EQ(Matrix(fast, frame.get(), o.get()), Matrix(plain, frame.get(), o.get()));
        EXPECT_EQ(Matrix(fast, o.get(), frame.get()), Matrix(plain, o.get(), frame.get()));
    }
    EXPECT_EQ(Matrix(fast, frame.get(), others[0].get()), "FF2FF1212") << "an island in the hole";
    EXPECT_EQ(Matrix(fast, frame.get(), others[1].get()), "2121F12F2") << "across the hole";
}

TEST(TopologyFastPaths, RingsWrittenWholeEqualRingsWrittenPointByPoint)
{
    // Where the layer needs no transform, results go into a shape ring by
    // ring: the bytes, the box, the flags and the layer's extent end as
    // when every point goes in through AddRingPoint, whether the shape was
    // empty or held a geometry before.
    std::mt19937 rng(104);
    auto source = Polygon({Wavy(rng, 0, 0, 100, 300), Wavy(rng, 10, 0, 30, 40), Wavy(rng, 400, 50, 20, 25)});
    auto contour = T_Contour::CreateFromPolygon(*source, 1e-9, false);
    ASSERT_EQ(contour->Parts.size(), 3u);
    for (bool onLayer : {false, true})
        for (bool held : {false, true}) {
            TGIS_LayerVector layerWhole, layerByPoint;
            auto make = [&](TGIS_LayerVector& layer) {
                auto s = std::make_unique<TGIS_ShapePolygon>(nullptr, nullptr, 0, false, 0, onLayer ? &layer : nullptr);
                if (held) {
                    s->AddPart();
                    for (const TGIS_Point& p : {GisPoint(-500, -500), GisPoint(-500, 0), GisPoint(0, -500)})
                        s->AddPoint(p);
                }
                layer.DataModified = false;
                return s;
            };
            auto whole = make(layerWhole);
            contour->WriteToShape(*whole);
            auto byPoint = make(layerByPoint);
            byPoint->Lock(1);
            byPoint->Reset();
            for (const T_ContourPart& part : contour->Parts) {
                byPoint->AddPart();
                for (const TGIS_Point& p : part.Points)
                    byPoint->AddRingPoint(p);
            }
            byPoint->Unlock();

            std::vector<std::uint8_t> a, b;
            whole->ExportPoints(a);
            byPoint->ExportPoints(b);
            EXPECT_EQ(a, b) << onLayer << held;
            EXPECT_TRUE(GisIsSameExtent(whole->GetExtent(), byPoint->GetExtent()));
            EXPECT_EQ(whole->GetNumPoints(), 300 + 40 + 25 + 3);
            EXPECT_EQ(whole->IsModified, byPoint->IsModified);
            EXPECT_EQ(whole->IsEmpty, byPoint->IsEmpty);
            EXPECT_EQ(whole->IsTopologyClean, byPoint->IsTopologyClean);
            EXPECT_EQ(whole->LockLevel, byPoint->LockLevel);
            EXPECT_TRUE(GisIsSameExtent(layerWhole.Extent, layerByPoint.Extent));
            EXPECT_EQ(layerWhole.DataModified, layerByPoint.DataModified);
        }
}

TEST(TopologyFastPaths, TheCrossingSearchHasABudgetNotARoundLimit)
{
    // A staircase of points, each within the snap distance of the line only
    // once the point before it has bent the line up: one more round per
    // step, 60 rounds in all, which settles within a budget in proportion to
    // the vertices.
    TGIS_Topology t;
    t.SetTolerance(1);
    const double f = t.FineSnapDistance();
    Ring stairs;
    for (int k = 0; k < 60; ++k)
        stairs.push_back(GisPoint(k * 2 * f, k * 0.8 * f));
    auto points = Points(stairs);
    auto line = Arc({{GisPoint(-10 * f, 0), GisPoint(20000 * f, 0)}});
    EXPECT_TRUE(t.Relate(points.get(), line.get(), "0*F")) << "every step ends on the bent line";

    auto contour = T_Contour::CreateFromArc(*line, t.SnapDistance());
    auto noded = [&](int budget) {
        T_OverlayGraph graph(f, GisExtent(-10 * f, 0, 20000 * f, 60 * f));
        graph.AddContour(*contour, 0);
        graph.AddPoints(stairs, 1);
        graph.Node(nullptr, "staircase", budget);
        return graph.Paths().front().Vertices.size();
    };
    EXPECT_EQ(noded(8), 62u);
    try {
        noded(0);
        FAIL() << "no error";
    } catch (const EGIS_Exception& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("0145"), std::string::npos) << what;
        EXPECT_NE(what.find("staircase"), std::string::npos) << what;
    }
}

TEST(TopologyFastPaths, WorkingMemoryIsKeptForTheNextGraph)
{
    // A block given back serves the next request of its size class; small
    // ones are the allocator's; what is kept stays bounded.
    void* p = GisTopologyAllocate(10000);
    const std::size_t held = GisTopologyKeptBytes();
    GisTopologyFree(p, 10000);
    EXPECT_EQ(GisTopologyKeptBytes(), held + 16384);
    void* q = GisTopologyAllocate(9000);
    EXPECT_EQ(q, p) << "the same class: 8 KiB to 16 KiB";
    EXPECT_EQ(GisTopologyKeptBytes(), held);
    GisTopologyFree(q, 9000);
    void* small = GisTopologyAllocate(100);
    GisTopologyFree(small, 100);
    EXPECT_EQ(GisTopologyKeptBytes(), held + 16384);
    std::vector<void*> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(GisTopologyAllocate(std::size_t{4} << 20));
    for (void* m : many)
        GisTopologyFree(m, std::size_t{4} << 20);
    EXPECT_LE(GisTopologyKeptBytes(), std::size_t{64} << 20);
    T_Vector<int> v(5000, 7);
    EXPECT_EQ(v[4999], 7);
}
