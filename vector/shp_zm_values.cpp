/*
 * Reads the Z and M values behind the two-dimensional part of a record, checks that they fit, and
 * writes them back behind the points of a changed shape. PointsOf finds the vertices for reading
 * and checking alike, and the values start right after them. GisSHPComposeZM takes old values from
 * a TGIS_SHPVertices filled by Read, matching vertex by vertex, and computes new ranges.
 * TGIS_SHPRanges gathers the same vertices over many records for the file header.
 */
#include "vector/shp_zm_values.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// Points are copied as raw bytes to and from TGIS_Point, so that type must stay exactly two
// doubles, X before Y.
constexpr std::size_t kPointSize = 16;

std::int32_t GetLittle(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                     (std::uint32_t(p[3]) << 24));
}

double GetDouble(const std::uint8_t* p)
{
    std::uint64_t bits = 0;
    // Going from the last byte to the first puts the lowest byte last, whatever the byte order of
    // the machine.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void PutDouble(std::vector<std::uint8_t>& out, double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// The limit itself still counts as a measure; GisSHPNoMeasure and NaN do not.
bool Measured(double m) { return m >= -1e38; }

// Where the points of a record's two-dimensional part begin and how many
// there are, by its kernel type; false when the counts do not fit.
bool PointsOf(std::int32_t kernelType, const std::uint8_t* content, std::int64_t bytes, std::int64_t& at,
              std::int64_t& count)
{
    switch (kernelType) {
    case 2:
        at = 0;
        count = 1;
        return bytes >= 16;
    case 3:
        if (bytes < 36)
            return false;
        at = 36;
        count = GetLittle(content + 32);
        break;
    case 4:
    case 5: {
        if (bytes < 40)
            return false;
        const std::int64_t parts = GetLittle(content + 32);
        count = GetLittle(content + 36);
        if (parts < 0)
            return false;
        // An arc of 2 parts and 5 points has its points at 40 + 8 = 48 and needs 48 + 80 = 128
        // bytes. The sums are made in 64 bits, so that a huge count from the file cannot wrap and
        // seem to fit.
        at = 40 + 4 * parts;
        break;
    }
    default: return false;
    }
    return count >= 0 && at + static_cast<std::int64_t>(kPointSize) * count <= bytes;
}

std::int32_t KernelType(std::int32_t fileType)
{
    // The last digit names the geometry and the tens the addition, so 3, 13 and 23 all give an
    // arc. The 0 for other digits is refused by PointsOf.
    switch (fileType % 10) {
    case 1: return 2;
    case 3: return 4;
    case 5: return 5;
    case 8: return 3;
    default: return 0;
    }
}

// A range and the values of n vertices at `at`; false when they are not all
// there.
bool ReadValues(const std::uint8_t* content, std::int64_t bytes, std::int64_t& at, std::int64_t n,
                std::vector<double>& values)
{
    // `at` moves only when the whole block is there. The 16 bytes of the stored range are skipped,
    // because a save computes it again from the values.
    if (at + 16 + 8 * n > bytes)
        return false;
    at += 16;
    values.resize(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i, at += 8)
        values[static_cast<std::size_t>(i)] = GetDouble(content + at);
    return true;
}

} // namespace

TGIS_SHPExtra GisSHPExtraOfFileType(std::int32_t fileType)
{
    switch (fileType) {
    case 11:
    case 13:
    case 15:
    case 18: return TGIS_SHPExtra::Z;
    case 21:
    case 23:
    case 25:
    case 28: return TGIS_SHPExtra::M;
    default: return TGIS_SHPExtra::None;
    }
}

std::int32_t GisSHPFileType(std::int32_t kernelType, TGIS_SHPExtra extra)
{
    // A kernel type not listed below is taken as a point; a multipoint with measures gives 8 + 20
    // = 28.
    std::int32_t plain = 1;
    switch (kernelType) {
    case 3: plain = 8; break;
    case 4: plain = 3; break;
    case 5: plain = 5; break;
    default: break;
    }
    return plain + (extra == TGIS_SHPExtra::Z ? 10 : extra == TGIS_SHPExtra::M ? 20 : 0);
}

bool TGIS_SHPVertices::Read(std::int32_t fileType, const std::uint8_t* content, std::int64_t bytes)
{
    // Cleared first, so that nothing of a record read earlier remains. A false answer can still
    // leave XY filled, when the points fit but the values do not.
    XY.clear();
    Z.clear();
    M.clear();
    const std::int32_t kernelType = KernelType(fileType);
    std::int64_t at = 0, n = 0;
    if (!content || !PointsOf(kernelType, content, bytes, at, n))
        return false;
    XY.resize(static_cast<std::size_t>(n));
    std::memcpy(XY.data(), content + at, static_cast<std::size_t>(n) * kPointSize);
    at += static_cast<std::int64_t>(kPointSize) * n;
    const TGIS_SHPExtra extra = GisSHPExtraOfFileType(fileType);
    if (kernelType == 2) {
        // A point holds its values bare, without ranges.
        if (extra == TGIS_SHPExtra::Z) {
            if (at + 8 > bytes)
                return false;
            Z.push_back(GetDouble(content + at));
            at += 8;
        }
        if (extra != TGIS_SHPExtra::None && at + 8 <= bytes)
            M.push_back(GetDouble(content + at));
        // A point of an M type without its measure fails, whereas a Z point without one is
        // accepted and leaves M empty.
        return extra != TGIS_SHPExtra::M || !M.empty();
    }
    if (extra == TGIS_SHPExtra::Z && !ReadValues(content, bytes, at, n, Z))
        return false;
    // Measures are optional after Z, and in an M record itself.
    if (extra != TGIS_SHPExtra::None && at + 16 + 8 * n <= bytes)
        ReadValues(content, bytes, at, n, M);
    return true;
}

bool GisSHPValuesFit(std::int32_t fileType, const std::uint8_t* content, std::int64_t bytes)
{
    const TGIS_SHPExtra extra = GisSHPExtraOfFileType(fileType);
    if (extra == TGIS_SHPExtra::None)
        return true;
    const std::int32_t kernelType = KernelType(fileType);
    std::int64_t at = 0, n = 0;
    if (!content || !PointsOf(kernelType, content, bytes, at, n))
        return false;
    // Without a vertex no value can be taken for one.
    if (n == 0)
        return true;
    at += static_cast<std::int64_t>(kPointSize) * n;
    // A point holds its values bare, the others a range before them.
    const std::int64_t block = kernelType == 2 ? 8 : 16 + 8 * n;
    if (extra == TGIS_SHPExtra::Z) {
        at += block;
        if (at > bytes)
            return false;
    }
    // A Z polygon of one part and 5 vertices has 124 bytes up to its values and blocks of 16 + 40
    // = 56. It fits with 180 bytes (no measures) or with 236 and more; 200 would cut the measures
    // and is refused.
    const std::int64_t rest = bytes - at;
    return rest == 0 || rest >= block;
}

std::vector<std::uint8_t> GisSHPComposeZM(std::int32_t fileType, const std::uint8_t* header, std::size_t headerSize,
                                          const std::uint8_t* points, std::size_t pointsSize,
                                          const TGIS_SHPVertices* original)
{
    const TGIS_SHPExtra extra = GisSHPExtraOfFileType(fileType);
    const std::size_t n = pointsSize / kPointSize;
    std::vector<double> z(n, 0.0), m(n, GisSHPNoMeasure);
    if (original && !original->XY.empty()) {
        // Positions are compared bit by bit, as the key is made from the same bits; 0.0 and -0.0
        // are therefore different places.
        const auto same = [](const TGIS_Point& a, const TGIS_Point& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        const auto key = [](const TGIS_Point& p) {
            std::uint64_t x, y;
            std::memcpy(&x, &p.X, 8);
            std::memcpy(&y, &p.Y, 8);
            return x * 0x9E3779B97F4A7C15ull ^ y;
        };
        std::unordered_multimap<std::uint64_t, std::size_t> where;
        for (std::size_t i = original->XY.size(); i-- > 0;)
            where.emplace(key(original->XY[i]), i);
        for (std::size_t i = 0; i < n; ++i) {
            TGIS_Point p;
            std::memcpy(&p, points + i * kPointSize, sizeof p);
            std::size_t found = original->XY.size();
            // The same index is tried first, so that the closing vertex of a ring keeps its own
            // values instead of taking those of the first vertex at the same position.
            if (i < original->XY.size() && same(original->XY[i], p))
                found = i;
            else
                for (auto [it, end] = where.equal_range(key(p)); it != end; ++it)
                    if (same(original->XY[it->second], p) && (found == original->XY.size() || it->second < found))
                        found = it->second;
            if (found == original->XY.size())
                continue;
            if (found < original->Z.size())
                z[i] = original->Z[found];
            if (found < original->M.size())
                m[i] = original->M[found];
        }
    }
    std::vector<std::uint8_t> out(header, header + headerSize);
    out.insert(out.end(), points, points + pointsSize);
    const auto range = [&out](const std::vector<double>& values, bool measures) {
        double lo = 0, hi = 0;
        bool any = false;
        for (double v : values)
            if (!measures || Measured(v)) {
                lo = any ? std::min(lo, v) : v;
                hi = any ? std::max(hi, v) : v;
                any = true;
            }
        // Without any measure both ends say "no data"; a Z range without vertices stays 0 to 0.
        if (!any && measures)
            lo = hi = GisSHPNoMeasure;
        PutDouble(out, lo);
        PutDouble(out, hi);
    };
    const bool point = KernelType(fileType) == 2;
    if (extra == TGIS_SHPExtra::Z) {
        if (!point)
            range(z, false);
        for (double v : z)
            PutDouble(out, v);
    }
    // Reached for Z types as well as M types, after the Z block, which is the order Read expects.
    if (extra != TGIS_SHPExtra::None) {
        if (!point)
            range(m, true);
        for (double v : m)
            PutDouble(out, v);
    }
    return out;
}

void TGIS_SHPRanges::Add(const TGIS_SHPVertices& vertices)
{
    for (double z : vertices.Z) {
        zMin_ = anyZ_ ? std::min(zMin_, z) : z;
        zMax_ = anyZ_ ? std::max(zMax_, z) : z;
        anyZ_ = true;
    }
    // Set even when all the measures mean "no data", so that HeaderWords can tell such a file from
    // one without measures.
    measured_ = measured_ || !vertices.M.empty();
    for (double m : vertices.M)
        if (Measured(m)) {
            mMin_ = anyM_ ? std::min(mMin_, m) : m;
            mMax_ = anyM_ ? std::max(mMax_, m) : m;
            anyM_ = true;
        }
}

std::array<std::uint32_t, 8> TGIS_SHPRanges::HeaderWords() const
{
    std::vector<std::uint8_t> bytes;
    PutDouble(bytes, zMin_);
    PutDouble(bytes, zMax_);
    PutDouble(bytes, anyM_ || !measured_ ? mMin_ : GisSHPNoMeasure);
    PutDouble(bytes, anyM_ || !measured_ ? mMax_ : GisSHPNoMeasure);
    std::array<std::uint32_t, 8> words{};
    // Each word takes its first byte as the highest. The double 1.0, stored as 00 00 00 00 00 00
    // F0 3F, gives the words 0 and 0x0000F03F.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = std::uint32_t(bytes[4 * i]) << 24 | std::uint32_t(bytes[4 * i + 1]) << 16 |
                   std::uint32_t(bytes[4 * i + 2]) << 8 | bytes[4 * i + 3];
    return words;
}
