/*
 * Checks the CGM symbol reader from bytes to pixels. Small clear-text and binary metafiles are
 * built in memory, written to a temporary folder and handed to TGIS_SymbolCGM, whose constructor
 * reads them and throws on bad input. Binary input is put together by Element from parameters
 * packed by I16 and Points, and BinaryFile adds the begin, extent and end elements. Records() then
 * shows the decoded figures in scaled units with y flipped, while Prepare followed by Draw on a
 * FakeSymbolViewer shows the pixels. The last tests read plotutils output and randomly damaged
 * files.
 */
#include "kernel/symbol_cgm.h"

#include "kernel/drawing_fixture.h"
#include "kernel/fake_symbol_viewer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

using namespace drawingtest;

namespace {

class CgmTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureGui(); }

    std::string write(const std::string& bytes, const std::string& name = "s.cgm")
    {
        const std::string path = dir.file(name);
        testsupport::WriteFile(path, bytes);
        return path;
    }

    std::unique_ptr<TGIS_SymbolCGM> text(const std::string& body)
    {
        const std::string name = "t" + std::to_string(++files) + ".cgm";
        // The constructor reads the file at once, so a body that cannot be read throws from here;
        // ReadingErrorsFailTheSymbol relies on that.
        return std::make_unique<TGIS_SymbolCGM>(write("BEGMF 'x';\n" + body + "\nENDMF;\n", name));
    }

    testsupport::TempDir dir;
    // Gives the files of text() distinct names. An unloaded symbol reads its file again, so two
    // symbols sharing a name could end up with the same body. GoogleTest builds a new fixture for
    // each test, which starts the count at 0 again.
    int files = 0;
};

// High byte first, as binary CGM stores its words: 1000 becomes 03 E8. Only the low 16 bits are
// kept, so negative values come out in two's complement.
std::string I16(int v) { return {char((v >> 8) & 0xFF), char(v & 0xFF)}; }

// One binary element; long parameter lists use the long form, optionally
// cut into partitions of at most `partition` bytes.
std::string Element(int cls, int id, const std::string& params, std::size_t partition = 0)
{
    std::string out;
    // The header word holds the class in its top 4 bits, the id in the next 7 and the length in
    // the low 5. A length of 31 announces the long form, so 30 bytes is the most the short form
    // can carry. Class 0, id 1 with 2 bytes gives 0x0022.
    if (params.size() < 31 && partition == 0) {
        out = I16(cls << 12 | id << 5 | int(params.size())) + params;
    } else {
        out = I16(cls << 12 | id << 5 | 31);
        // The step cannot be 0: without a partition size this branch is reached only with 31 bytes
        // or more.
        const std::size_t step = partition ? partition : params.size();
        for (std::size_t at = 0; at < params.size() || at == 0; at += step) {
            const std::string part = params.substr(at, step);
            const bool more = at + step < params.size();
            // Each partition has its own length word, whose top bit says that another one follows.
            // That leaves 15 bits for the length.
            out += I16((more ? 0x8000 : 0) | int(part.size())) + part;
            // Elements and partitions start on even offsets. The padding byte is not counted in
            // the length word, so a reader has to skip it by itself.
            if (part.size() & 1)
                out += '\0';
            if (part.empty())
                break;
        }
        return out;
    }
    if (params.size() & 1)
        out += '\0';
    return out;
}

std::string Points(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += I16(v);
    return out;
}

std::string BinaryFile(const std::string& body)
{
    // The extent of 100 units is scaled by 10, so a point written as 1, 1 is read back as (10,
    // -10) in the tests below.
    return Element(0, 1, "\x01x") + Element(2, 6, Points({0, 0, 100, 100})) + body + Element(0, 2, "");
}

} // namespace

TEST_F(CgmTest, ClearTextElements)
{
    // The extent of 10 is brought up to 1000 units, hence the factor of 100. The keywords are in
    // mixed case because the reader must not depend on it.
    auto s = text("vdcext 0 0 10 10; LINE 0 0 10 10;");
    EXPECT_FALSE(s->Binary);
    EXPECT_DOUBLE_EQ(s->VdcFactor, 100);
    EXPECT_EQ(s->X2, 1000);
    EXPECT_EQ(s->Y2, 1000);
    auto records = s->Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Kind, 1);
    EXPECT_EQ(records[0].Points, (std::vector<QPoint>{{0, 0}, {1000, -1000}}));
    EXPECT_EQ(records[0].PenColor, 0x010101u);
    EXPECT_EQ(records[0].BrushStyle, 1) << "not filled by default";

    s = text("VDCEXT 0 0 2000 1000; COLRMODE DIRECT; LINECOLR 255 0 256; LINEWIDTH 7; "
             "FILLCOLR 0 0 255; INTSTYLE SOLID; EDGEVIS OFF; POLYGON 0 0 10 0 10 10;");
    EXPECT_DOUBLE_EQ(s->VdcFactor, 1);
    EXPECT_DOUBLE_EQ(s->NaturalSize, 1000);
    records = s->Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Kind, 2);
    // Blue is given last in the file but sits in the high byte here: colours are held with red
    // lowest.
    EXPECT_EQ(records[0].FillColor, 0xFF0000u);
    EXPECT_EQ(records[0].BrushStyle, 0);
    EXPECT_EQ(records[0].PenStyle, 5) << "edges off";
    EXPECT_EQ(records[0].Points.size(), 3u);

    s = text("VDCEXT 0 0 10000 50;");
    // The natural size was the shorter side for 2000 by 1000, but for so thin an extent as 10000
    // by 50 it is the diagonal.
    EXPECT_DOUBLE_EQ(s->NaturalSize, std::sqrt(10000.0 * 10000 + 50 * 50));

    s = text("VDCEXT 0 0 1000 1000; RECT 0 0 10 20 30 30 40 40; CIRCLE 0 0 100;");
    records = s->Records();
    ASSERT_EQ(records.size(), 2u);
    // Four points make two rectangles, and each is closed by repeating its first corner: 2 * 5 =
    // 10 points.
    EXPECT_EQ(records[0].Points.size(), 10u);
    EXPECT_EQ(records[0].Points[1], QPoint(10, 0));
    EXPECT_EQ(records[0].Points[2], QPoint(10, -20));
    EXPECT_EQ(records[1].Points.size(), 90u);
    // Points hold whole numbers. Even cutting the fraction off both coordinates moves a point by
    // less than 1.42, which the tolerance of 1.5 allows.
    for (const QPoint& p : records[1].Points)
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 100, 1.5);

    // Widths by mode.
    s = text("VDCEXT 0 0 1000 1000; LINEWIDTHMODE MM; LINEWIDTH 25.4; LINE 0 0 1 1; "
             "EDGEWIDTHMODE FRACTIONAL; EDGEWIDTH 0.01; POLYGON 0 0 1 1 2 0;");
    records = s->Records();
    ASSERT_EQ(records.size(), 2u);
    // 25.4 mm is one inch, taken as 96 units. The fractional width below is a share of the extent:
    // 0.01 * 1000 = 10.
    EXPECT_EQ(records[0].PenWidth, 96);
    EXPECT_EQ(records[1].PenWidth, 10);
}

TEST_F(CgmTest, ColourTableAndIndexes)
{
    // Eight colours from entry 250 would run on to 257, two past the end. Entry 250 + i has red i
    // + 1, so entry 255 holds 6.
    std::string table = "COLRTABLE 250";
    for (int i = 0; i < 8; ++i)
        table += " " + std::to_string(i + 1) + " 0 0";
    auto s = text("VDCEXT 0 0 1000 1000; " + table +
                  "; LINECOLR 255; LINE 0 0 1 1; LINECOLR 300; LINE 0 0 1 1; "
                  "COLRTABLE 999 9 9 9; LINECOLR 0; LINE 0 0 1 1;");
    const auto records = s->Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].PenColor, 6u) << "the table stops at entry 255";
    EXPECT_EQ(records[1].PenColor, 0x010101u) << "an index past the table takes entry 0";
    EXPECT_EQ(records[2].PenColor, 0x010101u) << "a table start outside 0-255 writes nothing";
}

TEST_F(CgmTest, ReadingErrorsFailTheSymbol)
{
    const std::vector<std::string> bad = {
        "VDCEXT 0 0 10 10; LINE 0 0 100 100 ;",
        "VDCEXT 0 0 0 0;",
        "VDCEXT 0 0 10 10; LINE 0 0 ab 100;",
        "VDCEXT 0 0 10 10; LINEWIDTH -1;",
    };
    for (const std::string& body : bad)
        EXPECT_THROW(text(body), std::exception) << body;
    EXPECT_THROW(TGIS_SymbolCGM(write("BEGIN; LINE 0 0 1 1;")), std::exception);
    EXPECT_THROW(TGIS_SymbolCGM(dir.file("none.cgm")), std::exception);
    // Accepted although the keyword is in lower case, FOO is unknown and ENDMF never comes.
    EXPECT_NO_THROW(TGIS_SymbolCGM(write("begmf; VDCEXT 0 0 10 10; BEGPIC 'a b'; FOO 1 2 3; LINE 0 0 1 1;")));
    // The binary reader refuses precisions it cannot read.
    EXPECT_THROW(TGIS_SymbolCGM(write(BinaryFile(Element(1, 4, I16(13)) + Element(5, 3, I16(1))))), std::exception);
}

TEST_F(CgmTest, UnknownElementsDoNotDisturbKnownOnes)
{
    // The semicolon inside the quotes must not end the TEXT element, or the rest of the text would
    // be read as an element of its own.
    auto clear = text("VDCEXT 0 0 1000 1000; LINE 0 0 5 5; TEXT 1 1 final 'a;b'; MARKERSIZE 3; LINE 1 1 2 2;");
    EXPECT_EQ(clear->Records().size(), 2u);
    auto binary =
        std::make_unique<TGIS_SymbolCGM>(write(BinaryFile(Element(4, 1, Points({0, 0, 5, 5})) + Element(5, 7, I16(3)) +
                                                          Element(7, 2, "abc") + Element(4, 1, Points({1, 1, 2, 2}))),
                                               "b.cgm"));
    EXPECT_TRUE(binary->Binary);
    const auto records = binary->Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].Points, (std::vector<QPoint>{{10, -10}, {20, -20}}));
}

TEST_F(CgmTest, BinaryPrecisionsPartitionsAndTruncation)
{
    // 32-bit integers and 32-bit VDC integers; a polyline long enough for the
    // long form, cut into partitions.
    std::string params;
    // The zero bytes need an explicit length, since a plain literal would end at the first one.
    // The 40 points take 320 bytes, and partitions of 100 hold 25 coordinates, so the first cut
    // falls between the x and the y of a point.
    for (int i = 0; i < 40; ++i)
        params += std::string("\0\0\0", 3) + char(i) + std::string("\0\0\0", 3) + char(2 * i);
    auto s = std::make_unique<TGIS_SymbolCGM>(
        write(Element(0, 1, "\x01x") + Element(3, 1, I16(32)) +
              Element(2, 6, std::string("\0\0\0\0\0\0\0\0\0\0\x03\xE8\0\0\x03\xE8", 16)) + Element(4, 1, params, 100) +
              Element(0, 2, "")));
    auto records = s->Records();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].Points.size(), 40u);
    EXPECT_EQ(records[0].Points[39], QPoint(39, -78));

    // Real VDC values (32-bit IEEE).
    const std::string real = Element(1, 3, I16(1)) +
                             Element(2, 6, std::string("\0\0\0\0\0\0\0\0\x44\x7a\0\0\x44\x7a\0\0", 16)) +
                             Element(4, 1, std::string("\x3f\x80\0\0\x40\0\0\0", 8));
    // 0x447A0000 is 1000.0, which leaves the factor at 1; 0x3F800000 and 0x40000000 are 1.0 and
    // 2.0, read as (1, -2).
    s = std::make_unique<TGIS_SymbolCGM>(write(Element(0, 1, "\x01x") + real + Element(0, 2, "")));
    records = s->Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Points[0], QPoint(1, -2));

    // A file cut short keeps what was read before the cut.
    const std::string whole =
        BinaryFile(Element(4, 1, Points({0, 0, 5, 5})) + Element(4, 7, Points({0, 0, 9, 9, 9, 0})));
    // The last 8 bytes are the 2 of the end element and 6 of the polygon's 12 parameter bytes, so
    // the cut falls inside the polygon and the line before it is whole.
    s = std::make_unique<TGIS_SymbolCGM>(write(whole.substr(0, whole.size() - 8)));
    records = s->Records();
    ASSERT_GE(records.size(), 1u);
    EXPECT_EQ(records[0].Points.size(), 2u);
}

TEST_F(CgmTest, DrawsFilledClosedLinesAndHollowFiguresInTheFillColour)
{
    QImage image = WhiteImage(100, 100);
    TGIS_GDI gdi(&image);
    FakeSymbolViewer viewer(&gdi);
    auto s = text("VDCEXT -10 -10 10 10; INTSTYLE SOLID; FILLCOLR 3; LINE -5 -5 5 -5 5 5 -5 5 -5 -5;");
    // The extent of 20 units becomes 40 pixels, so the square from -5 to 5 reaches 10 pixels
    // either side of the anchor: its right edge is at x = 60, checked below.
    s->Prepare(&viewer, -40, 0x0000FF, 0x00FF00, 0, 0, 4);
    EXPECT_EQ(s->Width, 40);
    EXPECT_EQ(s->Height, 40);
    s->Draw(50, 50);
    auto hollow = text("VDCEXT -10 -10 10 10; INTSTYLE HOLLOW; EDGECOLR 5; POLYGON -5 -5 5 -5 5 5 -5 5;");
    hollow->Prepare(&viewer, -40, 0xFF0000, 0x00FF00, 0, 0, 4);
    hollow->Draw(20, 20);
    gdi.End();
    EXPECT_EQ(Pixel(image, 50, 50), 0x0000FFu) << "closed line drawn filled";
    EXPECT_EQ(Pixel(image, 60, 50), 0x00FF00u) << "its outline";
    EXPECT_EQ(Pixel(image, 20, 20), 0xFFFFFFu) << "hollow inside";
    EXPECT_EQ(Pixel(image, 10, 20), 0xFF0000u) << "hollow edge in the fill colour";
    // Unloading keeps it drawable: the file is read again.
    s->Unload();
    EXPECT_FALSE(s->Loaded());
    QImage again = WhiteImage(100, 100);
    TGIS_GDI gdi2(&again);
    FakeSymbolViewer viewer2(&gdi2);
    s->Prepare(&viewer2, -40, 0x0000FF, 0x0000FF, 0, 0, 4);
    s->Draw(50, 50);
    gdi2.End();
    EXPECT_EQ(Pixel(again, 50, 50), 0x0000FFu);
}

TEST_F(CgmTest, OffsetsUseTheExtent)
{
    auto gdi = TGIS_GDI::CreateWithBitmap(10, 10);
    FakeSymbolViewer viewer(gdi.get());
    auto s = text("VDCEXT -1000 -500 3000 1500;");
    EXPECT_DOUBLE_EQ(s->NaturalSize, 2000);
    // At 20 pixels for the natural size of 2000 the scale is 0.01, so x runs from -10 to 30. The
    // columns take -30, 0 and 10, the negated right end, none, and the negated left end.
    const QPoint expected[9] = {{-30, -15}, {0, -15}, {10, -15}, {-30, 0}, {0, 0}, {10, 0}, {-30, 5}, {0, 5}, {10, 5}};
    for (int position = 0; position < 9; ++position) {
        s->Prepare(&viewer, -20, 0xFF, 0xFF, 0, 0, position);
        EXPECT_EQ(QPoint(s->OffsetX, s->OffsetY), expected[position]) << position;
    }
    // Twice the farther reach from the origin, 2 * 30, whereas the native width is the extent
    // itself: 4000 * 0.01 = 40.
    EXPECT_EQ(s->Width, 60);
    EXPECT_EQ(s->GetNativeWidth(), 40);
}

// A file whose elements claim far more drawing than its size allows is
// refused with a clear error rather than taking the machine's memory.
TEST_F(CgmTest, DrawingIsBoundedByTheFileSize)
{
    auto circles = [](int count) {
        std::string body;
        const std::string circle = Element(4, 12, Points({50, 50, 40}));
        for (int i = 0; i < count; ++i)
            body += circle;
        return BinaryFile(body);
    };
    // A circle takes 8 bytes and yields 90 points in both files, so it is the total amount of
    // drawing and not its ratio to the bytes that tells them apart.
    EXPECT_EQ(TGIS_SymbolCGM(write(circles(2000), "few.cgm")).Records().size(), 2000u);
    // Only EConvertError is caught: running out of memory instead would leave the test as an
    // unexpected exception and fail it.
    try {
        TGIS_SymbolCGM symbol(write(circles(25000), "many.cgm"));
        ADD_FAILURE() << "read " << symbol.Drawing.size() << " bytes of drawing";
    } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("may"), std::string::npos) << e.what();
    }
}

// Coordinates at the file's bound, scaled far past any device and drawn at
// anchors near the ends of an int: every sum is held, nothing overflows
// (the sanitizer build stops at the first overflow), and what lies on the
// device is still drawn where it belongs.
TEST_F(CgmTest, ExtremeCoordinatesAreHeldNotOverflowed)
{
    auto s = text("VDCEXT -1 -1 1 1; LINEWIDTH 1000000000; "
                  "LINE -1000000000 -1000000000 1000000000 1000000000;");
    QImage image = WhiteImage(64, 64);
    TGIS_GDI gdi(&image);
    FakeSymbolViewer viewer(&gdi);
    for (const int size : {-2000000000, -40}) {
        for (const double angle : {0.0, 0.3}) {
            for (const int position : {0, 4, 8}) {
                s->Prepare(&viewer, size, 0x0000FF, 0x0000FF, angle, 0, position);
                EXPECT_LE(std::abs(s->OffsetX), 2 * kGisSymbolPixelLimit);
                EXPECT_LE(s->Width, 2 * kGisSymbolPixelLimit);
                for (const int x : {INT_MIN, -1, 32, INT_MAX})
                    s->Draw(x, x == 32 ? 32 : INT_MAX - 1);
            }
        }
    }
    gdi.End();
    QImage diagonal = WhiteImage(64, 64);
    TGIS_GDI gdi2(&diagonal);
    FakeSymbolViewer viewer2(&gdi2);
    auto thin = text("VDCEXT -1 -1 1 1; LINE -1000000000 -1000000000 1000000000 1000000000;");
    thin->Prepare(&viewer2, -40, 0x0000FF, 0x0000FF, 0, 0, 4);
    thin->Draw(32, 32);
    gdi2.End();
    // The line through the anchor at 45 degrees, y flipped to the screen's.
    EXPECT_EQ(Pixel(diagonal, 50, 14), 0x0000FFu);
    EXPECT_EQ(Pixel(diagonal, 10, 54), 0x0000FFu);
    // These lie on the other diagonal and would be painted if y were not flipped.
    EXPECT_EQ(Pixel(diagonal, 8, 8), 0xFFFFFFu);
    EXPECT_EQ(Pixel(diagonal, 56, 56), 0xFFFFFFu);
}

TEST_F(CgmTest, ArcApproximation)
{
    // A quarter arc from the start point counter-clockwise as displayed.
    const auto quarter = GisCgmArcToPoints({0, 0}, {-100, 0}, {0, 100}, {100, 0}, {0, -100});
    // A quarter circle in 45 steps, with both end points included.
    EXPECT_EQ(quarter.size(), 46u);
    EXPECT_EQ(quarter.front(), QPoint(100, 0));
    for (const QPoint& p : quarter)
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 100, 1.5);
    // A start point beyond the radius is clamped, not undefined.
    const auto far = GisCgmArcToPoints({0, 0}, {-10, 0}, {0, 10}, {500, 30}, {0, -700});
    for (const QPoint& p : far)
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 10, 1.5);
}

TEST_F(CgmTest, ReadsAndDrawsPlotutilsOutputInBothEncodings)
{
    for (const char* encoding : {"binary", "clear_text"}) {
        const std::string path = dir.file(std::string("plot-") + encoding + ".cgm");
        // The shell returns the status of the last command in the pipe, so a missing or failing
        // graph program stops the test at the assertion.
        const std::string command = "printf '0 0\\n1 1\\n2 0\\n' | CGM_ENCODING=" + std::string(encoding) +
                                    " graph -T cgm > " + testsupport::ShellQuote(path);
        ASSERT_EQ(testsupport::Run(command), 0) << command;
        TGIS_SymbolCGM s(path);
        EXPECT_EQ(s.Binary, std::string(encoding) == "binary");
        EXPECT_EQ(s.X1, -8191);
        EXPECT_EQ(s.X2, 8191);
        const auto records = s.Records();
        EXPECT_GT(records.size(), 5u) << encoding;

        QImage image = WhiteImage(120, 120);
        TGIS_GDI gdi(&image);
        FakeSymbolViewer viewer(&gdi);
        s.Prepare(&viewer, -100, 0x0000FF, 0x0000FF, 0, 0, 4);
        s.Draw(60, 60);
        gdi.End();
        EXPECT_GT(CountColor(image, 0x0000FF), 100) << encoding;
        // 100 pixels centred on 60 leave a margin of 10, so the top five rows must stay white.
        EXPECT_EQ(CountNot(image, 0xFFFFFF, QRect(0, 0, 120, 5)), 0) << "drawn inside its size";
    }
}

TEST_F(CgmTest, FuzzedBinaryFilesNeverCrash)
{
    std::string seed = BinaryFile(
        Element(5, 4, "\x02") + Element(1, 12, Element(5, 23, "\x03") + Element(5, 22, I16(1))) +
        Element(4, 1, Points({0, 0, 5, 5, 9, 1})) + Element(4, 12, Points({50, 50, 20})) +
        Element(4, 15, Points({0, 0, 10, 0, 0, 10, 10})) +
        Element(5, 34, std::string("\x01\x10\x20\x30\x40\x50\x60", 7)) + Element(4, 11, Points({0, 0, 10, 10})));
    {
        TGIS_SymbolCGM s(write(seed));
        // The line, circle, arc and rectangle give records; the colours, the nested defaults and
        // the colour table do not.
        EXPECT_EQ(s.Records().size(), 4u);
    }
    // The fixed seed repeats the same damage on each run, so a failing round can be found again by
    // its number.
    std::mt19937 random(12345);
    const std::string path = dir.file("fuzz.cgm");
    auto gdi = TGIS_GDI::CreateWithBitmap(64, 64);
    FakeSymbolViewer viewer(gdi.get());
    for (int i = 0; i < 500; ++i) {
        std::string bytes = seed;
        const int edits = 1 + int(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 3) {
            case 0: bytes[at] = char(random()); break;
            case 1: bytes.erase(at, 1 + random() % 4); break;
            default: bytes.insert(at, 1, char(random())); break;
            }
            if (bytes.empty())
                bytes = "\0";
        }
        // The begin element 0x0022 starts with a zero byte; restoring it keeps the damaged file
        // looking like a binary one.
        bytes[0] = '\0';
        testsupport::WriteFile(path, bytes);
        try {
            TGIS_SymbolCGM s(path);
            // Each element of at least two bytes gives at most one arc of 90 points.
            EXPECT_LE(s.Drawing.size(), 400 * bytes.size()) << i;
            // This random number is drawn only for files that were read, so a change in what the
            // reader refuses also changes the edits of later rounds.
            s.Prepare(&viewer, -30, 0xFF, 0xFF, 0.3, 0, int(random() % 9));
            s.Draw(32, 32);
        } catch (const std::exception&) {
            // A reading error is a clean refusal.
        }
    }
}
