/*
 * Turns a cell's Variant into text in two forms through one routine: the shown one, with a decimal
 * comma and the column's decimals, and the exchange one, with a decimal point and a T before the
 * time. The two public functions differ only in the separator and the flag they pass, so a change
 * to the type switch reaches both.
 */
#include "shell/grid_values.h"

#include <cmath>

#include "platform/date_time_format.h"
#include "platform/number_format.h"

namespace {

// The fraction of `days` is the time of day: 45000.0 gives a date alone, 45000.25 also 06:00:00.
std::string DateText(double days, const char* withTime)
{
    try {
        const bool timeOfDay = days != std::floor(days);
        if (timeOfDay)
            return FormatDateTime(withTime, days);
        std::string text;
        AppendShortDate(text, days);
        return text;
    } catch (const std::exception&) {
        // Out of the calendar's range: the number is still worth showing.
        return FormatFloatShortest(days);
    }
}

std::string ValueText(const Variant& value, const TGridColumnInfo& column, char decimal, bool canonical)
{
    if (value.IsNull() || value.IsEmpty())
        return {};
    try {
        switch (value.Type()) {
        case VariantType::Boolean: return value.AsBoolean() ? "True" : "False";
        case VariantType::Integer:
        case VariantType::Int64: return value.AsString();
        case VariantType::Date:
            return canonical ? DateText(value.AsDate(), "yyyy-mm-dd'T'hh:nn:ss")
                             : DateText(value.AsDate(), "yyyy-mm-dd hh:nn:ss");
        case VariantType::Double:
        case VariantType::Currency: {
            const double v = value.AsDouble();
            // Infinity and NaN have no decimals to fix and go to the shortest form.
            if (!canonical && column.Decimals >= 0 && std::isfinite(v))
                return FormatFloatFixed(v, column.Decimals, decimal);
            return FormatFloatShortest(v, decimal);
        }
        case VariantType::String: return value.StringRef();
        default: return VarToStr(value);
        }
    } catch (const std::exception&) {
        // A value that fails to convert reads like a null.
        return {};
    }
}

} // namespace

std::string GridValueText(const Variant& value, const TGridColumnInfo& column)
{
    return ValueText(value, column, ',', false);
}

std::string GridValueCanonical(const Variant& value, const TGridColumnInfo& column)
{
    return ValueText(value, column, '.', true);
}
