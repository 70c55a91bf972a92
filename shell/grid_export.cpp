/*
 * Exports grid rows to one file in the format the options choose. ExportGrid checks the options,
 * opens the file, runs one writer and commits; if the writer throws, the file is aborted instead.
 * The text and markup writers pull rows one by one from the source until it ends or the file
 * fails, and turn UTF-8 into CP1250 through NextCodePoint and Cp1250Byte. A character the page
 * lacks becomes a counted "?" in delimited text, but a numeric reference in HTML and XML. The
 * Excel format goes to WriteGridXls.
 */
#include "shell/grid_export.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/codec.h"
#include "platform/file_io.h"
#include "shell/grid_export_xls.h"

namespace {

// One code point from UTF-8 at `i`, moving `i` on; an invalid byte comes
// back as -1 (and is passed over alone).
long NextCodePoint(const std::string& s, std::size_t& i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot start a
    // sequence. The next test refuses a sequence cut off by the end of the string, before a byte
    // past the end is read.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
        ++i;
        return -1;
    }
    // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes. For C3 A9 that gives 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
    long cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
            // Only the lead byte is passed over, so the byte that broke the sequence is read again
            // as a possible start of its own character.
            ++i;
            return -1;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// Unicode to CP1250 for the upper half, built once from the codec: a byte
// per code point up to the last the page holds, 0 for none.
const std::vector<unsigned char>& Cp1250Upper()
{
    static const std::vector<unsigned char> table = [] {
        std::vector<unsigned char> t;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const std::string utf8 = DecodeCodePage(std::string(1, static_cast<char>(b)), kCodePageSystem);
            std::size_t i = 0;
            const long cp = NextCodePoint(utf8, i);
            // Leaves out bytes with no usable decoding: an invalid result is -1, an empty one
            // reads the string's terminating zero as code point 0, and the second test drops a
            // byte that gives more than one code point.
            if (cp < 0x80 || i != utf8.size())
                continue;
            if (static_cast<std::size_t>(cp) >= t.size())
                t.resize(static_cast<std::size_t>(cp) + 1, 0);
            if (t[static_cast<std::size_t>(cp)] == 0) // the first byte of a code point
                t[static_cast<std::size_t>(cp)] = static_cast<unsigned char>(b);
        }
        return t;
    }();
    return table;
}

// The CP1250 byte of a code point; false when the page has none.
bool Cp1250Byte(long cp, char& out)
{
    if (cp >= 0 && cp < 0x80) {
        out = static_cast<char>(cp);
        return true;
    }
    const auto& upper = Cp1250Upper();
    // `out` stays as it was when there is no byte, which TextWriter::Field uses to keep its preset
    // "?".
    if (cp < 0 || static_cast<std::size_t>(cp) >= upper.size() || upper[static_cast<std::size_t>(cp)] == 0)
        return false;
    out = static_cast<char>(upper[static_cast<std::size_t>(cp)]);
    return true;
}

// --- delimited text

class TextWriter {
public:
    TextWriter(TSafeFileWriter& file, char separator, TGridExportResult& result)
        : file_(file), separator_(separator), result_(result)
    {
    }

    void Line(const std::vector<std::string>& fields)
    {
        line_.clear();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                line_ += separator_;
            Field(fields[i]);
        }
        line_ += "\r\n";
        file_.Write(line_);
    }

private:
    // Encodes the whole text before adding it to the line, because the need for quotes may show
    // only at its last character. With ";" as the separator, a"b becomes "a""b" and a;b becomes
    // "a;b".
    void Field(const std::string& text)
    {
        encoded_.clear();
        bool quote = false;
        for (std::size_t i = 0; i < text.size();) {
            const long cp = NextCodePoint(text, i);
            char b = '?';
            if (!Cp1250Byte(cp, b))
                ++result_.Replaced;
            // Compares the encoded byte, not the code point, since separator_ is a CP1250 byte
            // too. A replaced character is tested as well, so with "?" as the separator it forces
            // quotes.
            if (b == separator_ || b == '"' || b == '\r' || b == '\n')
                quote = true;
            if (b == '"')
                encoded_ += '"';
            encoded_ += b;
        }
        if (quote) {
            line_ += '"';
            line_ += encoded_;
            line_ += '"';
        } else {
            line_ += encoded_;
        }
    }

    TSafeFileWriter& file_;
    char separator_;
    TGridExportResult& result_;
    std::string line_;
    std::string encoded_;
};

std::vector<std::string> Captions(const std::vector<TGridColumnInfo>& columns)
{
    std::vector<std::string> out;
    out.reserve(columns.size());
    for (const auto& c : columns)
        out.push_back(c.Caption);
    return out;
}

// Writes the captions, then a line for each row. A group row has its text in the first field and
// the others empty, which keeps the number of fields the same.
void WriteText(TSafeFileWriter& file, const std::vector<TGridColumnInfo>& columns, TGridRowSource& rows, char separator,
               TGridExportResult& result)
{
    TextWriter writer(file, separator, result);
    writer.Line(Captions(columns));
    TGridExportRow row;
    std::vector<std::string> fields(columns.size());
    while (file.Ok() && rows.Next(row)) {
        if (row.Kind == TGridRowKind::Group) {
            std::fill(fields.begin(), fields.end(), std::string());
            if (!fields.empty())
                fields[0] = row.GroupText;
            writer.Line(fields);
        } else {
            // Pads or cuts to the column count, so a row for which the source gave too few texts
            // still has its place for each column.
            row.Texts.resize(columns.size());
            writer.Line(row.Texts);
        }
        ++result.Rows;
    }
}

// --- markup (HTML and XML), in CP1250 with character references for the
// rest, so nothing is lost

class MarkupWriter {
public:
    // Output collects in out_ to save small writes. Nothing flushes it on destruction, so the
    // owner must call FlushOut after the last piece.
    explicit MarkupWriter(TSafeFileWriter& file) : file_(file) {}

    // Adds finished markup unescaped, so text from the grid must go through Escaped. Only this
    // method checks the 64 KiB limit; Escaped can take the buffer past it until the next Raw call.
    void Raw(std::string_view text)
    {
        out_ += text;
        if (out_.size() >= (1u << 16))
            FlushOut();
    }
    void Escaped(const std::string& text)
    {
        for (std::size_t i = 0; i < text.size();) {
            // Printable ASCII but the markup's own characters goes out in
            // runs, as it stands.
            std::size_t plain = i;
            while (plain < text.size() && IsPlainAscii(text[plain]))
                ++plain;
            if (plain > i) {
                out_.append(text, i, plain - i);
                i = plain;
                continue;
            }
            // Each `continue` below goes on with the for loop; just the default case reaches the
            // tests after the switch. There the letter U+0142 becomes its single CP1250 byte and
            // U+4E2D the reference &#20013;.
            const long cp = NextCodePoint(text, i);
            char b = 0;
            switch (cp) {
            case '<': out_ += "&lt;"; continue;
            case '>': out_ += "&gt;"; continue;
            case '&': out_ += "&amp;"; continue;
            case '"': out_ += "&quot;"; continue;
            // Readers normalise white space in an attribute written raw (a
            // TAB or a line break becomes a blank): references keep them.
            case '\t': out_ += "&#9;"; continue;
            case '\n': out_ += "&#10;"; continue;
            case '\r': out_ += "&#13;"; continue;
            default: break;
            }
            if (cp < 0) {
                out_ += "&#65533;";
            } else if (cp < 0x20 && cp != '\t' && cp != '\n') {
                // Not allowed in XML 1.0 even as a reference.
                out_ += "&#65533;";
            } else if (Cp1250Byte(cp, b)) {
                out_ += b;
            } else {
                out_ += "&#" + std::to_string(cp) + ";";
            }
        }
    }
    void FlushOut()
    {
        file_.Write(out_);
        out_.clear();
    }

private:
    // Bytes of multi-byte characters fail this test whether char is signed (they are negative) or
    // unsigned (they are above 0x7E), so they reach NextCodePoint.
    static bool IsPlainAscii(char c) { return c >= 0x20 && c < 0x7F && c != '<' && c != '>' && c != '&' && c != '"'; }

    TSafeFileWriter& file_;
    std::string out_;
};

const char* TypeName(TGIS_DataSetFieldType type)
{
    switch (type) {
    case TGIS_DataSetFieldType::Integer:
    case TGIS_DataSetFieldType::LargeInt: return "Integer";
    case TGIS_DataSetFieldType::Float: return "Float";
    case TGIS_DataSetFieldType::Boolean: return "Boolean";
    case TGIS_DataSetFieldType::DateTime: return "Date";
    case TGIS_DataSetFieldType::String: break;
    }
    return "String";
}

bool IsNumeric(TGIS_DataSetFieldType type)
{
    return type == TGIS_DataSetFieldType::Integer || type == TGIS_DataSetFieldType::LargeInt ||
           type == TGIS_DataSetFieldType::Float;
}

void WriteHtml(TSafeFileWriter& file, const std::vector<TGridColumnInfo>& columns, TGridRowSource& rows,
               const TGridExportOptions& options, TGridExportResult& result)
{
    MarkupWriter w(file);
    w.Raw("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"windows-1250\">\r\n<title>");
    w.Escaped(options.Title);
    w.Raw("</title>\r\n</head>\r\n<body>\r\n<table border=\"1\">\r\n<thead>\r\n<tr>");
    for (const auto& c : columns) {
        w.Raw("<th>");
        w.Escaped(c.Caption);
        w.Raw("</th>");
    }
    w.Raw("</tr>\r\n</thead>\r\n<tbody>\r\n");
    TGridExportRow row;
    const std::string span = std::to_string(columns.empty() ? 1 : columns.size());
    while (file.Ok() && rows.Next(row)) {
        switch (row.Kind) {
        case TGridRowKind::Group:
            w.Raw("<tr class=\"group level" + std::to_string(row.Level) + "\"><td colspan=\"" + span + "\">");
            w.Escaped(row.GroupText);
            w.Raw("</td></tr>\r\n");
            break;
        case TGridRowKind::Data:
        case TGridRowKind::GroupFooter:
        case TGridRowKind::Footer:
            w.Raw(row.Kind == TGridRowKind::Data ? "<tr>"
                  : row.Kind == TGridRowKind::GroupFooter
                      ? "<tr class=\"groupfooter level" + std::to_string(row.Level) + "\">"
                      : "<tr class=\"footer\">");
            row.Texts.resize(columns.size());
            for (std::size_t i = 0; i < columns.size(); ++i) {
                w.Raw(row.Kind == TGridRowKind::Data && IsNumeric(columns[i].Type) ? "<td align=\"right\">" : "<td>");
                w.Escaped(row.Texts[i]);
                w.Raw("</td>");
            }
            w.Raw("</tr>\r\n");
            break;
        }
        ++result.Rows;
    }
    w.Raw("</tbody>\r\n</table>\r\n</body>\r\n</html>\r\n");
    w.FlushOut();
}

// Writes one element per column, taking Values for data rows (`canonical`) and Texts for footers.
// The opening piece stops inside the column attribute, so each branch has to begin by closing its
// quote.
void WriteXmlValues(MarkupWriter& w, const std::vector<TGridColumnInfo>& columns, const TGridExportRow& row,
                    bool canonical)
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        w.Raw("<Value column=\"");
        w.Escaped(columns[i].Name);
        if (canonical) {
            // A row with too few values is read as having nulls at the end. The null attribute
            // lets a reader tell a null from an element whose text is empty.
            const Variant& v = i < row.Values.size() ? row.Values[i] : Variant::Null();
            if (v.IsNull() || v.IsEmpty()) {
                w.Raw("\" null=\"true\"/>");
                continue;
            }
            w.Raw("\">");
            w.Escaped(GridValueCanonical(v, columns[i]));
        } else {
            w.Raw("\">");
            if (i < row.Texts.size())
                w.Escaped(row.Texts[i]);
        }
        w.Raw("</Value>");
    }
}

void WriteXml(TSafeFileWriter& file, const std::vector<TGridColumnInfo>& columns, TGridRowSource& rows,
              TGridExportResult& result)
{
    MarkupWriter w(file);
    w.Raw("<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<GevraData>\r\n<Columns>\r\n");
    for (const auto& c : columns) {
        w.Raw("<Column name=\"");
        w.Escaped(c.Name);
        w.Raw("\" caption=\"");
        w.Escaped(c.Caption);
        w.Raw(std::string("\" type=\"") + TypeName(c.Type) + "\"/>\r\n");
    }
    w.Raw("</Columns>\r\n<Rows>\r\n");
    // The levels of the groups still open.
    std::vector<int> open;
    // Closes each open group at this depth or deeper, innermost first. With levels 0, 1 and 2
    // open, closeTo(1) ends 2 and 1 and leaves 0; closeTo(0) ends them all.
    auto closeTo = [&](int level) {
        while (!open.empty() && open.back() >= level) {
            open.pop_back();
            w.Raw("</Group>\r\n");
        }
    };
    // Set once the closing Rows tag is out, so that it is written exactly once: before the first
    // footer, or after the loop when there was none.
    bool footer = false;
    TGridExportRow row;
    while (file.Ok() && rows.Next(row)) {
        switch (row.Kind) {
        case TGridRowKind::Group: {
            closeTo(row.Level);
            w.Raw("<Group column=\"");
            w.Escaped(row.GroupColumnName);
            w.Raw("\" value=\"");
            TGridColumnInfo info;
            if (row.GroupColumn >= 0 && static_cast<std::size_t>(row.GroupColumn) < columns.size())
                info = columns[static_cast<std::size_t>(row.GroupColumn)];
            w.Escaped(GridValueCanonical(row.GroupValue, info));
            w.Raw("\" count=\"" + std::to_string(row.GroupCount) + "\" text=\"");
            w.Escaped(row.GroupText);
            w.Raw("\">\r\n");
            open.push_back(row.Level);
            break;
        }
        case TGridRowKind::Data:
            w.Raw("<Row>");
            WriteXmlValues(w, columns, row, true);
            w.Raw("</Row>\r\n");
            break;
        case TGridRowKind::GroupFooter:
            // Written before closeTo so that the footer lies inside its own group. A group without
            // a footer is closed by a later group, a grand footer or the end.
            w.Raw("<GroupFooter>");
            WriteXmlValues(w, columns, row, false);
            w.Raw("</GroupFooter>\r\n");
            // The footer is its group's last row.
            closeTo(row.Level);
            break;
        case TGridRowKind::Footer:
            closeTo(0);
            if (!footer)
                w.Raw("</Rows>\r\n");
            footer = true;
            w.Raw("<Footer>");
            WriteXmlValues(w, columns, row, false);
            w.Raw("</Footer>\r\n");
            break;
        }
        ++result.Rows;
    }
    closeTo(0);
    if (!footer)
        w.Raw("</Rows>\r\n");
    w.Raw("</GevraData>\r\n");
    w.FlushOut();
}

} // namespace

std::string GridSeparatorProblem(const std::string& separator)
{
    std::size_t i = 0;
    const long cp = separator.empty() ? -1 : NextCodePoint(separator, i);
    char b = 0;
    // One character means that NextCodePoint used up the whole string: ";;" stops at 1 of 2 bytes
    // and is refused. A lone invalid byte passes here with -1 and is caught by Cp1250Byte below.
    if (separator.empty() || i != separator.size())
        return "Separator musi być jednym znakiem.";
    if (cp == '"' || cp == '\r' || cp == '\n')
        return "Separatorem nie może być cudzysłów ani znak końca wiersza.";
    if (!Cp1250Byte(cp, b))
        return "Separatora \"" + separator + "\" nie można zapisać w stronie kodowej Windows-1250.";
    return {};
}

// Ok turns true only after Commit has succeeded. The counts may be above zero without it, since
// they are added to during the walk.
TGridExportResult ExportGrid(const std::string& path, const std::vector<TGridColumnInfo>& columns, TGridRowSource& rows,
                             const TGridExportOptions& options)
{
    TGridExportResult result;
    char separator = ';';
    if (options.Format == TGridExportFormat::Text) {
        result.Error = GridSeparatorProblem(options.Separator);
        if (!result.Error.empty())
            return result;
        std::size_t i = 0;
        // The return value can be ignored: GridSeparatorProblem has just shown that the character
        // has a CP1250 byte.
        Cp1250Byte(NextCodePoint(options.Separator, i), separator);
    }
    if (options.Format == TGridExportFormat::Excel && columns.size() > kXlsMaxColumns) {
        result.Error = "Arkusz programu Excel mieści najwyżej " + std::to_string(kXlsMaxColumns) +
                       " kolumn, a do eksportu wybrano " + std::to_string(columns.size()) + ".";
        return result;
    }
    TSafeFileWriter file;
    if (!file.Open(path)) {
        result.Error = file.Error();
        return result;
    }
    try {
        switch (options.Format) {
        case TGridExportFormat::Excel: WriteGridXls(file, columns, rows, options, result); break;
        case TGridExportFormat::Html: WriteHtml(file, columns, rows, options, result); break;
        case TGridExportFormat::Xml: WriteXml(file, columns, rows, result); break;
        case TGridExportFormat::Text: WriteText(file, columns, rows, separator, result); break;
        }
    } catch (const std::exception& e) {
        // Drops the output before returning, so that a partly written file is not committed.
        // Exceptions not derived from std::exception pass through to the caller.
        file.Abort();
        result.Error = e.what();
        return result;
    }
    if (!file.Commit()) {
        result.Error = file.Error();
        return result;
    }
    result.Ok = true;
    return result;
}

std::string XlsSheetName(const std::string& name, int part)
{
    std::u16string text = Utf8ToUtf16(name);
    for (auto& c : text)
        if (c == u'[' || c == u']' || c == u':' || c == u'*' || c == u'?' || c == u'/' || c == u'\\')
            c = u'_';
    if (text.empty())
        text = u"Arkusz";
    const std::u16string suffix = part > 1 ? Utf8ToUtf16(" (" + std::to_string(part) + ")") : std::u16string();
    // The suffix is kept whole and the name gives way: " (2)" takes 4 UTF-16 units and leaves 27
    // for the name. The longest int makes 13 units, so this cannot go below zero.
    const std::size_t room = 31 - suffix.size();
    if (text.size() > room) {
        text.resize(room);
        // Never leave half of a surrogate pair.
        if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF)
            text.pop_back();
    }
    return Utf16ToUtf8(text + suffix);
}
