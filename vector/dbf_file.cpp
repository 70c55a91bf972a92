#include "vector/dbf_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

#include "kernel/field_names.h"
#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "kernel/gis_numbers.h"
#include "kernel/gis_types.h"
#include "platform/codec.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

namespace {

constexpr std::uint8_t kDescriptorEnd = 0x0D;
constexpr std::uint8_t kFileEnd = 0x1A;
constexpr int kFloatWidth = 20;
constexpr int kNumberWidth = 20;
constexpr int kMaxWidth = 254;

// A numeric field read from a table keeps its layout while the user leaves
// it alone and dBASE can describe it: narrowing it would change values that
// nobody edited, and stop unedited records from being copied as they stand.
bool KeepsNumberLayout(const TGIS_FieldInfo& f)
{
    return f.Saved && f.BinaryWidth == 0 && f.NewWidth == f.Width && f.NewDecimal == f.Decimal && f.Width >= 1 &&
           f.Width <= kMaxWidth && f.Decimal >= 0 && (f.Decimal == 0 || f.Decimal < f.Width - 1);
}

// Visual FoxPro keeps a 263-byte link to its database after the
// descriptors; dBASE 7 lays its header out otherwise altogether.
bool KeepsMoreInHeader(std::uint8_t version)
{
    return version == 0x30 || version == 0x31 || version == 0x32 || (version & 0x07) == 0x04;
}

// A value that is not what its field holds, named with the field and the
// record: "0070 Wrong float value "RATE" in record 3: "abc"".
EGIS_Exception WrongValue(const std::string& message, const std::string& field, std::int32_t record,
                          std::string_view text)
{
    return EGIS_Exception(message, field + "\" in record " + std::to_string(record) + ": \"" + std::string(text), 0);
}

std::uint32_t GetLE32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void PutLE32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t GetLE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void PutLE16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// dBASE pads with spaces and zeros alike; both count as blank here.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view BlankTrimRight(std::string_view s)
{
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view BlankTrim(std::string_view s)
{
    s = BlankTrimRight(s);
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

// Days since 1899-12-30 of a civil date, or false for a date that does not
// exist.
bool CivilToDays(int y, int m, int d, double& days)
{
    using namespace std::chrono;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    if (m < 1 || m > 12 || d < 1 || !ymd.ok())
        return false;
    const auto base = sys_days{year{1899} / December / 30};
    days = static_cast<double>((sys_days{ymd} - base).count());
    return true;
}

bool DaysToCivil(double days, int& y, int& m, int& d)
{
    using namespace std::chrono;
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return false;
    const auto base = sys_days{year{1899} / December / 30};
    const year_month_day ymd{base + std::chrono::days{static_cast<long>(std::floor(days))}};
    y = int(ymd.year());
    m = static_cast<int>(unsigned(ymd.month()));
    d = static_cast<int>(unsigned(ymd.day()));
    return ymd.ok() && y >= 0 && y <= 9999;
}

bool ParseDigits(std::string_view s, int& out)
{
    if (s.empty())
        return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// A trimmed decimal text [+-]digits[.digits][(e|E)[+-]digits] whose
// digits (trailing zeros aside) make an integer below 2^53 and whose
// power of ten stays within 22, read as the integer times or divided by
// an exactly held power of ten: one rounding, so the same double as
// GisTryStrToFloat gives, without its copy and general parse. False for
// any other text, which goes the general way.
bool ExactDecimal(std::string_view t, double& out)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::size_t i = 0;
    const std::size_t n = t.size();
    bool negative = false;
    if (i < n && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    std::uint64_t mantissa = 0;
    int digits = 0;
    int power = 0;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const std::size_t whole = i;
    for (; i < n && isDigit(t[i]); ++i, ++digits)
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(t[i] - '0');
    if (i == whole)
        return false;
    if (i < n && t[i] == '.') {
        // Zeros of the fraction join the integer only when a digit follows
        // them: a float field's text is mostly padding zeros.
        static constexpr std::uint64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                                   1000000000, 10000000000, 100000000000, 1000000000000,
                                                   10000000000000, 100000000000000, 1000000000000000,
                                                   10000000000000000, 100000000000000000, 1000000000000000000};
        const std::size_t fraction = ++i;
        int zeros = 0;
        for (; i < n && isDigit(t[i]); ++i) {
            if (t[i] == '0') {
                ++zeros;
                continue;
            }
            digits += zeros + 1;
            if (digits > 19)
                return false;
            mantissa = mantissa * kScale[zeros + 1] + static_cast<std::uint64_t>(t[i] - '0');
            power -= zeros + 1;
            zeros = 0;
        }
        if (i == fraction)
            return false;
    }
    // Beyond 19 digits the integer could have wrapped.
    if (digits > 19)
        return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            negativeExponent = t[i++] == '-';
        const std::size_t first = i;
        int exponent = 0;
        for (; i < n && isDigit(t[i]) && i - first < 4; ++i)
            exponent = exponent * 10 + (t[i] - '0');
        if (i == first)
            return false;
        power += negativeExponent ? -exponent : exponent;
    }
    if (i != n)
        return false;
    if (mantissa > (std::uint64_t{1} << 53) || power < -22 || power > 22)
        return false;
    const double m = static_cast<double>(mantissa);
    const double v = power < 0 ? m / kPowers[-power] : m * kPowers[power];
    out = negative ? -v : v;
    return true;
}

template <class Int>
bool ParseInteger(std::string_view s, Int& out)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// "%.15e" with the exponent's sign and at least three digits, cut to the
// twenty characters of the field. Exponents of three digits are kept whole
// by giving up one mantissa digit: writing them as 99 would store a
// different number.
std::string FloatText(double v)
{
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 15);
    (void)ec;
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    const auto e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    const char sign = text[e + 1];
    std::string digits(text.substr(e + 2));
    while (digits.size() < 3)
        digits.insert(digits.begin(), '0');
    std::string exponent = digits.compare("099") > 0 ? digits : digits.substr(1);
    const std::size_t keep = kFloatWidth - 2 - exponent.size();
    std::string out(mantissa.substr(0, keep));
    out += 'E';
    out += sign;
    out += exponent;
    return out;
}

} // namespace

TGIS_FileDBF::TGIS_FileDBF(const std::string& path, bool createNew, TGIS_ReadWriteEvent onRead,
                           TGIS_ReadWriteEvent onWrite, TGIS_LayerVector* layer)
    : TGIS_BufferedFileStream(path, createNew, std::move(onRead), std::move(onWrite)), layer_(layer),
      writeMode_(createNew)
{
    if (!createNew) {
        ReadHeader();
        // A table that names its code page is read by it, where nothing
        // else named the layer's.
        if (layer_->DataCodePage == 0) {
            const int page = CodePageOfLanguage(LanguageByte());
            if (CodePageSupported(page))
                layer_->DataCodePage = page;
        }
        ReadFields();
    }
}

TGIS_FileDBF::~TGIS_FileDBF()
{
    if (writeMode_ && !markWritten_) {
        try {
            WriteEndMark();
        } catch (...) {
            // A destructor must not throw; the saving layer writes the mark
            // itself and sees the failure.
        }
    }
}

void TGIS_FileDBF::WriteEndMark()
{
    bytesRecord_ = -1;
    Seek(0, TSeekOrigin::soEnd);
    const std::uint8_t mark = kFileEnd;
    if (Write(&mark, 1) != 1)
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, Path(), 0);
    markWritten_ = true;
}

std::int32_t TGIS_FileDBF::RecordCount() const { return static_cast<std::int32_t>(GetLE32(&header_[4])); }
int TGIS_FileDBF::HeaderSize() const { return GetLE16(&header_[8]); }
int TGIS_FileDBF::RecordSize() const { return GetLE16(&header_[10]); }
void TGIS_FileDBF::SetRecordCount(std::int32_t count) { PutLE32(&header_[4], static_cast<std::uint32_t>(count)); }

int TGIS_FileDBF::CodePageOfLanguage(std::uint8_t language)
{
    // The language drivers of dBASE and their Windows code pages, as other
    // writers set them.
    switch (language) {
    case 0x01: return 437;
    case 0x02: return 850;
    case 0x03: return 1252;
    case 0x13: return 932;
    case 0x1F:
    case 0x22:
    case 0x23:
    case 0x40:
    case 0x64:
    case 0x87: return 852;
    case 0x26:
    case 0x65: return 866;
    case 0x4D:
    case 0x7A: return 936;
    case 0x4E:
    case 0x79: return 949;
    case 0x4F:
    case 0x78: return 950;
    case 0x50:
    case 0x7C: return 874;
    case 0x57:
    case 0x58:
    case 0x59: return 1252;
    case 0x6A: return 737;
    case 0x6B: return 857;
    case 0x7D: return 1255;
    case 0xCA: return 1254;
    case 0x7E: return 1256;
    case 0xC8: return 1250;
    case 0xC9: return 1251;
    case 0xCB: return 1253;
    case 0xCC: return 1257;
    default: return 0;
    }
}

std::uint8_t TGIS_FileDBF::LanguageOfCodePage(int codePage)
{
    // The bytes GDAL and ArcGIS write; CodePageOfLanguage reads each back.
    switch (codePage) {
    case 437: return 0x01;
    case 850: return 0x02;
    case 932: return 0x13;
    case 852: return 0x64;
    case 866: return 0x65;
    case 737: return 0x6A;
    case 857: return 0x6B;
    case 950: return 0x78;
    case 949: return 0x79;
    case 936: return 0x7A;
    case 874: return 0x7C;
    case 1255: return 0x7D;
    case 1256: return 0x7E;
    case 1252: return 0x57;
    case 1250: return 0xC8;
    case 1251: return 0xC9;
    case 1254: return 0xCA;
    case 1253: return 0xCB;
    case 1257: return 0xCC;
    default: return 0;
    }
}

void TGIS_FileDBF::ReadHeader()
{
    SetPosition(0);
    if (Read(header_.data(), HeaderLength) != HeaderLength)
        throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, Path(), 0);
    if (RecordCount() < 0 || HeaderSize() < HeaderLength + 1 || HeaderSize() > Size() || RecordSize() < 1)
        throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, Path(), 0);
}

void TGIS_FileDBF::WriteHeader()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    header_[0] = 3;
    header_[1] = static_cast<std::uint8_t>(local.tm_year);
    header_[2] = static_cast<std::uint8_t>(local.tm_mon + 1);
    header_[3] = static_cast<std::uint8_t>(local.tm_mday);
    // The rest stays as set: zeros, or the language byte of the table this
    // one replaces.
    SetPosition(0);
    Write(header_.data(), HeaderLength);
}

void TGIS_FileDBF::ReadFields()
{
    std::uint8_t d[DescriptorLength];
    columns_.clear();
    const int headerSize = HeaderSize();
    // The descriptors must end with their terminator inside the header, and
    // the record must be exactly the fields after the deletion flag: a
    // table that says otherwise would be read as shifted values.
    bool terminated = false;
    int recordSize = 1;
    for (int p = 1; p * DescriptorLength < headerSize; ++p) {
        SetPosition(static_cast<std::int64_t>(p) * DescriptorLength);
        std::uint8_t first = 0;
        if (Read(&first, 1) != 1)
            throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, Path(), 0);
        if (first == kDescriptorEnd) {
            terminated = true;
            break;
        }
        if (p * DescriptorLength + DescriptorLength > headerSize)
            break;
        d[0] = first;
        if (Read(d + 1, DescriptorLength - 1) != DescriptorLength - 1)
            throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, Path(), 0);
        std::string_view raw(reinterpret_cast<const char*>(d), 11);
        raw = BlankTrim(raw);
        raw = raw.substr(0, raw.find('\0'));
        if (raw.empty())
            break;
        const std::string name = DecodeTolerant(raw, layer_->GetCodePage());
        TGIS_FieldType type;
        switch (d[11]) {
        case 'C': type = gisFieldTypeString; break;
        case 'N': type = gisFieldTypeNumber; break;
        case 'F': type = gisFieldTypeFloat; break;
        case 'L': type = gisFieldTypeBoolean; break;
        case 'D': type = gisFieldTypeDate; break;
        default: {
            // Name the field and the file: the message alone leaves the
            // user to guess which of them holds what.
            const char letter = static_cast<char>(d[11]);
            const std::string kind =
                std::isprint(static_cast<unsigned char>(letter)) ? std::string(1, letter) : std::to_string(d[11]);
            throw EGIS_Exception(GIS_RS_ERR_WRONGFIELD + " \"%s\"", name + "\" (" + kind + ") in \"" + Path(), 0);
        }
        }
        const int width = d[16];
        const int decimals = d[17];
        recordSize += width;
        columns_.push_back({-1, static_cast<char>(d[11]), width, decimals});
        if (layer_->FindField(name) < 0) {
            layer_->AddFieldInternal(name, type, width, decimals, true, 0);
            columns_.back().Field = layer_->FieldsCount() - 1;
            continue;
        }
        // Names repeat in tables from other programs; number the copies.
        const std::string stem = name.substr(0, 9);
        for (int i = 1; i <= 255; ++i) {
            char suffix[3];
            std::snprintf(suffix, sizeof suffix, "%.2x", i);
            const std::string candidate = stem + suffix;
            if (layer_->FindField(candidate) >= 0)
                continue;
            layer_->AddFieldInternal(candidate, type, width, decimals, true, 0);
            columns_.back().Field = layer_->FieldsCount() - 1;
            break;
        }
    }
    if (!terminated || recordSize != RecordSize())
        throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, Path(), 0);
    // The records begin right after the terminator. A header size that
    // says otherwise would shift every value (one byte too many is a
    // known fault of some writers); the layouts that keep more in their
    // header say so in their version byte.
    if (!KeepsMoreInHeader(header_[0])) {
        std::uint8_t last = 0;
        SetPosition(headerSize - 1);
        if (Read(&last, 1) != 1 || last != kDescriptorEnd)
            throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, Path(), 0);
    }
    for (int i = 0; i < layer_->FieldsCount(); ++i) {
        TGIS_FieldInfo* f = layer_->FieldInfo(i);
        if (AsciiSameText(f->Name, "_DUMMY"))
            f->Deleted = true;
    }
    cache_.assign(static_cast<std::size_t>(layer_->FieldsCount()), Variant());
    offsets_.assign(1, 0);
    cachedRecord_ = -1;
    bytesRecord_ = -1;
}

void TGIS_FileDBF::WriteFields()
{
    // Everything is composed first so that a table dBASE cannot describe is
    // refused before a byte of it is written.
    std::string descriptors;
    int recordSize = 1;
    std::vector<Column> columns;
    int field = -1;
    auto add = [&](const std::string& name, char letter, int length, int decimals) {
        columns.push_back({field, letter, length, decimals});
        std::uint8_t d[DescriptorLength] = {};
        std::memcpy(d, name.data(), std::min<std::size_t>(name.size(), 11));
        d[11] = static_cast<std::uint8_t>(letter);
        d[16] = static_cast<std::uint8_t>(length);
        d[17] = static_cast<std::uint8_t>(decimals);
        descriptors.append(reinterpret_cast<const char*>(d), DescriptorLength);
        recordSize += length & 0xFF;
    };
    for (int i = 0; i < layer_->FieldsCount(); ++i) {
        TGIS_FieldInfo* f = layer_->FieldInfo(i);
        if (f->ExportName == "_DUMMY")
            f->Deleted = true;
    }
    for (int i = 0; i < layer_->FieldsCount(); ++i) {
        TGIS_FieldInfo* f = layer_->FieldInfo(i);
        if (f->Deleted || f->NotStored)
            continue;
        field = i;
        const std::string exportName = f->ExportName.empty() ? f->NewName : f->ExportName;
        const std::string name = EncodeCodePage(GisFieldNameUpper(exportName), layer_->GetCodePage()).substr(0, 11);
        switch (f->FieldType) {
        case gisFieldTypeString:
            // A text field declared without width (a source that does not
            // know it) is one character wide until values widen it.
            f->NewWidth = std::clamp(f->NewWidth, 1, 254);
            add(name, 'C', f->NewWidth, 0);
            break;
        case gisFieldTypeNumber:
            if (!KeepsNumberLayout(*f)) {
                // Declared without width: as wide as a new field may be,
                // since a column of no bytes holds no value.
                if (f->NewWidth < 1)
                    f->NewWidth = kNumberWidth;
                // Narrowed to what a new field may take, giving up decimals
                // before integer digits.
                if (f->NewWidth > kNumberWidth) {
                    f->NewDecimal -= f->NewWidth - kNumberWidth;
                    f->NewWidth = kNumberWidth;
                }
                if (f->NewWidth - f->NewDecimal < 2)
                    f->NewDecimal = f->NewWidth - 2;
                if (f->NewDecimal < 0)
                    f->NewDecimal = 0;
            }
            add(name, 'N', f->NewWidth, f->NewDecimal);
            break;
        case gisFieldTypeFloat:
            if (KeepsNumberLayout(*f))
                add(name, 'F', f->NewWidth, f->NewDecimal);
            else {
                f->NewWidth = kFloatWidth;
                add(name, 'F', kFloatWidth, 5);
            }
            break;
        case gisFieldTypeBoolean:
            f->NewWidth = 1;
            add(name, 'L', 1, 0);
            break;
        case gisFieldTypeDate:
            f->NewWidth = 8;
            add(name, 'D', 8, 0);
            break;
        default: throw EGIS_Exception(GIS_RS_ERR_WRONGFIELD, f->NewName, 0);
        }
    }
    field = -1;
    if (recordSize == 1)
        add("_DUMMY", 'C', 1, 0);
    const std::int64_t headerSize =
        static_cast<std::int64_t>(HeaderLength) + static_cast<std::int64_t>(descriptors.size()) + 1;
    if (headerSize > 0xFFFF || recordSize > 0xFFFF)
        throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, Path(),
                             static_cast<int>(std::max<std::int64_t>(headerSize, recordSize)));
    descriptors.push_back(static_cast<char>(kDescriptorEnd));
    SetPosition(HeaderLength);
    Write(descriptors.data(), static_cast<std::int32_t>(descriptors.size()));
    PutLE16(&header_[8], static_cast<std::uint16_t>(Position()));
    PutLE16(&header_[10], static_cast<std::uint16_t>(recordSize));
    columns_ = std::move(columns);
}

void TGIS_FileDBF::GetValue(std::int32_t record, const std::string& name, int index, Variant& value)
{
    value = Variant();
    if (record < 1 || record > RecordCount())
        return;
    if (record != cachedRecord_) {
        for (Variant& v : cache_)
            v = Variant();
        cachedRecord_ = record;
    }
    if (!name.empty())
        index = layer_->FindFieldByOriginalName(name);
    if (index < 0 || index >= static_cast<int>(cache_.size()))
        return;
    Variant& cached = cache_[static_cast<std::size_t>(index)];
    if (!cached.IsEmpty()) {
        value = cached;
        return;
    }
    try {
        cached = ReadValue(index, record);
    } catch (const EGIS_Exception&) {
        throw;
    } catch (const std::exception&) {
        // Name the field even when the caller gave an index.
        throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, layer_->FieldInfo(index)->Name, 0);
    }
    value = cached;
}

void TGIS_FileDBF::ReadValueOrNone(std::int32_t record, int index, Variant& value)
{
    if (record < 1 || record > RecordCount() || index < 0 || index >= static_cast<int>(cache_.size())) {
        value = Variant();
        return;
    }
    try {
        value = ReadValue(index, record);
    } catch (const std::exception&) {
        value = Variant();
    }
}

std::string_view TGIS_FileDBF::RecordBytes(std::int32_t record)
{
    // One read per record: a field read alone seeks back and forth within
    // the record, and across a block's end that cost a system call each.
    if (record != bytesRecord_) {
        bytesRecord_ = -1;
        recordBytes_.resize(static_cast<std::size_t>(RecordSize()));
        SetPosition(static_cast<std::int64_t>(HeaderSize()) + static_cast<std::int64_t>(record - 1) * RecordSize());
        const std::int32_t got = RecordSize() > 0 ? Read(recordBytes_.data(), RecordSize()) : 0;
        recordBytes_.resize(static_cast<std::size_t>(std::max(got, 0)));
        bytesRecord_ = record;
    }
    return recordBytes_;
}

Variant TGIS_FileDBF::ReadValue(int index, std::int32_t record)
{
    const TGIS_FieldInfo* f = layer_->FieldInfo(index);
    if (!f->Saved)
        return Variant();
    auto fail = [&]() { return EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, f->Name, 0); };
    // A table cut short is the file's fault, not the field's.
    auto cut = [&]() { return EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, Path(), 0); };
    while (static_cast<int>(offsets_.size()) <= index) {
        const TGIS_FieldInfo* prev = layer_->FieldInfo(static_cast<int>(offsets_.size()) - 1);
        offsets_.push_back(offsets_.back() + (prev->BinaryWidth != 0 ? prev->BinaryWidth : prev->Width));
    }
    const int width = f->BinaryWidth != 0 ? f->BinaryWidth : f->Width;
    const std::string_view row = RecordBytes(record);
    const auto at = static_cast<std::size_t>(offsets_[static_cast<std::size_t>(index)] + 1);
    if (width > 0 && at + static_cast<std::size_t>(width) > row.size())
        throw cut();
    const std::string_view text = width > 0 ? row.substr(at, static_cast<std::size_t>(width)) : std::string_view();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const bool binary = f->BinaryWidth != 0;

    switch (f->FieldType) {
    case gisFieldTypeString: return Variant(DecodeCodePage(BlankTrimRight(text), layer_->GetCodePage()));
    case gisFieldTypeNumber:
    case gisFieldTypeFloat: {
        const bool integral = f->FieldType == gisFieldTypeNumber && f->Decimal == 0;
        if (binary) {
            if (integral && width >= 4)
                return Variant(static_cast<std::int32_t>(GetLE32(bytes)));
            if (!integral && width >= 8) {
                double d;
                std::memcpy(&d, bytes, sizeof d);
                return Variant(d);
            }
            throw fail();
        }
        const std::string_view t = BlankTrim(text);
        if (t.empty() || t.front() == '*')
            return Variant::Null();
        if (integral) {
            if (f->Width <= 9) {
                std::int32_t v = 0;
                return Variant(ParseInteger(t, v) ? v : 0);
            }
            long long v = 0;
            return Variant(ParseInteger(t, v) ? v : 0LL);
        }
        double d = 0;
        if (ExactDecimal(t, d) || GisTryStrToFloat(t, d))
            return Variant(d);
        if (f->FieldType == gisFieldTypeNumber)
            return Variant(0);
        throw WrongValue(GIS_RS_ERR_WRONGFLOAT, f->Name, record, t);
    }
    case gisFieldTypeBoolean:
        if (text.empty())
            return Variant::Null();
        switch (text.front()) {
        case 'Y':
        case 'y':
        case 'T':
        case 't':
        case '1': return Variant(true);
        case 'N':
        case 'n':
        case 'F':
        case 'f':
        case '0': return Variant(false);
        default: return Variant::Null();
        }
    case gisFieldTypeDate: {
        int y = 0, m = 0, d = 0;
        if (binary) {
            if (width < 4)
                throw fail();
            const std::uint32_t w = GetLE32(bytes);
            if (w == 0)
                return Variant::Null();
            y = static_cast<int>(w & 0xFFFF);
            m = bytes[2];
            d = bytes[3];
        } else {
            const std::string_view t = BlankTrim(text);
            if (t.empty() || t.front() == '*' || t.size() < 8)
                return Variant::Null();
            if (!ParseDigits(t.substr(0, 4), y) || !ParseDigits(t.substr(4, 2), m) || !ParseDigits(t.substr(6, 2), d))
                return Variant::Null();
        }
        double days = 0;
        if (!CivilToDays(y, m, d, days))
            return Variant::Null();
        return Variant::FromDate(days);
    }
    default: throw fail();
    }
}

std::string TGIS_FileDBF::FormatField(const Variant& value, const TGIS_FieldInfo& field, std::int32_t record)
{
    const int width = field.NewWidth;
    const int decimals = field.NewDecimal;
    // A value the field cannot hold fails the save: writing something else
    // in its place would lose it without a word.
    auto refuse = [&](const std::string& message, const std::string& text) {
        return WrongValue(message, field.NewName, record, text);
    };
    auto right = [width](std::string s) {
        if (static_cast<int>(s.size()) < width)
            s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
        return s;
    };
    const bool null = value.IsNull() || value.IsEmpty();
    if (null)
        return std::string(static_cast<std::size_t>(std::max(width, 0)), ' ');
    switch (field.FieldType) {
    case gisFieldTypeString: {
        const std::string text = value.AsString();
        // A character the table's code page lacks would be written as '?':
        // the write fails instead, naming the field, the record and the page.
        const int page = layer_->GetCodePage();
        std::string s = EncodeCodePage(text, page);
        const auto marks = [](std::string_view t) { return std::count(t.begin(), t.end(), '?'); };
        if (marks(s) > marks(text))
            throw EGIS_Exception(GIS_RS_ERR_WRONGFIELD + ": \"%s\"",
                                 field.NewName + "\" in record " + std::to_string(record) + ": code page " +
                                     CodePageName(page) + " cannot hold \"" + text,
                                 0);
        std::size_t cut = static_cast<std::size_t>(std::max(width, 0));
        // A text cut inside a multi-byte letter would leave the table a byte
        // no reader can decode: the whole letter goes, and a blank pads.
        if (page == kCodePageUtf8 && cut < s.size())
            while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
                --cut;
        if (cut < s.size())
            s.resize(cut);
        s.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
        return s;
    }
    case gisFieldTypeNumber:
    case gisFieldTypeFloat: {
        std::string s;
        switch (value.Type()) {
        case VariantType::Integer:
        case VariantType::Int64:
        case VariantType::Boolean: s = std::to_string(value.AsInt64()); break;
        default: {
            double v = 0;
            try {
                v = value.AsDouble();
            } catch (const std::exception&) {
                throw refuse(GIS_RS_ERR_WRONGFLOAT, value.AsString());
            }
            if (!std::isfinite(v))
                throw refuse(GIS_RS_ERR_WRONGFLOAT, FormatFloatFixed(v, 0));
            if (field.FieldType == gisFieldTypeFloat && width >= kFloatWidth) {
                s = FloatText(v);
                s.resize(static_cast<std::size_t>(width), ' ');
                return s;
            }
            // As many decimals as the width holds: other writers fit a wide
            // value into a field by giving up decimals (GDAL writes
            // 318622525.00000000000000 in N(24,15)); only integer digits
            // that do not fit refuse the value.
            s = FormatFloatFixed(v, decimals);
            for (int d = decimals; static_cast<int>(s.size()) > width && d > 0;) {
                d = std::max(0, d - (static_cast<int>(s.size()) - width));
                s = FormatFloatFixed(v, d);
            }
            break;
        }
        }
        if (static_cast<int>(s.size()) > width)
            throw refuse(GIS_RS_ERR_WRONGFLOAT, s);
        return right(std::move(s));
    }
    case gisFieldTypeBoolean: {
        std::string s(static_cast<std::size_t>(width), ' ');
        bool b = false;
        try {
            b = value.AsBoolean();
        } catch (const std::exception&) {
            throw refuse(GIS_RS_ERR_WRONGBOOLEAN, value.AsString());
        }
        if (width > 0)
            s[0] = b ? 'Y' : 'N';
        return s;
    }
    case gisFieldTypeDate: {
        int y = 0, m = 0, d = 0;
        bool ok = false;
        try {
            ok = DaysToCivil(value.AsDate(), y, m, d);
        } catch (const std::exception&) {
        }
        if (!ok)
            throw refuse(GIS_RS_ERR_WRONGDATE, value.AsString());
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
        std::string s = buf;
        if (static_cast<int>(s.size()) > width)
            throw refuse(GIS_RS_ERR_WRONGDATE, s);
        return right(std::move(s));
    }
    default: throw EGIS_Exception(GIS_RS_ERR_WRONGFIELD, std::string(), 0);
    }
}

char TGIS_FileDBF::DeletionFlag(std::int32_t record)
{
    char flag = ' ';
    if (!HoldsRecord(record))
        return flag;
    const std::int64_t position =
        static_cast<std::int64_t>(HeaderSize()) + static_cast<std::int64_t>(record - 1) * RecordSize();
    if (ReadAt(position, &flag, 1) != 1)
        return ' ';
    return flag;
}

template <class ValueOf>
void TGIS_FileDBF::AppendValues(char deletionFlag, ValueOf&& valueOf)
{
    bytesRecord_ = -1;
    const std::int32_t number = RecordCount() + 1;
    std::string record(1, deletionFlag);
    bool any = false;
    for (int i = 0; i < layer_->FieldsCount(); ++i) {
        const TGIS_FieldInfo* f = layer_->FieldInfo(i);
        if (f->Deleted || f->NotStored)
            continue;
        any = true;
        record += FormatField(valueOf(*f), *f, number);
    }
    if (!any)
        record += ' ';
    Seek(0, TSeekOrigin::soEnd);
    Write(record.data(), static_cast<std::int32_t>(record.size()));
    SetRecordCount(number);
}

namespace {

Variant ValueOfShape(TGIS_Shape* shape, const TGIS_FieldInfo& f)
{
    if (!shape)
        return Variant::Null();
    try {
        return shape->GetFieldEx(f.NewName);
    } catch (const EGIS_Exception&) {
        // A field the shape's layer lacks is empty here; one it has but
        // cannot read fails the save rather than blank a value.
        if (shape->Layer && shape->Layer->FindField(f.NewName) >= 0)
            throw;
    }
    return Variant::Null();
}

// Whether a value is the one a column held: then its bytes stand, however
// their writer spelled it ('F' or 'N', "****" or blanks for nothing).
bool SameValue(const Variant& value, const Variant& held, TGIS_FieldType type)
{
    const bool none = value.IsNull() || value.IsEmpty();
    const bool heldNone = held.IsNull() || held.IsEmpty();
    if (none || heldNone)
        return none && heldNone;
    if (type == gisFieldTypeString)
        return value.AsString() == held.AsString();
    try {
        return Variant::Compare(value, held) == VariantRelation::Equal;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

void TGIS_FileDBF::AppendRecord(TGIS_Shape* shape, char deletionFlag)
{
    AppendValues(deletionFlag, [shape](const TGIS_FieldInfo& f) { return ValueOfShape(shape, f); });
}

void TGIS_FileDBF::AppendRecordKeeping(TGIS_Shape* shape, TGIS_FileDBF& source, std::int32_t record, char deletionFlag)
{
    const int size = source.RecordSize();
    if (!SameRecordLayout(source) || !source.HoldsRecord(record) || size < 1) {
        AppendRecord(shape, deletionFlag);
        return;
    }
    std::string row(static_cast<std::size_t>(size), ' ');
    const std::int64_t position =
        static_cast<std::int64_t>(source.HeaderSize()) + static_cast<std::int64_t>(record - 1) * size;
    if (source.ReadAt(position, row.data(), size) != size)
        throw EGIS_Exception(GIS_RS_ERR_FILEREAD, source.Path(), 0);
    const std::int32_t number = RecordCount() + 1;
    std::string out(1, deletionFlag);
    std::size_t offset = 1;
    for (std::size_t j = 0; j < columns_.size(); ++j) {
        const TGIS_FieldInfo* f = layer_->FieldInfo(columns_[j].Field);
        const std::size_t width = static_cast<std::size_t>(columns_[j].Width);
        const Variant value = ValueOfShape(shape, *f);
        bool keep = offset + width <= row.size();
        if (keep)
            try {
                keep = SameValue(value, source.ReadValue(source.columns_[j].Field, record), f->FieldType);
            } catch (const std::exception&) {
                // Bytes that do not read as a value are not kept for one.
                keep = false;
            }
        if (keep)
            out.append(row, offset, width);
        else
            out += FormatField(value, *f, number);
        offset += width;
    }
    if (columns_.empty())
        out += ' ';
    Seek(0, TSeekOrigin::soEnd);
    Write(out.data(), static_cast<std::int32_t>(out.size()));
    SetRecordCount(number);
}

void TGIS_FileDBF::AppendRecordOf(TGIS_LayerVector& source, std::int32_t record, char deletionFlag)
{
    AppendValues(deletionFlag, [&source, record](const TGIS_FieldInfo& f) {
        const int i = source.FindField(f.NewName);
        if (i < 0 || !source.FieldInfo(i)->Saved)
            return Variant::Null();
        return source.GetRecordFieldValue(record, source.FieldInfo(i)->Name);
    });
}

bool TGIS_FileDBF::SameRecordLayout(const TGIS_FileDBF& source) const
{
    if (columns_.empty() || columns_.size() != source.columns_.size() || RecordSize() != source.RecordSize() ||
        layer_->GetCodePage() != source.layer_->GetCodePage())
        return false;
    for (std::size_t j = 0; j < columns_.size(); ++j) {
        const Column& t = columns_[j];
        const Column& s = source.columns_[j];
        if (t.Field < 0 || s.Field < 0 || t.Type != s.Type || t.Width != s.Width || t.Decimals != s.Decimals)
            return false;
        // The value written for a column is the source shape's attribute
        // under the field's new name: that name must lead to this column.
        const TGIS_FieldInfo* written = layer_->FieldInfo(t.Field);
        if (source.layer_->FindField(written->NewName) != s.Field)
            return false;
        const TGIS_FieldInfo* read = source.layer_->FieldInfo(s.Field);
        if (!read->Saved || read->Deleted || read->Computed || read->NotStored || read->BinaryWidth != 0 ||
            read->Width != s.Width)
            return false;
    }
    return true;
}

bool TGIS_FileDBF::HoldsRecord(std::int32_t record) const { return record >= 1 && record <= HeldRecordCount(); }

std::int32_t TGIS_FileDBF::HeldRecordCount() const
{
    const std::int64_t bytes = Size() - HeaderSize();
    if (bytes < 0)
        return 0;
    if (RecordSize() < 1)
        return RecordCount();
    return static_cast<std::int32_t>(std::min<std::int64_t>(RecordCount(), bytes / RecordSize()));
}

void TGIS_FileDBF::AppendRecordsFrom(TGIS_FileDBF& source, std::int32_t first, std::int32_t count)
{
    bytesRecord_ = -1;
    const int size = source.RecordSize();
    if (count < 1 || size < 1 || !source.HoldsRecord(first) || !source.HoldsRecord(first + count - 1))
        throw EGIS_Exception(GIS_RS_ERR_FILEREAD, source.Path(), 0);
    // Pieces of at least a megabyte, so that the writer passes them on
    // without gathering them.
    const std::int32_t perPiece = std::max<std::int32_t>(1, ((1 << 20) + size - 1) / size);
    Seek(0, TSeekOrigin::soEnd);
    while (count > 0) {
        const std::int32_t n = std::min(count, perPiece);
        const std::int32_t bytes = n * size;
        source.readBuffer_.resize(static_cast<std::size_t>(bytes));
        const std::int64_t position =
            static_cast<std::int64_t>(source.HeaderSize()) + static_cast<std::int64_t>(first - 1) * size;
        // The file was long enough a moment ago: a short read means it
        // changed underneath.
        if (source.ReadAt(position, source.readBuffer_.data(), bytes) != bytes)
            throw EGIS_Exception(GIS_RS_ERR_FILEREAD, source.Path(), 0);
        Write(source.readBuffer_.data(), bytes);
        SetRecordCount(RecordCount() + n);
        first += n;
        count -= n;
    }
}
