/*
 * Writes grid rows as a BIFF8 workbook inside an OLE compound file, front to back with a few
 * places filled in later. WriteGridXls reserves the header sector, writes the workbook globals
 * through BiffStream, then lets one SheetWriter produce each sheet in turn. A sheet's offset is
 * put into the globals when its turn comes; the header goes in last, when FinishCompoundFile knows
 * the number of sectors. The source must give its row count before the first row is read, since
 * the globals fix the number of sheets.
 */
#include "shell/grid_export_xls.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/codec.h"
#include "platform/file_io.h"

namespace {

// --- little-endian record building

void Put16(std::string& out, unsigned v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutDouble(std::string& out, double v)
{
    // The low half goes first: 1.0 has the bits 0x3FF0000000000000, so six zero bytes go out and
    // then F0 3F.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    Put32(out, static_cast<std::uint32_t>(bits));
    Put32(out, static_cast<std::uint32_t>(bits >> 32));
}

// A BIFF8 string: the character count (8 or 16 bits), the option byte and
// the characters, one byte each when all fit, else UTF-16LE.
void PutString(std::string& out, const std::u16string& text, bool longCount)
{
    if (longCount)
        Put16(out, static_cast<unsigned>(text.size()));
    else
        out += static_cast<char>(text.size());
    // One character from 0x100 up widens them all: "Ala" takes option byte 0 and 3 bytes, while a
    // text of the same length with U+0141 takes option byte 1 and 6 bytes. An empty text counts as
    // narrow.
    const bool narrow = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
    out += static_cast<char>(narrow ? 0 : 1);
    for (char16_t c : text) {
        if (narrow)
            out += static_cast<char>(c);
        else
            Put16(out, c);
    }
}

enum : unsigned {
    kBof = 0x0809,
    kEof = 0x000A,
    kCodePage = 0x0042,
    kWindow1 = 0x003D,
    kFont = 0x0031,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kBoundSheet = 0x0085,
    kDimensions = 0x0200,
    kWindow2 = 0x023E,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
};

// Cell formats: 15 style formats and the default cell format come first.
constexpr unsigned kXfGeneral = 15;
// These are positions in the list of XF records, so they hold only while WriteGlobals writes them
// in this order: 0 to 14 styles, 15 general, 16 date, 17 date with time, 18 to 33 decimals.
constexpr unsigned kXfDate = 16;
constexpr unsigned kXfDateTime = 17;
// Then one per number of decimals, 0 to 15.
constexpr unsigned kXfDecimals = 18;
constexpr int kMaxDecimals = 15;
constexpr unsigned kFormatDate = 164;
constexpr unsigned kFormatDateTime = 165;
// Two decimals give number format 166 + 2 = 168 and, in step with it, cell format 18 + 2 = 20.
constexpr unsigned kFormatDecimals = 166;

class BiffStream {
public:
    explicit BiffStream(TSafeFileWriter& file, std::uint64_t base) : file_(file), base_(base) {}

    void Record(unsigned type, const std::string& body)
    {
        std::string rec;
        rec.reserve(4 + body.size());
        Put16(rec, type);
        Put16(rec, static_cast<unsigned>(body.size()));
        rec += body;
        file_.Write(rec);
    }
    // The offset of the next record within the stream.
    std::uint32_t Offset() const { return static_cast<std::uint32_t>(file_.Position() - base_); }

private:
    TSafeFileWriter& file_;
    std::uint64_t base_;
};

std::string BofBody(unsigned kind)
{
    std::string b;
    Put16(b, 0x0600);
    Put16(b, kind);
    Put16(b, 0x0DBB);
    Put16(b, 0x07CC);
    Put32(b, 0);
    Put32(b, 0x06);
    return b;
}

std::string XfBody(unsigned format, bool style)
{
    std::string b;
    Put16(b, 0); // font
    Put16(b, format);
    Put16(b, style ? 0xFFF5 : 0x0001); // locked; a style has no parent
    b += static_cast<char>(0x20);      // bottom aligned
    b += static_cast<char>(0);
    b += static_cast<char>(0);
    b += static_cast<char>(style ? 0xF4 : (format != 0 ? 0x04 : 0x00));
    Put32(b, 0);
    Put32(b, 0);
    Put16(b, 0x40 | (0x41 << 7));
    return b;
}

void WriteGlobals(BiffStream& s, const std::vector<std::string>& sheetNames, std::vector<std::uint32_t>& sheetSlots)
{
    s.Record(kBof, BofBody(0x0005));
    {
        std::string b;
        Put16(b, 1200); // UTF-16 strings
        s.Record(kCodePage, b);
    }
    {
        std::string b;
        for (unsigned v : {0u, 0u, 0x4000u, 0x2000u, 0x0038u, 0u, 0u, 1u, 0x0258u})
            Put16(b, v);
        s.Record(kWindow1, b);
    }
    for (int i = 0; i < 4; ++i) {
        std::string b;
        for (unsigned v : {200u, 0u, 0x7FFFu, 400u, 0u})
            Put16(b, v);
        b += std::string(4, '\0');
        PutString(b, u"Arial", false);
        s.Record(kFont, b);
    }
    auto format = [&](unsigned index, const std::string& text) {
        std::string b;
        Put16(b, index);
        PutString(b, Utf8ToUtf16(text), true);
        s.Record(kFormat, b);
    };
    // The backslashes reach the file, where they make Excel take the hyphens and the blank
    // literally.
    format(kFormatDate, "yyyy\\-mm\\-dd");
    format(kFormatDateTime, "yyyy\\-mm\\-dd\\ hh:mm:ss");
    for (int d = 0; d <= kMaxDecimals; ++d)
        format(kFormatDecimals + static_cast<unsigned>(d),
               d == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(d), '0'));
    for (int i = 0; i < 15; ++i)
        s.Record(kXf, XfBody(0, true));
    s.Record(kXf, XfBody(0, false));
    s.Record(kXf, XfBody(kFormatDate, false));
    s.Record(kXf, XfBody(kFormatDateTime, false));
    for (int d = 0; d <= kMaxDecimals; ++d)
        s.Record(kXf, XfBody(kFormatDecimals + static_cast<unsigned>(d), false));
    {
        std::string b;
        Put16(b, 0x8000); // built-in style "Normal" on the first format
        b += static_cast<char>(0);
        b += static_cast<char>(0xFF);
        s.Record(kStyle, b);
    }
    for (const auto& name : sheetNames) {
        // The offset is the first field after the record's 4-byte head, hence + 4: a record at
        // 3000 has its slot at 3004. It must be taken before the record is written.
        sheetSlots.push_back(s.Offset() + 4);
        std::string b;
        Put32(b, 0); // the sheet's offset, written when known
        Put16(b, 0);
        PutString(b, Utf8ToUtf16(name), false);
        s.Record(kBoundSheet, b);
    }
    s.Record(kEof, {});
}

// Works in the order Begin, Row for each row, End. The same object serves sheet after sheet, as
// Begin sets row_ back to 0.
class SheetWriter {
public:
    SheetWriter(BiffStream& s, const std::vector<TGridColumnInfo>& columns, bool native, TGridExportResult& result)
        : s_(s), columns_(columns), native_(native), result_(result)
    {
    }

    void Begin(std::uint32_t rows, bool first)
    {
        s_.Record(kBof, BofBody(0x0010));
        std::string b;
        Put32(b, 0);
        // The end of the range is exclusive and `rows` includes the caption row: 10 grid rows need
        // 11, for rows 0 to 10.
        Put32(b, rows);
        Put16(b, 0);
        Put16(b, static_cast<unsigned>(columns_.size()));
        Put16(b, 0);
        s_.Record(kDimensions, b);
        std::string w;
        Put16(w, first ? 0x06B6 : 0x00B6);
        for (unsigned v : {0u, 0u, 64u, 0u, 0u, 0u, 0u, 0u})
            Put16(w, v);
        s_.Record(kWindow2, w);
        row_ = 0;
        std::vector<std::string> captions;
        for (const auto& c : columns_)
            captions.push_back(c.Caption);
        TextRow(captions);
    }
    void End() { s_.Record(kEof, {}); }

    void Row(const TGridExportRow& row)
    {
        // A group's text goes into the first column. Footers are written as the grid's texts even
        // with native formats, because native cells are built from Values, which belong to data
        // rows.
        if (row.Kind == TGridRowKind::Group) {
            if (!columns_.empty())
                Label(0, row.GroupText);
        } else if (row.Kind != TGridRowKind::Data || !native_) {
            for (std::size_t c = 0; c < columns_.size() && c < row.Texts.size(); ++c)
                if (!row.Texts[c].empty())
                    Label(static_cast<unsigned>(c), row.Texts[c]);
        } else {
            for (std::size_t c = 0; c < columns_.size(); ++c)
                NativeCell(static_cast<unsigned>(c), c < row.Values.size() ? row.Values[c] : Variant::Null(),
                           c < row.Texts.size() ? row.Texts[c] : std::string());
        }
        ++row_;
    }

private:
    void TextRow(const std::vector<std::string>& texts)
    {
        for (std::size_t c = 0; c < texts.size(); ++c)
            Label(static_cast<unsigned>(c), texts[c]);
        ++row_;
    }

    void CellHead(std::string& b, unsigned col, unsigned xf)
    {
        // Clearing here makes this the required first step of each cell. It also lets NativeCell
        // fall back to Label after a conversion threw halfway: what was left in body_ is dropped.
        b.clear();
        Put16(b, row_);
        Put16(b, col);
        Put16(b, xf);
    }

    void Label(unsigned col, const std::string& text)
    {
        std::u16string u = Utf8ToUtf16(text);
        if (u.size() > kXlsMaxText) {
            u.resize(kXlsMaxText);
            if (u.back() >= 0xD800 && u.back() <= 0xDBFF)
                u.pop_back();
            ++result_.CutTexts;
        }
        CellHead(body_, col, kXfGeneral);
        PutString(body_, u, true);
        s_.Record(kLabel, body_);
    }

    void Number(unsigned col, double v, unsigned xf)
    {
        // Excel cells cannot hold NaN or infinity, so these become an error cell. The last byte
        // tells an error (1) from a Boolean (0) in the same record type.
        if (!std::isfinite(v)) {
            CellHead(body_, col, kXfGeneral);
            body_ += static_cast<char>(0x24); // #NUM!
            body_ += static_cast<char>(1);
            s_.Record(kBoolErr, body_);
            return;
        }
        CellHead(body_, col, xf);
        PutDouble(body_, v);
        s_.Record(kNumber, body_);
    }

    // Chooses the cell by the value's own type, not the column's. The listed cases return once the
    // cell is written; other types and failed conversions fall to the end, where the grid's text
    // is used.
    void NativeCell(unsigned col, const Variant& v, const std::string& text)
    {
        if (v.IsNull() || v.IsEmpty())
            return;
        const TGridColumnInfo& info = columns_[col];
        try {
            switch (v.Type()) {
            case VariantType::Boolean:
                CellHead(body_, col, kXfGeneral);
                body_ += static_cast<char>(v.AsBoolean() ? 1 : 0);
                body_ += static_cast<char>(0);
                s_.Record(kBoolErr, body_);
                return;
            case VariantType::Integer: Number(col, v.AsDouble(), kXfDecimals); return;
            case VariantType::Int64: {
                // A cell's number is a double: an integer beyond 2^53 would
                // lose digits there, so it goes out as its exact digits.
                const std::int64_t n = v.AsInt64();
                // 2^53 is 9007199254740992: that number is still a numeric cell, while
                // 9007199254740993 is written as text.
                constexpr std::int64_t kDokladne = std::int64_t(1) << 53;
                if (n >= -kDokladne && n <= kDokladne)
                    Number(col, static_cast<double>(n), kXfDecimals);
                else
                    Label(col, std::to_string(n));
                return;
            }
            case VariantType::Double:
            case VariantType::Currency: {
                // The clamp keeps the index within the formats written: 2 decimals choose cell
                // format 20, and 20 decimals the last one, 33. Just the display is affected; the
                // cell holds the unrounded value.
                const int d = std::clamp(info.Decimals, 0, kMaxDecimals);
                // A column without fixed decimals keeps every digit.
                Number(col, v.AsDouble(), info.Decimals < 0 ? kXfGeneral : kXfDecimals + static_cast<unsigned>(d));
                return;
            }
            case VariantType::Date: {
                const double days = v.AsDate();
                Number(col, days, days == std::floor(days) ? kXfDate : kXfDateTime);
                return;
            }
            default: break;
            }
        } catch (const std::exception&) {
        }
        if (!text.empty())
            Label(col, text);
    }

    BiffStream& s_;
    const std::vector<TGridColumnInfo>& columns_;
    bool native_;
    TGridExportResult& result_;
    unsigned row_ = 0;
    std::string body_;
};

// --- the compound file around the stream

constexpr std::uint32_t kSector = 512;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// The FAT sector numbers the header has room for: 76 bytes of fields and 109 * 4 = 436 make 512.
// Further ones go to DIFAT sectors.
constexpr std::uint32_t kHeaderDifat = 109;
constexpr std::uint32_t kMinStream = 4096;

// Gives exactly 128 bytes, so the four entries of the directory fill one 512-byte sector. The
// name's length is in bytes with its ending zero: "Workbook" has 18.
std::string DirectoryEntry(const std::u16string& name, unsigned type, std::uint32_t child, std::uint32_t start,
                           std::uint32_t size)
{
    std::string e;
    for (std::size_t i = 0; i < 32; ++i)
        Put16(e, i < name.size() ? name[i] : 0);
    Put16(e, name.empty() ? 0 : static_cast<unsigned>((name.size() + 1) * 2));
    e += static_cast<char>(type);
    e += static_cast<char>(type == 0 ? 0 : 1); // black
    Put32(e, kNoStream);
    Put32(e, kNoStream);
    Put32(e, child);
    e += std::string(16 + 4 + 8 + 8, '\0');
    Put32(e, start);
    Put32(e, size);
    Put32(e, 0);
    return e;
}

// Lays the directory, the FAT and the DIFAT after a stream of `streamSectors`
// sectors starting at sector 0, and writes the header.
void FinishCompoundFile(TSafeFileWriter& file, std::uint32_t streamSectors, std::uint32_t streamSize)
{
    const std::uint32_t dirSector = streamSectors;
    std::uint32_t fat = 1, difat = 0;
    // The FAT must also cover the directory, itself and the DIFAT, so its size is raised until it
    // fits. With 126 stream sectors, 126 + 1 + 1 = 128 entries fill one FAT sector; with 127 a
    // second is needed, and 127 + 1 + 2 = 130 entries then fit.
    for (;;) {
        const std::uint32_t needDifat = fat > kHeaderDifat ? (fat - kHeaderDifat + 126) / 127 : 0;
        const std::uint32_t needFat = (streamSectors + 1 + fat + needDifat + 127) / 128;
        if (needFat == fat && needDifat == difat)
            break;
        fat = std::max(fat, needFat);
        difat = needDifat;
    }
    const std::uint32_t firstFat = dirSector + 1;
    const std::uint32_t firstDifat = firstFat + fat;

    std::string dir = DirectoryEntry(u"Root Entry", 5, 1, kEndOfChain, 0);
    dir += DirectoryEntry(u"Workbook", 2, kNoStream, 0, streamSize);
    dir += DirectoryEntry({}, 0, kNoStream, 0, 0);
    dir += DirectoryEntry({}, 0, kNoStream, 0, 0);
    file.Write(dir);

    std::string table;
    table.reserve(static_cast<std::size_t>(fat) * kSector);
    // Each entry names the next sector of the chain: 8 stream sectors give 1 to 7 and then the end
    // mark.
    for (std::uint32_t i = 0; i < streamSectors; ++i)
        Put32(table, i + 1 == streamSectors ? kEndOfChain : i + 1);
    Put32(table, kEndOfChain); // the directory
    for (std::uint32_t i = 0; i < fat; ++i)
        Put32(table, kFatSect);
    for (std::uint32_t i = 0; i < difat; ++i)
        Put32(table, kDifSect);
    // Four 0xFF bytes read as kFreeSect, so the unused entries are marked free.
    table.resize(static_cast<std::size_t>(fat) * kSector, '\xFF');
    file.Write(table);

    for (std::uint32_t d = 0; d < difat; ++d) {
        std::string sector;
        for (std::uint32_t k = 0; k < 127; ++k) {
            // Each DIFAT sector carries 127 numbers and, in its last entry, the link to the next
            // one: the first starts at index 109, the second at 236.
            const std::uint32_t index = kHeaderDifat + d * 127 + k;
            Put32(sector, index < fat ? firstFat + index : kFreeSect);
        }
        Put32(sector, d + 1 < difat ? firstDifat + d + 1 : kEndOfChain);
        file.Write(sector);
    }

    std::string h("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    h += std::string(16, '\0');
    Put16(h, 0x003E);
    Put16(h, 0x0003);
    Put16(h, 0xFFFE);
    Put16(h, 9);
    Put16(h, 6);
    h += std::string(6, '\0');
    Put32(h, 0); // directory sectors: none counted in version 3
    Put32(h, fat);
    Put32(h, dirSector);
    Put32(h, 0);
    Put32(h, kMinStream);
    Put32(h, kEndOfChain);
    Put32(h, 0);
    Put32(h, difat > 0 ? firstDifat : kEndOfChain);
    Put32(h, difat);
    for (std::uint32_t i = 0; i < kHeaderDifat; ++i)
        Put32(h, i < fat ? firstFat + i : kFreeSect);
    file.WriteAt(0, h);
}

} // namespace

void WriteGridXls(TSafeFileWriter& file, const std::vector<TGridColumnInfo>& columns, TGridRowSource& rows,
                  const TGridExportOptions& options, TGridExportResult& result)
{
    // The header sector, written last when the layout is known.
    file.Write(std::string(kSector, '\0'));
    BiffStream s(file, kSector);

    constexpr std::size_t perSheet = kXlsMaxRows - 1; // below the header row
    const std::size_t total = rows.RowCount();
    // Rounds up, with 65,535 rows to a sheet: 65,536 rows take two. With no rows there is still
    // one sheet, holding the captions.
    const std::size_t sheets = std::max<std::size_t>(1, (total + perSheet - 1) / perSheet);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sheets; ++i)
        names.push_back(XlsSheetName(options.Title, static_cast<int>(i + 1)));
    // Where each sheet's offset goes in the globals, once it is known.
    std::vector<std::uint32_t> sheetOffsetAt;
    WriteGlobals(s, names, sheetOffsetAt);

    SheetWriter sheet(s, columns, options.NativeFormats, result);
    TGridExportRow row;
    std::size_t written = 0;
    for (std::size_t i = 0; i < sheets; ++i) {
        std::string offset;
        Put32(offset, s.Offset());
        // The slot counts from the start of the stream, so the header sector is added. The offset
        // has to be read before Begin, as it must point at the sheet's first record.
        file.WriteAt(kSector + sheetOffsetAt[i], offset);
        const std::size_t here = std::min(perSheet, total - std::min(total, written));
        sheet.Begin(static_cast<std::uint32_t>(here + 1), i == 0);
        // `r < here` comes first so that Next is not called for a full sheet, where the row it
        // gave would be lost.
        for (std::size_t r = 0; r < here && file.Ok() && rows.Next(row); ++r) {
            sheet.Row(row);
            ++written;
        }
        sheet.End();
    }
    result.Rows = written;
    result.Sheets = static_cast<int>(sheets);

    std::uint32_t size = s.Offset();
    // The zeros added here count as part of the stream, as a shorter one would belong in a mini
    // stream, which is not built. Those added below only fill the last sector, such as 120 bytes
    // for a size of 5000, and are not counted.
    if (size < kMinStream) {
        file.Write(std::string(kMinStream - size, '\0'));
        size = kMinStream;
    }
    const std::uint32_t sectors = (size + kSector - 1) / kSector;
    file.Write(std::string(static_cast<std::size_t>(sectors) * kSector - size, '\0'));
    FinishCompoundFile(file, sectors, size);
}
