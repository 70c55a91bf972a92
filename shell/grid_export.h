#pragma once
// Writers of a data grid's rows to files: an Excel 97-2003 workbook, an HTML
// table, an XML document and delimited text. They take the rows one at a
// time from a source that walks the grid in display order, and stream them
// to a temporary file renamed over the target at the end, so memory does not
// grow with the row count and a failure leaves the previous file as it was.
//
// The XML document:
//   <?xml version="1.0" encoding="windows-1250"?>
//   <GevraData>
//     <Columns>
//       <Column name="FIELD" caption="Caption" type="String|Integer|Float|Boolean|Date"/> ...
//     </Columns>
//     <Rows>
//       <Row><Value column="FIELD">canonical value</Value> ...</Row>   (a null is <Value column=".." null="true"/>)
//       <Group column="FIELD" value="canonical value" count="N" text="the grid's group text">
//         ... rows and deeper groups ...
//         <GroupFooter><Value column="FIELD">footer text</Value> ...</GroupFooter>
//       </Group>
//     </Rows>
//     <Footer><Value column="FIELD">footer text</Value> ...</Footer>
//   </GevraData>
// Canonical values have "." decimals, ISO dates and True/False.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "shell/grid_values.h"

enum class TGridRowKind { Data, Group, GroupFooter, Footer };

struct TGridExportRow {
    TGridRowKind Kind = TGridRowKind::Data;
    // The group depth: 0 for the outermost groups and for ungrouped rows.
    int Level = 0;
    // Data rows: the values, one per exported column.
    std::vector<Variant> Values;
    // Data and footer rows: the grid's texts, one per exported column.
    std::vector<std::string> Texts;
    // Group rows: the grid's text, the grouped column (an index into the
    // export's columns, or -1 when that column is not exported), its value
    // and the number of rows in the group.
    std::string GroupText;
    int GroupColumn = -1;
    std::string GroupColumnName;
    Variant GroupValue;
    std::size_t GroupCount = 0;
};

class TGridRowSource {
public:
    virtual ~TGridRowSource() = default;
    // How many rows Next will give; known before the walk, so that a
    // workbook can lay out its sheets before writing them.
    virtual std::size_t RowCount() = 0;
    // The next row in display order; false after the last.
    virtual bool Next(TGridExportRow& row) = 0;
};

enum class TGridExportFormat { Excel, Html, Xml, Text };

struct TGridExportOptions {
    TGridExportFormat Format = TGridExportFormat::Excel;
    // Excel: numbers, dates and Booleans as Excel's own cells; otherwise
    // every cell is the grid's text.
    bool NativeFormats = false;
    // Text: the field separator, one character (UTF-8).
    std::string Separator = ";";
    // The first sheet's name (Excel) or the document's title (HTML).
    std::string Title;
};

struct TGridExportResult {
    bool Ok = false;
    std::string Error;
    std::size_t Rows = 0;
    int Sheets = 0;
    // Characters written as "?" (text in CP1250).
    std::size_t Replaced = 0;
    // Texts cut to Excel's 32,767 characters.
    std::size_t CutTexts = 0;
};

// Why a text export cannot use the separator; empty when it can.
std::string GridSeparatorProblem(const std::string& separator);

TGridExportResult ExportGrid(const std::string& path, const std::vector<TGridColumnInfo>& columns, TGridRowSource& rows,
                             const TGridExportOptions& options);

// Excel's limits and the sheet names it accepts: at most 31 characters,
// none of []:*?/\ ; `part` > 1 adds " (part)" within the limit.
constexpr std::size_t kXlsMaxRows = 65536;
constexpr std::size_t kXlsMaxColumns = 256;
constexpr std::size_t kXlsMaxText = 32767;
std::string XlsSheetName(const std::string& name, int part);
