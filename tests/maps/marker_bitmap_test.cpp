// Marker bitmaps, probed pixel by pixel: the centre rule, the divisor points
// and the figures they make, the character marker with and without its halo,
// the fill swatch and the picture replacement.
#include "maps/marker_bitmap.h"

#include "model/report/layer_styles.h"
#include "support/test_support.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "kernel/drawing_fixture.h"

namespace {

// TColor holds red in its lowest byte, so 0x0000FF is red and 0xFF0000 is blue, the reverse of the
// order in a QRgb.
constexpr TColor kCzerwony = 0x0000FF;
constexpr TColor kNiebieski = 0xFF0000;
constexpr TColor kZielony = 0x00FF00;
constexpr TColor kBialy = 0xFFFFFF;

// The binary's one application, a widget one whichever test made it.
void ZapewnijAplikacje() { drawingtest::EnsureGui(); }

// $00BBGGRR of a pixel.
TColor Piksel(const TMarkerBitmap& b, int x, int y)
{
    // A QRgb is 0xAARRGGBB, so the channels are taken out and packed again in the opposite order:
    // 0xFFFF0000 becomes 0x0000FF. Alpha is dropped.
    const QRgb c = b.Obraz().pixel(x, y);
    return TColor(qRed(c)) | TColor(qGreen(c)) << 8 | TColor(qBlue(c)) << 16;
}

// Counts exact matches only, so a pixel blended between two colours counts for neither.
int Licz(const TMarkerBitmap& b, TColor kolor)
{
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            n += Piksel(b, x, y) == kolor;
    return n;
}

class MarkerBitmap : public ::testing::Test {
protected:
    // Runs before each test body, because drawing text with Qt needs a living GUI application.
    void SetUp() override { ZapewnijAplikacje(); }
};

TEST_F(MarkerBitmap, CentreRoundsHalvesToEven)
{
    // The height comes first, as in the bitmap's constructor, while the expected centre is given x
    // first.
    struct Przypadek {
        int h, w, cx, cy;
    };
    // Each centre is (size - 1) / 2 with halves going to the even neighbour: 16 gives 7.5 and so
    // 8, 2 gives 0.5 and so 0, 10 gives 4.5 and so 4. The last two rows have unequal sides, which
    // would expose a swap of width and height.
    const Przypadek przypadki[] = {
        {16, 16, 8, 8}, {15, 15, 7, 7}, {1, 1, 0, 0}, {2, 2, 0, 0}, {4, 4, 2, 2}, {10, 24, 12, 4}, {3, 6, 2, 1},
    };
    for (const Przypadek& p : przypadki) {
        const TMarkerBitmap b(p.h, p.w);
        EXPECT_EQ(b.Cx(), p.cx) << p.w << "x" << p.h;
        EXPECT_EQ(b.Cy(), p.cy) << p.w << "x" << p.h;
    }
}

TEST_F(MarkerBitmap, DivisorPointsTruncateTowardsZero)
{
    // The centre is (8, 8) and the span to divide is 15. The x quotient is added and the y
    // quotient subtracted, so a positive y divisor points up: 15 div 2 = 7 puts y at 1. Rounding
    // down instead of towards zero would turn 15 div -2 into -8 and move x from 1 to 0. A divisor
    // of 0 stands for the centre itself.
    const TMarkerBitmap b(16, 16);
    EXPECT_EQ(b.Punkt(-2, 0), QPoint(1, 8)); // 15 div -2 = -7
    EXPECT_EQ(b.Punkt(2, 0), QPoint(15, 8));
    EXPECT_EQ(b.Punkt(0, 2), QPoint(8, 1));
    EXPECT_EQ(b.Punkt(0, -2), QPoint(8, 15));
    EXPECT_EQ(b.Punkt(-8, -8), QPoint(7, 9));
    EXPECT_EQ(b.Punkt(8, 8), QPoint(9, 7));
    EXPECT_EQ(b.Punkt(0, 0), QPoint(8, 8));
}

// Probes of each figure on a 16 x 16 bitmap, red fill and blue outline.
TEST_F(MarkerBitmap, FiguresFillAndOutlineTheirPoints)
{
    struct Sonda {
        int x, y;
        TColor kolor;
    };
    struct Figura {
        int styl;
        std::vector<Sonda> sondy;
    };
    // Red probes lie inside a figure, blue ones on its outline and white ones outside it. The box
    // and the circle stop short of 15, as their right and bottom edges are exclusive, while the
    // polygons' corners do reach 15.
    const Figura figury[] = {
        {gisMarkerStyleBox,
         {{8, 8, kCzerwony}, {1, 1, kNiebieski}, {14, 14, kNiebieski}, {15, 15, kBialy}, {0, 0, kBialy}}},
        {gisMarkerStyleCircle,
         {{8, 8, kCzerwony}, {1, 1, kBialy}, {14, 1, kBialy}, {1, 8, kNiebieski}, {15, 8, kBialy}}},
        // Arms a quarter wide: the horizontal one runs from x = 1 to x = 15.
        {gisMarkerStyleCross,
         {{8, 8, kCzerwony},
          {1, 8, kNiebieski},
          {15, 8, kNiebieski},
          {8, 1, kNiebieski},
          {8, 15, kNiebieski},
          {0, 8, kBialy},
          {8, 0, kBialy},
          {3, 3, kBialy},
          {12, 12, kBialy},
          {4, 8, kCzerwony},
          {8, 12, kCzerwony}}},
        {gisMarkerStyleDiagCross,
         {{8, 8, kCzerwony}, {0, 8, kBialy}, {8, 11, kNiebieski}, {1, 5, kNiebieski}, {15, 15, kBialy}}},
        {gisMarkerStyleTriangleUp,
         {{8, 8, kCzerwony}, {8, 1, kNiebieski}, {1, 15, kNiebieski}, {15, 15, kNiebieski}, {1, 1, kBialy}}},
        {gisMarkerStyleTriangleDown,
         {{8, 8, kCzerwony}, {8, 15, kNiebieski}, {1, 1, kNiebieski}, {15, 1, kNiebieski}, {1, 15, kBialy}}},
        {gisMarkerStyleTriangleLeft,
         {{8, 8, kCzerwony}, {1, 8, kNiebieski}, {15, 1, kNiebieski}, {15, 15, kNiebieski}, {1, 1, kBialy}}},
        {gisMarkerStyleTriangleRight,
         {{8, 8, kCzerwony}, {15, 8, kNiebieski}, {1, 1, kNiebieski}, {1, 15, kNiebieski}, {15, 1, kBialy}}},
    };
    for (const Figura& f : figury) {
        // A new bitmap for each figure, since paint left by the one before would spoil the white
        // probes.
        TMarkerBitmap b(16, 16);
        b.RysujSymbol(f.styl, kCzerwony, kNiebieski, bsSolid, "");
        for (const Sonda& s : f.sondy)
            EXPECT_EQ(Piksel(b, s.x, s.y), s.kolor) << "style " << f.styl << " at " << s.x << "," << s.y;
    }
}

TEST_F(MarkerBitmap, UnknownStyleAndClearSwatchDrawNothing)
{
    // All three calls share one bitmap of 16 x 16 = 256 pixels, so a single pixel painted by any
    // of them lowers the count.
    TMarkerBitmap b(16, 16);
    b.RysujSymbol(8, kCzerwony, kNiebieski, bsSolid, "");
    b.RysujSymbol(-1, kCzerwony, kNiebieski, bsSolid, "");
    b.RysujWypelnienie(bsClear, kCzerwony);
    EXPECT_EQ(Licz(b, kBialy), 256);
}

TEST_F(MarkerBitmap, SwatchFillsInsideTheMarginWithoutOutline)
{
    TMarkerBitmap pelny(16, 16);
    pelny.RysujWypelnienie(bsSolid, kZielony);
    // The swatch covers 1 to 14 on both axes, 196 pixels, which leaves a white border one pixel
    // wide.
    EXPECT_EQ(Licz(pelny, kZielony), 14 * 14);
    EXPECT_EQ(Piksel(pelny, 1, 1), kZielony);
    EXPECT_EQ(Piksel(pelny, 14, 14), kZielony);
    EXPECT_EQ(Piksel(pelny, 15, 15), kBialy);

    TMarkerBitmap kratka(16, 16);
    kratka.RysujWypelnienie(bsCross, kZielony);
    const int zielone = Licz(kratka, kZielony);
    // A hatch paints only its lines, so the count must fall between nothing and the solid swatch's
    // 196.
    EXPECT_GT(zielone, 0);
    EXPECT_LT(zielone, 14 * 14);
}

TEST_F(MarkerBitmap, CharacterWithHaloIsRingedInTheHaloColour)
{
    TFont czcionka;
    czcionka.Name = "DejaVu Sans";
    TMarkerBitmap bez(24, 24);
    // The halo has the character's own colour here, which is the case without a ring.
    bez.RysujZnak(U'M', czcionka, kCzerwony, kCzerwony, 45);
    EXPECT_GT(Licz(bez, kCzerwony), 20);
    EXPECT_EQ(Licz(bez, kNiebieski), 0);

    TMarkerBitmap z(24, 24);
    z.RysujZnak(U'M', czcionka, kCzerwony, kNiebieski, 0);
    EXPECT_GT(Licz(z, kCzerwony), 10);
    EXPECT_GT(Licz(z, kNiebieski), 10);
    // Without antialiasing only the three colours occur.
    EXPECT_EQ(Licz(z, kCzerwony) + Licz(z, kNiebieski) + Licz(z, kBialy), 24 * 24);
    // Without a halo the character fills the whole height, with one it
    // keeps a row free at the top for the ring.
    const auto najwyzszy = [](const TMarkerBitmap& b) {
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                if (Piksel(b, x, y) == kCzerwony)
                    return y;
        // No red at all; the counts above have already shown red in both bitmaps.
        return -1;
    };
    EXPECT_LT(najwyzszy(bez), najwyzszy(z) + 1);
}

TEST_F(MarkerBitmap, LayerStyleChoosesSymbolOrMarker)
{
    // One style object is changed step by step, and each stage builds on the settings before it.
    // The marker stays the upward triangle and the outline stays blue throughout, so blue pixels
    // tell whether a halo was drawn.
    TKsztalty ksztalty;
    ksztalty.SetKolor(kCzerwony);
    ksztalty.GetObramowanie()->SetKolor(kNiebieski);
    ksztalty.SetMarker(gisMarkerStyleTriangleUp);
    TMarkerBitmap marker(16, 16);
    marker.RysujZnacznikWarstwy(ksztalty);
    EXPECT_EQ(Piksel(marker, 8, 8), kCzerwony);
    EXPECT_EQ(Piksel(marker, 8, 1), kNiebieski);

    // A font symbol; an outline of width 0 means no halo.
    ksztalty.SetSymbol("DejaVu Sans:M");
    ksztalty.GetObramowanie()->SetSzerokosc(0);
    TMarkerBitmap znak(16, 16);
    znak.RysujZnacznikWarstwy(ksztalty);
    EXPECT_GT(Licz(znak, kCzerwony), 10);
    EXPECT_EQ(Licz(znak, kNiebieski), 0);
    // A clear outline likewise; a visible one rings it.
    ksztalty.GetObramowanie()->SetSzerokosc(1);
    // The width is back at 1, so only the clear style can suppress the halo here.
    ksztalty.GetObramowanie()->SetStyl(psClear);
    TMarkerBitmap jasny(16, 16);
    jasny.RysujZnacznikWarstwy(ksztalty);
    EXPECT_EQ(Licz(jasny, kNiebieski), 0);
    ksztalty.GetObramowanie()->SetStyl(psSolid);
    TMarkerBitmap obwiedziony(16, 16);
    obwiedziony.RysujZnacznikWarstwy(ksztalty);
    EXPECT_GT(Licz(obwiedziony, kNiebieski), 0);

    // A pattern bitmap wins over the symbol: the marker is drawn.
    ksztalty.SetBitmapa("missing-pattern.bmp");
    TMarkerBitmap wzor(16, 16);
    wzor.RysujZnacznikWarstwy(ksztalty);
    // The font symbol is still set, but (8, 1) is the tip of the upward triangle, blue as in the
    // figure probes.
    EXPECT_EQ(Piksel(wzor, 8, 1), kNiebieski);
}

TEST_F(MarkerBitmap, PictureReplacesBitmapOnlyWhenItReads)
{
    testsupport::TempDir dir;
    // QImage takes the width first, so this is 5 wide and 7 high; unequal sides show that the two
    // aren't swapped.
    QImage obraz(5, 7, QImage::Format_RGB32);
    obraz.fill(QColor(0, 255, 0));
    ASSERT_TRUE(obraz.save(QString::fromStdString(dir.file("p.png"))));
    // This file exists but can't be decoded, a different failure from the missing one.
    testsupport::WriteFile(dir.file("bad.png"), "not a picture");

    TMarkerBitmap b(16, 16);
    b.WczytajObraz(dir.file("missing.png"));
    b.WczytajObraz(dir.file("bad.png"));
    EXPECT_EQ(b.Width(), 16);
    b.WczytajObraz(dir.file("p.png"));
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Height(), 7);
    // The centre follows the new size: (5 - 1) / 2 = 2 and (7 - 1) / 2 = 3.
    EXPECT_EQ(b.Cx(), 2);
    EXPECT_EQ(b.Cy(), 3);
    EXPECT_EQ(Piksel(b, 2, 3), kZielony);
}

TEST_F(MarkerBitmap, TransparentColourIsTheBottomLeftPixel)
{
    TMarkerBitmap b(16, 16);
    b.RysujSymbol(gisMarkerStyleCircle, kCzerwony, kNiebieski, bsSolid, "");
    // The circle leaves the corners white, so the bottom-left pixel (0, 15) makes white the
    // transparent colour. The opposite corner (0, 0) shows that it applies by colour and not just
    // at the sampled pixel, while the red centre stays opaque.
    const QImage ikona = b.Przezroczysty();
    EXPECT_EQ(qAlpha(ikona.pixel(0, 15)), 0);
    EXPECT_EQ(qAlpha(ikona.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(ikona.pixel(8, 8)), 255);
    EXPECT_EQ(qRed(ikona.pixel(8, 8)), 255);
}

} // namespace
