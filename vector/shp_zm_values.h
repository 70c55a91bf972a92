#pragma once
// The Z and M values that 3D and measured shapefile records carry after
// their two-dimensional part. Shapes hold only that part; a save keeps the
// rest by taking it from the record a shape was read from, vertex by vertex.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/gis_types.h"

// What a file shape type adds to the two-dimensional record.
enum class TGIS_SHPExtra : std::uint8_t { None, Z, M };

TGIS_SHPExtra GisSHPExtraOfFileType(std::int32_t fileType);
// The file shape type of a kernel type with the given addition (an arc with
// Z gives 13).
std::int32_t GisSHPFileType(std::int32_t kernelType, TGIS_SHPExtra extra);

// A measure below -10^38 means "no data"; this is the one written.
constexpr double GisSHPNoMeasure = -1e39;

// The vertices of one record with their Z and M values; Z or M is empty when
// the record has none.
struct TGIS_SHPVertices {
    std::vector<TGIS_Point> XY;
    std::vector<double> Z;
    std::vector<double> M;

    // From the content of a record of the file type (what follows its shape
    // type word). False when the bytes do not hold what the type says.
    bool Read(std::int32_t fileType, const std::uint8_t* content, std::int64_t bytes);
};

// Whether the Z and M values that a record content of the file type says it
// carries lie whole within its `bytes` (its two-dimensional part fitting as
// well): Z values must be there, measures may be left out, but not in part.
// A count that claims a vertex more than the record holds leaves the bytes
// of the values short, and that vertex would be read from them. Reads only
// the content's counts.
bool GisSHPValuesFit(std::int32_t fileType, const std::uint8_t* content, std::int64_t bytes);

// The content of a record of a Z or M file type: the two-dimensional part
// of a shape (its header and points buffers), then the ranges and the values
// of its vertices. A vertex keeps the Z and M of the vertex of `original` at
// the same place, else of the first one at the same position in the plane;
// any other vertex gets Z 0 and no measure. Records of Z types always carry
// their measures too.
std::vector<std::uint8_t> GisSHPComposeZM(std::int32_t fileType, const std::uint8_t* header, std::size_t headerSize,
                                          const std::uint8_t* points, std::size_t pointsSize,
                                          const TGIS_SHPVertices* original);

// The Z and M ranges of the records of a file, for its header.
class TGIS_SHPRanges {
public:
    void Add(const TGIS_SHPVertices& vertices);
    // The header's eight words (Z minimum and maximum, M minimum and
    // maximum, as the file reader keeps them): zeros for a range without
    // values, no measure for measures that are all missing.
    std::array<std::uint32_t, 8> HeaderWords() const;

private:
    double zMin_ = 0, zMax_ = 0, mMin_ = 0, mMax_ = 0;
    bool anyZ_ = false, anyM_ = false, measured_ = false;
};
