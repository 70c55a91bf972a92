#pragma once
// The Excel writer of the grid export: a BIFF8 workbook in a compound file
// (version 3, 512-byte sectors), one "Workbook" stream. Sheets hold at most
// 65,536 rows; the rows beyond go on to further sheets, each with the
// header row, so none is dropped.
#include <string>
#include <vector>

#include "shell/grid_export.h"

class TSafeFileWriter;

void WriteGridXls(TSafeFileWriter& file, const std::vector<TGridColumnInfo>& columns, TGridRowSource& rows,
                  const TGridExportOptions& options, TGridExportResult& result);
