#pragma once
// Delaunay triangulation of labelled points by incremental insertion into a
// super-triangle, sweeping the points by X so that triangles whose
// circumcircle the sweep has passed are set aside as complete; and the
// Voronoi cells built from the circumcentres around every point.
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "kernel/gis_types.h"

struct TDelaunayVertex {
    double X = 0;
    double Y = 0;
    std::string Label; // at most 20 characters
    // The point's place among the points added (1, 2, ...); 0 for the
    // super-triangle's corners.
    int Numer = 0;
};

struct TDelaunayTriangle {
    int P1 = 0, P2 = 0, P3 = 0; // vertex indices, from 1
    bool Complete = false;
    bool CircleKnown = false;
    double XC = 0, YC = 0, R = 0;
};

class TDelaunay {
public:
    explicit TDelaunay(int capacity);
    virtual ~TDelaunay();
    TDelaunay(const TDelaunay&) = delete;
    TDelaunay& operator=(const TDelaunay&) = delete;

    // Adds a point unless one with the same key (X and Y to two decimals)
    // was added before, also before a Wyczysc. True when it was added.
    bool DodajPunkt(const std::string& label, double x, double y);
    // Forgets the points, but not their keys.
    void Wyczysc();
    void Trianguluj();

    // Replaces the points' bounding box when the super-triangle is kept.
    void UstawObszar(const TGIS_Extent& extent);

    // Results, valid after Trianguluj: points 1..LiczbaPunktow in the sorted
    // order (and the super-triangle at n+1..n+3 while it is kept), triangles
    // 1..LiczbaTrojkatow.
    int LiczbaPunktow() const { return static_cast<int>(vertices_.size()) - 1 - superCount_; }
    const TDelaunayVertex& Punkt(int index) const { return vertices_.at(static_cast<size_t>(index)); }
    int LiczbaTrojkatow() const { return static_cast<int>(triangles_.size()); }
    const TDelaunayTriangle& Trojkat(int index) const { return triangles_.at(static_cast<size_t>(index - 1)); }

    // Told, once per triangulation, that a triangle's vertices lie on one
    // horizontal line and it was treated as not containing a point.
    std::function<void(const std::string&)> OnKomunikat;

    static const char* const CoincidentMessage;

protected:
    TDelaunay(int capacity, bool keepSuperTriangle);
    // Forgets the points and their keys.
    void ZapomnijPunkty();
    // Trianguluj, leaving the points (and the circles) moved by
    // -Przesuniecie(), around the middle of their box, where the arithmetic
    // keeps its digits; CofnijPrzesuniecie moves them back.
    void TriangulujPrzesuniete();
    void CofnijPrzesuniecie();
    TGIS_Point Przesuniecie() const { return przesuniecie_; }
    bool keepSuper_;

private:
    bool InCircle(TDelaunayTriangle& t, double xp, double yp);

    int capacity_;
    std::vector<TDelaunayVertex> vertices_; // index 0 unused
    std::vector<TDelaunayTriangle> triangles_;
    std::unordered_set<std::string> keys_;
    int superCount_ = 0;
    bool presetBox_ = false;
    TGIS_Extent box_{};
    bool coincidentReported_ = false;
    int added_ = 0;
    TGIS_Point przesuniecie_{};
};

class TVoronoi : public TDelaunay {
public:
    explicit TVoronoi(int capacity);

    // Triangulates and builds every point's cell, its corners in order
    // around the point.
    void WyznaczKomorki();
    // The cell of point `index` (1..LiczbaPunktow).
    const std::vector<std::unique_ptr<TGIS_Point>>& PobierzKomorke(int index) const;

private:
    std::vector<std::vector<std::unique_ptr<TGIS_Point>>> cells_; // index 0 unused
};
