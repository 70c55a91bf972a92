/*
 * Renders small layers of unit squares to a PNG with ZapiszObrazObiektu, then reads the picture
 * back with gdalinfo and PIL to check its size, placing and colours. Kwadraty builds the layers,
 * the world file beside the image tells which pixel shows a map point, and Pixel fetches the
 * colour there. Colours are blue-green-red hex, so 0x0000FF must come back as "255,0,0". The
 * second test expects an empty directory when no layer or no such object is given.
 */
#include "model/report/layer_image_export.h"

#include "kernel/drawing_fixture.h"
#include "kernel/params.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/viewer_wnd.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Unit squares side by side at x = 0, 2, 4 ... in one colour, with a label
// field that would be drawn if labels stayed on.
void Kwadraty(TGIS_LayerVector& layer, int count, TColor colour)
{
    layer.Open();
    layer.AddField("OPIS", gisFieldTypeString, 10, 0);
    for (int i = 0; i < count; ++i) {
        TGIS_Shape* s = layer.CreateShape(gisShapeTypePolygon);
        s->AddPart();
        // Four corners, clockwise from the lower left, with no closing point: i = 2 gives x from 4
        // to 5.
        for (TGIS_Point p : {GisPoint(i * 2, 0), GisPoint(i * 2, 1), GisPoint(i * 2 + 1, 1), GisPoint(i * 2 + 1, 0)})
            s->AddPoint(p);
        s->SetField("OPIS", "napis");
    }
    layer.GetParams()->GetArea()->SetColor(colour);
    layer.GetParams()->GetLabel()->SetField("OPIS");
}

// The pixel's colour as PIL reads the file, "r,g,b".
std::string Pixel(const std::string& png, int x, int y)
{
    std::string out;
    // A script that fails prints no colour, so the comparison in the test fails as well.
    testsupport::Run(testsupport::Python() +
                         " -c \"import sys; from PIL import Image; "
                         "print(','.join(map(str, Image.open(sys.argv[1]).convert('RGB')"
                         ".getpixel((int(sys.argv[2]), int(sys.argv[3]))))))\" " +
                         testsupport::ShellQuote(png) + " " + std::to_string(x) + " " + std::to_string(y),
                     &out);
    return out.substr(0, out.find('\n'));
}

} // namespace

TEST(LayerImageExportTest, WritesTheLayersWithTheObjectSelected)
{
    drawingtest::EnsureGui();
    testsupport::TempDir dir;
    TGIS_LayerVector tlo, obiekty;
    tlo.SetName("tlo");
    obiekty.SetName("obiekty");
    Kwadraty(tlo, 1, 0x00FF00);     // green, under the first object
    Kwadraty(obiekty, 4, 0x0000FF); // red
    obiekty.DeleteShape(1);         // uids 2, 3, 4 stay: the copies are numbered anew
    TGIS_ViewerWnd wzor;
    wzor.SelectionColor = 0xFF0000; // blue
    wzor.SetSelectionTransparency(100);

    const std::string png = dir.file("obraz.png");
    // tlo holds uid 1 alone, so 3 can only mean a shape of obiekty. The layers live on the stack,
    // so the export must not take ownership of them.
    ZapiszObrazObiektu(png, 350, 50, wzor, {&tlo, &obiekty}, 3);
    ASSERT_TRUE(std::filesystem::exists(png));
    std::string info;
    ASSERT_EQ(testsupport::Run("gdalinfo " + testsupport::ShellQuote(png), &info), 0);
    EXPECT_NE(info.find("Size is 350, 50"), std::string::npos) << info;
    ASSERT_TRUE(std::filesystem::exists(dir.file("obraz.PGW")));
    // The world file maps the image onto the squares' extent (0..7 wide and
    // 0..1 high) with the full extent's margin, in square pixels.
    std::string pgw = testsupport::ReadFile(dir.file("obraz.PGW"));
    double a = 0, d = 0, b = 0, e = 0, c = 0, f = 0;
    ASSERT_EQ(std::sscanf(pgw.c_str(), "%lf %lf %lf %lf %lf %lf", &a, &d, &b, &e, &c, &f), 6) << pgw;
    EXPECT_NEAR(a, -e, 1e-9) << pgw;
    EXPECT_LE(c, 0) << pgw;
    EXPECT_GE(c + 350 * a, 7) << pgw;
    EXPECT_LT(350 * a, 7 * 1.25) << "a margin, not a different extent: " << pgw;
    // With a = 0.022 and c = -0.35, x = 4.5 falls in column 220. Squares are over 40 pixels wide,
    // so a half-pixel shift of the origin cannot change the colour read at a centre.
    auto column = [&](double x) { return static_cast<int>((x - c) / a); };
    auto row = [&](double y) { return static_cast<int>((y - f) / e); };
    EXPECT_EQ(Pixel(png, column(0.5), row(0.5)), "0,255,0") << "the lower layer shows";
    EXPECT_EQ(Pixel(png, column(2.5), row(0.5)), "255,0,0") << "an object not chosen keeps its style";
    // If uid 3 were looked up among the renumbered copies, the square at x = 6 would be blue
    // instead.
    EXPECT_EQ(Pixel(png, column(4.5), row(0.5)), "0,0,255") << "uid 3 is the third square";
    EXPECT_EQ(obiekty.GetShape(3)->IsSelected, false) << "the layers passed in are not touched";
}

TEST(LayerImageExportTest, NothingIsWrittenWithoutLayersOrObject)
{
    drawingtest::EnsureGui();
    testsupport::TempDir dir;
    TGIS_LayerVector obiekty;
    Kwadraty(obiekty, 2, 0x0000FF);
    TGIS_ViewerWnd wzor;
    ZapiszObrazObiektu(dir.file("a.png"), 100, 100, wzor, {}, 1);
    // The layer has uids 1 and 2, so 7 finds nothing. The directory check also covers a stray
    // world file.
    ZapiszObrazObiektu(dir.file("b.png"), 100, 100, wzor, {&obiekty}, 7);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
