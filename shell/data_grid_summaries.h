#pragma once
// The data window's footer aggregate applied to its grid: one kind for every
// column that takes it, with the display formats of the window.
#include <vector>

class TDataGridModel;

// `walk` holds the columns that are visible or grouped, in display order.
// Sum and average go on numeric columns, minimum and maximum also on
// dates, the count on the first column of the walk that is not grouped;
// kind 0 clears every column. Footers show for any kind but 0.
void UstawAgregacjeSiatki(TDataGridModel& model, int kind, const std::vector<int>& walk);
