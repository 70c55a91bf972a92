#include "vector/shp_record_check.h"

#include "kernel/gis_messages.h"
#include "vector/dbf_file.h"
#include "vector/shp_file.h"

#include <algorithm>
#include <vector>

namespace {

std::int32_t Big(const std::uint8_t* p)
{
    return static_cast<std::int32_t>((std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                                     (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]));
}

std::int32_t Little(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                     (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24));
}

// Bytes of a file read in large pieces: the records of a file written in
// order come one after another, and one read of a piece serves hundreds of
// them where a read per record would cost a system call each.
class TOkno {
public:
    TOkno(TGIS_FileSHPInternal& file, std::int32_t piece) : file_(file), piece_(piece) {}

    // The `count` bytes at `position`, or nullptr when the file ends first;
    // valid until the next call.
    const std::uint8_t* At(std::int64_t position, std::int32_t count)
    {
        if (position >= start_ && position + count <= start_ + held_)
            return bytes_.data() + (position - start_);
        const std::int32_t want = std::max(count, piece_);
        if (static_cast<std::int32_t>(bytes_.size()) < want)
            bytes_.resize(static_cast<std::size_t>(want));
        start_ = position;
        held_ = file_.ReadBytesAt(position, bytes_.data(), want);
        return held_ >= count ? bytes_.data() : nullptr;
    }

private:
    TGIS_FileSHPInternal& file_;
    std::int32_t piece_;
    std::vector<std::uint8_t> bytes_;
    std::int64_t start_ = 0;
    std::int32_t held_ = 0;
};

constexpr std::int32_t kKawalek = 1 << 18;
constexpr std::int32_t kMultiPatch = 31;

// Whether the record at `offset` is record `number` and holds what it
// says; `words` is its content length as the index gives it (-1 without an
// index). Gives the record's own content length.
bool RecordFits(TOkno& okno, std::int64_t size, std::int32_t layerType, std::int64_t offset, std::int32_t number,
                std::int32_t words, std::int32_t& ownWords)
{
    const std::uint8_t* header = okno.At(offset, 12);
    if (!header)
        return false;
    ownWords = Big(header + 4);
    if (Big(header) != number || (words >= 0 && ownWords != words) || ownWords < 2 ||
        offset + 8 + 2 * std::int64_t(ownWords) > size)
        return false;
    const std::int64_t bytes = 2 * std::int64_t(ownWords) - 4;
    if (bytes > TGIS_FileSHPInternal::MaxContentBytes)
        return false;
    const std::int32_t fileType = Little(header + 8);
    const std::int32_t kernelType = TGIS_FileSHPInternal::KernelShapeType(fileType);
    if (fileType == 0)
        return true;
    // A record of another kind than the layer's is no shape of the layer;
    // a layer of a kind not read here keeps its records unread.
    if (layerType != 0 && kernelType != layerType)
        return false;
    if (kernelType == 0 || bytes == 0)
        return true;
    // The fixed part, then the part starts where they are said to fit.
    std::int64_t need = std::min<std::int64_t>(bytes, 40);
    const std::uint8_t* content = okno.At(offset + 12, static_cast<std::int32_t>(need));
    if (!content)
        return false;
    if (kernelType == 4 || kernelType == 5) {
        const std::int64_t parts = need >= 40 ? Little(content + 32) : -1;
        if (parts >= 0 && 40 + 4 * parts <= bytes) {
            need = 40 + 4 * parts;
            content = okno.At(offset + 12, static_cast<std::int32_t>(need));
            if (!content)
                return false;
        }
    }
    return TGIS_FileSHPInternal::ContentFits(fileType, content, bytes);
}

// The number of the first record that breaks the main file's own chain of
// records, each following the last by its length up to the file's end,
// which must fall where one ends; 0 when none does. Gives the number of
// records chained.
std::int32_t BrokenLink(TGIS_FileSHP& shp, std::int32_t layerType, std::int32_t& number)
{
    const std::int64_t size = shp.Size();
    TOkno okno(shp, kKawalek);
    std::int32_t ownWords = 0;
    number = 0;
    for (std::int64_t offset = TGIS_FileSHPInternal::HeaderSize; offset < size;
         offset += 8 + 2 * std::int64_t(ownWords)) {
        if (number == INT32_MAX || !RecordFits(okno, size, layerType, offset, number + 1, -1, ownWords))
            return number + 1;
        ++number;
    }
    return 0;
}

} // namespace

EGIS_DamagedRecord::EGIS_DamagedRecord(const std::string& file, std::int32_t record)
    : EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT + ", record %d", file, record), File(file), Record(record)
{
}

EGIS_UnsupportedShapeType::EGIS_UnsupportedShapeType(const std::string& file, std::int32_t fileType)
    : EGIS_Exception(GIS_RS_ERR_UNSUPPORTEDFEATURE, "shape type MultiPatch in " + file, fileType), File(file),
      FileType(fileType)
{
}

EGIS_ShortTable::EGIS_ShortTable(const std::string& file, std::int32_t read, std::int32_t counted,
                                 std::int32_t objects)
    : EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT + ": %d whole records of " + std::to_string(counted) + " counted, " +
                         std::to_string(objects) + " shapes",
                     file, read),
      File(file), Read(read), Counted(counted), Objects(objects)
{
}

std::int32_t GisCheckSHPRecords(TGIS_FileSHP& shp, TGIS_FileSHX* shx)
{
    if (shp.HeaderShapeType == kMultiPatch)
        throw EGIS_UnsupportedShapeType(shp.Path(), shp.HeaderShapeType);
    const std::int64_t size = shp.Size();
    const std::int32_t layerType = TGIS_FileSHPInternal::KernelShapeType(shp.HeaderShapeType);
    if (!shx) {
        std::int32_t number = 0;
        if (const std::int32_t broken = BrokenLink(shp, layerType, number))
            throw EGIS_DamagedRecord(shp.Path(), broken);
        return number;
    }
    // An entry past the end of a main file shorter than its header says is
    // the main file's fault: it was cut short.
    const bool cutShort = shp.HeaderFileLength > size;
    // An entry that does not match the record it points at is the index's
    // fault when the main file is whole without it: its records chain by
    // their own lengths, numbered in order, up to its end. Only then: a
    // record damaged in the main file breaks that chain too.
    const auto mismatch = [&](std::int32_t n) {
        std::int32_t records = 0;
        const bool shpWhole = !cutShort && BrokenLink(shp, layerType, records) == 0;
        return EGIS_DamagedRecord(shpWhole ? shx->Path() : shp.Path(), n);
    };
    TOkno okno(shp, kKawalek);
    TOkno indeks(*shx, kKawalek);
    std::int32_t ownWords = 0;
    const std::int32_t count = shx->EntryCount;
    for (std::int32_t n = 1; n <= count; ++n) {
        const std::uint8_t* entry = indeks.At(TGIS_FileSHPInternal::HeaderSize + 8 * std::int64_t(n - 1), 8);
        if (!entry)
            throw EGIS_DamagedRecord(shx->Path(), n);
        const std::int64_t offset = 2 * std::int64_t(Big(entry));
        const std::int32_t words = Big(entry + 4);
        if (offset < TGIS_FileSHPInternal::HeaderSize || words < 2)
            throw EGIS_DamagedRecord(shx->Path(), n);
        if (offset + 8 + 2 * std::int64_t(words) > size)
            throw EGIS_DamagedRecord(cutShort ? shp.Path() : shx->Path(), n);
        if (!RecordFits(okno, size, layerType, offset, n, words, ownWords))
            throw mismatch(n);
    }
    return count;
}

void GisCheckDBFRecords(TGIS_FileDBF& dbf, std::int32_t objects)
{
    const std::int64_t whole = (dbf.Size() - dbf.HeaderSize()) / std::max(dbf.RecordSize(), 1);
    const std::int32_t counted = dbf.RecordCount();
    const auto read = static_cast<std::int32_t>(std::min<std::int64_t>(whole, counted));
    if (read < counted || counted != objects)
        throw EGIS_ShortTable(dbf.Path(), read, counted, objects);
}
