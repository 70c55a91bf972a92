#include "kernel/odbc/odbc_row_store.h"

#include <algorithm>
#include <cstring>

namespace {

// The first page is small, for the many small results; the next ones are
// large pages (a fault for every 4 KB of fresh memory was a sixth of the
// time of a 10^6-row read). A row longer than a quarter of a page gets a
// page of its own, so that little of a page stays unused; so does a first
// row longer than the first page.
constexpr std::size_t kFirstPageBytes = std::size_t(64) << 10;
constexpr std::size_t kPageBytes = LargePageBlock::PageSize;

enum Kind : unsigned char {
    kEmpty,
    kNull,
    kFalse,
    kTrue,
    kInteger,
    kInt64,
    kDouble,
    kCurrency,
    kDate,
    kString,
    kBytes,
};

std::size_t NumberBytes(std::uint64_t n)
{
    std::size_t bytes = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++bytes;
    }
    return bytes;
}

unsigned char* PutNumber(unsigned char* out, std::uint64_t n)
{
    while (n >= 0x80) {
        *out++ = static_cast<unsigned char>(n | 0x80);
        n >>= 7;
    }
    *out++ = static_cast<unsigned char>(n);
    return out;
}

std::uint64_t GetNumber(const unsigned char*& p)
{
    std::uint64_t n = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char b = *p++;
        n |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80))
            return n;
    }
}

// Signed numbers small in magnitude take few bytes either side of 0.
std::uint64_t ZigZag(std::int64_t n)
{
    return (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
}
std::int64_t UnZigZag(std::uint64_t n) { return static_cast<std::int64_t>(n >> 1) ^ -static_cast<std::int64_t>(n & 1); }

template <class T>
unsigned char* PutEight(unsigned char* out, T value)
{
    static_assert(sizeof(T) == 8);
    std::memcpy(out, &value, 8);
    return out + 8;
}

// The bytes a value takes in a row.
std::size_t CellBytes(const Variant& v)
{
    switch (v.Type()) {
    case VariantType::Integer: return 1 + NumberBytes(ZigZag(v.AsInteger()));
    case VariantType::Int64: return 1 + NumberBytes(ZigZag(v.AsInt64()));
    case VariantType::Double:
    case VariantType::Currency:
    case VariantType::Date: return 9;
    case VariantType::String: return 1 + NumberBytes(v.StringRef().size()) + v.StringRef().size();
    case VariantType::ByteArray: return 1 + NumberBytes(v.Bytes().size()) + v.Bytes().size();
    default: return 1;
    }
}

unsigned char* PutCell(unsigned char* out, const Variant& v)
{
    switch (v.Type()) {
    case VariantType::Empty: *out++ = kEmpty; return out;
    case VariantType::Null: *out++ = kNull; return out;
    case VariantType::Boolean: *out++ = v.AsBoolean() ? kTrue : kFalse; return out;
    case VariantType::Integer: *out++ = kInteger; return PutNumber(out, ZigZag(v.AsInteger()));
    case VariantType::Int64: *out++ = kInt64; return PutNumber(out, ZigZag(v.AsInt64()));
    case VariantType::Double: *out++ = kDouble; return PutEight(out, v.AsDouble());
    case VariantType::Currency: *out++ = kCurrency; return PutEight(out, v.AsCurrencyScaled());
    case VariantType::Date: *out++ = kDate; return PutEight(out, v.AsDate());
    case VariantType::String: {
        const std::string& text = v.StringRef();
        *out++ = kString;
        out = PutNumber(out, text.size());
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }
    case VariantType::ByteArray: {
        const auto bytes = v.Bytes();
        *out++ = kBytes;
        out = PutNumber(out, bytes.size());
        if (!bytes.empty())
            std::memcpy(out, bytes.data(), bytes.size());
        return out + bytes.size();
    }
    }
    return out;
}

template <class T>
T GetEight(const unsigned char*& p)
{
    static_assert(sizeof(T) == 8);
    T value;
    std::memcpy(&value, p, 8);
    p += 8;
    return value;
}

const unsigned char* SkipCell(const unsigned char* p)
{
    switch (*p++) {
    case kInteger:
    case kInt64: GetNumber(p); return p;
    case kDouble:
    case kCurrency:
    case kDate: return p + 8;
    case kString:
    case kBytes: {
        const std::uint64_t length = GetNumber(p);
        return p + length;
    }
    default: return p;
    }
}

Variant DecodeCell(const unsigned char* p)
{
    switch (*p++) {
    case kNull: return Variant::Null();
    case kFalse: return Variant(false);
    case kTrue: return Variant(true);
    case kInteger: return Variant(static_cast<int>(UnZigZag(GetNumber(p))));
    case kInt64: return Variant(static_cast<long long>(UnZigZag(GetNumber(p))));
    case kDouble: return Variant(GetEight<double>(p));
    case kCurrency: return Variant::FromCurrencyScaled(GetEight<std::int64_t>(p));
    case kDate: return Variant::FromDate(GetEight<double>(p));
    case kString: {
        const std::uint64_t length = GetNumber(p);
        return Variant(std::string_view(reinterpret_cast<const char*>(p), length));
    }
    case kBytes: {
        const std::uint64_t length = GetNumber(p);
        return Variant::FromBytes(std::string_view(reinterpret_cast<const char*>(p), length));
    }
    default: return Variant();
    }
}

} // namespace

void OdbcRowStore::Clear()
{
    pages_.clear();
    rows_.clear();
    rows_.shrink_to_fit();
    cachedRow_ = SIZE_MAX;
    cachedCells_.clear();
}

void OdbcRowStore::AddPage(std::size_t bytes, bool large)
{
    Page page;
    if (large) {
        page.large = LargePageBlock(bytes);
        page.data = page.large.Data();
        page.size = page.large.Size();
    } else {
        // Not zeroed: every byte is written before it is read.
        page.heap = std::make_unique_for_overwrite<unsigned char[]>(bytes);
        page.data = page.heap.get();
        page.size = bytes;
    }
    pages_.push_back(std::move(page));
}

unsigned char* OdbcRowStore::Reserve(std::size_t bytes)
{
    // The size of the page a new one would be: a row goes into a page of
    // the usual size only when that holds it.
    const std::size_t fresh = pages_.empty() ? kFirstPageBytes : kPageBytes;
    if (bytes > std::min(fresh, kPageBytes / 4)) {
        // Before the current page, which stays the one being filled.
        AddPage(bytes, false);
        pages_.back().used = bytes;
        if (pages_.size() > 1)
            std::swap(pages_[pages_.size() - 1], pages_[pages_.size() - 2]);
        return pages_.size() > 1 ? pages_[pages_.size() - 2].data : pages_.back().data;
    }
    if (pages_.empty() || pages_.back().size - pages_.back().used < bytes)
        AddPage(fresh, !pages_.empty());
    Page& page = pages_.back();
    unsigned char* at = page.data + page.used;
    page.used += bytes;
    return at;
}

const unsigned char* OdbcRowStore::Encode(std::span<const Variant> row)
{
    // Measured first, then written in place: no copy through a buffer.
    std::size_t bytes = NumberBytes(row.size());
    for (const Variant& v : row)
        bytes += CellBytes(v);
    unsigned char* const start = Reserve(bytes);
    unsigned char* out = PutNumber(start, row.size());
    for (const Variant& v : row)
        out = PutCell(out, v);
    return start;
}

void OdbcRowStore::Append(std::span<const Variant> row) { rows_.push_back(Encode(row)); }

void OdbcRowStore::Replace(std::size_t row, std::span<const Variant> values)
{
    // The old bytes stay unused in their page: rows are edited one by one
    // by the user, never in bulk.
    rows_.at(row) = Encode(values);
    if (cachedRow_ == row)
        cachedRow_ = SIZE_MAX;
}

void OdbcRowStore::Erase(std::size_t row)
{
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    cachedRow_ = SIZE_MAX;
}

const unsigned char* OdbcRowStore::Cell(std::size_t row, std::size_t column) const
{
    if (row != cachedRow_) {
        cachedRow_ = row;
        cachedCells_.clear();
        const unsigned char* p = rows_[row];
        const std::uint64_t cells = GetNumber(p);
        if (cells == 0) {
            rowCells_ = 0;
            return nullptr;
        }
        rowCells_ = static_cast<std::size_t>(cells);
        cachedCells_.reserve(rowCells_);
        cachedCells_.push_back(p);
    }
    if (column >= rowCells_)
        return nullptr;
    while (cachedCells_.size() <= column)
        cachedCells_.push_back(SkipCell(cachedCells_.back()));
    return cachedCells_[column];
}

Variant OdbcRowStore::Value(std::size_t row, std::size_t column) const
{
    if (row >= rows_.size())
        return Variant::Null();
    const unsigned char* cell = Cell(row, column);
    return cell ? DecodeCell(cell) : Variant::Null();
}

std::vector<Variant> OdbcRowStore::Row(std::size_t row) const
{
    std::vector<Variant> out;
    if (row >= rows_.size())
        return out;
    const unsigned char* p = rows_[row];
    const std::uint64_t cells = GetNumber(p);
    out.reserve(static_cast<std::size_t>(cells));
    for (std::uint64_t c = 0; c < cells; ++c) {
        out.push_back(DecodeCell(p));
        p = SkipCell(p);
    }
    return out;
}

std::size_t OdbcRowStore::MemoryBytes() const
{
    std::size_t bytes = rows_.capacity() * sizeof(rows_[0]) + pages_.capacity() * sizeof(Page);
    for (const Page& page : pages_)
        bytes += page.size;
    return bytes;
}
