#pragma once
// The data window's grid layout, kept per report and layer in the settings
// as one JSON text: the columns (visible, order, width, summary kind), the
// sort, the grouping and the filter with its switch.
#include <string>
#include <vector>

#include "shell/grid_filter.h"

struct TGridColumnLayout {
    std::string Name;
    bool Visible = true;
    int Position = 0;
    int Width = 0;
    int Summary = 0; // the summary kinds of the grid
};

struct TGridLayout {
    std::vector<TGridColumnLayout> Columns;
    std::string SortColumn;
    bool SortDescending = false;
    std::vector<std::string> Grouping;
    TFilterNode Filter;
    bool FilterActive = false;
};

std::string GridLayoutToJson(const TGridLayout& layout);

// The layout read back for a dataset with the given columns. What cannot be
// used (garbage, an unknown version, a negative width, a column the dataset
// lacks, a broken filter) is left out with a line in `problems`, so the
// grid takes its defaults there. Never raises.
TGridLayout GridLayoutFromJson(const std::string& json, const std::vector<std::string>& columns,
                               std::vector<std::string>& problems);

// The settings path of a layer's layout, "\<report>\<layer>", with "%", "/"
// and "\" in each name escaped, so that no name reaches another's key.
std::string GridLayoutKey(const std::string& report, const std::string& layer);
