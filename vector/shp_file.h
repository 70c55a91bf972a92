#pragma once
// The shapefile main (".shp") and index (".shx") files, read and written
// record by record through the buffered stream and its hooks.
#include "vector/buffered_file_stream.h"

#include "kernel/gis_types.h"

#include <array>
#include <cstdint>
#include <memory>

// One record header of the main file; ShapeType is the kernel's type code.
struct TGIS_SHPRecordHeader {
    int32_t RecordNumber = 0;
    int32_t ContentLength = 0; // 16-bit words, the shape-type word included
    int32_t ShapeType = 0;
    int32_t FileType = 0; // the shape-type word as stored
};

// One entry of the index file.
struct TGIS_SHXEntry {
    int64_t Offset = 0;        // bytes from the start of the main file
    int32_t ContentLength = 0; // 16-bit words
};

// A shapefile's main file as the system tells it now, and its index's
// entry count: what a walk remembers of the records holds while both stay.
struct TGIS_SHPFilesStamp {
    TGIS_FileStamp Main;
    int32_t Entries = 0;
    bool operator==(const TGIS_SHPFilesStamp&) const = default;
};

class TGIS_FileSHPInternal : public TGIS_BufferedFileStream {
public:
    static constexpr int32_t HeaderSize = 100;
    static constexpr int32_t FileCode = 9994;
    static constexpr int32_t FileVersion = 1000;
    // The largest record content accepted, in bytes.
    static constexpr int32_t MaxContentBytes = 0x1FFFFFF;

    TGIS_FileSHPInternal(const std::string& path, bool createNew, TGIS_ReadWriteEvent onRead = {},
                         TGIS_ReadWriteEvent onWrite = {});
    ~TGIS_FileSHPInternal() override;

    virtual void ReadHeader();
    // Writes the header at offset 0; the length field is the stream's size
    // now, so writers call it again after the last record.
    void WriteHeader();

    TGIS_SHPRecordHeader ReadRecordHeader();
    // Reads the content that follows the shape-type word of a record of the
    // given length and file shape type (as stored) into the reusable buffer,
    // checking that the counts it holds fit the bytes read. Returns nullptr
    // for an empty content; the buffer is overwritten by the next call.
    const uint8_t* ReadRecordContent(int32_t contentLength, int32_t fileType, int32_t* size = nullptr);
    void WriteRecordHeader(int32_t recordNumber, int32_t contentLength, int32_t shapeType);
    // The same with the file's own shape type (a 3D or measured one).
    void WriteFileRecordHeader(int32_t recordNumber, int32_t contentLength, int32_t fileShapeType);
    // A shape's geometry: its header buffer, then its points buffer.
    void WriteRecordContent(const void* header, int32_t headerSize, const void* points, int32_t pointsSize);

    int32_t ReadBigEndian();
    void WriteBigEndian(int32_t value);
    int32_t ReadLittleEndian();
    void WriteLittleEndian(int32_t value);
    double ReadDouble();
    void WriteDouble(double value);
    TGIS_Extent ReadExtent();
    void WriteExtent(const TGIS_Extent& extent);

    // Count bytes at Position in one piece, through the read hook, without
    // moving the stream; returns how many the file held.
    int32_t ReadBytesAt(int64_t position, void* buffer, int32_t count) { return ReadAt(position, buffer, count); }

    // Whether the `bytes` at `record` are one whole record, header included,
    // holding a non-empty two-dimensional shape laid out exactly as a shape
    // writes it back: counts that fit, parts in order, nothing after the
    // points. Gives its kernel type and extent; anything else must go
    // through a shape.
    static bool PlainRecord(const uint8_t* record, int64_t bytes, int32_t& kernelType, TGIS_Extent& extent);
    // Record and index entry fields, in place.
    static void PutRecordNumber(uint8_t* record, int32_t number);
    // The 12 bytes of a null record numbered `number`.
    static void PutNullRecord(uint8_t* record, int32_t number);
    static void PutEntry(uint8_t* entry, int64_t offset, int32_t contentLength);

    // Kernel type code to the file's shape type, and back.
    static int32_t FileShapeType(int32_t kernelType);
    static int32_t KernelShapeType(int32_t fileType);
    // Whether a record content of the file shape type (as stored) fits its
    // `bytes`: its two-dimensional part, and the Z and M values of the 3D
    // and measured types, whose ranges and arrays follow the points. Shapes
    // map the content in place and trust these counts, so a record that
    // lies about them must never reach a shape. Reads no more than the
    // content's fixed part and its part starts (the first 40 + 4 * parts
    // bytes), so a check of a whole file needs no point.
    static bool ContentFits(int32_t fileType, const uint8_t* data, int64_t bytes);

    [[noreturn]] void RaiseCorrupted() const;

    // Header fields, kept as read so that a rewrite preserves them.
    int32_t HeaderFileCode = FileCode;
    std::array<int32_t, 5> HeaderUnused{};
    int64_t HeaderFileLength = 0; // bytes
    int32_t HeaderVersion = FileVersion;
    int32_t HeaderShapeType = 0; // file shape type
    TGIS_Extent HeaderExtent{};
    std::array<uint32_t, 8> HeaderZM{};

protected:
    void ReadExact(void* buffer, int32_t count);
    // The reusable buffer of at least `bytes`.
    uint8_t* ContentBuffer(int64_t bytes);
    // Raises the file's corruption error when the `bytes` of content at
    // `data` do not hold what a record of the file shape type needs.
    void CheckContent(int32_t fileType, const uint8_t* data, int64_t bytes) const;

private:
    // ContentFits for the two-dimensional part alone, by kernel type.
    static bool PlainContentFits(int32_t shapeType, const uint8_t* data, int64_t bytes);

    std::unique_ptr<uint8_t[]> content_;
    int32_t contentCapacity_ = 0;
};

class TGIS_FileSHP : public TGIS_FileSHPInternal {
public:
    using TGIS_FileSHPInternal::TGIS_FileSHPInternal;

    // Reads a record header and remembers it for ReadRecordContent().
    TGIS_SHPRecordHeader ReadRecordHeader();
    const uint8_t* ReadRecordContent(int32_t* size = nullptr);
    using TGIS_FileSHPInternal::ReadRecordContent;
    // The record at `offset` that the index gives `contentLength` words,
    // header and content read in one call without moving the stream, for a
    // reader that jumps from record to record: through the stream each jump
    // costs a seek and a whole block. Checks the content as
    // ReadRecordContent does. False, with nothing read, when the record may
    // not be what the index says (the stream then reads it as usual).
    bool ReadRecordAt(int64_t offset, int32_t contentLength, const uint8_t*& content, int32_t& size);
    // A record read and checked before, given back as though read again:
    // its content is copied into the reusable buffer (nil for an empty one)
    // and its header becomes LastRecord.
    const uint8_t* TakeRecord(const TGIS_SHPRecordHeader& header, const uint8_t* content, int32_t size);

    TGIS_SHPRecordHeader LastRecord;
};

class TGIS_FileSHX : public TGIS_FileSHPInternal {
public:
    using TGIS_FileSHPInternal::TGIS_FileSHPInternal;

    void ReadHeader() override;
    // Entry n, counted from 1.
    TGIS_SHXEntry ReadEntry(int32_t n);
    // Entries first .. first + count - 1 in one read; returns how many of
    // them the file holds whole.
    int32_t ReadEntries(int32_t first, int32_t count, TGIS_SHXEntry* entries);
    void WriteEntry(int64_t offset, int32_t contentLength);

    int32_t EntryCount = 0;
    TGIS_SHXEntry LastEntry;
    int64_t EntriesOffset = HeaderSize;
};
