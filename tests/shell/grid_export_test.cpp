// The grid exports read back by independent readers: xlrd and LibreOffice
// for the workbook, lxml for HTML and XML, Python's csv for text.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

#include "platform/codec.h"
#include "platform/date_time_format.h"
#include "platform/number_format.h"
#include "platform/file_io.h"
#include "shell/grid_export.h"
#include "support/test_support.h"

using testsupport::Python;

using testsupport::ShellQuote;
using testsupport::TempDir;

namespace {

// Hands out prepared rows front to back exactly once. There is no way to rewind it, so each
// ExportGrid call in these tests gets a VectorSource of its own; a reused one would still report
// its full RowCount() but yield no rows.
class VectorSource : public TGridRowSource {
public:
    explicit VectorSource(std::vector<TGridExportRow> rows) : rows_(std::move(rows)) {}
    std::size_t RowCount() override { return rows_.size(); }
    // The row is copied out, not moved, so rows_ stays whole. At the end it returns false, leaves
    // the caller's row untouched and does not advance, so further calls keep returning false.
    bool Next(TGridExportRow& row) override
    {
        if (next_ >= rows_.size())
            return false;
        row = rows_[next_++];
        return true;
    }

private:
    std::vector<TGridExportRow> rows_;
    std::size_t next_ = 0;
};

// A generated source that keeps nothing per row.
class CountingSource : public TGridRowSource {
public:
    CountingSource(std::size_t count, const std::vector<TGridColumnInfo>& columns) : count_(count), columns_(columns) {}
    std::size_t RowCount() override { return count_; }
    bool Next(TGridExportRow& row) override
    {
        if (next_ >= count_)
            return false;
        // Kind, Values and Texts are the fields set here; any others keep what the caller's row
        // held. Numbering starts at 0, so the first row is 0 and "r0", and a count of 70000 ends
        // with "r69999". The columns given must number at least two, as columns_[0] and
        // columns_[1] are read.
        row.Kind = TGridRowKind::Data;
        row.Values = {Variant(static_cast<int>(next_)), Variant("r" + std::to_string(next_))};
        row.Texts = {GridValueText(row.Values[0], columns_[0]), GridValueText(row.Values[1], columns_[1])};
        ++next_;
        return true;
    }

private:
    std::size_t count_;
    std::size_t next_ = 0;
    // A reference, not a copy: the column list has to outlive the source, and a temporary passed
    // to the constructor would dangle.
    const std::vector<TGridColumnInfo>& columns_;
};

// The one column layout that the row helpers and most expectations share. Position matters: Data()
// pairs values with it by index, and the tests look for the amount at 2, the date at 3 and the
// flag at 4. The function-local static is built on the first call and lives on, so the returned
// reference stays valid.
const std::vector<TGridColumnInfo>& Columns()
{
    static const std::vector<TGridColumnInfo> columns = {
        {"NAZWA", "Nazwa miejsca", TGIS_DataSetFieldType::String, -1},
        {"LICZBA", "Liczba", TGIS_DataSetFieldType::Integer, -1},
        {"KWOTA", "Kwota zł", TGIS_DataSetFieldType::Float, 2},
        {"DATA", "Data", TGIS_DataSetFieldType::DateTime, -1},
        {"FLAGA", "Flaga", TGIS_DataSetFieldType::Boolean, -1},
    };
    return columns;
}

// Takes values in the order of Columns(), five at most, because each index is also used to look up
// the column that formats the text. Kind is not set, so the row relies on the default kind of
// TGridExportRow.
TGridExportRow Data(std::vector<Variant> values)
{
    TGridExportRow row;
    row.Values = std::move(values);
    for (std::size_t i = 0; i < row.Values.size(); ++i)
        row.Texts.push_back(GridValueText(row.Values[i], Columns()[i]));
    return row;
}

// The group column is fixed to the first one at any level, so the nested groups of
// XmlNestsGroupsByLevel also name NAZWA. The count is whatever the caller passes; nothing compares
// it with the rows that follow.
TGridExportRow Group(int level, const std::string& text, const Variant& value, std::size_t count)
{
    TGridExportRow row;
    row.Kind = TGridRowKind::Group;
    row.Level = level;
    row.GroupText = text;
    row.GroupColumn = 0;
    row.GroupColumnName = "NAZWA";
    row.GroupValue = value;
    row.GroupCount = count;
    return row;
}

// Serves group footers and the closing footer alike. A footer has texts but no values, so an
// exporter cannot take typed cells from it. The caller passes one text per column of Columns(),
// empty where there is no summary.
TGridExportRow Footer(TGridRowKind kind, int level, std::vector<std::string> texts)
{
    TGridExportRow row;
    row.Kind = kind;
    row.Level = level;
    row.Texts = std::move(texts);
    return row;
}

// Polish letters, the separators and quotes, an apostrophe, line breaks,
// nulls, a NaN, dates with and without a time, and characters outside
// CP1250 (a snowman and an emoji).
std::vector<TGridExportRow> FixtureRows()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The order is relied on by index: in a flat export the header is row 0, so the first data row
    // is 2, the O'Brien row 6 and the ungrouped row 8. A row inserted here shifts those numbers.
    // The footer texts are written by hand to fit the data: 3.5 + 1234567.891 - 0.125 =
    // 1234571.266, shown as 1234571,27, with the NaN left out.
    return {
        Group(0, "Nazwa miejsca: Łódź; \"cytat\" (2)", Variant("Łódź; \"cytat\""), 2),
        Data({Variant("Łódź; \"cytat\""), Variant(12), Variant(3.5), Variant::FromDate(45351), Variant(true)}),
        Data({Variant("Łódź; \"cytat\""), Variant(-7), Variant(nan), Variant::Null(), Variant(false)}),
        Footer(TGridRowKind::GroupFooter, 0, {"", "", "SUMA: 3,50", "", ""}),
        Group(0, "Nazwa miejsca: O'Brien (1)", Variant("O'Brien\r\nzłamany,\tx"), 1),
        Data({Variant("O'Brien\r\nzłamany,\tx"), Variant::Null(), Variant(1234567.891), Variant::FromDate(45351.5),
              Variant::Null()}),
        Footer(TGridRowKind::GroupFooter, 0, {"", "", "SUMA: 1234567,89", "", ""}),
        Data({Variant("śnieg ☃ i 😀 <b>&amp;</b>"), Variant(0), Variant(-0.125), Variant::FromDate(2), Variant(true)}),
        Footer(TGridRowKind::Footer, 0, {"Lp: 4", "", "SUMA: 1234571,27", "", ""}),
    };
}

// Runs the Python reader script and parses the JSON it prints. The first word of args picks the
// reader: text, html, xml, xlrd or csvdir. The string goes to the shell as it stands, so callers
// quote paths and separators themselves.
QJsonDocument ReadBack(const std::string& args)
{
    std::string out, err;
    const int rc = testsupport::Run(
        Python() + " " + ShellQuote(testsupport::SourcePath("tests/shell/fixtures/grid_export_read.py")) + " " + args,
        &out, &err);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function that
    // returns a value. After a failed run the test goes on with an empty document, and the size
    // checks in the callers stop it before rows are indexed.
    EXPECT_EQ(rc, 0) << err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(out));
}

std::string S(const QJsonValue& v) { return v.toString().toStdString(); }

// What a reader of CP1250 gets back for a text.
std::string ThroughCp1250(const std::string& text)
{
    // A text the code page can hold comes back unchanged. One with the snowman comes back with
    // whatever the encoder puts in its place, so the expectations need not name the substitute.
    return DecodeCodePage(EncodeCodePage(text, kCodePageSystem), kCodePageSystem);
}

// The rows a flat export (text, workbook) shows: captions, then every row
// with group rows' text in the first field.
std::vector<std::vector<std::string>> FlatTexts(const std::vector<TGridExportRow>& rows)
{
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> header;
    for (const auto& c : Columns())
        header.push_back(c.Caption);
    out.push_back(header);
    for (const auto& r : rows) {
        if (r.Kind == TGridRowKind::Group) {
            // A group line is padded to the full column count, giving the group's text and four
            // empty fields, so that it has as many fields as the other lines.
            std::vector<std::string> line(Columns().size());
            line[0] = r.GroupText;
            out.push_back(line);
        } else {
            out.push_back(r.Texts);
        }
    }
    return out;
}

TEST(GridExport, TextReadsBackThroughCsvWithEachSeparator)
{
    TempDir dir;
    // The separators differ in how they meet the data: the semicolon, tab, comma and ł all occur
    // inside fixture texts and force quoting, while the bar does not occur in them. The ł also
    // shows that a separator outside ASCII works as long as CP1250 has it.
    for (const std::string sep : {";", "\t", ",", "|", "ł"}) {
        SCOPED_TRACE("separator " + sep);
        const std::string path = dir.file("rows.txt");
        VectorSource source(FixtureRows());
        TGridExportOptions options;
        options.Format = TGridExportFormat::Text;
        options.Separator = sep;
        const auto result = ExportGrid(path, Columns(), source, options);
        ASSERT_TRUE(result.Ok) << result.Error;
        // The snowman and the emoji, each once.
        EXPECT_EQ(result.Replaced, 2u);
        // The reader is told the separator as it looks after the code page. The five used here
        // survive the round trip, so each is passed as it is.
        const auto doc = ReadBack("text " + ShellQuote(path) + " " + ShellQuote(ThroughCp1250(sep) == sep ? sep : "?"));
        // Ten lines: the captions and the nine fixture rows. The texts are compared after
        // ThroughCp1250, as the snowman and the emoji cannot come back from this format.
        const auto expected = FlatTexts(FixtureRows());
        const QJsonArray rows = doc.object()["rows"].toArray();
        ASSERT_EQ(rows.size(), static_cast<qsizetype>(expected.size()));
        for (std::size_t r = 0; r < expected.size(); ++r) {
            const QJsonArray fields = rows[static_cast<qsizetype>(r)].toArray();
            ASSERT_EQ(fields.size(), static_cast<qsizetype>(expected[r].size())) << "row " << r;
            for (std::size_t c = 0; c < expected[r].size(); ++c)
                EXPECT_EQ(S(fields[static_cast<qsizetype>(c)]), ThroughCp1250(expected[r][c])) << r << "," << c;
        }
        // Every line ends in CR LF, and the one inside a quoted field too.
        EXPECT_EQ(doc.object()["crlf"].toInt(), static_cast<int>(expected.size()) + 1);
    }
}

// A line feed alone and a carriage return alone inside a text are as much
// a line end to a reader as the pair: each field holding one is quoted in
// the text export, and kept in the HTML cells and the XML values.
TEST(GridExport, ALoneLineFeedOrCarriageReturnInATextReadsBack)
{
    // Breaks alone, at the start, at the end and in the middle. The last text, "\r\r\n\n", puts a
    // CR LF pair between a lone CR and a lone LF, so a writer or reader that normalises line ends
    // would change it.
    const std::vector<std::string> teksty = {"a\nb", "c\rd", "\n", "\r", "e\r", "\nf", "g\r\nh", "\r\r\n\n"};
    std::vector<TGridExportRow> wiersze;
    for (const std::string& t : teksty)
        wiersze.push_back(Data({Variant(t), Variant(1), Variant(2.5), Variant::Null(), Variant(true)}));
    TempDir dir;
    for (const std::string sep : {";", "\t", ","}) {
        SCOPED_TRACE("separator " + sep);
        const std::string path = dir.file("rows.txt");
        VectorSource source(wiersze);
        TGridExportOptions options;
        options.Format = TGridExportFormat::Text;
        options.Separator = sep;
        ASSERT_TRUE(ExportGrid(path, Columns(), source, options).Ok);
        const QJsonArray rows = ReadBack("text " + ShellQuote(path) + " " + ShellQuote(sep)).object()["rows"].toArray();
        // One more than the texts, for the header. A break left unquoted would split its row and
        // raise this count.
        ASSERT_EQ(rows.size(), static_cast<qsizetype>(teksty.size() + 1));
        for (std::size_t r = 0; r < teksty.size(); ++r) {
            const QJsonArray fields = rows[static_cast<qsizetype>(r + 1)].toArray();
            ASSERT_EQ(fields.size(), 5) << "row " << r;
            EXPECT_EQ(S(fields[0]), teksty[r]) << "row " << r;
            // The number after the text shows that the following fields have not shifted.
            EXPECT_EQ(S(fields[1]), "1") << "row " << r;
        }
    }

    const std::string html = dir.file("rows.html");
    VectorSource doHtml(wiersze);
    TGridExportOptions options;
    options.Format = TGridExportFormat::Html;
    ASSERT_TRUE(ExportGrid(html, Columns(), doHtml, options).Ok);
    const QJsonArray komorki = ReadBack("html " + ShellQuote(html)).object()["rows"].toArray();
    // The HTML table has a caption row first, so text r is looked up at r + 1. The XML rows
    // further down have no such offset, because that reader returns the columns separately.
    ASSERT_EQ(komorki.size(), static_cast<qsizetype>(teksty.size() + 1));
    for (std::size_t r = 0; r < teksty.size(); ++r)
        EXPECT_EQ(S(komorki[static_cast<qsizetype>(r + 1)].toObject()["cells"].toArray()[0]), teksty[r]) << r;

    const std::string xml = dir.file("rows.xml");
    VectorSource doXml(wiersze);
    options.Format = TGridExportFormat::Xml;
    ASSERT_TRUE(ExportGrid(xml, Columns(), doXml, options).Ok);
    const QJsonArray wartosci = ReadBack("xml " + ShellQuote(xml)).object()["rows"].toArray();
    ASSERT_EQ(wartosci.size(), static_cast<qsizetype>(teksty.size()));
    // In the XML reader's output a cell is an array with the null flag at 1 and the value's text
    // at 2; the same indexes serve the other XML tests.
    for (std::size_t r = 0; r < teksty.size(); ++r)
        EXPECT_EQ(S(wartosci[static_cast<qsizetype>(r)].toObject()["row"].toArray()[0].toArray()[2]), teksty[r]) << r;
}

TEST(GridExport, RefusesSeparatorsThatCannotBeReadBack)
{
    TempDir dir;
    // The quote, CR and LF already have a meaning in the text format, an empty separator cannot
    // divide fields, and ";;" is more than one character. The snowman is a single character, but
    // CP1250 has no code for it.
    for (const std::string sep : {"\"", "\r", "\n", "", ";;", "☃"}) {
        SCOPED_TRACE("separator " + sep);
        VectorSource source(FixtureRows());
        TGridExportOptions options;
        options.Format = TGridExportFormat::Text;
        options.Separator = sep;
        const auto result = ExportGrid(dir.file("x.txt"), Columns(), source, options);
        EXPECT_FALSE(result.Ok);
        EXPECT_FALSE(result.Error.empty());
        // A refusal has to come before the target is created, so no empty file may be left behind.
        EXPECT_FALSE(std::filesystem::exists(dir.file("x.txt")));
        EXPECT_FALSE(GridSeparatorProblem(sep).empty());
    }
    // GridSeparatorProblem answers with an empty text when the separator is usable. This is the
    // counterpart of the snowman: outside ASCII too, but present in CP1250.
    EXPECT_TRUE(GridSeparatorProblem("ą").empty());
}

TEST(GridExport, HtmlTableKeepsEveryCharacter)
{
    TempDir dir;
    const std::string path = dir.file("rows.html");
    VectorSource source(FixtureRows());
    TGridExportOptions options;
    options.Format = TGridExportFormat::Html;
    options.Title = "Warstwa <ś>";
    const auto result = ExportGrid(path, Columns(), source, options);
    ASSERT_TRUE(result.Ok) << result.Error;
    const auto rows = ReadBack("html " + ShellQuote(path)).object()["rows"].toArray();
    const auto fixture = FixtureRows();
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(fixture.size() + 1));
    for (std::size_t c = 0; c < Columns().size(); ++c)
        EXPECT_EQ(S(rows[0].toObject()["cells"].toArray()[static_cast<qsizetype>(c)]), Columns()[c].Caption);
    for (std::size_t r = 0; r < fixture.size(); ++r) {
        const auto tr = rows[static_cast<qsizetype>(r + 1)].toObject();
        const auto cells = tr["cells"].toArray();
        switch (fixture[r].Kind) {
        case TGridRowKind::Group:
            EXPECT_EQ(S(tr["class"]), "group level0");
            // A group row is a single cell holding the group's text, unlike the flat exports,
            // where empty fields fill up the line.
            ASSERT_EQ(cells.size(), 1);
            EXPECT_EQ(S(cells[0]), fixture[r].GroupText);
            break;
        default:
            // Data rows have no class, and the closing footer's class has no level, while group
            // rows and group footers carry theirs. All three kinds handled here have one cell per
            // column.
            EXPECT_EQ(S(tr["class"]), fixture[r].Kind == TGridRowKind::Data          ? ""
                                      : fixture[r].Kind == TGridRowKind::GroupFooter ? "groupfooter level0"
                                                                                     : "footer");
            ASSERT_EQ(cells.size(), static_cast<qsizetype>(Columns().size()));
            for (std::size_t c = 0; c < Columns().size(); ++c)
                EXPECT_EQ(S(cells[static_cast<qsizetype>(c)]), fixture[r].Texts[c]) << r << "," << c;
        }
    }
    // The declared encoding is the one used: Polish letters as single bytes.
    EXPECT_NE(testsupport::ReadFile(path).find("charset=\"windows-1250\""), std::string::npos);
    // In CP1250 the word is the four bytes A3 F3 64 9F, where UTF-8 would take seven. The d is
    // written as \x64 because a plain d right after \xF3 would be read as one more hex digit of
    // that escape.
    EXPECT_NE(testsupport::ReadFile(path).find("\xA3\xF3\x64\x9F"), std::string::npos); // Łódź
}

TEST(GridExport, XmlIsValidAndHoldsCanonicalValuesInGroups)
{
    TempDir dir;
    const std::string path = dir.file("rows.xml");
    VectorSource source(FixtureRows());
    TGridExportOptions options;
    options.Format = TGridExportFormat::Xml;
    const auto result = ExportGrid(path, Columns(), source, options);
    ASSERT_TRUE(result.Ok) << result.Error;
    std::string err;
    // With --noout xmllint prints nothing but errors, and its exit code tells whether the file
    // parses. This is a second parser besides the one behind ReadBack.
    EXPECT_EQ(testsupport::Run("xmllint --noout " + ShellQuote(path), nullptr, &err), 0) << err;
    const auto doc = ReadBack("xml " + ShellQuote(path)).object();
    EXPECT_EQ(S(doc["encoding"]), "windows-1250");
    const auto columns = doc["columns"].toArray();
    ASSERT_EQ(columns.size(), 5);
    EXPECT_EQ(S(columns[2].toArray()[1]), "Kwota zł");
    EXPECT_EQ(S(columns[2].toArray()[2]), "Float");
    // The field is declared as DateTime, but the XML calls its type Date.
    EXPECT_EQ(S(columns[3].toArray()[2]), "Date");
    const auto items = doc["rows"].toArray();
    ASSERT_EQ(items.size(), 3); // two groups and the ungrouped row
    const auto g1 = items[0].toObject();
    EXPECT_EQ(S(g1["group"].toObject()["value"]), "Łódź; \"cytat\"");
    EXPECT_EQ(S(g1["group"].toObject()["count"]), "2");
    const auto g1items = g1["items"].toArray();
    // Two data rows and the group's footer, which sits inside the group as its last item.
    ASSERT_EQ(g1items.size(), 3);
    const auto first = g1items[0].toObject()["row"].toArray();
    EXPECT_EQ(S(first[1].toArray()[2]), "12");
    EXPECT_EQ(S(first[2].toArray()[2]), "3.5");
    // Day 45351 has no time part and is written as a bare date. The O'Brien row has 45351.5, half
    // a day more, and so gets T12:00:00.
    EXPECT_EQ(S(first[3].toArray()[2]), "2024-02-29");
    EXPECT_EQ(S(first[4].toArray()[2]), "True");
    const auto second = g1items[1].toObject()["row"].toArray();
    EXPECT_TRUE(second[3].toArray()[1].toBool()); // null
    EXPECT_EQ(S(second[2].toArray()[2]), "NAN");
    EXPECT_EQ(S(g1items[2].toObject()["groupfooter"].toArray()[2].toArray()[2]), "SUMA: 3,50");
    const auto g2 = items[1].toObject()["items"].toArray()[0].toObject()["row"].toArray();
    EXPECT_EQ(S(g2[0].toArray()[2]), "O'Brien\r\nzłamany,\tx");
    EXPECT_EQ(S(g2[2].toArray()[2]), "1234567.891");
    EXPECT_EQ(S(g2[3].toArray()[2]), "2024-02-29T12:00:00");
    const auto loose = items[2].toObject()["row"].toArray();
    // The text already looks like markup and holds a ready-made entity, so its ampersand must be
    // escaped again for &amp; to come back as typed. The snowman and the emoji are not in
    // windows-1250, and XML can carry them in such a file as numeric character references.
    EXPECT_EQ(S(loose[0].toArray()[2]), "śnieg ☃ i 😀 <b>&amp;</b>");
    EXPECT_EQ(S(loose[2].toArray()[2]), "-0.125");
    EXPECT_EQ(S(doc["footer"].toArray()[0].toArray()[0].toArray()[2]), "Lp: 4");
}

// TAB, CR and LF in an attribute go out as references: Python's own XML
// reader gives them back exactly, where a raw one would be a blank.
TEST(GridExport, XmlAttributesKeepTabsAndLineBreaksForPythonsReader)
{
    TempDir dir;
    const std::string path = dir.file("tabs.xml");
    // Holds a tab, a CR LF pair, a lone LF, a lone CR and two adjacent blanks, so a reader that
    // turned breaks into blanks or merged blanks would return a different string.
    const std::string wartosc = "a\tb\r\nc\nd\re  f";
    VectorSource source({Group(0, "t\tx", Variant(wartosc), 1),
                         Data({Variant(wartosc), Variant(1), Variant(1.0), Variant::Null(), Variant::Null()})});
    TGridExportOptions options;
    options.Format = TGridExportFormat::Xml;
    ASSERT_TRUE(ExportGrid(path, Columns(), source, options).Ok);
    // The script prints three things from the first Group and the first Value it meets: the
    // group's value attribute, its text attribute and the content of the Value element.
    testsupport::WriteFile(dir.file("etree.py"), "import json,sys,xml.etree.ElementTree as E\n"
                                                 "r=E.parse(sys.argv[1]).getroot()\n"
                                                 "g=next(r.iter('Group'))\n"
                                                 "v=next(r.iter('Value'))\n"
                                                 "print(json.dumps([g.get('value'),g.get('text'),v.text]))\n");
    std::string out, err;
    ASSERT_EQ(testsupport::Run(Python() + " " + ShellQuote(dir.file("etree.py")) + " " + ShellQuote(path), &out, &err),
              0)
        << err;
    const auto got = QJsonDocument::fromJson(QByteArray::fromStdString(out)).array();
    ASSERT_EQ(got.size(), 3) << out;
    EXPECT_EQ(S(got[0]), wartosc);
    EXPECT_EQ(S(got[1]), "t\tx");
    // This one is element content, not an attribute. There an XML parser turns a raw CR or CR LF
    // into LF, so an exact match needs the CR written as a reference here too.
    EXPECT_EQ(S(got[2]), wartosc);
}

// A 64-bit integer in a native workbook: exact as a number while a double
// holds it, else as its digits; xlrd reads every one back exactly.
TEST(GridExport, NativeWorkbooksKeepEvery64BitIntegerExactly)
{
    TempDir dir;
    const std::vector<TGridColumnInfo> one = {{"ID", "Id", TGIS_DataSetFieldType::LargeInt, -1}};
    // The values sit on both sides of the point where doubles stop holding each integer. 2^53 is
    // 9007199254740992 and fits; 9007199254740993 would round to its neighbour. The last two are
    // the ends of the 64-bit range, the lowest written as a subtraction because its digits alone
    // do not fit a long long literal.
    const std::vector<long long> liczby = {0,
                                           42,
                                           -(1LL << 53),
                                           1LL << 53,
                                           (1LL << 53) + 1,
                                           -(1LL << 53) - 1,
                                           9223372036854775807LL,
                                           -9223372036854775807LL - 1};
    std::vector<TGridExportRow> wiersze;
    for (long long n : liczby) {
        // Built by hand instead of through Data(), which would format the value with the first
        // column of Columns(), a string column, and not with this sheet's LargeInt one.
        TGridExportRow row;
        row.Values = {Variant(n)};
        row.Texts = {std::to_string(n)};
        wiersze.push_back(row);
    }
    VectorSource source(wiersze);
    TGridExportOptions options;
    options.Format = TGridExportFormat::Excel;
    options.NativeFormats = true;
    ASSERT_TRUE(ExportGrid(dir.file("id.xls"), one, source, options).Ok);
    const auto rows =
        ReadBack("xlrd " + ShellQuote(dir.file("id.xls"))).object()["sheets"].toArray()[0].toObject()["rows"].toArray();
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(liczby.size() + 1));
    for (std::size_t i = 0; i < liczby.size(); ++i) {
        const auto cell = rows[static_cast<qsizetype>(i + 1)].toArray()[0].toArray();
        // Both bounds are inclusive: 2^53 itself must still be a number cell, and one step further
        // out must be text.
        const bool dokladna = liczby[i] >= -(1LL << 53) && liczby[i] <= (1LL << 53);
        SCOPED_TRACE(liczby[i]);
        if (dokladna) {
            EXPECT_EQ(S(cell[0]), "number");
            EXPECT_EQ(static_cast<long long>(cell[1].toDouble()), liczby[i]);
        } else {
            EXPECT_EQ(S(cell[0]), "text");
            EXPECT_EQ(S(cell[1]), std::to_string(liczby[i]));
        }
    }
}

// Nested groups close in the right order.
TEST(GridExport, XmlNestsGroupsByLevel)
{
    TempDir dir;
    const std::string path = dir.file("nested.xml");
    // No footers mark the ends of groups here, so the exporter has to close them from the levels
    // alone. When a2 arrives at level 1, a1 closes but a stays open; when b arrives at level 0,
    // both a2 and a close. Group b has no rows and must still appear.
    VectorSource source({Group(0, "a", Variant("a"), 2), Group(1, "a1", Variant("a1"), 1),
                         Data({Variant("x"), Variant(1), Variant(1.0), Variant::Null(), Variant::Null()}),
                         Group(1, "a2", Variant("a2"), 1),
                         Data({Variant("y"), Variant(2), Variant(2.0), Variant::Null(), Variant::Null()}),
                         Group(0, "b", Variant("b"), 0)});
    TGridExportOptions options;
    options.Format = TGridExportFormat::Xml;
    ASSERT_TRUE(ExportGrid(path, Columns(), source, options).Ok);
    const auto items = ReadBack("xml " + ShellQuote(path)).object()["rows"].toArray();
    ASSERT_EQ(items.size(), 2);
    const auto inner = items[0].toObject()["items"].toArray();
    ASSERT_EQ(inner.size(), 2);
    EXPECT_EQ(S(inner[1].toObject()["group"].toObject()["text"]), "a2");
    EXPECT_EQ(inner[1].toObject()["items"].toArray().size(), 1);
    EXPECT_EQ(S(items[1].toObject()["group"].toObject()["text"]), "b");
}

// Describes one workbook to export. The name becomes the file's stem, and the soffice command and
// the later reads repeat it literally, so a new case has to be added there too.
struct XlsCase {
    std::string name;
    bool native;
    std::size_t generated; // 0: the fixture rows
};

// One LibreOffice run converts every workbook; xlrd reads each with types.
TEST(GridExport, WorkbooksReadBackThroughXlrdAndLibreOffice)
{
    TempDir dir;
    const std::vector<XlsCase> cases = {
        {"texts", false, 0},
        {"native", true, 0},
        {"many", false, 70000},
    };
    const std::vector<TGridColumnInfo> two = {{"N", "Numer", TGIS_DataSetFieldType::Integer, -1},
                                              {"T", "Tekst", TGIS_DataSetFieldType::String, -1}};
    for (const auto& c : cases) {
        TGridExportOptions options;
        options.Format = TGridExportFormat::Excel;
        options.NativeFormats = c.native;
        // Full of characters a sheet name may not contain. Each is replaced by an underscore and
        // the blank stays, which gives "Gminy_ _Łódź____" below.
        options.Title = "Gminy: [Łódź]/*?";
        TGridExportResult result;
        if (c.generated) {
            CountingSource source(c.generated, two);
            result = ExportGrid(dir.file(c.name + ".xls"), two, source, options);
            EXPECT_EQ(result.Sheets, 2);
        } else {
            VectorSource source(FixtureRows());
            result = ExportGrid(dir.file(c.name + ".xls"), Columns(), source, options);
            EXPECT_EQ(result.Sheets, 1);
        }
        ASSERT_TRUE(result.Ok) << result.Error;
    }
    // A LibreOffice profile inside the temporary folder, so the run does not depend on the user's
    // own settings or collide with an instance that is already open. The command changes to that
    // folder first, because the three workbooks are named relative to it.
    const std::string profile = dir.file("lo-profile");
    std::string out, err;
    ASSERT_EQ(
        testsupport::Run("cd " + ShellQuote(dir.path().string()) + " && HOME=" + ShellQuote(profile) +
                             " soffice -env:UserInstallation=file://" + profile +
                             " --headless --convert-to 'csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,false,"
                             "false,false,-1' --outdir " +
                             ShellQuote(dir.path().string()) + " texts.xls native.xls many.xls",
                         &out, &err),
        0)
        << out << err;

    const auto expected = FlatTexts(FixtureRows());
    // The texts workbook: every cell is the grid's text, for both readers.
    {
        const auto book = ReadBack("xlrd " + ShellQuote(dir.file("texts.xls"))).object()["sheets"].toArray();
        ASSERT_EQ(book.size(), 1);
        EXPECT_EQ(S(book[0].toObject()["name"]), "Gminy_ _Łódź____");
        const auto rows = book[0].toObject()["rows"].toArray();
        ASSERT_EQ(rows.size(), static_cast<qsizetype>(expected.size()));
        for (std::size_t r = 0; r < expected.size(); ++r)
            for (std::size_t c = 0; c < expected[r].size(); ++c) {
                const auto cell = rows[static_cast<qsizetype>(r)].toArray()[static_cast<qsizetype>(c)].toArray();
                EXPECT_EQ(S(cell[1]), expected[r][c]) << r << "," << c;
                // An empty text must read back as an empty cell, not as a text cell of length
                // zero. This also covers the padding after a group's text.
                EXPECT_EQ(S(cell[0]), expected[r][c].empty() ? "empty" : "text") << r << "," << c;
            }
        const auto lo = ReadBack("csvdir " + ShellQuote(dir.path().string()) + " texts").object()["sheets"].toArray();
        ASSERT_EQ(lo.size(), 1);
        const auto loRows = lo[0].toObject()["rows"].toArray();
        ASSERT_EQ(loRows.size(), static_cast<qsizetype>(expected.size()));
        for (std::size_t r = 0; r < expected.size(); ++r)
            for (std::size_t c = 0; c < expected[r].size(); ++c) {
                std::string want = expected[r][c];
                // LibreOffice writes a line break in a cell as LF alone.
                for (std::size_t p; (p = want.find("\r\n")) != std::string::npos;)
                    want.replace(p, 2, "\n");
                EXPECT_EQ(S(loRows[static_cast<qsizetype>(r)].toArray()[static_cast<qsizetype>(c)]), want)
                    << r << "," << c;
            }
    }
    // The native workbook: numbers, date serials, Booleans and #NUM!.
    {
        const auto book = ReadBack("xlrd " + ShellQuote(dir.file("native.xls"))).object()["sheets"].toArray();
        ASSERT_EQ(book.size(), 1);
        const auto rows = book[0].toObject()["rows"].toArray();
        // Row 0 is the header, so fixture row r is at r + 1. A cell holds its kind at 0 and its
        // value at 1; a date cell also has its raw serial number at 2.
        auto cell = [&](int r, int c) { return rows[r].toArray()[c].toArray(); };
        EXPECT_EQ(S(cell(0, 2)[1]), "Kwota zł");
        EXPECT_EQ(S(cell(1, 0)[1]), "Nazwa miejsca: Łódź; \"cytat\" (2)");
        EXPECT_EQ(S(cell(2, 1)[0]), "number");
        EXPECT_EQ(cell(2, 1)[1].toDouble(), 12.0);
        EXPECT_EQ(cell(2, 2)[1].toDouble(), 3.5);
        EXPECT_EQ(S(cell(2, 3)[0]), "date");
        EXPECT_EQ(S(cell(2, 3)[1]), "2024-02-29T00:00:00");
        EXPECT_EQ(cell(2, 3)[2].toDouble(), 45351.0);
        EXPECT_EQ(S(cell(2, 4)[0]), "bool");
        EXPECT_TRUE(cell(2, 4)[1].toBool());
        // The NaN of the second data row. A workbook number cannot hold a NaN, so an error cell
        // stands for it, while the null beside it becomes an empty cell.
        EXPECT_EQ(S(cell(3, 2)[0]), "error");
        EXPECT_EQ(S(cell(3, 2)[1]), "#NUM!");
        EXPECT_EQ(S(cell(3, 3)[0]), "empty");
        EXPECT_EQ(S(cell(3, 4)[0]), "bool");
        EXPECT_FALSE(cell(3, 4)[1].toBool());
        EXPECT_EQ(S(cell(4, 2)[1]), "SUMA: 3,50"); // footers stay texts
        EXPECT_EQ(cell(6, 2)[1].toDouble(), 1234567.891);
        EXPECT_EQ(S(cell(6, 3)[1]), "2024-02-29T12:00:00");
        EXPECT_EQ(cell(8, 2)[1].toDouble(), -0.125);
        // LibreOffice reads the same cells: the number with its two decimals.
        const auto lo = ReadBack("csvdir " + ShellQuote(dir.path().string()) + " native").object()["sheets"].toArray();
        ASSERT_EQ(lo.size(), 1);
        const auto loRows = lo[0].toObject()["rows"].toArray();
        ASSERT_EQ(loRows.size(), static_cast<qsizetype>(expected.size()));
        EXPECT_EQ(S(loRows[3].toArray()[2]), "#NUM!");
        // Raw values: a Boolean cell is 1.
        EXPECT_EQ(S(loRows[2].toArray()[4]), "1");
        EXPECT_EQ(S(loRows[2].toArray()[2]), "3.5");
    }
    // 70,000 rows: two sheets, each with the header, and no row lost.
    {
        const auto book = ReadBack("xlrd " + ShellQuote(dir.file("many.xls"))).object()["sheets"].toArray();
        ASSERT_EQ(book.size(), 2);
        EXPECT_EQ(S(book[1].toObject()["name"]), "Gminy_ _Łódź____ (2)");
        const auto s1 = book[0].toObject()["rows"].toArray();
        const auto s2 = book[1].toObject()["rows"].toArray();
        // 70,000 rows and one header on each of the two sheets.
        ASSERT_EQ(s1.size() + s2.size(), 70002);
        // The first sheet is full: its header and 65,535 rows. The remaining 4,465 rows go to the
        // second one.
        EXPECT_EQ(s1.size(), 65536);
        EXPECT_EQ(S(s2[0].toArray()[1].toArray()[1]), "Tekst");
        // Counts on across both sheets while r starts at 1 on each to pass the header. The first
        // data row of the second sheet must therefore be "r65535"; a row lost or doubled at the
        // break shows up there.
        std::size_t n = 0;
        for (const auto* sheet : {&s1, &s2})
            for (qsizetype r = 1; r < sheet->size(); ++r, ++n)
                ASSERT_EQ(S((*sheet)[r].toArray()[1].toArray()[1]), "r" + std::to_string(n));
        const auto lo = ReadBack("csvdir " + ShellQuote(dir.path().string()) + " many").object()["sheets"].toArray();
        ASSERT_EQ(lo.size(), 2);
        EXPECT_EQ(lo[0].toObject()["rows"].toArray().size() + lo[1].toObject()["rows"].toArray().size(), 70002);
        EXPECT_EQ(S(lo[1].toObject()["rows"].toArray().last().toArray()[1]), "r69999");
    }
}

TEST(GridExport, WorkbookLimits)
{
    TempDir dir;
    // More columns than a sheet holds: refused before anything is written.
    std::vector<TGridColumnInfo> wide(257, {"C", "C", TGIS_DataSetFieldType::String, -1});
    VectorSource none({});
    // Format stays at its default, and the test needs that to be the Excel one, since xlrd opens
    // long.xls below.
    TGridExportOptions options;
    auto result = ExportGrid(dir.file("wide.xls"), wide, none, options);
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find("256"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("wide.xls")));
    // The working file beside the target is checked as well, so a refusal leaves neither of the
    // two.
    EXPECT_FALSE(std::filesystem::exists(dir.file("wide.xls~tmp")));

    // A text beyond 32,767 characters is cut and counted; xlrd reads the rest.
    const std::vector<TGridColumnInfo> one = {{"T", "T", TGIS_DataSetFieldType::String, -1}};
    TGridExportRow row;
    row.Values = {Variant(std::string(40000, 'x'))};
    row.Texts = {std::string(40000, 'x')};
    TGridExportRow wideRow;
    // The ż is beyond Latin-1, so an .xls file stores this text with two bytes a character: 20,001
    // characters take 40,002 bytes. It must come back whole, because the limit counts characters
    // and not bytes.
    wideRow.Values = {Variant(std::string(20000, 'x') + "ż")};
    wideRow.Texts = {std::string(20000, 'x') + "ż"};
    VectorSource longText({row, wideRow});
    result = ExportGrid(dir.file("long.xls"), one, longText, options);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.CutTexts, 1u);
    const auto rows = ReadBack("xlrd " + ShellQuote(dir.file("long.xls")))
                          .object()["sheets"]
                          .toArray()[0]
                          .toObject()["rows"]
                          .toArray();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(S(rows[1].toArray()[0].toArray()[1]).size(), 32767u);
    EXPECT_EQ(S(rows[2].toArray()[0].toArray()[1]), wideRow.Texts[0]);

    // Sheet names: cut to 31 characters with room for the part number.
    EXPECT_EQ(XlsSheetName(std::string(40, 'a'), 1), std::string(31, 'a'));
    // The suffix " (2)" takes four of the 31 characters, which leaves 27 for the name.
    EXPECT_EQ(XlsSheetName(std::string(40, 'a'), 2), std::string(27, 'a') + " (2)");
    EXPECT_EQ(XlsSheetName("a[b]c:d*e?f/g\\h", 1), "a_b_c_d_e_f_g_h");
    // A sheet must have a name, so an empty title falls back to a fixed one.
    EXPECT_EQ(XlsSheetName("", 1), "Arkusz");
}

// Every format: an unwritable target is an error, the previous file stays
// and no partial file is left.
TEST(GridExport, FailedWriteKeepsThePreviousFile)
{
    TempDir dir;
    for (auto format :
         {TGridExportFormat::Excel, TGridExportFormat::Html, TGridExportFormat::Xml, TGridExportFormat::Text}) {
        SCOPED_TRACE(static_cast<int>(format));
        TGridExportOptions options;
        options.Format = format;
        VectorSource source(FixtureRows());
        // The folder "missing" is never created, so the export cannot put a file there, and the
        // error has to name the path.
        auto result = ExportGrid(dir.file("missing/x.out"), Columns(), source, options);
        EXPECT_FALSE(result.Ok);
        EXPECT_NE(result.Error.find("missing"), std::string::npos);

        const std::string kept = dir.file("kept.out");
        testsupport::WriteFile(kept, "previous");
        ::chmod(kept.c_str(), 0444);
        // The target is read-only at this point. On POSIX a rename over a file asks for rights on
        // the folder and not on the file, so an exporter that merely renamed its result into place
        // would get past that mode.
        VectorSource again(FixtureRows());
        result = ExportGrid(kept, Columns(), again, options);
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(testsupport::ReadFile(kept), "previous");
        EXPECT_FALSE(std::filesystem::exists(kept + "~tmp"));
        ::chmod(kept.c_str(), 0644);

        // A full disk shows when the file is put on it.
        DiskSyncOverride full([](const std::string&, int) { return ENOSPC; });
        // The file is writable again by now, so the failure expected here comes from the sync
        // override alone, and the message must carry the system's text for ENOSPC.
        VectorSource third(FixtureRows());
        result = ExportGrid(kept, Columns(), third, options);
        EXPECT_FALSE(result.Ok);
        EXPECT_NE(result.Error.find(std::strerror(ENOSPC)), std::string::npos) << result.Error;
        EXPECT_EQ(testsupport::ReadFile(kept), "previous");
        EXPECT_FALSE(std::filesystem::exists(kept + "~tmp"));
        std::filesystem::remove(kept);
    }
}

TEST(GridExport, DateTextsAreTheFormattersDatesOverTheWholeCalendar)
{
    // The grid writes whole days without reading a pattern; the pattern's
    // formatter is the judge, also past the calendar's ends.
    TGridColumnInfo date{"D", "D", TGIS_DataSetFieldType::DateTime, -1};
    // Gives the expected text from the pattern formatter. For a day it refuses with an exception,
    // the expectation becomes the plain number in its shortest form, so the grid must show such
    // values as numbers and not throw.
    auto plain = [](double days, const char* pattern) {
        try {
            return FormatDateTime(pattern, days);
        } catch (const std::exception&) {
            return FormatFloatShortest(days);
        }
    };
    std::vector<double> days;
    // Starts a few days before 0001-01-01, which is day -693593, and runs past 9999-12-31, which
    // is day 2958465. A step of 11 keeps it to about 332,000 values while the matching days move
    // through the months.
    for (double d = -693600; d <= 2958470; d += 11)
        days.push_back(d);
    for (double d = -1; d <= 2200; ++d) // 1899-12-29 to 1905, leap and century days
        days.push_back(d);
    // The days right at and around both ends of the calendar, the leap day of 2000 with its
    // neighbours, numbers far outside any date, and days with a time part, one of them on the
    // calendar's last day.
    for (double d : {-693594.0, -693593.0, -693592.0, 2958464.0, 2958465.0, 2958466.0, 36585.0, 36584.0, 36586.0, 1e12,
                     -1e12, 45351.5, -0.25, 2958465.75})
        days.push_back(d);
    int differ = 0;
    for (const double d : days) {
        // Whole days are expected without a time, others with one. Text and canonical form differ
        // just in the latter case, by a blank against a T, so for whole days both are compared
        // with the same string.
        const bool whole = d == std::floor(d);
        const std::string text = GridValueText(Variant::FromDate(d), date);
        const std::string canonical = GridValueCanonical(Variant::FromDate(d), date);
        // Each mismatch is counted but the first nine alone are printed, so an error that affects
        // the whole range does not flood the log; the check after the loop still reports the
        // total.
        if (text != plain(d, whole ? "yyyy-mm-dd" : "yyyy-mm-dd hh:nn:ss") ||
            canonical != plain(d, whole ? "yyyy-mm-dd" : "yyyy-mm-dd'T'hh:nn:ss"))
            if (++differ < 10)
                ADD_FAILURE() << d << ": " << text << " / " << canonical;
    }
    EXPECT_EQ(differ, 0);
    // Two dates written out as literals, so a mistake shared by the grid and the formatter would
    // still be noticed.
    EXPECT_EQ(GridValueText(Variant::FromDate(36585), date), "2000-02-29");
    EXPECT_EQ(GridValueText(Variant::FromDate(-693593), date), "0001-01-01");
}

} // namespace
