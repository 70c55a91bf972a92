#pragma once
// Date-time texts by a format pattern, as the original runtime wrote them
// (FormatDateTime), with the Polish system settings the program was run with:
// short date "yyyy-mm-dd", long date "d mmmm yyyy", short time "hh:nn", long
// time "hh:nn:ss", separators '-' and ':', Polish month and day names.
//
// Pattern letters (any case): y/yy two-digit year, yyy+ four-digit year;
// m/mm month (minutes right after an hour), mmm/mmmm short/long month name;
// d/dd day, ddd/dddd short/long day name, ddddd short date, dddddd long date;
// h/hh hour, n/nn minute, s/ss second, z/zzz milliseconds; t short time, tt
// long time; c short date and, when the time is not midnight, long time;
// am/pm and a/p (12-hour clock, written in the pattern's case), ampm; '/' the
// date and ':' the time separator; text in single or double quotes as it
// stands; every other character copied.
#include <string>
#include <string_view>

// `value` is days since 1899-12-30 with the time as fraction. Raises
// EConvertError for a value outside years 1..9999 or not a number.
std::string FormatDateTime(std::string_view format, double value);

// Appends the short date "yyyy-mm-dd" of `value`, as FormatDateTime writes
// it with that pattern, without reading a pattern: an export writes one for
// every cell of a date column. Raises as FormatDateTime does.
void AppendShortDate(std::string& out, double value);
