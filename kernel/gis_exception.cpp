/*
 * Builds the text of kernel errors and the exception that carries it. A numbered error is first
 * looked up as a message text, then takes the same path as a literal text: FormatOrFail fills in
 * the name and the integer, and GisFormatMessage falls back to the unformatted text when that
 * fails. The exception also keeps the bare name and value, so a handler need not parse the
 * message.
 */
#include "kernel/gis_exception.h"

#include <optional>

#include "kernel/gis_messages.h"

namespace {

// One directive of the format language; nullopt when the text does not fit
// the arguments.
std::optional<std::string> FormatOrFail(const std::string& text, const std::string& name, int value)
{
    std::string out;
    out.reserve(text.size() + name.size() + 12);
    int next = 0; // index of the next argument: 0 the name, 1 the integer
    size_t i = 0;
    const size_t n = text.size();
    // Reads a run of digits and tells whether there was one. Accumulation stops once the result
    // reaches 100000, so it cannot exceed 999999 or overflow, yet the remaining digits are still
    // consumed.
    auto number = [&](size_t& pos, int& result) {
        bool any = false;
        result = 0;
        while (pos < n && text[pos] >= '0' && text[pos] <= '9') {
            if (result < 100000)
                result = result * 10 + (text[pos] - '0');
            ++pos;
            any = true;
        }
        return any;
    };
    while (i < n) {
        char c = text[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        ++i;
        if (i >= n)
            return std::nullopt;
        if (text[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        // [index ":"] ["-"] [width] ["." precision] type
        size_t save = i;
        int index = -1, width = -1, precision = -1;
        int num;
        // Leading digits may be an index or a width, and the colon decides. "%1:d" gives index 1;
        // for "%5d" the position goes back and 5 is read again as the width.
        if (number(i, num) && i < n && text[i] == ':') {
            index = num;
            ++i;
        } else {
            i = save;
        }
        bool left = false;
        if (i < n && text[i] == '-') {
            left = true;
            ++i;
        }
        if (number(i, num))
            width = num;
        if (i < n && text[i] == '.') {
            ++i;
            if (!number(i, precision))
                return std::nullopt;
        }
        if (i >= n)
            return std::nullopt;
        // Setting bit 0x20 makes an ASCII letter lower case, so "%S" and "%D" work too.
        char type = static_cast<char>(text[i] | 0x20);
        ++i;
        int arg = index >= 0 ? index : next;
        // An explicit index also moves the sequence: in "%1:d %s" the "%s" asks for argument 2 and
        // the whole format fails.
        next = arg + 1;
        std::string piece;
        if (type == 's') {
            if (arg != 0)
                return std::nullopt;
            // Precision shortens the name: "%.3s" with "Layer" gives "Lay".
            piece = precision >= 0 && static_cast<size_t>(precision) < name.size()
                        ? name.substr(0, static_cast<size_t>(precision))
                        : name;
        } else if (type == 'd' || type == 'u' || type == 'x') {
            if (arg != 1)
                return std::nullopt;
            if (type == 'x') {
                static const char hex[] = "0123456789ABCDEF";
                // Unsigned, so -1 prints as FFFFFFFF and the shift ends at zero. The loop runs at
                // least once, which gives "0" for zero.
                unsigned v = static_cast<unsigned>(value);
                do {
                    piece.insert(piece.begin(), hex[v & 15]);
                    v >>= 4;
                } while (v);
            } else {
                // The wider type lets the smallest int be negated without overflow.
                long long v = type == 'u' ? static_cast<long long>(static_cast<unsigned>(value)) : value;
                bool neg = v < 0;
                piece = std::to_string(neg ? -v : v);
                // Zeros go in before the sign, so -7 with "%.3d" becomes "-007".
                if (precision > 0 && piece.size() < static_cast<size_t>(precision))
                    piece.insert(0, static_cast<size_t>(precision) - piece.size(), '0');
                if (neg)
                    piece.insert(piece.begin(), '-');
            }
            if (type == 'x' && precision > 0 && piece.size() < static_cast<size_t>(precision))
                piece.insert(0, static_cast<size_t>(precision) - piece.size(), '0');
        } else {
            return std::nullopt;
        }
        // Width comes last and counts the sign and zeros: 42 with "%5d" gets three blanks in
        // front, with "%-5d" three behind.
        if (width > 0 && piece.size() < static_cast<size_t>(width)) {
            std::string pad(static_cast<size_t>(width) - piece.size(), ' ');
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}

} // namespace

std::string GisFormatMessage(const std::string& text, const std::string& name, int value)
{
    std::optional<std::string> formatted = FormatOrFail(text, name, value);
    return formatted ? *formatted : text;
}

EGIS_Exception::EGIS_Exception(const std::string& text, const std::string& name, int value)
    : Exception(GisFormatMessage(text, name, value)), name_(name), value_(value)
{
}

// Pads an unknown number to four digits, so 36 gives "0036". The size test keeps the unsigned
// subtraction from wrapping for five digits or more.
static std::string NumberedText(int number)
{
    const std::string& text = GisErrorText(number);
    if (!text.empty())
        return text;
    std::string digits = std::to_string(number);
    return std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

EGIS_Exception::EGIS_Exception(int number, const std::string& name, int value)
    : EGIS_Exception(NumberedText(number), name, value)
{
}
