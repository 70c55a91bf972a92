#pragma once
// The node keys of the road network. Two road ends are one node when their
// coordinates print alike as "%f;%f" (two decimals, without regard to the
// process locale). In degrees that would merge ends up to about a
// kilometre apart: the network scales such points before keying them.
//
// Printing two numbers for every road end costs more than building the rest
// of the graph, so the index keys a point by the whole hundredths that its
// text shows, and prints only where the rounding is close to a tie or the
// number too large for exact hundredths. Text() is the plain rule that the
// index is held to.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/gis_types.h"

class TNodeKeyIndex {
public:
    static constexpr std::uint32_t None = 0xFFFFFFFFu;

    // "%f;%f" of the point with two decimals.
    static std::string Text(const TGIS_Point& point);
    // The hundredths that `value` prints as with two decimals ("-0.00" as
    // INT64_MIN, apart from "0.00"); false where only the text tells.
    static bool Hundredths(double value, std::int64_t& hundredths);

    // The value stored under the point's key, or None.
    std::uint32_t Find(const TGIS_Point& point) const;
    // Stores `value` under the point's key; the key must be absent.
    void Insert(const TGIS_Point& point, std::uint32_t value);
    // Forgets the point's key (nothing when absent).
    void Erase(const TGIS_Point& point);
    void Clear();
    std::size_t Size() const { return count_ + texts_.size(); }
    // Bytes held by the index.
    std::size_t MemoryBytes() const;

private:
    struct Slot {
        std::int64_t X = 0;
        std::int64_t Y = 0;
        std::uint32_t Value = None; // None: free
    };
    static std::size_t Hash(std::int64_t x, std::int64_t y);
    std::size_t Probe(std::int64_t x, std::int64_t y) const;
    void Grow();

    std::vector<Slot> slots_; // linear probing; size a power of two
    std::size_t count_ = 0;
    // Points whose key only the text tells.
    std::unordered_map<std::string, std::uint32_t> texts_;
};
