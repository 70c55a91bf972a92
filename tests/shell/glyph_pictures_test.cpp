// The glyph gallery's pictures against PIL: the same characters drawn with
// the same font file (as fontconfig finds it) at the same pixel size and
// place, without antialiasing; the ink's bounding boxes agree within one
// pixel.
#include "kernel/symbols.h"
#include "maps/marker_bitmap.h"
#include "support/test_support.h"
#include "support/ui/ui_test_app.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct Ramka {
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1; // inclusive; -1 for no ink
};

// The box of the pixels that are not the picture's white background.
Ramka Atrament(const QImage& obraz)
{
    Ramka r;
    for (int y = 0; y < obraz.height(); ++y)
        for (int x = 0; x < obraz.width(); ++x)
            if ((obraz.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                if (r.x0 < 0 || x < r.x0)
                    r.x0 = x;
                if (r.x1 < x)
                    r.x1 = x;
                if (r.y0 < 0)
                    r.y0 = y;
                r.y1 = y;
            }
    return r;
}

TEST(GlyphPictures, InkAgreesWithPilDrawingTheSameFontFile)
{
    uitest::EnsureApp();
    std::string plik;
    ASSERT_EQ(testsupport::Run("fc-match -f '%{file}' " + testsupport::ShellQuote(uitest::kFontName), &plik), 0);
    ASSERT_FALSE(plik.empty());

    TFont opis;
    opis.Name = uitest::kFontName;
    opis.Style = 0;
    const QFont font = TMarkerBitmap::CzcionkaZnaku(opis, 16, false);
    ASSERT_GT(font.pixelSize(), 0);
    const QFontMetrics metryka(font);

    const char32_t znaki[] = {'!', '#', '0', '8', 'A', 'M', 'W', 'g', 'j', 'q', '~', 0xA9, 0xC5, 0xDF, 0xE9, 0xFE};
    std::ostringstream skrypt;
    skrypt << "from PIL import Image, ImageDraw, ImageFont\n"
           << "font = ImageFont.truetype(" << testsupport::ShellQuote(plik) << ", " << font.pixelSize() << ")\n"
           << "for code, x in [";
    std::vector<Ramka> nasze;
    for (const char32_t z : znaki) {
        TMarkerBitmap obraz(16, 16);
        obraz.RysujZnak(z, font, 0x0000FF, 0x0000FF);
        nasze.push_back(Atrament(obraz.Obraz()));
        // The place the picture draws the character at: centred by its advance.
        const int szerokosc = metryka.horizontalAdvance(GisSymbolFontGlyph(z));
        const int x = std::max(0, 8 - int(std::nearbyint(szerokosc / 2.0)));
        skrypt << "(" << std::uint32_t(z) << "," << x << "),";
    }
    skrypt << "]:\n"
           << "    im = Image.new('RGB', (16, 16), 'white')\n"
           << "    d = ImageDraw.Draw(im)\n"
           << "    d.fontmode = '1'\n"
           << "    d.text((x, " << metryka.ascent() << "), chr(code), font=font, fill='red', anchor='ls')\n"
           << "    box = im.convert('L').point(lambda v: 255 if v < 255 else 0).getbbox()\n"
           << "    print(*(box if box else (-1, -1, 0, 0)))\n";
    std::string wynik;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " -c " + testsupport::ShellQuote(skrypt.str()), &wynik), 0)
        << wynik;
    std::istringstream linie(wynik);
    for (std::size_t i = 0; i < std::size(znaki); ++i) {
        int x0, y0, x1, y1; // PIL's box: right and bottom exclusive
        ASSERT_TRUE(linie >> x0 >> y0 >> x1 >> y1) << i;
        const Ramka& r = nasze[i];
        SCOPED_TRACE(std::to_string(std::uint32_t(znaki[i])));
        ASSERT_GE(r.x0, 0);
        EXPECT_LE(std::abs(r.x0 - x0), 1);
        EXPECT_LE(std::abs(r.y0 - y0), 1);
        EXPECT_LE(std::abs(r.x1 - (x1 - 1)), 1);
        EXPECT_LE(std::abs(r.y1 - (y1 - 1)), 1);
    }
}

} // namespace
