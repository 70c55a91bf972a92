/*
 * Writes a date-time number as text by a pattern. FormatDateTime first turns the number into
 * calendar and clock fields with Decode, which also rejects values out of range, and then Format
 * walks the pattern and appends a piece for each token. Tokens for standard formats call Format
 * again with a fixed pattern, limited by a depth count. AppendShortDate shares Decode but normally
 * builds its ten characters directly. The tables and settings are constants, so no state is kept
 * between calls.
 */
#include "platform/date_time_format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/errors.h"

namespace {

constexpr const char* kShortMonths[12] = {"sty", "lut", "mar", "kwi", "maj", "cze",
                                          "lip", "sie", "wrz", "paź", "lis", "gru"};
constexpr const char* kLongMonths[12] = {"styczeń", "luty",     "marzec",   "kwiecień",    "maj",      "czerwiec",
                                         "lipiec",  "sierpień", "wrzesień", "październik", "listopad", "grudzień"};
constexpr const char* kShortDays[7] = {"N", "Pn", "Wt", "Śr", "Cz", "Pt", "So"};
constexpr const char* kLongDays[7] = {"niedziela", "poniedziałek", "wtorek", "środa", "czwartek", "piątek", "sobota"};
constexpr std::string_view kShortDateFormat = "yyyy-mm-dd";
constexpr std::string_view kLongDateFormat = "d mmmm yyyy";
constexpr std::string_view kShortTimeFormat = "hh:nn";
constexpr std::string_view kLongTimeFormat = "hh:nn:ss";
constexpr char kDateSeparator = '-';
constexpr char kTimeSeparator = ':';
// 9999-12-31 and 0001-01-01 as days since 1899-12-30.
constexpr double kMaxDays = 2958465.0;
constexpr double kMinDays = -693593.0;

struct Parts {
    int Year, Month, Day, DayOfWeek; // day of week 0 = Sunday
    int Hour, Minute, Second, Millisecond;
    bool HasTime;
};

Parts Decode(double value)
{
    // The upper bound leaves room for times on the last day and also admits exactly the midnight
    // after it, which AppendShortDate has to handle.
    if (!std::isfinite(value) || value > kMaxDays + 1 || value < kMinDays)
        throw EConvertError("Invalid argument to date encode");
    // Truncation goes toward zero and the fraction is later taken without its sign, so -1.25 is
    // 06:00 on 1899-12-29.
    const double whole = std::trunc(value);
    // Days since 1970-01-01, then the civil date (proleptic Gregorian).
    std::int64_t z = static_cast<std::int64_t>(whole) - 25569 + 719468;
    // The calendar repeats every 400 years, or 146097 days, and years are counted from 1 March so
    // that a leap day comes last. For 45000, z is 738899, era 5, doe 8414, yoe 23 and doy 14,
    // which ends as 2023-03-15.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    Parts p{};
    p.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March, so 0-9 are March to December and 10-11 are January and
    // February, which belong to the next civil year.
    p.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    p.Year = static_cast<int>(yoe + era * 400 + (p.Month <= 2 ? 1 : 0));
    // 1899-12-30 was a Saturday.
    const std::int64_t days = static_cast<std::int64_t>(whole);
    // Adding 7 keeps the remainder from going negative before 1899-12-30, and 6 is the index of
    // Saturday: 45000 leaves 4, and 17 % 7 = 3 is Wednesday.
    p.DayOfWeek = static_cast<int>(((days % 7) + 7 + 6) % 7);
    std::int64_t ms = std::llround(std::fabs(value - whole) * 86400000.0);
    // The date is already fixed, so a time that rounds up to a full day is held at 23:59:59.999.
    if (ms > 86399999)
        ms = 86399999;
    p.HasTime = ms != 0;
    p.Hour = static_cast<int>(ms / 3600000);
    p.Minute = static_cast<int>(ms / 60000 % 60);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.Millisecond = static_cast<int>(ms % 1000);
    return p;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// word must be in upper case, and at must not exceed text.size(), or the subtraction wraps around.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word)
{
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Upper(text[at + i]) != word[i])
            return false;
    return true;
}

// digits is a minimum width: 7 with 2 gives 07, while a longer number is written whole.
void AppendNumber(std::string& out, int value, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", digits, value);
    out += buf;
}

// Whether the rest of the pattern holds an AM/PM marker, which turns hours
// into the 12-hour clock.
bool UsesTwelveHours(std::string_view format, std::size_t from)
{
    // Only what follows the hour counts, so in "am/pm h" the hour stays on the 24-hour clock.
    // Quoted text is skipped, and an unclosed quote hides the rest.
    for (std::size_t i = from; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '\'' || c == '"') {
            const std::size_t end = format.find(c, i + 1);
            if (end == std::string_view::npos)
                return false;
            i = end;
        } else if (StartsWithNoCase(format, i, "AM/PM") || StartsWithNoCase(format, i, "A/P") ||
                   StartsWithNoCase(format, i, "AMPM")) {
            return true;
        }
    }
    return false;
}

void Format(std::string& out, std::string_view format, const Parts& p, int depth)
{
    // Nested standard formats go one level deep, as in the original.
    if (depth > 2)
        return;
    // True while an hour is the last letter token; separators and quoted text leave it alone. It
    // decides whether M means minutes or month.
    bool afterHour = false;
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        const char u = Upper(c);
        std::size_t run = 1;
        if (std::string_view("YMDHNSZT").find(u) != std::string_view::npos)
            while (i + run < format.size() && Upper(format[i + run]) == u)
                ++run;
        bool hourToken = false;
        switch (u) {
        case 'Y':
            if (run <= 2)
                AppendNumber(out, p.Year % 100, 2);
            else
                AppendNumber(out, p.Year, 4);
            break;
        case 'M':
            if (afterHour)
                AppendNumber(out, p.Minute, run == 1 ? 1 : 2);
            else if (run <= 2)
                AppendNumber(out, p.Month, static_cast<int>(run));
            else
                out += (run == 3 ? kShortMonths : kLongMonths)[p.Month - 1];
            break;
        case 'D':
            if (run <= 2)
                AppendNumber(out, p.Day, static_cast<int>(run));
            else if (run == 3)
                out += kShortDays[p.DayOfWeek];
            else if (run == 4)
                out += kLongDays[p.DayOfWeek];
            else
                Format(out, run == 5 ? kShortDateFormat : kLongDateFormat, p, depth + 1);
            break;
        case 'H': {
            const bool twelveHours = UsesTwelveHours(format, i + run);
            int hour = p.Hour;
            if (twelveHours) {
                // Hours 0 and 12 both show as 12, so 00:30 with "h:nn am/pm" gives "12:30 am".
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            AppendNumber(out, hour, run == 1 ? 1 : 2);
            hourToken = true;
            break;
        }
        case 'N': AppendNumber(out, p.Minute, run == 1 ? 1 : 2); break;
        case 'S': AppendNumber(out, p.Second, run == 1 ? 1 : 2); break;
        case 'Z': AppendNumber(out, p.Millisecond, run == 1 ? 1 : 3); break;
        case 'T': Format(out, run == 1 ? kShortTimeFormat : kLongTimeFormat, p, depth + 1); break;
        case 'C':
            Format(out, kShortDateFormat, p, depth + 1);
            // HasTime comes from the rounded milliseconds, so a fraction under half a millisecond
            // still prints as a date alone.
            if (p.HasTime) {
                out += ' ';
                Format(out, kLongTimeFormat, p, depth + 1);
            }
            break;
        case 'A':
            if (StartsWithNoCase(format, i, "AM/PM")) {
                out += p.Hour < 12 ? format.substr(i, 2) : format.substr(i + 3, 2);
                run = 5;
            } else if (StartsWithNoCase(format, i, "A/P")) {
                out += p.Hour < 12 ? format[i] : format[i + 2];
                run = 3;
            } else if (StartsWithNoCase(format, i, "AMPM")) {
                // The Polish settings have no AM and PM texts.
                run = 4;
            } else {
                out += c;
            }
            break;
        case '/': out += kDateSeparator; break;
        case ':': out += kTimeSeparator; break;
        case '\'':
        case '"': {
            const std::size_t end = format.find(c, i + 1);
            // An unclosed quote takes the rest of the pattern. For 'r.' stop is i + 3, two
            // characters are copied and run is 4, closing quote included.
            const std::size_t stop = end == std::string_view::npos ? format.size() : end;
            out += format.substr(i + 1, stop - i - 1);
            run = stop - i + (end == std::string_view::npos ? 0 : 1);
            break;
        }
        default: out += c; break;
        }
        // Only letters count as the previous token: "h:mm" and "h mm" give
        // minutes, "hdmm" a month.
        if (u >= 'A' && u <= 'Z')
            afterHour = hourToken;
        i += run;
    }
}

} // namespace

std::string FormatDateTime(std::string_view format, double value)
{
    const Parts parts = Decode(value);
    std::string out;
    if (format.empty())
        Format(out, "c", parts, 0);
    else
        Format(out, format, parts, 0);
    return out;
}

void AppendShortDate(std::string& out, double value)
{
    const Parts p = Decode(value);
    if (p.Year < 0 || p.Year > 9999) {
        // The day after the calendar's last, which the decoder lets through.
        Format(out, kShortDateFormat, p, 0);
        return;
    }
    // Has to give the same text as kShortDateFormat, so a change to that pattern must be made here
    // too.
    char text[10] = {static_cast<char>('0' + p.Year / 1000),
                     static_cast<char>('0' + p.Year / 100 % 10),
                     static_cast<char>('0' + p.Year / 10 % 10),
                     static_cast<char>('0' + p.Year % 10),
                     kDateSeparator,
                     static_cast<char>('0' + p.Month / 10),
                     static_cast<char>('0' + p.Month % 10),
                     kDateSeparator,
                     static_cast<char>('0' + p.Day / 10),
                     static_cast<char>('0' + p.Day % 10)};
    out.append(text, sizeof text);
}
