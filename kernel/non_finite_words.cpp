/*
 * Matches the whole trimmed text against the words, and leaves value untouched when it returns
 * false.
 */
#include "kernel/non_finite_words.h"

#include <limits>

#include "platform/text.h"

bool GisTryNonFiniteWord(std::string_view text, double& value)
{
    std::string_view t = TrimView(text);
    const bool minus = !t.empty() && t[0] == '-';
    // One sign at most is removed: "+inf" passes, "--inf" does not, and "-NaN" gives plain NaN.
    if (!t.empty() && (t[0] == '-' || t[0] == '+'))
        t.remove_prefix(1);
    if (AsciiSameText(t, "NaN")) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (AsciiSameText(t, "Infinity") || AsciiSameText(t, "Inf")) {
        value = minus ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    return false;
}
