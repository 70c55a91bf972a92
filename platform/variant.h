#pragma once
// Variant: the dynamically typed value that attribute fields, the query
// language, data sources and the expression calculator exchange.
//
// Types: Empty (unassigned), Null, Boolean, Integer (32-bit), Int64, Double,
// Currency (64-bit fixed point, four decimals), Date (days since 1899-12-30
// as a double, the fraction is the time of day), String (UTF-8) and
// ByteArray (raw bytes, such as WKB geometry).
//
// Conversions (As...):
//   - Empty reads as 0, False or "". Null cannot be converted: every As...
//     raises EVariantError (VarToStr gives "" for it).
//   - Boolean True is the integer -1 and False 0; a number is True when it is
//     not 0; a string is True for "true" and False for "false" (any case),
//     otherwise it is read as a number.
//   - Double, Currency and Date to an integer round to nearest, ties to even;
//     a value outside the integer's range raises EVariantError.
//   - A string is read as a number with '.' as separator (integers exactly,
//     other texts as double); a text that is not a number raises
//     EVariantError.
//   - To string: integers in decimal; Double in the general format (15
//     significant digits, '.'); Currency with up to four decimals; Boolean
//     "True"/"False"; Date "YYYY-MM-DD", with " hh:nn:ss" when it has a time.
//
// Arithmetic (+ - * / IntDiv Mod, unary -):
//   - Null in either operand gives Null.
//   - + with two strings (or a string and Empty) concatenates.
//   - Otherwise strings are read as numbers (EVariantError when not numeric),
//     Empty is the Integer 0 and Boolean the Integer -1 / 0.
//   - The result type is the wider operand type in the order Integer, Int64,
//     Currency, Double; Integer overflow widens to Int64, Int64 overflow to
//     Double. Date with a number gives a Date for + and -, and Date - Date
//     gives a Double (days); * and / of dates work on the day numbers and
//     give Double.
//   - / always divides in floating point and gives Double (Currency when an
//     operand is Currency and the other is not Double).
//   - IntDiv and Mod round their operands to 64-bit integers and give an
//     Integer when the result fits, else Int64.
//   - Division by zero (/, IntDiv, Mod) raises EZeroDivide.
//   - And, Or, Xor: two Booleans (or Boolean and Empty) give a Boolean;
//     otherwise the operands are rounded to integers and combined bitwise.
//     Not of a Boolean is its negation, of a number the bitwise complement.
//
// Concatenation (Concat): Null gives Null; otherwise both operands as
// strings (Empty as "").
//
// Comparison (Compare and the operators):
//   - Null equals Null and nothing else; it is neither less nor greater than
//     anything, so every ordering comparison with Null is false.
//   - Empty compares as "" against a string and as 0 against anything else.
//   - Two strings compare by code point (case matters).
//   - A string and a number (or Boolean or Date) compare as numbers when the
//     string reads as a number, otherwise as strings (the number written as
//     a string).
//   - Two byte arrays compare byte by byte; a byte array and anything else
//     are NotEqual. Byte arrays take part in no conversion or arithmetic
//     (EVariantError).
//   - All other pairs compare as numbers (Boolean -1 / 0, Date its day
//     number); two integers exactly, otherwise as doubles.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class VariantType : std::uint8_t {
    Empty,
    Null,
    Boolean,
    Integer,
    Int64,
    Double,
    Currency,
    Date,
    String,
    ByteArray
};

enum class VariantRelation { Less, Equal, Greater, NotEqual };

class Variant {
public:
    Variant() noexcept : type_(VariantType::Empty) { num_.i64 = 0; }
    Variant(bool v) noexcept : type_(VariantType::Boolean)
    {
        num_.i64 = 0;
        num_.b = v;
    }
    Variant(int v) noexcept : type_(VariantType::Integer)
    {
        num_.i64 = 0;
        num_.i32 = v;
    }
    Variant(long v) noexcept : type_(VariantType::Int64) { num_.i64 = v; }
    Variant(long long v) noexcept : type_(VariantType::Int64) { num_.i64 = v; }
    // Unsigned values take the narrowest type that holds them: Integer,
    // Int64, or Double beyond the range of Int64.
    Variant(unsigned int v) noexcept;
    Variant(unsigned long v) noexcept;
    Variant(unsigned long long v) noexcept;
    Variant(double v) noexcept : type_(VariantType::Double) { num_.d = v; }
    Variant(const char* v) : type_(VariantType::String), str_(v ? v : "") { num_.i64 = 0; }
    Variant(std::string_view v) : type_(VariantType::String), str_(v) { num_.i64 = 0; }
    Variant(const std::string& v) : type_(VariantType::String), str_(v) { num_.i64 = 0; }
    Variant(std::string&& v) noexcept : type_(VariantType::String), str_(std::move(v)) { num_.i64 = 0; }

    static Variant Unassigned() noexcept { return Variant(); }
    static Variant Null() noexcept;
    // Currency from its scaled value (units of 1/10000).
    static Variant FromCurrencyScaled(std::int64_t scaled) noexcept;
    // Currency from a double, rounded to four decimals; EVariantError when out of range.
    static Variant FromCurrency(double value);
    static Variant FromDate(double days) noexcept;
    static Variant FromBytes(std::span<const std::uint8_t> bytes);
    static Variant FromBytes(std::string_view bytes);

    VariantType Type() const noexcept { return type_; }
    bool IsEmpty() const noexcept { return type_ == VariantType::Empty; }
    bool IsNull() const noexcept { return type_ == VariantType::Null; }
    bool IsString() const noexcept { return type_ == VariantType::String; }
    // Integer, Int64, Double or Currency (not Boolean, not Date).
    bool IsNumeric() const noexcept;
    // Integer or Int64.
    bool IsOrdinal() const noexcept;
    // A short English name of the type ("Empty", "Integer" ...) for messages.
    static const char* TypeName(VariantType type) noexcept;

    bool AsBoolean() const;
    std::int32_t AsInteger() const;
    std::int64_t AsInt64() const;
    double AsDouble() const;
    std::int64_t AsCurrencyScaled() const;
    double AsDate() const;
    std::string AsString() const;
    // Direct access to a String variant's text; empty for other types.
    const std::string& StringRef() const noexcept { return str_; }
    bool IsByteArray() const noexcept { return type_ == VariantType::ByteArray; }
    // The bytes of a ByteArray variant; empty for other types.
    std::span<const std::uint8_t> Bytes() const noexcept
    {
        if (type_ != VariantType::ByteArray)
            return {};
        return {reinterpret_cast<const std::uint8_t*>(str_.data()), str_.size()};
    }

    // The value converted to the given type (Empty and Null stay as they are).
    Variant ConvertTo(VariantType type) const;

    friend Variant operator+(const Variant& a, const Variant& b);
    friend Variant operator-(const Variant& a, const Variant& b);
    friend Variant operator*(const Variant& a, const Variant& b);
    friend Variant operator/(const Variant& a, const Variant& b);
    friend Variant operator-(const Variant& a);
    static Variant IntDiv(const Variant& a, const Variant& b);
    static Variant Mod(const Variant& a, const Variant& b);
    static Variant And(const Variant& a, const Variant& b);
    static Variant Or(const Variant& a, const Variant& b);
    static Variant Xor(const Variant& a, const Variant& b);
    static Variant Not(const Variant& a);
    static Variant Concat(const Variant& a, const Variant& b);

    static VariantRelation Compare(const Variant& a, const Variant& b);
    friend bool operator==(const Variant& a, const Variant& b) { return Compare(a, b) == VariantRelation::Equal; }
    friend bool operator!=(const Variant& a, const Variant& b) { return Compare(a, b) != VariantRelation::Equal; }
    friend bool operator<(const Variant& a, const Variant& b) { return Compare(a, b) == VariantRelation::Less; }
    friend bool operator>(const Variant& a, const Variant& b) { return Compare(a, b) == VariantRelation::Greater; }
    friend bool operator<=(const Variant& a, const Variant& b)
    {
        VariantRelation r = Compare(a, b);
        return r == VariantRelation::Less || r == VariantRelation::Equal;
    }
    friend bool operator>=(const Variant& a, const Variant& b)
    {
        VariantRelation r = Compare(a, b);
        return r == VariantRelation::Greater || r == VariantRelation::Equal;
    }

    // Same type and same value, bit for bit (Null == Null, Empty == Empty);
    // unlike ==, 1 and 1.0 or "1" and 1 are not identical.
    bool Identical(const Variant& other) const noexcept;

private:
    VariantType type_;
    union {
        bool b;
        std::int32_t i32;
        std::int64_t i64;
        double d;
    } num_;
    std::string str_;
};

// The value as text; "" for Null and Empty.
std::string VarToStr(const Variant& v);
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
