#include "maps/convex_hull.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

namespace {

const TGIS_Point* raw(const TGIS_Point* p) { return p; }
const TGIS_Point* raw(const std::unique_ptr<TGIS_Point>& p) { return p.get(); }

// "%.10f;%.10f" of the point, written without regard to the process locale.
std::string DuplicateKey(const TGIS_Point& p)
{
    char buf[2 * 340];
    auto r = std::to_chars(buf, buf + 340, p.X, std::chars_format::fixed, 10);
    *r.ptr++ = ';';
    r = std::to_chars(r.ptr, buf + sizeof buf, p.Y, std::chars_format::fixed, 10);
    return std::string(buf, r.ptr);
}

// Angle of the vector from a to b, measured clockwise from +X, in (-pi, pi].
double Direction(const TGIS_Point& a, const TGIS_Point& b)
{
    const double dy = a.Y - b.Y;
    if (dy != 0) {
        const double t = std::atan((a.X - b.X) / dy);
        return b.Y > a.Y ? t - std::numbers::pi / 2 : t + std::numbers::pi / 2;
    }
    return a.X > b.X ? std::numbers::pi : 0.0;
}

// Crossing-number test. A point on a lower or left edge counts as outside,
// which is why a point on the final hull's boundary may survive until a
// later corner encloses it.
template <class Ptr>
bool Inside(const std::vector<Ptr>& polygon, const TGIS_Point& pt)
{
    const size_t n = polygon.size();
    if (n < 3)
        return false;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const TGIS_Point& pi = *raw(polygon[i]);
        const TGIS_Point& pj = *raw(polygon[j]);
        if (((pi.Y <= pt.Y && pt.Y < pj.Y) || (pj.Y <= pt.Y && pt.Y < pi.Y)) &&
            pt.X < (pj.X - pi.X) * (pt.Y - pi.Y) / (pj.Y - pi.Y) + pi.X)
            inside = !inside;
    }
    return inside;
}

} // namespace

template <class Ptr>
bool TConvexHull::Compute(std::vector<Ptr>& L)
{
    if (L.size() <= 2)
        return false;
    if (L.size() == 3)
        return true;

    // Points with equal text to ten decimals count as one. Sorting by that
    // text also fixes the order in which ties are decided below.
    {
        std::vector<std::pair<std::string, Ptr>> keyed;
        keyed.reserve(L.size());
        for (auto& p : L)
            keyed.emplace_back(DuplicateKey(*raw(p)), std::move(p));
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        L.clear();
        for (size_t i = 0; i < keyed.size(); ++i) {
            if (i > 0 && keyed[i].first == keyed[i - 1].first)
                continue; // an owned duplicate is freed together with `keyed`
            L.push_back(std::move(keyed[i].second));
        }
    }

    // Extremes: the first point reaching each one wins.
    size_t left = 0, right = 0, low = 0, high = 0;
    for (size_t i = 1; i < L.size(); ++i) {
        const TGIS_Point& p = *raw(L[i]);
        if (p.X < raw(L[left])->X)
            left = i;
        if (p.X > raw(L[right])->X)
            right = i;
        if (p.Y < raw(L[low])->Y)
            low = i;
        if (p.Y > raw(L[high])->Y)
            high = i;
    }
    const TGIS_Point rightmost = *raw(L[right]);
    std::vector<Ptr> H;
    H.push_back(std::move(L[left]));
    L.erase(L.begin() + static_cast<std::ptrdiff_t>(left));
    // All points on one vertical or horizontal line have no hull.
    if (left == right || low == high)
        return false;

    TGIS_Point P = *raw(H.front());
    TGIS_Point Q = rightmost;
    while (!L.empty()) {
        const double a = Direction(P, Q);
        auto turn = [&](const TGIS_Point& c) {
            const double d = std::fabs(a - Direction(P, c));
            return d > std::numbers::pi ? 2 * std::numbers::pi - d : d;
        };
        size_t best = 0;
        double bestTurn = turn(*raw(L[0]));
        for (size_t i = 1; i < L.size(); ++i) {
            const double d = turn(*raw(L[i]));
            if (d > bestTurn) {
                bestTurn = d;
                best = i;
            }
        }
        const TGIS_Point chosen = *raw(L[best]);
        H.push_back(std::move(L[best]));
        L.erase(L.begin() + static_cast<std::ptrdiff_t>(best));

        for (size_t i = L.size(); i-- > 0;)
            if (Inside(H, *raw(L[i])))
                L.erase(L.begin() + static_cast<std::ptrdiff_t>(i));

        Q = P;
        P = chosen;
    }
    for (auto& p : H)
        L.push_back(std::move(p));
    return true;
}

bool TConvexHull::Wyznacz(std::vector<TGIS_Point*>& points) { return Compute(points); }

bool TConvexHull::Wyznacz(std::vector<std::unique_ptr<TGIS_Point>>& points) { return Compute(points); }
