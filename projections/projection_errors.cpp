/*
 * Turns projection failures into EGIS_Exception and folds codes to upper case, so that lists can
 * compare them exactly.
 */
#include "projections/projection_errors.h"

#include "kernel/gis_exception.h"
#include "platform/number_format.h"
#include "platform/text.h"

void GisProjectionRaise(const std::string& message, const std::string& name, int value)
{
    throw EGIS_Exception(message, name, value);
}

void GisProjectionRaiseValue(const std::string& message, double value)
{
    // The value travels as the name text, leaving the integer unused at 0.
    throw EGIS_Exception(message, FormatFloatGeneral(value), 0);
}

std::string GisProjectionKey(const std::string& code) { return Utf8Upper(code); }
