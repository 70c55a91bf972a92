/*
 * Takes symbols from name to painted pixels: a list turns a name into a shared font, line, picture
 * or CGM symbol, Prepare works out size and offset against a fake viewer, and Draw or
 * GisDrawLineSymbol paints. Tests that look at pixels build the image first, then the TGIS_GDI on
 * it, then the viewer, and call End on the GDI before they read the image. Others check only the
 * parsed fields or the arithmetic that Prepare leaves behind. Picture and CGM files are written
 * into the fixture's temporary directory.
 */
#include "kernel/symbols.h"

#include "kernel/symbol_cgm.h"
#include "kernel/drawing_fixture.h"
#include "kernel/fake_symbol_viewer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>

using namespace drawingtest;

namespace {

class SymbolsTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureGui(); }

    // Returns the full path, which serves directly as a symbol name. The default red reads back as
    // 0x0000FF in the pixel checks, where red sits in the low byte.
    std::string writePng(const std::string& name, int w, int h, QColor color = QColor(255, 0, 0))
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        const std::string path = dir.file(name);
        image.save(QString::fromStdString(path));
        return path;
    }

    // gtest builds a new fixture for each test, so files of one test are not seen by another.
    testsupport::TempDir dir;
};

// A symbol of a fixed natural size, to check the shared arithmetic alone.
class BoxSymbol : public TGIS_SymbolAbstract {
public:
    BoxSymbol(int w, int h) : TGIS_SymbolAbstract("box"), w_(w), h_(h) {}
    int GetNativeWidth() override { return w_; }
    int GetNativeHeight() override { return h_; }

private:
    int w_, h_;
};

} // namespace

TEST_F(SymbolsTest, FactoryChoosesTheKindAndCachesWithoutRegardToCase)
{
    TGIS_SymbolList list;
    const std::string png = writePng("Pic.png", 4, 8);
    testsupport::WriteFile(dir.file("Star.cgm"), "BEGMF; VDCEXT 0 0 10 10; LINE 0 0 10 10; ENDMF;");
    struct Case {
        std::string name;
        const char* kind; // null: no symbol
    };
    // The kind follows from the name's form: the "<[" patterns give lines, existing files give
    // pictures or CGMs, and plain names give fonts. An empty name or a path with no file behind it
    // gives no symbol, not an exception.
    const Case cases[] = {
        {"", nullptr},
        {"wingdings:65", "font"},
        {"Arial", "font"},
        {"<[10W5W]>", "line"},
        {"<[10W.5W]>", "line"},
        {png, "picture"},
        {dir.file("Star.cgm"), "cgm"},
        {dir.file("missing.bmp"), nullptr},
        {dir.file("missing.cgm"), nullptr},
    };
    for (const Case& c : cases) {
        auto symbol = list.GetSymbol(c.name);
        if (!c.kind) {
            EXPECT_FALSE(symbol) << c.name;
            continue;
        }
        ASSERT_TRUE(symbol) << c.name;
        // The first cast that succeeds decides, so a kind derived from another one in this chain
        // has to be asked about before its base.
        const std::string kind = dynamic_cast<TGIS_SymbolCGM*>(symbol.get())       ? "cgm"
                                 : dynamic_cast<TGIS_SymbolPicture*>(symbol.get()) ? "picture"
                                 : dynamic_cast<TGIS_SymbolLine*>(symbol.get())    ? "line"
                                 : dynamic_cast<TGIS_SymbolFont*>(symbol.get())    ? "font"
                                                                                   : "?";
        EXPECT_EQ(kind, c.kind) << c.name;
    }
    // Every lookup from here to the second Count differs from an earlier name in letter case at
    // most, so none of them may add an entry.
    const int cached = list.Count();
    EXPECT_EQ(list.GetSymbol("Wingdings:65"), list.GetSymbol("wingdings:65"));
    // The file is loaded by its own name; only the cache ignores letter case.
    auto picture = list.GetSymbol(png);
    EXPECT_TRUE(picture->FileBased);
    std::string shouted = png;
    // The last seven characters are "Pic.png"; the directory part keeps its case. Where file names
    // are case-sensitive no such file exists, so the symbol can only come from the cache.
    shouted.replace(shouted.size() - 7, 7, "PIC.PNG");
    EXPECT_EQ(list.GetSymbol(shouted), picture);
    // The loop above has already cached this file, so it does not matter which argument is
    // evaluated first.
    EXPECT_EQ(list.GetSymbol(dir.file("star.CGM")), list.GetSymbol(dir.file("Star.cgm")));
    EXPECT_EQ(list.Count(), cached);

    // A missing file is asked for again next time, and found once it exists.
    EXPECT_FALSE(list.GetSymbol(dir.file("late.png")));
    writePng("late.png", 2, 2);
    EXPECT_TRUE(list.GetSymbol(dir.file("late.png")));
}

TEST_F(SymbolsTest, ClearingTheListKeepsSymbolsHeldElsewhere)
{
    TGIS_SymbolList list;
    auto held = list.GetSymbol("Arial:65");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->Name, "Arial:65");
    // Comparing addresses is sound only because "held" is still alive: a new symbol cannot be
    // given the same address.
    EXPECT_NE(list.GetSymbol("Arial:65"), held) << "a new one is made after clearing";
}

TEST_F(SymbolsTest, LinePatternGrammar)
{
    // W items come out negative and T items positive. A unit without a number, a zero and a number
    // too large to hold are dropped, while a stray letter inside a number is skipped, so "1x2W"
    // reads as 12. Reading stops at "]", and a missing end is tolerated, but without "[" the
    // pattern is empty.
    const struct {
        const char* text;
        std::vector<int> pattern;
    } cases[] = {
        {"<[10W5W]>", {-10, -5}},
        {"<[200T100T]>", {200, 100}},
        {"<[1x2W]>", {-12}},
        {"< [ 10 w 5 t ] >", {-10, 5}},
        {"<[W10]>", {}},
        {"<[0W5T]>", {5}},
        {"<[99999999999W3T]>", {3}},
        {"<[10W", {-10}},
        {"<10W>", {}},
        {"<[]>", {}},
        {"<[5T]7W>", {5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GisParseLinePattern(c.text), c.pattern) << c.text;
}

TEST_F(SymbolsTest, OffsetsForTheNinePositionsAndTheSideFileCentre)
{
    auto gdi = TGIS_GDI::CreateWithBitmap(10, 10);
    FakeSymbolViewer viewer(gdi.get());
    BoxSymbol box(21, 11);
    // Positions run row by row: the column is position % 3 and the row position / 3. The shift is
    // half the size without the fraction, so 21 gives 10 and 11 gives 5.
    const QPoint expected[9] = {{-10, -5}, {0, -5}, {10, -5}, {-10, 0}, {0, 0}, {10, 0}, {-10, 5}, {0, 5}, {10, 5}};
    for (int position = 0; position < 9; ++position) {
        // A negative size is a size in pixels: -21 prepares a symbol of 21.
        box.Prepare(&viewer, -21, 0xFF, 0xFF, 0, 0, position);
        EXPECT_EQ(QPoint(box.OffsetX, box.OffsetY), expected[position]) << position;
    }
    EXPECT_EQ(box.Size, 21);

    // A quarter turn turns the offset too.
    box.Prepare(&viewer, -21, 0xFF, 0xFF, std::numbers::pi / 2, 0, 5);
    // Unturned, position 5 gives (10, 0); the turn by pi / 2 moves that shift to the other axis.
    EXPECT_EQ(QPoint(box.OffsetX, box.OffsetY), QPoint(0, 10));

    // Center.X and Center.Y shift the anchor in percent of the size.
    const std::string png = writePng("c.png", 10, 20);
    // The side file carries the picture's whole file name plus ".ini". A decimal comma is
    // accepted, so "-25,0" is read as -25.
    testsupport::WriteFile(png + ".ini", "[Orvemark Symbol]\nCenter.X=50\nCenter.Y=-25,0\n");
    TGIS_SymbolPicture picture(png);
    EXPECT_DOUBLE_EQ(picture.CenterX, 50);
    EXPECT_DOUBLE_EQ(picture.CenterY, -25);
    picture.Prepare(&viewer, -40, 0xFF, 0xFF, 0, 0, 4);
    // The size goes to the longer side: the height of 20 becomes 40, and the width of 10 doubles
    // with it.
    EXPECT_EQ(picture.Width, 20);
    EXPECT_EQ(picture.Height, 40);
    // Both percentages are taken of the size 40, not of the width 20: 40 x 50 / 100 = 20 across
    // and 40 x -25 / 100 = -10 down.
    EXPECT_EQ(QPoint(picture.OffsetX, picture.OffsetY), QPoint(20, -10));

    testsupport::WriteFile(png + ".ini", "[Orvemark Symbol]\nCenter.X=abc\n");
    // The side file is read during construction, so a centre that is not a number fails here and
    // not at Prepare.
    EXPECT_THROW(TGIS_SymbolPicture bad(png), std::exception);
}

TEST_F(SymbolsTest, SizeZeroDrawsNothingAndNaturalSizeZeroFallsBack)
{
    QImage image = WhiteImage(60, 60);
    TGIS_GDI gdi(&image);
    FakeSymbolViewer viewer(&gdi);
    const std::string png = writePng("p.png", 10, 10);
    TGIS_SymbolPicture picture(png);
    picture.Prepare(&viewer, 0, 0xFF, 0xFF, 0, 0, 4);
    EXPECT_EQ(picture.SizePixels, 0);
    EXPECT_EQ(picture.Scale, 0);
    picture.Draw(30, 30);
    gdi.End();
    EXPECT_EQ(CountNot(image, 0xFFFFFF), 0);

    BoxSymbol box(3, 3);
    box.NaturalSize = 0;
    // A natural size of 0 cannot serve as a divisor, so fixed results are expected: 280 pixels and
    // a scale of 1.
    box.Prepare(&viewer, 100, 0xFF, 0xFF, 0, 0, 4);
    EXPECT_EQ(box.SizePixels, 280);
    EXPECT_EQ(box.Scale, 1);
}

TEST_F(SymbolsTest, FontSymbolTextsAndStyles)
{
    // A single digit after the colon is the character itself, while more digits are a character
    // code, so both "5" and "53" give '5'. A missing or unreadable character gives 0, but an
    // entirely empty text gives '?'. Quotes keep a colon inside the font name from ending it.
    const struct {
        const char* text;
        char32_t character;
        TFontStyles style;
        const char* font;
    } cases[] = {
        {"Arial:5", U'5', 0, "Arial"},
        {"Arial:53", U'5', 0, "Arial"},
        {"Arial", 0, 0, "Arial"},
        {"", U'?', 0, "Arial"},
        {"Arial:x1", 0, 0, "Arial"},
        {"Arial:65:BOLD:ITALIC", U'A', fsBold | fsItalic, "Arial"},
        {"\"Odd:Font\":65", U'A', 0, "Odd:Font"},
    };
    for (const auto& c : cases) {
        TGIS_SymbolFont symbol(c.text);
        EXPECT_EQ(symbol.Character, c.character) << c.text;
        EXPECT_EQ(symbol.VclFont.Style, c.style) << c.text;
        EXPECT_EQ(symbol.VclFont.Name, c.font) << c.text;
    }
}

TEST_F(SymbolsTest, FontSymbolDrawsItsCharacterWithAHaloOnlyWhenColoursDiffer)
{
    const std::string name = std::string(kFontName) + ":72"; // 'H'
    for (bool halo : {false, true}) {
        QImage image = WhiteImage(80, 80);
        TGIS_GDI gdi(&image);
        FakeSymbolViewer viewer(&gdi);
        TGIS_SymbolFont symbol(name);
        symbol.Prepare(&viewer, 600, 0x0000FF, halo ? 0x00FF00 : 0x0000FF, 0, 0, 4);
        EXPECT_GT(symbol.Width, 10);
        EXPECT_GT(symbol.Height, 10);
        symbol.Draw(40, 40);
        gdi.End();
        const int fill = CountColor(image, 0x0000FF);
        EXPECT_GT(fill, 30);
        EXPECT_EQ(CountColor(image, 0x00FF00) > 0, halo);
        // Centred on its anchor: about as much ink left as right of it.
        const int left = CountColor(image, 0x0000FF, QRect(0, 0, 40, 80));
        // The letter H is symmetric enough for this check; a left share from 0.3 to 0.7 passes,
        // which leaves room for the glyph's side spacing.
        EXPECT_NEAR(double(left) / fill, 0.5, 0.2);
    }
}

TEST_F(SymbolsTest, FontSymbolTurnsPictureSymbolDoesNot)
{
    auto gdi = TGIS_GDI::CreateWithBitmap(50, 50);
    FakeSymbolViewer viewer(gdi.get());
    viewer.rotation = 0.25;
    TGIS_SymbolFont font("Arial:65");
    font.Prepare(&viewer, 400, 0xFF, 0xFF, 0.5, 0, 4);
    // The symbol's 0.5 and the viewer's 0.25 add up to 0.75 radians. The GDI font takes the full
    // turn less that sum in tenths of a degree: 3600 - 429.7, rounded to 3170.
    EXPECT_EQ(gdi->Font.Angle(), int(std::nearbyint((2 * std::numbers::pi - 0.75) * 1800 / std::numbers::pi)));
    EXPECT_NEAR(font.SinAngle, std::sin(0.75), 1e-12);

    TGIS_SymbolPicture picture(writePng("r.png", 10, 20));
    picture.Prepare(&viewer, -40, 0xFF, 0xFF, 1.0, 0, 5);
    // The prepared width is 20, so position 5 shifts by 10 to the right, whatever the angles are.
    EXPECT_EQ(QPoint(picture.OffsetX, picture.OffsetY), QPoint(10, 0)) << "offset not rotated";
}

TEST_F(SymbolsTest, PictureSymbolIsStretchedToItsPreparedSize)
{
    QImage image = WhiteImage(100, 100);
    TGIS_GDI gdi(&image);
    FakeSymbolViewer viewer(&gdi);
    TGIS_SymbolPicture picture(writePng("s.png", 10, 20));
    picture.Prepare(&viewer, -40, 0xFF, 0xFF, 0, 0, 4);
    picture.Draw(50, 50);
    gdi.End();
    // The 10 x 20 picture grows to 20 x 40 around (50, 50) and covers columns 40 to 59 and rows 30
    // to 69. The next three checks take its first corner, its last corner and the first column
    // outside.
    EXPECT_EQ(CountColor(image, 0x0000FF), 20 * 40);
    EXPECT_EQ(Pixel(image, 40, 30), 0x0000FFu);
    EXPECT_EQ(Pixel(image, 59, 69), 0x0000FFu);
    EXPECT_EQ(Pixel(image, 60, 50), 0xFFFFFFu);
}

TEST_F(SymbolsTest, DashPatternPaintsGapsInTheBackgroundColour)
{
    QImage image = WhiteImage(120, 20);
    TGIS_GDI gdi(&image);
    FakeSymbolViewer viewer(&gdi);
    // Differs from the white image, so that a painted gap can be told from a place never painted.
    viewer.background = 0x00FF00;
    // The vertex at 50 falls where a dash ends. The gap expected at 55 shows that the pattern runs
    // on through a vertex and does not start again with a dash.
    viewer.points = {{0, 10}, {50, 10}, {110, 10}};
    TGIS_SymbolLine line("<[10W5W]>");
    // The line's width multiplies the pattern: at 2 pixels, 10W becomes 20 and 5W becomes 10.
    line.Prepare(&viewer, -2, 0x0000FF, 0x0000FF, 0, 0, 5);
    EXPECT_EQ(line.Size, 2);
    GisDrawLineSymbol(&viewer, &line, 3);
    gdi.End();
    // Dashes of 20 pixels, gaps of 10: 0-20 dash, 20-30 gap, 30-50 dash ...
    for (int x : {5, 15, 35, 45, 65, 95})
        EXPECT_EQ(Pixel(image, x, 10), 0x0000FFu) << x;
    for (int x : {25, 55, 85})
        EXPECT_EQ(Pixel(image, x, 10), 0x00FF00u) << x;
    EXPECT_EQ(Pixel(image, 116, 10), 0xFFFFFFu) << "nothing past the end";
}

TEST_F(SymbolsTest, ShortPatternsDrawAPlainLine)
{
    for (const char* text : {"<[10W]>", "<[]>"}) {
        QImage image = WhiteImage(60, 20);
        TGIS_GDI gdi(&image);
        FakeSymbolViewer viewer(&gdi);
        viewer.points = {{0, 10}, {59, 10}};
        // The plain line takes the pen already set on the GDI, not the colour given to Prepare;
        // the count below looks for this one.
        gdi.Pen.SetColor(0xFF0000);
        TGIS_SymbolLine line(text);
        line.Prepare(&viewer, -2, 0x0000FF, 0x0000FF, 0, 0, 5);
        GisDrawLineSymbol(&viewer, &line, 2);
        // A count of 0 must be accepted, although there is no first point to start from.
        GisDrawLineSymbol(&viewer, &line, 0);
        gdi.End();
        EXPECT_GE(CountColor(image, 0xFF0000), 55) << text;
    }
}

TEST_F(SymbolsTest, SymbolsRepeatAlongALine)
{
    QImage image = WhiteImage(200, 40);
    TGIS_GDI gdi(&image);
    FakeSymbolViewer viewer(&gdi);
    viewer.points = {{10, 20}, {190, 20}};
    TGIS_SymbolPicture picture(writePng("dot.png", 4, 4));
    picture.Prepare(&viewer, -4, 0xFF, 0xFF, 0, -10, 4);
    GisDrawLineSymbol(&viewer, &picture, 2);
    gdi.End();
    // Spacing of 4 + 10 pixels: a dot every 14 pixels from the start.
    int dots = 0;
    // Counts a dot at its left edge, a red pixel with no red one before it, so a dot four pixels
    // wide counts once. The test for column 0 keeps the read inside the image.
    for (int x = 0; x < 200; ++x)
        dots += Pixel(image, x, 20) == 0x0000FF && (x == 0 || Pixel(image, x - 1, 20) != 0x0000FF);
    // Steps of 14 from 10 reach 178, which makes 13 dots on the 180 pixels; 12 allows for the last
    // one being left out.
    EXPECT_GE(dots, 12);
    EXPECT_LE(dots, 13);
    EXPECT_EQ(Pixel(image, 10, 20), 0x0000FFu);
}

TEST_F(SymbolsTest, PictureTransparencyFlagAfterTheName)
{
    TGIS_SymbolList list;
    const std::string png = writePng("t.png", 4, 4);
    // No suffix and "?no" in small letters leave the picture opaque, while an unknown word such as
    // "?maybe" makes it transparent.
    const struct {
        std::string suffix;
        bool transparent;
    } cases[] = {{"", false}, {"?YES", true}, {"?no", false}, {"?maybe", true}};
    for (const auto& c : cases) {
        auto symbol = std::dynamic_pointer_cast<TGIS_SymbolPicture>(list.GetSymbol(png + c.suffix));
        ASSERT_TRUE(symbol) << c.suffix;
        EXPECT_EQ(symbol->Picture.Transparent(), c.transparent) << c.suffix;
        // A natural size of 4 shows that the real file was loaded, with the suffix cut off its
        // path.
        EXPECT_EQ(symbol->NaturalSize, 4);
    }
    EXPECT_EQ(list.Count(), 4) << "the flag is part of the symbol's name";
}
