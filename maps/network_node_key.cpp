#include "maps/network_node_key.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t kNegativeZero = std::numeric_limits<std::int64_t>::min();
// Below this magnitude a value times 100 is an exact integer range of
// doubles and of 64-bit integers.
constexpr double kExactLimit = 1e13;

char* PrintFixed2(char* at, char* end, double value)
{
    return std::to_chars(at, end, value, std::chars_format::fixed, 2).ptr;
}

} // namespace

std::string TNodeKeyIndex::Text(const TGIS_Point& point)
{
    char buf[2 * 330];
    char* at = PrintFixed2(buf, buf + 320, point.X);
    *at++ = ';';
    at = PrintFixed2(at, buf + sizeof buf, point.Y);
    return std::string(buf, at);
}

bool TNodeKeyIndex::Hundredths(double value, std::int64_t& hundredths)
{
    if (!(std::fabs(value) < kExactLimit))
        return false;
    const double nearest = std::nearbyint(value * 100);
    // The exact product less the integer, rounded once: well inside half a
    // unit, the exact binary value rounds to that integer whichever way the
    // product was rounded, and so does the printed text.
    const double remainder = std::fma(value, 100.0, -nearest);
    if (std::fabs(remainder) < 0.4999) {
        if (nearest != 0)
            hundredths = static_cast<std::int64_t>(nearest);
        else
            hundredths = std::signbit(value) ? kNegativeZero : 0;
        return true;
    }
    // Close to a tie: read the digits that the text shows.
    char buf[40];
    char* end = PrintFixed2(buf, buf + sizeof buf, value);
    const bool negative = buf[0] == '-';
    std::int64_t k = 0;
    for (const char* c = buf + (negative ? 1 : 0); c < end; ++c)
        if (*c != '.')
            k = k * 10 + (*c - '0');
    hundredths = k == 0 && negative ? kNegativeZero : (negative ? -k : k);
    return true;
}

std::size_t TNodeKeyIndex::Hash(std::int64_t x, std::int64_t y)
{
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h);
}

std::size_t TNodeKeyIndex::Probe(std::int64_t x, std::int64_t y) const
{
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Hash(x, y) & mask;
    while (slots_[i].Value != None && (slots_[i].X != x || slots_[i].Y != y))
        i = (i + 1) & mask;
    return i;
}

std::uint32_t TNodeKeyIndex::Find(const TGIS_Point& point) const
{
    std::int64_t x = 0, y = 0;
    if (Hundredths(point.X, x) && Hundredths(point.Y, y)) {
        if (slots_.empty())
            return None;
        return slots_[Probe(x, y)].Value;
    }
    const auto it = texts_.find(Text(point));
    return it == texts_.end() ? None : it->second;
}

void TNodeKeyIndex::Grow()
{
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    for (const Slot& s : old)
        if (s.Value != None)
            slots_[Probe(s.X, s.Y)] = s;
}

void TNodeKeyIndex::Insert(const TGIS_Point& point, std::uint32_t value)
{
    std::int64_t x = 0, y = 0;
    if (Hundredths(point.X, x) && Hundredths(point.Y, y)) {
        if ((count_ + 1) * 2 > slots_.size())
            Grow();
        slots_[Probe(x, y)] = Slot{x, y, value};
        ++count_;
        return;
    }
    texts_.emplace(Text(point), value);
}

void TNodeKeyIndex::Erase(const TGIS_Point& point)
{
    std::int64_t x = 0, y = 0;
    if (!(Hundredths(point.X, x) && Hundredths(point.Y, y))) {
        texts_.erase(Text(point));
        return;
    }
    if (slots_.empty())
        return;
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = Probe(x, y);
    if (slots_[hole].Value == None)
        return;
    --count_;
    // Backward-shift deletion: move up every later entry of the run that
    // could live in the hole, so that no probe stops early.
    for (std::size_t next = (hole + 1) & mask; slots_[next].Value != None; next = (next + 1) & mask) {
        const std::size_t home = Hash(slots_[next].X, slots_[next].Y) & mask;
        const bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
        if (movable) {
            slots_[hole] = slots_[next];
            hole = next;
        }
    }
    slots_[hole] = Slot{};
}

void TNodeKeyIndex::Clear()
{
    slots_.clear();
    slots_.shrink_to_fit();
    count_ = 0;
    texts_.clear();
}

std::size_t TNodeKeyIndex::MemoryBytes() const
{
    std::size_t bytes = slots_.capacity() * sizeof(Slot);
    for (const auto& [text, value] : texts_)
        bytes += sizeof(text) + text.capacity() + sizeof(value) + 2 * sizeof(void*);
    return bytes;
}
