/*
 * Reads and writes a shapefile and its index: the header, the records and the 8-byte index
 * entries. Record numbers, lengths and offsets are big-endian, with lengths and offsets in 16-bit
 * words, while shape types, counts and coordinates are little-endian; the byte helpers at the top
 * convert them. Sequential reading takes a record's header first and then its content. Content
 * lands in one buffer shared by the content calls, so a returned pointer holds only until the next
 * of them. Content read from the file is checked against its own counts before it is handed out.
 */
#include "vector/shp_file.h"

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "vector/shp_zm_values.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

int32_t GetBig(const uint8_t* p)
{
    // Each byte is widened to unsigned first, since shifting a signed int by 24 could reach its
    // sign bit. Bytes 0, 0, 0, 50 give 50.
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) |
                                uint32_t(p[3]));
}

void PutBig(uint8_t* p, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

int32_t GetLittle(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                (uint32_t(p[3]) << 24));
}

void PutLittle(uint8_t* p, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

double GetDouble(const uint8_t* p)
{
    uint64_t bits = 0;
    // Assembled from the highest byte down, so the result does not depend on the machine's byte
    // order; memcpy then moves the bits into a double without an aliasing problem.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void PutDouble(uint8_t* p, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(bits >> (8 * i));
}

void PutExtent(uint8_t* p, const TGIS_Extent& e)
{
    PutDouble(p, e.XMin);
    PutDouble(p + 8, e.YMin);
    PutDouble(p + 16, e.XMax);
    PutDouble(p + 24, e.YMax);
}

TGIS_Extent GetExtent(const uint8_t* p)
{
    TGIS_Extent e;
    e.XMin = GetDouble(p);
    e.YMin = GetDouble(p + 8);
    e.XMax = GetDouble(p + 16);
    e.YMax = GetDouble(p + 24);
    return e;
}

} // namespace

TGIS_FileSHPInternal::TGIS_FileSHPInternal(const std::string& path, bool createNew, TGIS_ReadWriteEvent onRead,
                                           TGIS_ReadWriteEvent onWrite)
    : TGIS_BufferedFileStream(path, createNew, std::move(onRead), std::move(onWrite))
{
}

TGIS_FileSHPInternal::~TGIS_FileSHPInternal() = default;

void TGIS_FileSHPInternal::RaiseCorrupted() const { throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, Path(), 0); }

void TGIS_FileSHPInternal::ReadExact(void* buffer, int32_t count)
{
    if (Read(buffer, count) != count)
        RaiseCorrupted();
}

void TGIS_FileSHPInternal::ReadHeader()
{
    SetPosition(0);
    uint8_t h[HeaderSize];
    ReadExact(h, HeaderSize);
    HeaderFileCode = GetBig(h);
    for (int i = 0; i < 5; ++i)
        HeaderUnused[i] = GetBig(h + 4 + 4 * i);
    HeaderFileLength = int64_t(GetBig(h + 24)) * 2;
    HeaderVersion = GetLittle(h + 28);
    HeaderShapeType = GetLittle(h + 32);
    HeaderExtent = GetExtent(h + 36);
    // Kept as raw big-endian words, not doubles, so WriteHeader puts back the same bits.
    for (int i = 0; i < 8; ++i)
        HeaderZM[i] = static_cast<uint32_t>(GetBig(h + 68 + 4 * i));
}

void TGIS_FileSHPInternal::WriteHeader()
{
    uint8_t h[HeaderSize];
    PutBig(h, FileCode);
    for (int i = 0; i < 5; ++i)
        PutBig(h + 4 + 4 * i, HeaderUnused[i]);
    // Taken from the size at this moment, not from HeaderFileLength, so the header has to be
    // written after the records it is to cover.
    PutBig(h + 24, static_cast<int32_t>(Size() / 2));
    PutLittle(h + 28, FileVersion);
    PutLittle(h + 32, HeaderShapeType);
    PutExtent(h + 36, HeaderExtent);
    for (int i = 0; i < 8; ++i)
        PutBig(h + 68 + 4 * i, static_cast<int32_t>(HeaderZM[i]));
    SetPosition(0);
    Write(h, HeaderSize);
}

TGIS_SHPRecordHeader TGIS_FileSHPInternal::ReadRecordHeader()
{
    uint8_t h[12];
    // Twelve bytes: the 8-byte record header plus the shape type, which already belongs to the
    // content. That is why ReadRecordContent takes 4 off the length.
    ReadExact(h, 12);
    TGIS_SHPRecordHeader r;
    r.RecordNumber = GetBig(h);
    r.ContentLength = GetBig(h + 4);
    r.FileType = GetLittle(h + 8);
    r.ShapeType = KernelShapeType(r.FileType);
    return r;
}

const uint8_t* TGIS_FileSHPInternal::ReadRecordContent(int32_t contentLength, int32_t fileType, int32_t* size)
{
    if (size)
        *size = 0;
    // The length is in words and includes the 4-byte type already read: a point's 10 words give 20
    // - 4 = 16 bytes. Two words, or a negative length, give an empty record; 0 or 1 word goes
    // below zero and is refused.
    const int64_t bytes = contentLength < 0 ? 0 : int64_t(contentLength) * 2 - 4;
    // A length that claims more than the file still holds is a lie too: it
    // must not make us reserve memory for bytes that are not there.
    if (bytes < 0 || bytes > MaxContentBytes || bytes > Size() - Position()) {
        content_.reset();
        contentCapacity_ = 0;
        RaiseCorrupted();
    }
    if (bytes == 0)
        return nullptr;
    const auto n = static_cast<int32_t>(bytes);
    uint8_t* content = ContentBuffer(n);
    ReadExact(content, n);
    CheckContent(fileType, content, n);
    if (size)
        *size = n;
    return content;
}

uint8_t* TGIS_FileSHPInternal::ContentBuffer(int64_t bytes)
{
    // A larger request replaces the buffer, so earlier pointers into it end here. From a capacity
    // of 65536, a request for 70000 wants 98304, which rounds up to 131072.
    if (contentCapacity_ < bytes) {
        // Left unset, as every read fills what it asks for, and grown by
        // half again at least: zeroing a fresh buffer and regrowing it for
        // each larger record made the first walk of a file of large records
        // cost three times a later one.
        const int64_t wanted = std::max<int64_t>(bytes, int64_t(contentCapacity_) * 3 / 2);
        const auto capacity = static_cast<int32_t>(std::min<int64_t>((wanted / 65536 + 1) * 65536, INT32_MAX));
        content_.reset();
        content_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(capacity));
        contentCapacity_ = capacity;
    }
    return content_.get();
}

bool TGIS_FileSHPInternal::ContentFits(int32_t fileType, const uint8_t* data, int64_t bytes)
{
    // The value test gets the file's own type, because KernelShapeType folds types such as 5, 15
    // and 25 into one.
    return PlainContentFits(KernelShapeType(fileType), data, bytes) && GisSHPValuesFit(fileType, data, bytes);
}

bool TGIS_FileSHPInternal::PlainContentFits(int32_t shapeType, const uint8_t* data, int64_t bytes)
{
    switch (shapeType) {
    case 2: return bytes >= 16;
    case 3: {
        if (bytes < 36)
            return false;
        // Offsets start after the shape type: the box fills bytes 0 to 31 and the point count
        // follows. Held in 64 bits, 16 times the count cannot overflow.
        const int64_t points = GetLittle(data + 32);
        return points >= 0 && 36 + 16 * points <= bytes;
    }
    case 4:
    case 5: {
        if (bytes < 40)
            return false;
        const int64_t parts = GetLittle(data + 32);
        const int64_t points = GetLittle(data + 36);
        if (parts < 0 || points < 0 || 40 + 4 * parts + 16 * points > bytes)
            return false;
        int64_t previous = 0;
        for (int64_t i = 0; i < parts; ++i) {
            const int64_t start = GetLittle(data + 40 + 4 * i);
            // Starts may repeat, which is an empty part, but may not go back or pass the point
            // count, so part sizes taken from them cannot be negative.
            if (start < previous || start > points)
                return false;
            previous = start;
        }
        return true;
    }
    default: return true; // records of other types are skipped unread
    }
}

void TGIS_FileSHPInternal::CheckContent(int32_t fileType, const uint8_t* data, int64_t bytes) const
{
    if (!ContentFits(fileType, data, bytes))
        RaiseCorrupted();
}

// Takes a kernel type; WriteFileRecordHeader is the one to call when the file's own type is to be
// kept. The length is in words and must count the type.
void TGIS_FileSHPInternal::WriteRecordHeader(int32_t recordNumber, int32_t contentLength, int32_t shapeType)
{
    WriteFileRecordHeader(recordNumber, contentLength, FileShapeType(shapeType));
}

void TGIS_FileSHPInternal::WriteFileRecordHeader(int32_t recordNumber, int32_t contentLength, int32_t fileShapeType)
{
    uint8_t h[12];
    PutBig(h, recordNumber);
    PutBig(h + 4, contentLength);
    PutLittle(h + 8, fileShapeType);
    Write(h, 12);
}

void TGIS_FileSHPInternal::WriteRecordContent(const void* header, int32_t headerSize, const void* points,
                                              int32_t pointsSize)
{
    if (headerSize > 0)
        Write(header, headerSize);
    if (pointsSize > 0)
        Write(points, pointsSize);
}

int32_t TGIS_FileSHPInternal::ReadBigEndian()
{
    uint8_t b[4];
    ReadExact(b, 4);
    return GetBig(b);
}

void TGIS_FileSHPInternal::WriteBigEndian(int32_t value)
{
    uint8_t b[4];
    PutBig(b, value);
    Write(b, 4);
}

int32_t TGIS_FileSHPInternal::ReadLittleEndian()
{
    uint8_t b[4];
    ReadExact(b, 4);
    return GetLittle(b);
}

void TGIS_FileSHPInternal::WriteLittleEndian(int32_t value)
{
    uint8_t b[4];
    PutLittle(b, value);
    Write(b, 4);
}

double TGIS_FileSHPInternal::ReadDouble()
{
    uint8_t b[8];
    ReadExact(b, 8);
    return GetDouble(b);
}

void TGIS_FileSHPInternal::WriteDouble(double value)
{
    uint8_t b[8];
    PutDouble(b, value);
    Write(b, 8);
}

TGIS_Extent TGIS_FileSHPInternal::ReadExtent()
{
    uint8_t b[32];
    ReadExact(b, 32);
    return GetExtent(b);
}

void TGIS_FileSHPInternal::WriteExtent(const TGIS_Extent& extent)
{
    uint8_t b[32];
    PutExtent(b, extent);
    Write(b, 32);
}

// Tells whether a record holds just a flat shape with no spare bytes, and gives its type and box
// without building a shape. Both outputs count only when the result is true, as the type is set
// before the checks are done.
bool TGIS_FileSHPInternal::PlainRecord(const uint8_t* record, int64_t bytes, int32_t& kernelType, TGIS_Extent& extent)
{
    if (bytes < 12 || int64_t(GetBig(record + 4)) * 2 + 8 != bytes)
        return false;
    const int32_t fileType = GetLittle(record + 8);
    kernelType = KernelShapeType(fileType);
    if (kernelType == 0 || FileShapeType(kernelType) != fileType)
        return false; // measured and 3D records are written back flat, through a shape
    const uint8_t* content = record + 12;
    bytes -= 12;
    if (kernelType == 2) {
        if (bytes != 16)
            return false;
        extent.XMin = extent.XMax = GetDouble(content);
        extent.YMin = extent.YMax = GetDouble(content + 8);
        return true;
    }
    if (!ContentFits(fileType, content, bytes))
        return false;
    const int64_t parts = kernelType == 3 ? 1 : GetLittle(content + 32);
    const int64_t points = GetLittle(content + (kernelType == 3 ? 32 : 36));
    // One part of five points gives a header of 44 and needs exactly 44 + 80 = 124 bytes;
    // ContentFits alone would let a longer record pass.
    const int64_t header = kernelType == 3 ? 36 : 40 + 4 * parts;
    if (parts < 1 || points < 1 || bytes != header + 16 * points || (kernelType != 3 && GetLittle(content + 40) != 0))
        return false;
    extent = GetExtent(content);
    return true;
}

void TGIS_FileSHPInternal::PutRecordNumber(uint8_t* record, int32_t number) { PutBig(record, number); }

void TGIS_FileSHPInternal::PutNullRecord(uint8_t* record, int32_t number)
{
    PutBig(record, number);
    // Two words of content: just the 4-byte type, 0 for a null shape. The buffer needs 12 bytes.
    PutBig(record + 4, 2);
    PutLittle(record + 8, 0);
}

void TGIS_FileSHPInternal::PutEntry(uint8_t* entry, int64_t offset, int32_t contentLength)
{
    // Stored in words, so the offset must be even: byte 100 becomes 50.
    PutBig(entry, static_cast<int32_t>(offset / 2));
    PutBig(entry + 4, contentLength);
}

int32_t TGIS_FileSHPInternal::FileShapeType(int32_t kernelType)
{
    switch (kernelType) {
    case 3: return 8;
    case 4: return 3;
    case 5: return 5;
    default: return 1;
    }
}

// Measured and 3D variants share the kernel type of their flat form; 0 marks a type that is not
// handled, such as the null shape.
int32_t TGIS_FileSHPInternal::KernelShapeType(int32_t fileType)
{
    switch (fileType) {
    case 1:
    case 11:
    case 21: return 2;
    case 3:
    case 13:
    case 23: return 4;
    case 5:
    case 15:
    case 25: return 5;
    case 8:
    case 18:
    case 28: return 3;
    default: return 0;
    }
}

TGIS_SHPRecordHeader TGIS_FileSHP::ReadRecordHeader()
{
    LastRecord = TGIS_FileSHPInternal::ReadRecordHeader();
    return LastRecord;
}

const uint8_t* TGIS_FileSHP::ReadRecordContent(int32_t* size)
{
    return TGIS_FileSHPInternal::ReadRecordContent(LastRecord.ContentLength, LastRecord.FileType, size);
}

// Reads header and content in one call at a given offset. False means the record was not taken and
// the stream calls can still be used, while content that fails its check raises. True with null
// content is a record without a body.
bool TGIS_FileSHP::ReadRecordAt(int64_t offset, int32_t contentLength, const uint8_t*& content, int32_t& size)
{
    content = nullptr;
    size = 0;
    // Lengths the stream would refuse are left to it, with its own errors.
    const int64_t bytes = 8 + 2 * int64_t(contentLength);
    if (contentLength < 2 || 2 * int64_t(contentLength) - 4 > MaxContentBytes || offset < HeaderSize ||
        bytes > Size() - offset)
        return false;
    uint8_t* record = ContentBuffer(bytes);
    if (ReadBytesAt(offset, record, static_cast<int32_t>(bytes)) != bytes)
        return false;
    TGIS_SHPRecordHeader header;
    header.RecordNumber = GetBig(record);
    header.ContentLength = GetBig(record + 4);
    // The caller's length must match the one in the record itself, otherwise the buffer holds too
    // much or too little of it.
    if (header.ContentLength != contentLength)
        return false;
    header.FileType = GetLittle(record + 8);
    header.ShapeType = KernelShapeType(header.FileType);
    LastRecord = header;
    const auto n = static_cast<int32_t>(bytes - 12);
    if (n == 0)
        return true;
    CheckContent(header.FileType, record + 12, n);
    content = record + 12;
    size = n;
    return true;
}

// Adopts a record read elsewhere, as if it had just been read here. The content is copied, so the
// caller keeps its own; it must not point into this object's buffer, which may be replaced first.
const uint8_t* TGIS_FileSHP::TakeRecord(const TGIS_SHPRecordHeader& header, const uint8_t* content, int32_t size)
{
    LastRecord = header;
    if (size <= 0)
        return nullptr;
    uint8_t* buffer = ContentBuffer(size);
    std::memcpy(buffer, content, static_cast<size_t>(size));
    return buffer;
}

void TGIS_FileSHX::ReadHeader()
{
    TGIS_FileSHPInternal::ReadHeader();
    // Integer division drops an unfinished entry at the end.
    const int64_t entries = (Size() - HeaderSize) / 8;
    EntryCount = entries < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(entries, INT32_MAX));
}

TGIS_SHXEntry TGIS_FileSHX::ReadEntry(int32_t n)
{
    if (n < 1 || n > EntryCount)
        RaiseCorrupted();
    SetPosition(EntriesOffset + int64_t(8) * (n - 1));
    uint8_t b[8];
    ReadExact(b, 8);
    const int32_t offsetWords = GetBig(b);
    if (offsetWords < 0)
        RaiseCorrupted();
    LastEntry.Offset = int64_t(offsetWords) * 2;
    LastEntry.ContentLength = GetBig(b + 4);
    return LastEntry;
}

int32_t TGIS_FileSHX::ReadEntries(int32_t first, int32_t count, TGIS_SHXEntry* entries)
{
    if (first < 1 || count < 1)
        return 0;
    // Cut to what the index holds: first 5 and count 10 with 8 entries gives 4.
    count = std::min(count, EntryCount - first + 1);
    if (count < 1)
        return 0;
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 8);
    // A short read is not an error here: only whole entries are counted and the rest of the array
    // is left untouched.
    const int32_t got = ReadBytesAt(EntriesOffset + int64_t(8) * (first - 1), bytes.data(), count * 8) / 8;
    for (int32_t i = 0; i < got; ++i) {
        entries[i].Offset = int64_t(GetBig(bytes.data() + 8 * i)) * 2;
        entries[i].ContentLength = GetBig(bytes.data() + 8 * i + 4);
    }
    return got;
}

void TGIS_FileSHX::WriteEntry(int64_t offset, int32_t contentLength)
{
    uint8_t b[8];
    PutEntry(b, offset, contentLength);
    Write(b, 8);
}
