/*
 * Tests the dBASE table reader and writer from both ends. For reading, BuildTable lays out a file
 * byte by byte, OpenTable fills a layer's field list from it and Value fetches single values. For
 * writing, a layer's fields and shapes go through WriteTable, whose order is header, fields,
 * records and the header again, and the resulting bytes are checked directly. Tables are also
 * exchanged with the Python libraries pyshp and dbfread, so that reader and writer cannot merely
 * agree on a shared mistake. Records are numbered from 1 and fields from 0.
 */
#include "vector/dbf_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "kernel/gis_exception.h"
#include "kernel/gis_numbers.h"
#include "platform/codec.h"
#include "support/test_support.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// One column as its 32-byte descriptor stores it. The name takes at most 11 bytes, and length and
// decimals one byte each.
struct FieldSpec {
    const char* name;
    char type;
    int length;
    int decimals;
};

// A dBASE III table built byte by byte, so that the reader sees exactly the
// texts a test wants, padding and oddities included.
std::string BuildTable(const std::vector<FieldSpec>& fields, const std::vector<std::vector<std::string>>& records)
{
    // Numbers in the header are stored low byte first: the record count in bytes 4 to 7, the
    // header size in 8 and 9, the record size in 10 and 11. Bytes not set here stay zero.
    std::string header(32, '\0');
    header[0] = 3;
    // Starts at 1 for the deletion flag that precedes the fields of a record.
    int recordSize = 1;
    std::string descriptors;
    for (const FieldSpec& f : fields) {
        std::string d(32, '\0');
        std::memcpy(d.data(), f.name, std::min<std::size_t>(std::strlen(f.name), 11));
        d[11] = f.type;
        d[16] = static_cast<char>(f.length);
        d[17] = static_cast<char>(f.decimals);
        descriptors += d;
        recordSize += f.length;
    }
    // The extra byte is the '\r' that ends the descriptors: a table with one field has a header of
    // 32 + 32 + 1 = 65 bytes.
    const int headerSize = 32 + static_cast<int>(descriptors.size()) + 1;
    const auto n = static_cast<std::uint32_t>(records.size());
    for (int i = 0; i < 4; ++i)
        header[4 + i] = static_cast<char>(n >> (8 * i));
    header[8] = static_cast<char>(headerSize & 0xFF);
    header[9] = static_cast<char>(headerSize >> 8);
    header[10] = static_cast<char>(recordSize & 0xFF);
    header[11] = static_cast<char>(recordSize >> 8);
    std::string out = header + descriptors + '\r';
    for (const auto& r : records) {
        // A space as the deletion flag marks a live record.
        out += ' ';
        for (std::size_t i = 0; i < fields.size(); ++i) {
            std::string v = r[i];
            // Pads on the right and cuts what is too long. Numbers are not right-aligned here; a
            // test that wants leading spaces writes them into the value. A record needs a text for
            // each field.
            v.resize(static_cast<std::size_t>(fields[i].length), ' ');
            out += v;
        }
    }
    // The end-of-file mark of dBASE, one byte after the last record.
    out += '\x1A';
    return out;
}

// Opens for reading. The layer is passed by pointer and gets the table's fields, so tests look at
// its field list after this call.
std::unique_ptr<TGIS_FileDBF> OpenTable(const std::string& path, TGIS_LayerVector& layer)
{
    return std::make_unique<TGIS_FileDBF>(path, false, nullptr, nullptr, &layer);
}

// The empty name makes GetValue pick the field by its index.
Variant Value(TGIS_FileDBF& dbf, int record, int index)
{
    Variant v;
    dbf.GetValue(record, {}, index, v);
    return v;
}

double Days(int y, int m, int d)
{
    // 1899-12-30 is day 0; count with the proleptic Gregorian calendar.
    auto civil = [](int y, int m, int d) {
        // Years are counted from March, which puts the leap day at the very end of a year and
        // keeps it out of the month formula.
        y -= m <= 2;
        // Rounds down for negative years as well, so the year within the 400-year era stays
        // between 0 and 399.
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        // Days since 1 March. February is month 11 in this count: (153 * 11 + 2) / 5 = 337, so 29
        // February gives 337 + 29 - 1 = 365.
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe;
    };
    // The difference removes the count's own starting point. For 2024-02-29 it is 739250 - 693899
    // = 45351.
    return civil(y, m, d) - civil(1899, 12, 30);
}

// Writes a table from `layer`'s fields and `rows` (one shape each) and
// returns its bytes.
std::string WriteTable(const std::string& path, TGIS_LayerVector& layer, const std::vector<TGIS_Shape*>& rows)
{
    {
        // The block closes the file before its bytes are read back.
        TGIS_FileDBF dbf(path, true, nullptr, nullptr, &layer);
        dbf.WriteHeader();
        dbf.WriteFields();
        for (TGIS_Shape* s : rows)
            dbf.AppendRecord(s);
        // The first header keeps the place at the start of the file; this one is written when the
        // number of records is known.
        dbf.WriteHeader();
    }
    return ReadFile(path);
}

// The layer creates the shape and keeps it, so callers do not delete the pointer. The point itself
// plays no part in the table.
TGIS_Shape* NewShape(TGIS_LayerVector& layer)
{
    TGIS_Shape* s = layer.CreateShape(gisShapeTypePoint);
    s->AddPart();
    s->AddPoint(GisPoint(1, 2));
    return s;
}

// Takes the record from 1 and the offset from 0, counted after the deletion flag. With one field
// of width 5 the header has 65 bytes, so record 1 starts its first value at 65 + 0 * 6 + 1 = 66.
std::string RecordBytes(const std::string& table, int record, int offset, int width)
{
    // The casts matter because char may be signed: a header size of 225 would otherwise read as
    // -31.
    const int headerSize = static_cast<unsigned char>(table[8]) | static_cast<unsigned char>(table[9]) << 8;
    const int recordSize = static_cast<unsigned char>(table[10]) | static_cast<unsigned char>(table[11]) << 8;
    return table.substr(static_cast<std::size_t>(headerSize + (record - 1) * recordSize + 1 + offset),
                        static_cast<std::size_t>(width));
}

// Adds stored fields straight to the list: thousands of fields one by one
// through the checked path would take seconds.
class WideLayer : public TGIS_LayerVector {
public:
    void AddFields(int count, int width)
    {
        for (int i = 0; i < count; ++i) {
            auto f = std::make_unique<TGIS_FieldInfo>();
            // The current and the new name and width are set alike, as for a field that was not
            // changed since it was added.
            f->Name = f->NewName = "F" + std::to_string(i);
            f->Width = f->NewWidth = width;
            fields_.push_back(std::move(f));
        }
        // The list was changed directly, so indexes by name built earlier would no longer match
        // it.
        DropNameIndexes();
    }
};

} // namespace

TEST(DbfRead, FieldTypesAndValueTexts)
{
    TempDir dir;
    const std::string path = dir.file("t.dbf");
    // Record 1 holds ordinary values, record 2 blanks and overflow stars, record 3 malformed or
    // extreme texts, and record 4 a plus sign and further marks for "no value".
    WriteFile(path, BuildTable({{"NAME", 'C', 20, 0},
                                {"POP", 'N', 9, 0},
                                {"AREA", 'N', 12, 3},
                                {"OK", 'L', 1, 0},
                                {"DAY", 'D', 8, 0},
                                {"BIG", 'N', 12, 0},
                                {"RATE", 'F', 20, 5}},
                               {{"  lead and trail  ", "  1234567", "   12.500", "t", "20240229", "7", "-1.5E+02"},
                                {"", "*********", "", " ", "20230229", "", "  "},
                                {"x", "abc", "1,25", "N", "2023022", "-9000000000", "1.5E+150"},
                                {"y", "+42", "", "?", "********", "", ""}}));
    TGIS_LayerVector layer;
    auto dbf = OpenTable(path, layer);
    ASSERT_EQ(layer.FieldsCount(), 7);
    EXPECT_EQ(dbf->RecordCount(), 4);
    const TGIS_FieldInfo* area = layer.FieldInfo(2);
    EXPECT_EQ(area->Name, "AREA");
    EXPECT_EQ(area->FieldType, gisFieldTypeNumber);
    EXPECT_EQ(area->Width, 12);
    EXPECT_EQ(area->Decimal, 3);
    EXPECT_TRUE(area->Saved);
    EXPECT_EQ(layer.FieldInfo(3)->FieldType, gisFieldTypeBoolean);
    EXPECT_EQ(layer.FieldInfo(4)->FieldType, gisFieldTypeDate);
    EXPECT_EQ(layer.FieldInfo(6)->FieldType, gisFieldTypeFloat);

    // Leading spaces of a text are its own; only the padding goes.
    EXPECT_EQ(Value(*dbf, 1, 0).AsString(), "  lead and trail");
    const Variant pop = Value(*dbf, 1, 1);
    // A whole number of up to nine digits fits 32 bits, so POP with width 9 comes back as Integer.
    EXPECT_EQ(pop.Type(), VariantType::Integer);
    EXPECT_EQ(pop.AsInteger(), 1234567);
    EXPECT_DOUBLE_EQ(Value(*dbf, 1, 2).AsDouble(), 12.5);
    EXPECT_TRUE(Value(*dbf, 1, 3).AsBoolean());
    EXPECT_EQ(Value(*dbf, 1, 4).Type(), VariantType::Date);
    EXPECT_DOUBLE_EQ(Value(*dbf, 1, 4).AsDate(), Days(2024, 2, 29));
    EXPECT_EQ(Value(*dbf, 1, 5).Type(), VariantType::Int64); // width 10 and more: 64 bits
    EXPECT_EQ(Value(*dbf, 1, 5).AsInt64(), 7);
    EXPECT_DOUBLE_EQ(Value(*dbf, 1, 6).AsDouble(), -150.0);

    EXPECT_EQ(Value(*dbf, 2, 0).AsString(), "");
    // A field full of stars is how dBASE programs mark a number that did not fit; it reads as
    // null, like a blank one.
    EXPECT_TRUE(Value(*dbf, 2, 1).IsNull());
    EXPECT_TRUE(Value(*dbf, 2, 2).IsNull());
    EXPECT_TRUE(Value(*dbf, 2, 3).IsNull());
    EXPECT_TRUE(Value(*dbf, 2, 4).IsNull()); // 29 February of a common year
    EXPECT_TRUE(Value(*dbf, 2, 5).IsNull());
    EXPECT_TRUE(Value(*dbf, 2, 6).IsNull());

    EXPECT_EQ(Value(*dbf, 3, 1).AsInteger(), 0); // N text that is no number
    // A comma is taken as the decimal separator too.
    EXPECT_DOUBLE_EQ(Value(*dbf, 3, 2).AsDouble(), 1.25);
    EXPECT_FALSE(Value(*dbf, 3, 3).AsBoolean());
    // Seven digits do not make a date, so the value is null and not an error.
    EXPECT_TRUE(Value(*dbf, 3, 4).IsNull());
    EXPECT_EQ(Value(*dbf, 3, 5).AsInt64(), -9000000000LL);
    EXPECT_DOUBLE_EQ(Value(*dbf, 3, 6).AsDouble(), 1.5e150);

    EXPECT_EQ(Value(*dbf, 4, 1).AsInteger(), 42);
    // The question mark stands for a logical value that was never set.
    EXPECT_TRUE(Value(*dbf, 4, 3).IsNull());
    EXPECT_TRUE(Value(*dbf, 4, 4).IsNull());

    // By name, in any case, and out of range.
    Variant v;
    dbf->GetValue(1, "pop", -1, v);
    EXPECT_EQ(v.AsInteger(), 1234567);
    // The table has records 1 to 4. Outside them the result is empty, which differs from the null
    // of a blank field, and the value left in v by the previous call must be gone.
    for (int record : {0, 5, -1}) {
        dbf->GetValue(record, {}, 1, v);
        EXPECT_TRUE(v.IsEmpty()) << record;
    }
    // With seven fields the last index is 6, so 7 is the first one past the end.
    for (int index : {-1, 7}) {
        dbf->GetValue(1, {}, index, v);
        EXPECT_TRUE(v.IsEmpty()) << index;
    }
    dbf->GetValue(1, "NOSUCH", -1, v);
    EXPECT_TRUE(v.IsEmpty());
}

TEST(DbfRead, BadFloatTextNamesTheValueAndUnknownTypeIsRefused)
{
    // A float field's text that is no number is refused with the value, the
    // field and the record named; the same garbage in a numeric field reads
    // as 0, as dBASE readers take it.
    TempDir dir;
    const std::string path = dir.file("f.dbf");
    WriteFile(path, BuildTable({{"ID", 'N', 4, 0}, {"RATE", 'F', 20, 5}, {"AMOUNT", 'N', 12, 2}},
                               {{"1", "1.0E+00", "1.5"}, {"2", "not a number", "1,2x"}}));
    TGIS_LayerVector layer;
    auto dbf = OpenTable(path, layer);
    // The field is picked once by index and once by a name in lower case; the message shows the
    // name as the table has it both times.
    for (const std::string& name : {std::string(), std::string("rate")}) {
        Variant v;
        try {
            dbf->GetValue(2, name, 1, v);
            FAIL() << "no error for " << name;
        } catch (const EGIS_Exception& e) {
            EXPECT_EQ(std::string(e.what()), "0070 Wrong float value \"RATE\" in record 2: \"not a number\"");
        }
    }
    EXPECT_DOUBLE_EQ(Value(*dbf, 1, 1).AsDouble(), 1);
    // "1,2x" starts like a number, yet the whole text counts: the result is 0, not 1.2.
    EXPECT_EQ(Value(*dbf, 2, 2).AsInteger(), 0);

    const std::string memo = dir.file("m.dbf");
    WriteFile(memo, BuildTable({{"NOTE", 'M', 10, 0}}, {{"1"}}));
    TGIS_LayerVector other;
    try {
        OpenTable(memo, other);
        FAIL() << "memo field accepted";
    } catch (const EGIS_Exception& e) {
        // Looks for the error number alone, so the rest of the message may change freely.
        EXPECT_NE(std::string(e.what()).find("0011"), std::string::npos) << e.what();
    }
    EXPECT_THROW(OpenTable(dir.file("missing.dbf"), other), EFOpenError);

    // A truncated table: the values past its end are an error, not garbage.
    std::string cut = BuildTable({{"NAME", 'C', 10, 0}}, {{"abc"}, {"def"}});
    // The file has 65 + 2 * 11 + 1 = 88 bytes and keeps 80. The letters "def" are still there at
    // 77 to 79, but the field's padding is not, and a field that is not whole is refused.
    cut.resize(cut.size() - 8);
    const std::string cutPath = dir.file("cut.dbf");
    WriteFile(cutPath, cut);
    TGIS_LayerVector third;
    auto truncated = OpenTable(cutPath, third);
    EXPECT_EQ(Value(*truncated, 1, 0).AsString(), "abc");
    EXPECT_THROW(Value(*truncated, 2, 0), EGIS_Exception);
    // Cut inside a record's second field: its first field is whole and reads.
    std::string inside = BuildTable({{"A", 'C', 4, 0}, {"B", 'C', 6, 0}}, {{"ab", "cdef"}, {"gh", "ijkl"}});
    // The file has 97 + 2 * 11 + 1 = 120 bytes and keeps 115. Record 2 starts at 108, so field A
    // at 109 to 112 is whole while B has two of its six bytes.
    inside.resize(inside.size() - 5);
    WriteFile(cutPath, inside);
    TGIS_LayerVector fourth;
    auto partial = OpenTable(cutPath, fourth);
    EXPECT_EQ(Value(*partial, 2, 0).AsString(), "gh");
    EXPECT_THROW(Value(*partial, 2, 1), EGIS_Exception);
    // Read after the failure above, to show that the table can still be used.
    EXPECT_EQ(Value(*partial, 1, 1).AsString(), "cdef");
}

TEST(DbfRead, RepeatedNamesAreNumberedAndDummyIsHidden)
{
    TempDir dir;
    const std::string path = dir.file("d.dbf");
    WriteFile(path, BuildTable({{"ROAD", 'C', 5, 0},
                                {"road", 'C', 5, 0},
                                {"ROAD", 'N', 3, 0},
                                {"ABCDEFGHI0", 'C', 2, 0},
                                {"ABCDEFGHI0", 'C', 2, 0},
                                {"_dummy", 'C', 1, 0}},
                               {{"a", "b", "7", "x", "y", " "}}));
    TGIS_LayerVector layer;
    auto dbf = OpenTable(path, layer);
    ASSERT_EQ(layer.FieldsCount(), 6);
    // Names are compared without regard to case, but the numbered name keeps the letters it had:
    // "road" becomes "road01" and the next "ROAD" becomes "ROAD02".
    EXPECT_EQ(layer.FieldInfo(1)->Name, "road01");
    EXPECT_EQ(layer.FieldInfo(2)->Name, "ROAD02");
    // The numbered name is 11 characters long, which is the full width of the name in a
    // descriptor.
    EXPECT_EQ(layer.FieldInfo(4)->Name, "ABCDEFGHI01");
    // The placeholder column stays in the list, which is why six fields are counted, but is marked
    // as deleted.
    EXPECT_TRUE(layer.FieldInfo(5)->Deleted);
    EXPECT_FALSE(layer.FieldInfo(0)->Deleted);
    Variant v;
    dbf->GetValue(1, "ROAD02", -1, v);
    EXPECT_EQ(v.AsInteger(), 7);
    dbf->GetValue(1, "abcdefghi01", -1, v);
    EXPECT_EQ(v.AsString(), "y");
}

TEST(DbfRead, AgreesWithPyshpTable)
{
    TempDir dir;
    // Given without an extension: pyshp adds its own for the files it writes, and the table is the
    // one ending in ".dbf".
    const std::string base = dir.file("py");
    const std::string script = R"(
import shapefile, sys, datetime
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POINT)
w.field('NAME', 'C', 30)
w.field('COUNT', 'N', 8, 0)
w.field('VALUE', 'N', 14, 4)
w.field('FLAG', 'L', 1)
w.field('WHEN', 'D')
for i in range(50):
    w.point(i, -i)
    w.record('name %d' % i, i * 1000 - 7, i / 8.0 - 2.0, i % 3 == 0, datetime.date(2000 + i, 1 + i % 12, 1 + i % 28))
w.close()
)";
    WriteFile(dir.file("w.py"), script);
    // Needs Python with pyshp; without the table there is nothing to compare, so the test stops
    // here.
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("w.py") + " " + base), 0);
    TGIS_LayerVector layer;
    auto dbf = OpenTable(base + ".dbf", layer);
    ASSERT_EQ(dbf->RecordCount(), 50);
    for (int i = 0; i < 50; ++i) {
        const int r = i + 1;
        EXPECT_EQ(Value(*dbf, r, 0).AsString(), "name " + std::to_string(i));
        EXPECT_EQ(Value(*dbf, r, 1).AsInteger(), i * 1000 - 7);
        // Eighths need three decimals at most, so the four stored ones lose nothing and the values
        // can be compared as equal doubles.
        EXPECT_DOUBLE_EQ(Value(*dbf, r, 2).AsDouble(), i / 8.0 - 2.0);
        EXPECT_EQ(Value(*dbf, r, 3).AsBoolean(), i % 3 == 0);
        EXPECT_DOUBLE_EQ(Value(*dbf, r, 4).AsDate(), Days(2000 + i, 1 + i % 12, 1 + i % 28));
    }
}

// A value its field cannot hold fails the write with the field and the
// record named (nullptr below), never a row of nines or a zero.
TEST(DbfWrite, NumbersThatDoNotFitAreRefused)
{
    // The text is what the field must hold, padding included; nullptr means that the write must
    // fail.
    struct Case {
        Variant value;
        int width;
        int decimals;
        const char* text;
    };
    // Sign and decimals count towards the width: 99.994 with two decimals is "99.99" and just
    // fills five places, while 123456.789 would need nine. NaN and infinity have no digits to
    // write, and null becomes blanks.
    const Case cases[] = {
        {123456.789, 5, 2, nullptr},
        {-123456.789, 5, 2, nullptr},
        {12, 5, 0, "   12"},
        {-12, 5, 0, "  -12"},
        {3.14159, 8, 3, "   3.142"},
        {99.994, 5, 2, "99.99"},
        {123456, 4, 0, nullptr},
        {-123456, 4, 0, nullptr},
        {-5e12, 6, 0, nullptr},
        {Variant(static_cast<long long>(-9000000000LL)), 6, 0, nullptr},
        {Variant(static_cast<long long>(9000000000LL)), 12, 0, "  9000000000"},
        {std::nan(""), 8, 2, nullptr},
        {HUGE_VAL, 8, 2, nullptr},
        {Variant::Null(), 4, 0, "    "},
    };
    TempDir dir;
    for (const Case& c : cases) {
        TGIS_LayerVector layer;
        // The layer is opened before fields and shapes are added, as in the other write tests.
        layer.Open();
        layer.AddField("N", gisFieldTypeNumber, c.width, c.decimals);
        TGIS_Shape* s = NewShape(layer);
        s->SetField("N", c.value);
        if (c.text) {
            const std::string table = WriteTable(dir.file("n.dbf"), layer, {s});
            EXPECT_EQ(RecordBytes(table, 1, 0, c.width), c.text) << c.value.AsString();
            continue;
        }
        try {
            WriteTable(dir.file("n.dbf"), layer, {s});
            // Does not leave the loop, so the remaining values are still tried.
            ADD_FAILURE() << "written: " << c.value.AsString();
        } catch (const EGIS_Exception& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("\"N\" in record 1"), std::string::npos) << message;
        }
    }
}

// Dates and floats that cannot be written are refused the same way.
TEST(DbfWrite, DatesAndFloatsThatCannotBeWrittenAreRefused)
{
    TempDir dir;
    // A date is stored as eight digits, four of them for the year. 3.5e6 days are about 9580 years
    // after 1899, which is past the year 9999. NaN and infinity have no text that a float field
    // could hold.
    const std::pair<TGIS_FieldType, Variant> cases[] = {
        {gisFieldTypeDate, Variant::FromDate(-800000)}, // before the year 0
        {gisFieldTypeDate, Variant::FromDate(3.5e6)},
        {gisFieldTypeFloat, Variant(std::nan(""))},
        {gisFieldTypeFloat, Variant(-HUGE_VAL)},
    };
    for (const auto& [type, value] : cases) {
        TGIS_LayerVector layer;
        layer.Open();
        layer.AddField("V", type, 8, 0);
        TGIS_Shape* s = NewShape(layer);
        s->SetField("V", value);
        EXPECT_THROW(WriteTable(dir.file("d.dbf"), layer, {s}), EGIS_Exception) << value.AsString();
    }
}

TEST(DbfWrite, FieldRulesRecordsAndReadBack)
{
    TempDir dir;
    const std::string path = dir.file("w.dbf");
    TGIS_LayerVector layer;
    layer.Open();
    // The widths here are deliberately wrong for several types, so that the writer has to correct
    // them.
    layer.AddField("name", gisFieldTypeString, 300, 0);
    layer.AddField("Count", gisFieldTypeNumber, 25, 0);
    layer.AddField("Share", gisFieldTypeNumber, 3, 2);
    layer.AddField("Rate", gisFieldTypeFloat, 7, 2);
    layer.AddField("Ok", gisFieldTypeBoolean, 5, 0);
    layer.AddField("Day", gisFieldTypeDate, 3, 0);
    layer.AddField("Gone", gisFieldTypeString, 4, 0);
    layer.AddField("Calc", gisFieldTypeString, 4, 0);
    // A deleted field and one marked as not stored get no column, which leaves six of the eight.
    layer.DeleteField("Gone");
    layer.FieldInfo(7)->NotStored = true;

    TGIS_Shape* a = NewShape(layer);
    a->SetField("name", std::string("Łódź & Gdańsk"));
    a->SetField("Count", 1234);
    a->SetField("Share", 0.25);
    a->SetField("Rate", 123.45);
    a->SetField("Ok", true);
    a->SetField("Day", Variant::FromDate(Days(2024, 2, 29)));
    TGIS_Shape* b = NewShape(layer);
    b->SetField("Rate", -1.5);
    b->SetField("Ok", false);
    TGIS_Shape* c = NewShape(layer);
    c->SetField("Rate", 1e150);
    c->SetField("Count", Variant::Null());
    c->SetField("name", Variant::Null());
    c->SetField("Ok", Variant::Null());
    c->SetField("Day", Variant::Null());
    // Replaces the 1e150 set above; the last value set is the one written.
    c->SetField("Rate", -2.5e-200);

    // Set before writing, because texts are kept as UTF-8 and turned into the code page on their
    // way to the file.
    layer.CodePage = 1250;
    const std::string table = WriteTable(path, layer, {a, b, c});
    EXPECT_EQ(table[0], 3);
    EXPECT_EQ(table.back(), '\x1A');
    EXPECT_EQ(table[4], 3);
    const int headerSize = static_cast<unsigned char>(table[8]) | static_cast<unsigned char>(table[9]) << 8;
    EXPECT_EQ(headerSize, 32 + 6 * 32 + 1);
    EXPECT_EQ(table[static_cast<std::size_t>(headerSize - 1)], '\r');
    // Lengths written and adjusted: C capped at 254, N at 20, N(3,2) keeps
    // two integer places, F 20, L 1, D 8.
    const int lengths[] = {254, 20, 3, 20, 1, 8};
    const int decimals[] = {0, 0, 1, 5, 0, 0};
    const char letters[] = {'C', 'N', 'N', 'F', 'L', 'D'};
    const char* names[] = {"NAME", "COUNT", "SHARE", "RATE", "OK", "DAY"};
    int recordSize = 1;
    for (int i = 0; i < 6; ++i) {
        const std::string d = table.substr(static_cast<std::size_t>(32 + 32 * i), 32);
        // Reading the name as a C string stops at its first zero byte. Names are written in
        // capitals, whatever case the layer uses.
        EXPECT_EQ(std::string(d.c_str()), names[i]);
        EXPECT_EQ(d[11], letters[i]);
        EXPECT_EQ(static_cast<unsigned char>(d[16]), lengths[i]) << names[i];
        EXPECT_EQ(d[17], decimals[i]) << names[i];
        recordSize += lengths[i];
    }
    // The sum is 1 + 254 + 20 + 3 + 20 + 1 + 8 = 307, so three records after a header of 225 and
    // before the end mark make 1147 bytes.
    EXPECT_EQ(static_cast<unsigned char>(table[10]) | static_cast<unsigned char>(table[11]) << 8, recordSize);
    EXPECT_EQ(table.size(), static_cast<std::size_t>(headerSize + 3 * recordSize + 1));
    // The corrected sizes are put back into the layer, so it describes the table as it was
    // written.
    EXPECT_EQ(layer.FieldInfo(0)->NewWidth, 254);
    EXPECT_EQ(layer.FieldInfo(2)->NewDecimal, 1);
    EXPECT_EQ(layer.FieldInfo(3)->NewWidth, 20);

    // The offset skips name, count and share. A float always fills its 20 places: the mantissa
    // gives up one digit for a minus sign and another for a third digit in the exponent, so 14, 13
    // and 12 decimals are seen here.
    EXPECT_EQ(RecordBytes(table, 1, 254 + 20 + 3, 20), "1.23450000000000E+02");
    EXPECT_EQ(RecordBytes(table, 2, 254 + 20 + 3, 20), "-1.5000000000000E+00");
    EXPECT_EQ(RecordBytes(table, 3, 254 + 20 + 3, 20), "-2.500000000000E-200");
    EXPECT_EQ(RecordBytes(table, 1, 254 + 20, 3), "0.2"); // 0.25 is exact: "%.1f" rounds it to even
    EXPECT_EQ(RecordBytes(table, 1, 254 + 20 + 3 + 20 + 1, 8), "20240229");
    EXPECT_EQ(RecordBytes(table, 3, 254 + 20 + 3 + 20 + 1, 8), "        ");
    // The name has 13 letters and takes 13 bytes in code page 1250, although its UTF-8 form is
    // longer.
    EXPECT_EQ(RecordBytes(table, 1, 0, 13), EncodeCodePage("Łódź & Gdańsk", 1250));
    EXPECT_EQ(RecordBytes(table, 3, 0, 254), std::string(254, ' '));

    // An independent reader sees the same table.
    const std::string script = R"(
import dbfread, sys
for r in dbfread.DBF(sys.argv[1], encoding='cp1250'):
    print('|'.join(repr(v) for v in r.values()))
)";
    WriteFile(dir.file("r.py"), script);
    std::string out;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("r.py") + " " + path, &out), 0);
    // Fields never set or set to null come back as None, except the text, which has no mark of its
    // own for null and reads as an empty string.
    EXPECT_EQ(out, "'Łódź & Gdańsk'|1234|0.2|123.45|True|datetime.date(2024, 2, 29)\n"
                   "''|None|None|-1.5|False|None\n"
                   "''|None|None|-2.5e-200|None|None\n");

    // And so do we.
    TGIS_LayerVector back;
    // The reader needs the same code page as the writer to turn the bytes back into UTF-8.
    back.CodePage = 1250;
    auto dbf = OpenTable(path, back);
    ASSERT_EQ(back.FieldsCount(), 6);
    EXPECT_EQ(Value(*dbf, 1, 0).AsString(), "Łódź & Gdańsk");
    EXPECT_EQ(Value(*dbf, 1, 1).AsInt64(), 1234);
    EXPECT_DOUBLE_EQ(Value(*dbf, 1, 3).AsDouble(), 123.45);
    EXPECT_DOUBLE_EQ(Value(*dbf, 3, 3).AsDouble(), -2.5e-200);
    EXPECT_DOUBLE_EQ(Value(*dbf, 1, 5).AsDate(), Days(2024, 2, 29));
    EXPECT_TRUE(Value(*dbf, 3, 4).IsNull());
}

TEST(DbfWrite, ThreeDigitExponentsKeepTheirValue)
{
    TempDir dir;
    // Both signs and both ends of the range, with 5e-310 below the smallest normal double, where
    // precision is already reduced.
    for (const double v : {1e150, -1e150, 1.2345678901234e-150, 9.87654321e299, 5e-310}) {
        TGIS_LayerVector layer;
        layer.Open();
        layer.AddField("F", gisFieldTypeFloat, 20, 5);
        TGIS_Shape* s = NewShape(layer);
        s->SetField("F", v);
        const std::string path = dir.file("e.dbf");
        const std::string table = WriteTable(path, layer, {s});
        EXPECT_EQ(RecordBytes(table, 1, 0, 20).size(), 20u);
        TGIS_LayerVector back;
        auto dbf = OpenTable(path, back);
        const double read = Value(*dbf, 1, 0).AsDouble();
        // The ratio gives a relative error. Twelve decimals are left for a negative number with
        // such an exponent, which means an error of at most 5e-13.
        EXPECT_NEAR(read / v, 1.0, 1e-12) << RecordBytes(table, 1, 0, 20);
    }
}

TEST(DbfWrite, LayerWithoutStoredFieldsGetsDummy)
{
    TempDir dir;
    const std::string path = dir.file("dummy.dbf");
    TGIS_LayerVector layer;
    layer.Open();
    layer.AddField("Calc", gisFieldTypeNumber, 5, 0);
    layer.FieldInfo(0)->NotStored = true;
    TGIS_Shape* s = NewShape(layer);
    const std::string table = WriteTable(path, layer, {s, s});
    // One placeholder column of width 1 makes records of two bytes: flag and blank. The same shape
    // is written twice to get two of them.
    EXPECT_EQ(table.size(), 32u + 32u + 1u + 2u * 2u + 1u);
    EXPECT_EQ(table.substr(32, 6), "_DUMMY");
    EXPECT_EQ(table.substr(65, 4), "    ");
    TGIS_LayerVector back;
    auto dbf = OpenTable(path, back);
    ASSERT_EQ(back.FieldsCount(), 1);
    // Reading the table hides the placeholder again, so a layer without fields does not gain a
    // visible one.
    EXPECT_TRUE(back.FieldInfo(0)->Deleted);
    EXPECT_EQ(dbf->RecordCount(), 2);
}

TEST(DbfWrite, TablesDbaseCannotDescribeAreRefusedBeforeWriting)
{
    TempDir dir;
    struct Case {
        int fields;
        int width;
    };
    // Header and record size are 16-bit numbers, at most 65535. 2100 descriptors need a header of
    // 32 + 2100 * 32 + 1 = 67233 bytes, and 300 fields of 254 need records of 76201; each case
    // breaks one limit and keeps the other.
    for (const Case c : {Case{2100, 1}, Case{300, 254}}) {
        WideLayer layer;
        layer.AddFields(c.fields, c.width);
        const std::string path = dir.file("big.dbf");
        {
            TGIS_FileDBF dbf(path, true, nullptr, nullptr, &layer);
            dbf.WriteHeader();
            EXPECT_THROW(dbf.WriteFields(), EGIS_Exception) << c.fields;
            // The file still holds just the first header, so the refusal came before any
            // descriptor was written.
            EXPECT_EQ(dbf.Size(), 32);
        }
    }
}

// A UTF-8 text longer than its field is cut before the letter that would
// not fit whole: half a letter is a byte no reader can decode.
TEST(DbfCodePage, Utf8TextCutToItsWidthKeepsWholeLetters)
{
    TempDir dir;
    TGIS_LayerVector layer;
    layer.CodePage = kCodePageUtf8;
    layer.Open();
    layer.AddField("N", gisFieldTypeString, 5, 0);
    // Ż takes two bytes. "aaŻŻ" has six, and a cut at five would split the last letter, so four
    // are kept and a blank fills the field.
    const struct {
        const char* text;
        std::string record; // the deletion flag and the field's five bytes
    } cases[] = {
        {"aaŻŻ", " aaŻ "}, // the second Ż would be cut in two
        {"aŻŻŻ", " aŻŻ"},  // ends on a whole letter
        {"ŻŻŻ", " ŻŻ "},
        {"abcdefg", " abcde"},
    };
    for (const auto& c : cases) {
        // Shapes of earlier cases stay in the layer, but WriteTable writes just the rows it is
        // given.
        TGIS_Shape* s = NewShape(layer);
        s->SetField("N", std::string(c.text));
        // The shapes widen a field to the value's length; a table written
        // with the width it was read with must still cut.
        layer.FieldInfo(0)->NewWidth = 5;
        const std::string written = WriteTable(dir.file("u.dbf"), layer, {s});
        const int headerSize = static_cast<unsigned char>(written[8]) | static_cast<unsigned char>(written[9]) << 8;
        EXPECT_EQ(written.substr(headerSize, 6), c.record) << c.text;
    }
}

TEST(DbfCodePage, Cp1250TableReadsAndWritesBackByteIdentical)
{
    TempDir dir;
    const std::string polish = "Zażółć gęślą jaźń";
    const std::string bytes = EncodeCodePage(polish, 1250);
    const std::string path = dir.file("pl.dbf");
    // The numbers are right-aligned by hand, as the writer will align them; otherwise the files
    // could not match byte by byte.
    WriteFile(path, BuildTable({{"NAZWA", 'C', 24, 0}, {"ILE", 'N', 6, 0}},
                               {{bytes, "    42"}, {EncodeCodePage("ĄĘ", 1250), "     0"}}));
    TGIS_LayerVector layer;
    layer.CodePage = 1250;
    auto dbf = OpenTable(path, layer);
    EXPECT_EQ(Value(*dbf, 1, 0).AsString(), polish);

    layer.Open();
    TGIS_LayerVector copy;
    copy.CodePage = 1250;
    copy.Open();
    copy.AddField("NAZWA", gisFieldTypeString, 24, 0);
    copy.AddField("ILE", gisFieldTypeNumber, 6, 0);
    std::vector<TGIS_Shape*> rows;
    for (int r = 1; r <= 2; ++r) {
        TGIS_Shape* s = NewShape(copy);
        s->SetField("NAZWA", Value(*dbf, r, 0));
        s->SetField("ILE", Value(*dbf, r, 1));
        rows.push_back(s);
    }
    // The shapes widen a field by the value's UTF-8 length; the table keeps
    // the width it was read with.
    copy.FieldInfo(0)->NewWidth = 24;
    const std::string written = WriteTable(dir.file("pl2.dbf"), copy, rows);
    const std::string original = ReadFile(path);
    // Everything but the date of the last update is the same.
    EXPECT_EQ(written.substr(4), original.substr(4));
}

// Decimal texts of float fields read as the same double, bit for bit, as
// the general parse gives them: the common short forms take a shorter way
// (an exact integer scaled by an exact power of ten), which must not round
// differently; long mantissas, far exponents, signs, zeros and odd forms
// go the general way.
TEST(DbfRead, DecimalTextsReadAsTheGeneralParseReadsThem)
{
    // Includes values next to the limits of exact conversion: 9007199254740992 is 2^53 and the
    // number after it has no double of its own, and 10^22 is the highest power of ten that a
    // double holds exactly. The smallest and largest doubles are there as well.
    std::vector<std::string> texts = {
        "2.94580000000000E+01", "1.00000000000000E-09", "-0.0",  "0E+00",  "+3.25",     "   12.5",
        "9007199254740992",     "9007199254740993",     ".5",    "5.",     "1,5",       "1e5",
        "1E-22",                "1E+22",                "1E23",  "1E-23",  "4.9E-324",  "1.7976931348623157E+308",
        "12345678901234567890", "0.000000000000000000001", "0.1", "-0.30000000000000004", "123456789.123456789",
        "00000000000000000000001.5", "1.000000000000000000000000001",
    };
    std::mt19937_64 rng(2024);
    for (int i = 0; i < 400; ++i) {
        std::string digits = std::to_string(rng() % 10) + std::to_string(rng());
        // Keeps 1 to 19 digits of the random text.
        digits.resize(1 + rng() % std::min<std::size_t>(digits.size(), 19));
        std::string t = digits;
        if (rng() % 4 != 0) {
            // The point goes after the first digit at the earliest. It may land at the very end,
            // in which case a zero is added behind it.
            t.insert(1 + rng() % t.size(), ".");
            if (t.back() == '.')
                t += "0";
            t += std::string(rng() % 8, '0');
        }
        if (rng() % 3 == 0)
            t.insert(0, "-");
        if (rng() % 2 == 0) {
            // The cast to a signed type comes before the subtraction, which would otherwise wrap
            // around; exponents run from -30 to 30.
            const long e = static_cast<long>(rng() % 61) - 30;
            t += (e < 0 ? "E-" : "E+") + std::to_string(std::labs(e));
        }
        // Cut to the width of the field, so that the expected value is parsed from the very text
        // the table holds.
        texts.push_back(t.substr(0, 30));
    }
    std::vector<std::vector<std::string>> records;
    for (const std::string& t : texts)
        records.push_back({t});
    TempDir dir;
    const std::string path = dir.file("d.dbf");
    WriteFile(path, BuildTable({{"X", 'F', 30, 5}}, records));
    TGIS_LayerVector layer;
    auto dbf = OpenTable(path, layer);
    for (std::size_t r = 0; r < texts.size(); ++r) {
        std::string trimmed = texts[r];
        // Leading spaces are part of the stored text but not of the number; the general parse gets
        // the text without them.
        trimmed.erase(0, trimmed.find_first_not_of(' '));
        double expected = 0;
        ASSERT_TRUE(GisTryStrToFloat(trimmed, expected)) << trimmed;
        const Variant got = Value(*dbf, static_cast<int>(r) + 1, 0);
        ASSERT_EQ(got.Type(), VariantType::Double) << trimmed;
        const double value = got.AsDouble();
        // Compares the bits, because == would take -0.0 and 0.0 for the same value.
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0)
            << trimmed << ": " << value << " against " << expected;
    }
}
