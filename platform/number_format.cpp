/*
 * Turns doubles into text and text into numbers with to_chars and from_chars, which ignore the
 * locale. The general and shortest forms share one path: special values are answered first, then
 * the number is split into digits and a decimal exponent, and these are laid out as plain or
 * exponent notation. Reading goes the other way: the text is checked against the accepted grammar
 * while it is copied with '.' as separator, and only then converted. Both readers write their
 * result only on success.
 */
#include "platform/number_format.h"

#include <charconv>
#include <cmath>

#include "platform/text.h"

namespace {

// Digits of |value| without trailing zeros, and the decimal exponent of the
// first digit: rounded to `precision` significant digits, or with 0 the
// fewest digits that read back as the same double.
void SignificantDigits(double value, int precision, std::string& digits, int& exponent)
{
    char buf[64];
    // Scientific format counts the digits after the point, hence precision - 1. With precision 3,
    // 1234.5 becomes "1.23e+03", which gives the digits "123" and exponent 3.
    auto res = precision > 0 ? std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                                             precision - 1)
                             : std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
    size_t e = s.find('e');
    std::string_view mantissa = s.substr(0, e);
    // from_chars accepts '-' but not '+', so a plus before the exponent is stepped over.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
    digits.clear();
    for (char c : mantissa)
        if (c != '.')
            digits.push_back(c);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
}

// The general format of `digits` (see FormatFloatGeneral), in exponent form
// from exponent `exponentForm` on.
std::string ComposeGeneral(double value, const std::string& digits, int exponent, int exponentForm, char decimal)
{
    std::string out;
    if (value < 0)
        out.push_back('-');
    // The exponent is that of the rounded digits: 999.6 at precision 3 rounds to 1.00e+03, and 3
    // >= 3 makes it "1E3". The lower limit looks at the unrounded value instead.
    if (exponent >= exponentForm || std::fabs(value) < 0.00001) {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back(decimal);
            out.append(digits, 1, std::string::npos);
        }
        out.push_back('E');
        out += std::to_string(exponent);
        return out;
    }
    if (exponent < 0) {
        out.push_back('0');
        out.push_back(decimal);
        // Exponent -1 puts the first digit right after the separator, and each step below adds a
        // zero: 0.0012 has exponent -3, so two zeros come before "12".
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    size_t intDigits = static_cast<size_t>(exponent) + 1;
    // The trailing zeros stripped earlier are put back here: 1200 arrives as "12" with exponent 3,
    // needs four integer digits and gets two zeros.
    if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
    } else {
        // 12.5 arrives as "125" with exponent 1, so two digits go before the separator and the
        // rest after it.
        out.append(digits, 0, intDigits);
        out.push_back(decimal);
        out.append(digits, intDigits, std::string::npos);
    }
    return out;
}

// Returns null for an ordinary number, which tells the caller to go on with the digits. The test
// for zero also catches -0, so no sign is written for it.
const char* SpecialText(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";
    return nullptr;
}

} // namespace

std::string FormatFloatGeneral(double value, int precision, char decimal)
{
    if (const char* special = SpecialText(value))
        return special;
    // A precision of 0 would make SignificantDigits switch to the shortest form, so the lower
    // bound must be 1. Seventeen digits are enough to tell any two doubles apart.
    if (precision < 1)
        precision = 1;
    if (precision > 17)
        precision = 17;
    std::string digits;
    int exponent = 0;
    SignificantDigits(value, precision, digits, exponent);
    return ComposeGeneral(value, digits, exponent, precision, decimal);
}

std::string FormatFloatShortest(double value, char decimal)
{
    if (const char* special = SpecialText(value))
        return special;
    std::string digits;
    int exponent = 0;
    SignificantDigits(value, 0, digits, exponent);
    // The limit stays at 15 although up to 17 digits may come: 1234567890123456 has exponent 15
    // and is written "1.234567890123456E15".
    return ComposeGeneral(value, digits, exponent, 15, decimal);
}

std::string FormatFloatFixed(double value, int decimals, char decimal)
{
    // SpecialText is not used here, because zero must keep its decimals: 0 with two decimals is
    // "0.00".
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (decimals < 0)
        decimals = 0;
    // The largest double has 309 integer digits, which fit here together with the sign and the
    // separator.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string out(buf, static_cast<size_t>(res.ptr - buf));
    if (decimal != '.')
        for (char& c : out)
            if (c == '.')
                c = decimal;
    // "-0.00" reads as a negative zero to nobody's benefit.
    if (out[0] == '-' && out.find_first_not_of("0.,", 1) == std::string::npos)
        out.erase(0, 1);
    return out;
}

bool TryParseFloat(std::string_view text, char decimal, double& out)
{
    std::string_view t = TrimView(text);
    // The number is copied to the stack: a DBF float field is 20
    // characters, past a string's own small buffer, and reading a table
    // must not allocate for each value.
    char onStack[64];
    std::string onHeap;
    char* copy = onStack;
    // Each character read pushes at most one, so a copy as long as the trimmed text is always
    // enough.
    if (t.size() > sizeof onStack) {
        onHeap.resize(t.size());
        copy = onHeap.data();
    }
    size_t copied = 0;
    const auto push = [&](char c) { copy[copied++] = c; };
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        if (t[i] == '-')
            push('-');
        ++i;
    }
    // Digits on both sides of the separator count together, so "5." and ".5" are numbers while a
    // lone separator is not.
    size_t mantissaDigits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        push(t[i++]);
        ++mantissaDigits;
    }
    if (i < t.size() && t[i] == decimal) {
        push('.');
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            push(t[i++]);
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        push('e');
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            push(t[i++]);
        size_t expDigits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            push(t[i++]);
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Whatever the grammar did not consume refuses the text, such as a second separator, or a '.'
    // when the separator is a comma.
    if (i != t.size())
        return false;
    const std::string_view buf(copy, copied);
    double v = 0;
    const char* first = buf.data();
    // from_chars takes no leading '+', and we have dropped it already.
    auto res = std::from_chars(first, first + buf.size(), v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero, overflow is an error (as in the original).
        // Which one it is follows from the decimal exponent of the first
        // significant digit.
        size_t e = buf.find('e');
        std::string_view mant(buf.data(), e == std::string::npos ? buf.size() : e);
        long long exp10 = 0;
        if (e != std::string::npos) {
            std::string_view ex(buf.data() + e + 1, buf.size() - e - 1);
            bool neg = !ex.empty() && ex[0] == '-';
            if (!ex.empty() && (ex[0] == '-' || ex[0] == '+'))
                ex.remove_prefix(1);
            // Exponent texts long enough to overflow are clamped: they are
            // far outside the range of a double either way.
            long long mag = 0;
            for (char c : ex)
                mag = mag > 100000 ? mag : mag * 10 + (c - '0');
            exp10 = neg ? -mag : mag;
        }
        size_t dot = mant.find('.');
        std::string_view intPart = mant.substr(0, dot);
        if (!intPart.empty() && intPart[0] == '-')
            intPart.remove_prefix(1);
        size_t nz = intPart.find_first_not_of('0');
        // The decimal exponent of the first nonzero digit before the written exponent is applied:
        // 2 for "123", -3 for "0.001". A mantissa of zeros counts as 0.
        long long lead;
        if (nz != std::string_view::npos) {
            lead = static_cast<long long>(intPart.size() - nz) - 1;
        } else {
            std::string_view frac = dot == std::string_view::npos ? std::string_view() : mant.substr(dot + 1);
            size_t fnz = frac.find_first_not_of('0');
            lead = fnz == std::string_view::npos ? 0 : -static_cast<long long>(fnz) - 1;
        }
        // Values out of range are either huge or tiny, so the sign of the sum decides. "0.001e400"
        // gives -3 + 400 = 397 and is refused; "1e-400" gives -400 and reads as zero.
        if (lead + exp10 >= 0)
            return false;
        // The underflowed zero keeps the sign of the text.
        v = buf[0] == '-' ? -0.0 : 0.0;
    } else if (res.ec != std::errc() || res.ptr != first + buf.size()) {
        return false;
    }
    out = v;
    return true;
}

bool TryParseInt64(std::string_view text, std::int64_t& out)
{
    std::string_view t = TrimView(text);
    // from_chars handles '-' itself but refuses a '+', so that one is removed first.
    if (!t.empty() && t[0] == '+')
        t.remove_prefix(1);
    if (t.empty())
        return false;
    std::int64_t v = 0;
    auto res = std::from_chars(t.data(), t.data() + t.size(), v, 10);
    // The error code catches overflow, such as 9223372036854775808; the end pointer catches
    // trailing characters, as in "12a".
    if (res.ec != std::errc() || res.ptr != t.data() + t.size())
        return false;
    out = v;
    return true;
}
