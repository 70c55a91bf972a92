#pragma once
// The texts a data grid shows for its values. The grid, its footers and
// every export take their texts from here, so an export shows what the grid
// shows, whatever the process locale: a decimal comma, dates as yyyy-mm-dd.
#include <string>

#include "platform/variant.h"
#include "vector/layer_dataset.h"

struct TGridColumnInfo {
    std::string Name; // the dataset's field
    std::string Caption;
    TGIS_DataSetFieldType Type = TGIS_DataSetFieldType::String;
    // Digits after the comma of a float column; -1 for as many as the value
    // needs.
    int Decimals = -1;
    // Characters of the field in its table; 0 when not known.
    int Width = 0;
};

// Empty for null; "True"/"False"; integers as they are; floats with the
// column's decimals; dates "yyyy-mm-dd", with " hh:nn:ss" when the value has
// a time of day.
std::string GridValueText(const Variant& value, const TGridColumnInfo& column);

// The canonical form of exchange files: "." decimals, ISO dates
// ("yyyy-mm-ddThh:nn:ss" with a time), True/False; empty for null.
std::string GridValueCanonical(const Variant& value, const TGridColumnInfo& column);
