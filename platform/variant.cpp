/*
 * Implements a value that carries its type at run time, with conversion, arithmetic, logic and
 * comparison between types. The binary operators answer Null when either operand is Null;
 * otherwise Numeric turns Empty, Boolean and text into numbers, and for arithmetic Rank picks the
 * type to compute in. Currency is a 64-bit count of ten-thousandths and a date is a double
 * counting days from 1899-12-30. Text and byte arrays share one string member, so the type tag
 * alone tells them apart. Failed conversions and overflow raise EVariantError, and division by
 * zero raises EZeroDivide.
 */
#include "platform/variant.h"

#include <cmath>
#include <limits>

#include "platform/errors.h"
#include "platform/number_format.h"
#include "platform/text.h"

namespace {

// Currency keeps four decimals: 1.25 is stored as 12500.
constexpr std::int64_t kCurrencyScale = 10000;

[[noreturn]] void CastError(VariantType from, VariantType to)
{
    throw EVariantError(std::string("Could not convert variant of type (") + Variant::TypeName(from) + ") into type (" +
                        Variant::TypeName(to) + ")");
}

[[noreturn]] void Overflow() { throw EVariantError("Variant overflow"); }

// Rounds by the current floating-point mode, by default half to even (2.5 gives 2, 3.5 gives 4).
// Returns false and leaves out untouched for NaN, infinity and values outside the range, as
// casting those would be undefined.
bool RoundToInt64(double v, std::int64_t& out)
{
    if (!std::isfinite(v))
        return false;
    double r = std::nearbyint(v);
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        return false;
    out = static_cast<std::int64_t>(r);
    return true;
}

// Civil date from a day count since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    // Moves the start to 0000-03-01. With years beginning in March the leap day falls at the end
    // of a year, so month lengths follow one formula. Day 0 becomes 719468, which is era 4, day
    // 135080 of it, year 369 of it and day 306 of that year: 1970-01-01.
    z += 719468;
    // An era is 400 years, or 146097 days. Integer division cuts toward zero, so negative days are
    // shifted first to round down: -1 gives era -1, not 0.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days met so far, so that dividing by 365 gives the year within the era (0
    // to 399).
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Counts months from March as 0, so 10 and 11 are January and February.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next calendar year, since the computed year began in
    // March.
    y += (m <= 2);
}

// The sign is not counted in the width: -5 at width 4 gives "-0005".
std::string Pad(std::int64_t v, int width)
{
    std::string s = std::to_string(v < 0 ? -v : v);
    while (static_cast<int>(s.size()) < width)
        s.insert(s.begin(), '0');
    return v < 0 ? "-" + s : s;
}

std::string DateToString(double days)
{
    // Values too large to be sensible dates are written as plain numbers, which also keeps the
    // cast to whole days in range.
    if (!std::isfinite(days) || std::fabs(days) > 1e9)
        return FormatFloatGeneral(days);
    double whole = std::trunc(days);
    // The time of day is the size of the fraction whatever the sign, so -1.25 is day -1 at 06:00,
    // written "1899-12-29 06:00:00".
    double frac = std::fabs(days - whole);
    // 1899-12-30 is 25569 days before 1970-01-01.
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(static_cast<std::int64_t>(whole) - 25569, y, m, d);
    std::string out = Pad(y, 4) + "-" + Pad(m, 2) + "-" + Pad(d, 2);
    std::int64_t secs = static_cast<std::int64_t>(std::nearbyint(frac * 86400.0));
    // A fraction within half a second of midnight rounds up to 86400; it is held at 23:59:59
    // because the date part is already written.
    if (secs >= 86400)
        secs = 86399;
    // Midnight is written as the date alone, a form AsDate also reads.
    if (secs > 0)
        out += " " + Pad(secs / 3600, 2) + ":" + Pad(secs / 60 % 60, 2) + ":" + Pad(secs % 60, 2);
    return out;
}

std::string CurrencyToString(std::int64_t scaled)
{
    bool neg = scaled < 0;
    // Work in unsigned so that the most negative value does not overflow.
    std::uint64_t mag = neg ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    std::string out = std::to_string(mag / kCurrencyScale);
    std::uint64_t frac = mag % kCurrencyScale;
    if (frac != 0) {
        std::string f = std::to_string(frac);
        // Leading zeros must come back before trailing ones are cut: 50 ten-thousandths become
        // "0050", then "005", giving "0.005".
        f.insert(f.begin(), 4 - f.size(), '0');
        while (f.back() == '0')
            f.pop_back();
        out += "." + f;
    }
    return neg ? "-" + out : out;
}

// A string read as a number: Int64 when it is an integer text, else Double.
bool StringToNumber(const std::string& s, Variant& out)
{
    std::int64_t i;
    // The integer reading is tried first, so "3" stays an integer and takes part in exact integer
    // arithmetic. Only text that fails it is tried as a floating-point number, with '.' as the
    // decimal sign.
    if (TryParseInt64(s, i)) {
        if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max())
            out = Variant(static_cast<int>(i));
        else
            out = Variant(static_cast<long long>(i));
        return true;
    }
    double d;
    if (TryParseFloat(s, '.', d)) {
        out = Variant(d);
        return true;
    }
    return false;
}

// Operand of arithmetic: Empty, Boolean and String become numbers.
Variant Numeric(const Variant& v)
{
    switch (v.Type()) {
    case VariantType::Empty: return Variant(0);
    case VariantType::Boolean: return Variant(v.AsBoolean() ? -1 : 0);
    case VariantType::String: {
        Variant n;
        if (!StringToNumber(v.StringRef(), n))
            CastError(VariantType::String, VariantType::Double);
        return n;
    }
    default: return v;
    }
}

// The higher rank of two operands decides the type of the calculation, so Currency with Int64
// stays Currency while Currency with Double becomes Double.
int Rank(VariantType t)
{
    switch (t) {
    case VariantType::Integer: return 0;
    case VariantType::Int64: return 1;
    case VariantType::Currency: return 2;
    case VariantType::Double: return 3;
    case VariantType::Date: return 4;
    default: return 5;
    }
}

enum class Op { Add, Sub, Mul, Div };

// Handles addition, subtraction and multiplication; Arithmetic takes division away before this
// point. When narrow is set a result that fits 32 bits is an Integer, otherwise it is an Int64:
// two Integers of 2000000000 add up to the Int64 4000000000.
Variant IntegerOp(Op op, std::int64_t x, std::int64_t y, bool narrow)
{
    std::int64_t r;
    bool overflow = false;
    switch (op) {
    case Op::Add: overflow = __builtin_add_overflow(x, y, &r); break;
    case Op::Sub: overflow = __builtin_sub_overflow(x, y, &r); break;
    default: overflow = __builtin_mul_overflow(x, y, &r); break;
    }
    // A result past 64 bits goes on as a Double, which trades exact digits for range instead of
    // raising an error.
    if (overflow) {
        double dx = static_cast<double>(x), dy = static_cast<double>(y);
        return Variant(op == Op::Add ? dx + dy : op == Op::Sub ? dx - dy : dx * dy);
    }
    if (narrow && r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<int>(r));
    return Variant(static_cast<long long>(r));
}

double Apply(Op op, double x, double y)
{
    switch (op) {
    case Op::Add: return x + y;
    case Op::Sub: return x - y;
    case Op::Mul: return x * y;
    default:
        if (y == 0)
            throw EZeroDivide();
        return x / y;
    }
}

Variant Arithmetic(Op op, const Variant& a0, const Variant& b0)
{
    if (a0.IsNull() || b0.IsNull())
        return Variant::Null();
    Variant a = Numeric(a0), b = Numeric(b0);
    VariantType ta = a.Type(), tb = b.Type();
    // Dates are settled before ranks are compared, as the result type depends on the operation: a
    // date plus or minus a number is a date, the difference of two dates is a Double of days, and
    // products and quotients are Doubles.
    if (ta == VariantType::Date || tb == VariantType::Date) {
        double x = a.AsDouble(), y = b.AsDouble();
        if (op == Op::Add)
            return Variant::FromDate(x + y);
        if (op == Op::Sub)
            return ta == VariantType::Date && tb == VariantType::Date ? Variant(x - y) : Variant::FromDate(x - y);
        return Variant(Apply(op, x, y));
    }
    int rank = std::max(Rank(ta), Rank(tb));
    if (op == Op::Div) {
        // A quotient with Currency as the highest type is rounded back to four decimals: 1 divided
        // by 3 gives 0.3333. Other quotients are Doubles, even of two integers, so 6 / 3 is the
        // Double 2.
        if (rank == 2) {
            double y = b.AsDouble();
            if (y == 0)
                throw EZeroDivide();
            return Variant::FromCurrency(a.AsDouble() / y);
        }
        return Variant(Apply(op, a.AsDouble(), b.AsDouble()));
    }
    if (rank <= 1)
        return IntegerOp(op, a.AsInt64(), b.AsInt64(), rank == 0);
    if (rank == 2) {
        // Integers are brought to the same scale here, so sums and differences need no further
        // scaling and stay exact.
        std::int64_t x = a.AsCurrencyScaled(), y = b.AsCurrencyScaled(), r;
        if (op == Op::Mul) {
            // Both are scaled by 10^4; the product must be scaled back once.
            __int128 p = static_cast<__int128>(x) * y;
            // The 128-bit product cannot overflow. For 1.5 * 1.5 it is 15000 * 15000 = 225000000,
            // and dividing by the scale gives 22500, that is 2.25.
            __int128 q = p / kCurrencyScale, rem = p % kCurrencyScale;
            // Round half to even, as the currency type does.
            __int128 twice = rem * 2;
            // Doubling the remainder compares it with one half without fractions. For 0.0003 * 0.5
            // the product is 15000: quotient 1, remainder 5000, an exact half, so the odd 1 goes
            // up to 2. The sign of the remainder tells which way is away from zero.
            if (twice > kCurrencyScale || twice < -kCurrencyScale ||
                ((twice == kCurrencyScale || twice == -kCurrencyScale) && (q & 1)))
                q += rem > 0 ? 1 : -1;
            if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min())
                Overflow();
            return Variant::FromCurrencyScaled(static_cast<std::int64_t>(q));
        }
        bool overflow = op == Op::Add ? __builtin_add_overflow(x, y, &r) : __builtin_sub_overflow(x, y, &r);
        if (overflow)
            Overflow();
        return Variant::FromCurrencyScaled(r);
    }
    return Variant(Apply(op, a.AsDouble(), b.AsDouble()));
}

// NaN fails all three tests, so it is neither less, greater nor equal, even against itself.
VariantRelation Order(double x, double y)
{
    if (x < y)
        return VariantRelation::Less;
    if (x > y)
        return VariantRelation::Greater;
    if (x == y)
        return VariantRelation::Equal;
    return VariantRelation::NotEqual; // NaN
}

// Compares bytes, with regard to case; for UTF-8 this is the order of code points, not that of a
// language.
VariantRelation OrderText(const std::string& x, const std::string& y)
{
    int c = x.compare(y);
    return c < 0 ? VariantRelation::Less : c > 0 ? VariantRelation::Greater : VariantRelation::Equal;
}

} // namespace

Variant::Variant(unsigned int v) noexcept : Variant(static_cast<unsigned long long>(v)) {}
Variant::Variant(unsigned long v) noexcept : Variant(static_cast<unsigned long long>(v)) {}

// Picks the first of Integer, Int64 and Double that holds the value. Beyond the signed 64-bit
// range a Double may lose the lowest digits.
Variant::Variant(unsigned long long v) noexcept
{
    if (v <= static_cast<unsigned long long>(std::numeric_limits<std::int32_t>::max())) {
        type_ = VariantType::Integer;
        num_.i64 = 0;
        num_.i32 = static_cast<std::int32_t>(v);
    } else if (v <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
        type_ = VariantType::Int64;
        num_.i64 = static_cast<std::int64_t>(v);
    } else {
        type_ = VariantType::Double;
        num_.d = static_cast<double>(v);
    }
}

Variant Variant::Null() noexcept
{
    Variant v;
    v.type_ = VariantType::Null;
    return v;
}

Variant Variant::FromCurrencyScaled(std::int64_t scaled) noexcept
{
    Variant v;
    v.type_ = VariantType::Currency;
    v.num_.i64 = scaled;
    return v;
}

// Rounds to the nearest ten-thousandth; NaN, infinity or a value too large for the scaled form
// raises the overflow error.
Variant Variant::FromCurrency(double value)
{
    std::int64_t scaled;
    if (!RoundToInt64(value * kCurrencyScale, scaled))
        Overflow();
    return FromCurrencyScaled(scaled);
}

Variant Variant::FromBytes(std::span<const std::uint8_t> bytes)
{
    return FromBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Variant Variant::FromBytes(std::string_view bytes)
{
    Variant v;
    v.type_ = VariantType::ByteArray;
    v.str_.assign(bytes);
    return v;
}

Variant Variant::FromDate(double days) noexcept
{
    Variant v;
    v.type_ = VariantType::Date;
    v.num_.d = days;
    return v;
}

// Boolean and Date do not count as numeric here, although arithmetic accepts them.
bool Variant::IsNumeric() const noexcept
{
    return type_ == VariantType::Integer || type_ == VariantType::Int64 || type_ == VariantType::Double ||
           type_ == VariantType::Currency;
}

bool Variant::IsOrdinal() const noexcept { return type_ == VariantType::Integer || type_ == VariantType::Int64; }

const char* Variant::TypeName(VariantType type) noexcept
{
    switch (type) {
    case VariantType::Empty: return "Empty";
    case VariantType::Null: return "Null";
    case VariantType::Boolean: return "Boolean";
    case VariantType::Integer: return "Integer";
    case VariantType::Int64: return "Int64";
    case VariantType::Double: return "Double";
    case VariantType::Currency: return "Currency";
    case VariantType::Date: return "Date";
    case VariantType::String: return "String";
    case VariantType::ByteArray: return "Array of Byte";
    }
    return "Unknown";
}

bool Variant::AsBoolean() const
{
    switch (type_) {
    case VariantType::Empty: return false;
    case VariantType::Boolean: return num_.b;
    case VariantType::Integer: return num_.i32 != 0;
    case VariantType::Int64:
    case VariantType::Currency: return num_.i64 != 0;
    case VariantType::Double:
    case VariantType::Date: return num_.d != 0;
    case VariantType::String: {
        // The words are tried before numbers, in any case and with blanks around them. Other text
        // must read as a number, so "0" is false, "2" is true and "abc" raises the conversion
        // error.
        if (AsciiSameText(TrimView(str_), "true"))
            return true;
        if (AsciiSameText(TrimView(str_), "false"))
            return false;
        Variant n;
        if (!StringToNumber(str_, n))
            CastError(type_, VariantType::Boolean);
        return n.AsBoolean();
    }
    case VariantType::Null:
    case VariantType::ByteArray: break;
    }
    CastError(type_, VariantType::Boolean);
}

std::int64_t Variant::AsInt64() const
{
    switch (type_) {
    case VariantType::Empty: return 0;
    case VariantType::Boolean: return num_.b ? -1 : 0;
    case VariantType::Integer: return num_.i32;
    case VariantType::Int64: return num_.i64;
    case VariantType::Currency: {
        // Round half to even on the four decimals.
        std::int64_t q = num_.i64 / kCurrencyScale, r = num_.i64 % kCurrencyScale;
        // Doubles the remainder to find the half: 2.5 is quotient 2 with remainder 5000, and as 2
        // is even it stays; 3.5 goes up to 4. The second branch does the same below zero.
        if (r * 2 > kCurrencyScale || (r * 2 == kCurrencyScale && (q & 1)))
            ++q;
        else if (r * 2 < -kCurrencyScale || (r * 2 == -kCurrencyScale && (q & 1)))
            --q;
        return q;
    }
    case VariantType::Double:
    case VariantType::Date: {
        std::int64_t out;
        if (!RoundToInt64(num_.d, out))
            Overflow();
        return out;
    }
    case VariantType::String: {
        Variant n;
        // Text with a fraction becomes a Double first and is then rounded, so "2.5" gives 2.
        if (!StringToNumber(str_, n))
            CastError(type_, VariantType::Int64);
        return n.AsInt64();
    }
    case VariantType::Null:
    case VariantType::ByteArray: break;
    }
    CastError(type_, VariantType::Int64);
}

std::int32_t Variant::AsInteger() const
{
    // Tested here so that the message names Integer; AsInt64 would report Int64 as the target.
    if (type_ == VariantType::Null || type_ == VariantType::ByteArray)
        CastError(type_, VariantType::Integer);
    std::int64_t v = AsInt64();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        Overflow();
    return static_cast<std::int32_t>(v);
}

double Variant::AsDouble() const
{
    switch (type_) {
    case VariantType::Empty: return 0;
    case VariantType::Boolean: return num_.b ? -1 : 0;
    case VariantType::Integer: return num_.i32;
    // Above 2^53 neighbouring integers can give the same double, so exact work on Int64 must not
    // pass through here.
    case VariantType::Int64: return static_cast<double>(num_.i64);
    case VariantType::Currency: return static_cast<double>(num_.i64) / kCurrencyScale;
    case VariantType::Double:
    case VariantType::Date: return num_.d;
    case VariantType::String: {
        double d;
        if (!TryParseFloat(str_, '.', d))
            CastError(type_, VariantType::Double);
        return d;
    }
    case VariantType::Null:
    case VariantType::ByteArray: break;
    }
    CastError(type_, VariantType::Double);
}

std::int64_t Variant::AsCurrencyScaled() const
{
    switch (type_) {
    case VariantType::Currency: return num_.i64;
    case VariantType::Integer:
    case VariantType::Int64:
    case VariantType::Boolean:
    case VariantType::Empty: {
        std::int64_t r;
        // Whole numbers are scaled in integer arithmetic, which keeps every digit that a double
        // could lose. Double, Date and String go through FromCurrency and are rounded.
        if (__builtin_mul_overflow(AsInt64(), kCurrencyScale, &r))
            Overflow();
        return r;
    }
    case VariantType::Null:
    case VariantType::ByteArray: CastError(type_, VariantType::Currency);
    default: return FromCurrency(AsDouble()).num_.i64;
    }
}

double Variant::AsDate() const
{
    if (type_ == VariantType::String) {
        // Dates written by AsString read back; any other text as a day number.
        const std::string& s = str_;
        int y, m, d, hh = 0, mm = 0, ss = 0;
        std::string_view t = TrimView(s);
        // Reads exactly len digits at pos and refuses signs, blanks and text that is too short.
        auto num = [&](size_t pos, size_t len, int& out) {
            if (pos + len > t.size())
                return false;
            out = 0;
            for (size_t i = pos; i < pos + len; ++i) {
                if (t[i] < '0' || t[i] > '9')
                    return false;
                out = out * 10 + (t[i] - '0');
            }
            return true;
        };
        // The length is tested first, so the fixed positions that follow lie inside the text. Only
        // "YYYY-MM-DD", alone or with " HH:MM:SS", is taken; other text falls through to be read
        // as a day number.
        if ((t.size() == 10 || t.size() == 19) && num(0, 4, y) && t[4] == '-' && num(5, 2, m) && t[7] == '-' &&
            num(8, 2, d) && m >= 1 && m <= 12 && d >= 1 && d <= 31 &&
            (t.size() == 10 || (t[10] == ' ' && num(11, 2, hh) && t[13] == ':' && num(14, 2, mm) && t[16] == ':' &&
                                num(17, 2, ss) && hh < 24 && mm < 60 && ss < 60))) {
            // Days from civil, then shifted to the 1899-12-30 epoch.
            std::int64_t yy = y - (m <= 2);
            // The reverse of CivilFromDays, again with years that begin in March. For 1970-01-01
            // the year is 1969, so era 4, year 369 of it, day 306 and day 135080 of the era.
            const std::int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
            const unsigned yoe = static_cast<unsigned>(yy - era * 400);
            const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
            const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
            // The first constant moves the count to 1970 and the second to 1899-12-30, so
            // 1970-01-01 comes out as 25569.
            std::int64_t days = era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 25569;
            // Before the epoch the time of day counts away from zero
            // (-1.25 is 1899-12-29 06:00), as the date type defines it.
            double time = (hh * 3600 + mm * 60 + ss) / 86400.0;
            return days < 0 ? static_cast<double>(days) - time : static_cast<double>(days) + time;
        }
    }
    if (type_ == VariantType::Null || type_ == VariantType::ByteArray)
        CastError(type_, VariantType::Date);
    // Numbers serve as day counts as they are; text that is no number raises the conversion error.
    return AsDouble();
}

// Null raises an error here; VarToStr is the form that gives empty text for it.
std::string Variant::AsString() const
{
    switch (type_) {
    case VariantType::Empty: return std::string();
    case VariantType::Boolean: return num_.b ? "True" : "False";
    case VariantType::Integer: return std::to_string(num_.i32);
    case VariantType::Int64: return std::to_string(num_.i64);
    case VariantType::Currency: return CurrencyToString(num_.i64);
    case VariantType::Double: return FormatFloatGeneral(num_.d);
    case VariantType::Date: return DateToString(num_.d);
    case VariantType::String: return str_;
    case VariantType::Null:
    case VariantType::ByteArray: break;
    }
    CastError(type_, VariantType::String);
}

Variant Variant::ConvertTo(VariantType type) const
{
    // Empty and Null keep their type whatever target is asked for, so the result need not have the
    // requested type.
    if (type_ == type || type_ == VariantType::Empty || type_ == VariantType::Null)
        return *this;
    switch (type) {
    case VariantType::Boolean: return Variant(AsBoolean());
    case VariantType::Integer: return Variant(static_cast<int>(AsInteger()));
    case VariantType::Int64: return Variant(static_cast<long long>(AsInt64()));
    case VariantType::Double: return Variant(AsDouble());
    case VariantType::Currency: return FromCurrencyScaled(AsCurrencyScaled());
    case VariantType::Date: return FromDate(AsDate());
    case VariantType::String: return Variant(AsString());
    case VariantType::Empty: return Variant();
    case VariantType::Null: return Null();
    case VariantType::ByteArray: break;
    }
    CastError(type_, type);
}

Variant operator+(const Variant& a, const Variant& b)
{
    bool as = a.IsString(), bs = b.IsString();
    // Two texts are joined, and so is a text with Empty: "1" + "2" is "12". A text with a number
    // is added instead, so "1" + 2 is 3.
    if ((as && (bs || b.IsEmpty())) || (bs && a.IsEmpty()))
        return Variant(a.AsString() + b.AsString());
    return Arithmetic(Op::Add, a, b);
}

Variant operator-(const Variant& a, const Variant& b) { return Arithmetic(Op::Sub, a, b); }
Variant operator*(const Variant& a, const Variant& b) { return Arithmetic(Op::Mul, a, b); }
Variant operator/(const Variant& a, const Variant& b) { return Arithmetic(Op::Div, a, b); }

Variant operator-(const Variant& a)
{
    if (a.IsNull())
        return a;
    Variant n = Numeric(a);
    switch (n.Type()) {
    // Subtracting from 0 reuses the overflow rules of IntegerOp: negating the lowest Integer gives
    // the Int64 2147483648, and the lowest Int64 gives a Double.
    case VariantType::Integer: return IntegerOp(Op::Sub, 0, n.AsInt64(), true);
    case VariantType::Int64: return IntegerOp(Op::Sub, 0, n.AsInt64(), false);
    case VariantType::Currency:
        // The lowest scaled value has no positive counterpart in 64 bits, and Currency does not
        // widen as integers do.
        if (n.AsCurrencyScaled() == std::numeric_limits<std::int64_t>::min())
            Overflow();
        return Variant::FromCurrencyScaled(-n.AsCurrencyScaled());
    case VariantType::Date: return Variant::FromDate(-n.AsDouble());
    default: return Variant(-n.AsDouble());
    }
}

static Variant IntegralOp(const Variant& a, const Variant& b, bool mod)
{
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    // Operands are rounded to whole numbers before dividing, so 7.5 div 2 is 8 div 2 = 4. A
    // divisor such as 0.4 rounds to 0 and raises EZeroDivide.
    std::int64_t x = Numeric(a).AsInt64(), y = Numeric(b).AsInt64();
    if (y == 0)
        throw EZeroDivide();
    // INT64_MIN / -1 is the one quotient that does not fit.
    if (x == std::numeric_limits<std::int64_t>::min() && y == -1) {
        // The remainder is plainly 0, but C++ leaves % undefined for this pair too, so it must not
        // reach the division below.
        if (mod)
            return Variant(0);
        Overflow();
    }
    // Both forms cut toward zero: -7 div 2 is -3 and -7 mod 2 is -1, so the remainder takes the
    // sign of a.
    std::int64_t r = mod ? x % y : x / y;
    // The type follows the size of the result alone; two Int64 operands can give an Integer,
    // unlike in IntegerOp.
    if (r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<int>(r));
    return Variant(static_cast<long long>(r));
}

Variant Variant::IntDiv(const Variant& a, const Variant& b) { return IntegralOp(a, b, false); }
Variant Variant::Mod(const Variant& a, const Variant& b) { return IntegralOp(a, b, true); }

// op is 0 for and, 1 for or, and anything else for exclusive or. Null in either operand gives
// Null, even beside a False.
static Variant Logical(const Variant& a, const Variant& b, int op)
{
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    bool ab = a.Type() == VariantType::Boolean || a.IsEmpty();
    bool bb = b.Type() == VariantType::Boolean || b.IsEmpty();
    // The result is Boolean when one side is Boolean and the other is Boolean or Empty. Two Empty
    // values go on as integers and give the Integer 0.
    if (ab && bb && (a.Type() == VariantType::Boolean || b.Type() == VariantType::Boolean)) {
        bool x = a.AsBoolean(), y = b.AsBoolean();
        return Variant(op == 0 ? (x && y) : op == 1 ? (x || y) : (x != y));
    }
    // A Boolean beside a number works on bits: True is -1, so True and 6 is 6.
    std::int64_t x = Numeric(a).AsInt64(), y = Numeric(b).AsInt64();
    std::int64_t r = op == 0 ? (x & y) : op == 1 ? (x | y) : (x ^ y);
    if (r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<int>(r));
    return Variant(static_cast<long long>(r));
}

Variant Variant::And(const Variant& a, const Variant& b) { return Logical(a, b, 0); }
Variant Variant::Or(const Variant& a, const Variant& b) { return Logical(a, b, 1); }
Variant Variant::Xor(const Variant& a, const Variant& b) { return Logical(a, b, 2); }

Variant Variant::Not(const Variant& a)
{
    if (a.IsNull())
        return a;
    if (a.Type() == VariantType::Boolean)
        return Variant(!a.AsBoolean());
    // Flips the bits of the rounded number: 5 gives -6, and Empty, read as 0, gives -1.
    std::int64_t r = ~Numeric(a).AsInt64();
    if (r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<int>(r));
    return Variant(static_cast<long long>(r));
}

// Joins as text whatever the types, so 1 and 2 give "12" where operator+ gives 3. Empty adds
// nothing and a byte array raises the conversion error.
Variant Variant::Concat(const Variant& a, const Variant& b)
{
    if (a.IsNull() || b.IsNull())
        return Null();
    return Variant(a.AsString() + b.AsString());
}

// The special types are settled first, so the later steps can convert without meeting Null or a
// byte array.
VariantRelation Variant::Compare(const Variant& a, const Variant& b)
{
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull() ? VariantRelation::Equal : VariantRelation::NotEqual;
    if (a.IsEmpty() && b.IsEmpty())
        return VariantRelation::Equal;
    if (a.IsByteArray() || b.IsByteArray())
        return a.IsByteArray() && b.IsByteArray() ? OrderText(a.str_, b.str_) : VariantRelation::NotEqual;
    if (a.IsString() || b.IsString()) {
        // Two texts are compared as text even when both read as numbers: "10" comes before "9".
        if (a.IsString() && b.IsString())
            return OrderText(a.str_, b.str_);
        // Beside a text, Empty counts as empty text rather than as 0, so it equals "" and differs
        // from "0".
        if (a.IsEmpty() || b.IsEmpty())
            return OrderText(a.AsString(), b.AsString());
        const Variant& s = a.IsString() ? a : b;
        Variant n;
        // Text that reads as a number is compared by value, so "10" is greater than 9. The second
        // call gets no text and cannot recurse further; a and b keep their places so that Less and
        // Greater are not swapped.
        if (StringToNumber(s.str_, n))
            return a.IsString() ? Compare(n, b) : Compare(a, n);
        return OrderText(a.AsString(), b.AsString());
    }
    // As True becomes -1 it orders before False, and Empty equals both 0 and False.
    Variant x = Numeric(a), y = Numeric(b);
    // Integers are compared as integers, since as doubles two large neighbours could come out
    // equal.
    if (x.IsOrdinal() && y.IsOrdinal()) {
        std::int64_t i = x.AsInt64(), j = y.AsInt64();
        return i < j ? VariantRelation::Less : i > j ? VariantRelation::Greater : VariantRelation::Equal;
    }
    if (x.Type() == VariantType::Currency && y.Type() == VariantType::Currency)
        return x.num_.i64 < y.num_.i64   ? VariantRelation::Less
               : x.num_.i64 > y.num_.i64 ? VariantRelation::Greater
                                         : VariantRelation::Equal;
    // Mixed number types and dates meet as doubles; a NaN on either side gives NotEqual.
    return Order(x.AsDouble(), y.AsDouble());
}

// Stricter than Compare: the types must match, so the Integer 1 and the Double 1 are not identical
// though Compare finds them equal. It converts nothing and so raises nothing.
bool Variant::Identical(const Variant& other) const noexcept
{
    if (type_ != other.type_)
        return false;
    switch (type_) {
    case VariantType::Empty:
    case VariantType::Null: return true;
    case VariantType::Boolean: return num_.b == other.num_.b;
    case VariantType::Integer: return num_.i32 == other.num_.i32;
    case VariantType::Int64:
    case VariantType::Currency: return num_.i64 == other.num_.i64;
    case VariantType::Double:
    // NaN counts as identical to NaN, so an unchanged value is not taken for a changed one.
    case VariantType::Date: return num_.d == other.num_.d || (std::isnan(num_.d) && std::isnan(other.num_.d));
    case VariantType::String:
    case VariantType::ByteArray: return str_ == other.str_;
    }
    return false;
}

// Only Null is softened to empty text; a byte array still raises the conversion error.
std::string VarToStr(const Variant& v) { return v.IsNull() ? std::string() : v.AsString(); }
