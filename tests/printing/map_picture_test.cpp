// The map pictures of a print page: the extent around an object, the
// rendering by the main viewer (judged by GDAL and PIL on the JPEG and its
// world file), and what rendering leaves behind.
#include "printing/map_picture.h"

#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "platform/program_folder.h"
#include "printing/print_layout.h"
#include "printing/print_pictures.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/ui_test_app.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct ZasiegPrzypadek {
    const char* nazwa;
    TGIS_Point c;
    double hw, hh, r;
    TGIS_Extent wynik;
    TGIS_Point c2; // the centre afterwards
};

TEST(PrintMapExtent, TheExtentAroundAnObjectFollowsTheZoomRatio)
{
    const TGIS_Extent e = GisExtent(0, 0, 100, 100);
    const TGIS_Point s = GisPoint(45, 55);
    const double t = 100.0 / 3; // (1 - 1/1.5) of the extent's width
    const ZasiegPrzypadek przypadki[] = {
        {"ratio 1 is the full extent", {20, 30}, 10, 10, 1, e, {20, 30}},
        {"below 1 counts as 1 (mend)", {20, 30}, 10, 10, 0.8, e, {20, 30}},
        {"1.5: the middle third and the view", {50, 50}, 10, 10, 1.5, {t, t, 100 - t, 100 - t}, {50, 50}},
        {"1.5 at the left edge", {5, 50}, 10, 10, 1.5, {0, t, 100 - t, 100 - t}, {10, 50}},
        {"2: the middle is a point, the view stays", {50, 50}, 10, 10, 2, {40, 40, 60, 60}, {50, 50}},
        {"3: the middle would be inside out (mend)", {50, 50}, 10, 10, 3, {40, 40, 60, 60}, {50, 50}},
        {"left edge moves inwards", {5, 50}, 10, 10, 3, {0, 40, 20, 60}, {10, 50}},
        {"right edge moves inwards", {97, 50}, 10, 10, 3, {80, 40, 100, 60}, {90, 50}},
        {"bottom edge moves inwards", {50, 2}, 10, 10, 3, {40, 0, 60, 20}, {50, 10}},
        {"top edge moves inwards", {50, 99}, 10, 10, 3, {40, 80, 60, 100}, {50, 90}},
        {"a view wider than the extent takes its width", {30, 50}, 60, 10, 3, {0, 40, 100, 60}, {45, 50}},
        {"a view as long as the extent stays", {50, 50}, 50, 10, 3, {0, 40, 100, 60}, {50, 50}},
    };
    for (const ZasiegPrzypadek& p : przypadki) {
        SCOPED_TRACE(p.nazwa);
        TGIS_Point c = p.c;
        const TGIS_Extent w = ZasiegMapy(c, e, s, p.hw, p.hh, p.r);
        EXPECT_NEAR(w.XMin, p.wynik.XMin, 1e-9);
        EXPECT_NEAR(w.YMin, p.wynik.YMin, 1e-9);
        EXPECT_NEAR(w.XMax, p.wynik.XMax, 1e-9);
        EXPECT_NEAR(w.YMax, p.wynik.YMax, 1e-9);
        EXPECT_NEAR(c.X, p.c2.X, 1e-9);
        EXPECT_NEAR(c.Y, p.c2.Y, 1e-9);
    }
}

class PrintMapPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        SetProgramFolder(dir.path().string() + "/");
        fs::create_directories(KatalogTymczasowyWydruku());
        bool wolna = false;
        raport = raporty.OtworzRaport(testsupport::SourcePath("samples/sample.gvr"), &wolna);
        ASSERT_NE(raport, nullptr);
        raport->ZaladujWarstwy();
        gis = raport->GetWarstwy()->PobierzWarstwe(0)->PobierzWarstweGIS();
        ASSERT_NE(gis, nullptr);
        viewer.SetClientSize(800, 600);
        viewer.AddLayer(gis);
        viewer.SelectionColor = 0x0000FF; // red
        viewer.SelectionOutlineOnly = false;
        // The largest object: its centroid lies inside it.
        double najwiekszy = -1;
        for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s; s = gis->FindNext())
            if (s->GetArea() > najwiekszy) {
                najwiekszy = s->GetArea();
                uid = s->Uid;
            }
        viewer.FullExtent();
        render.Viewer = &viewer;
        render.Warstwa = gis;
        render.Katalog = KatalogTymczasowyWydruku();
    }
    void TearDown() override
    {
        viewer.Close();
        SetProgramFolder("");
    }

    FakeUiServices ui;
    testsupport::TempDir dir;
    TRaportyCollection raporty;
    TRaportCollectionItem* raport = nullptr;
    TGIS_LayerVector* gis = nullptr;
    TGIS_Viewer viewer;
    TRenderMap render;
    int uid = -1;
};

TEST_F(PrintMapPicture, TheSlotShowsItsObjectMarkedAndLeavesNothingToSave)
{
    viewer.SetZoom(viewer.Zoom() * 1.5);
    render.WspolczynnikPowiekszenia = viewer.Zoom() / viewer.GetFullExtentZoom();
    const TGIS_Point srodek = viewer.Center();
    const bool zmieniona = gis->IsModified();
    TMapy_MapaWydruk mapy;
    TMapaWydruk* slot = mapy.Dodaj();
    slot->SetSzerokosc(300);
    slot->SetWysokosc(200);
    slot->Uid = uid;

    // What the extent should be, computed as the picture does.
    const TGIS_Point a = viewer.ScreenToMap(GisIntPoint(0, 0));
    const TGIS_Point b = viewer.ScreenToMap(GisIntPoint(300, 200));
    TGIS_Point c = gis->GetShape(uid)->GetCentroid();
    const TGIS_Point centroid = c;
    const TGIS_Extent oczekiwany = ZasiegMapy(c, viewer.Extent(), srodek, std::fabs(b.X - a.X) / 2,
                                              std::fabs(b.Y - a.Y) / 2, render.WspolczynnikPowiekszenia);

    const QByteArray* obraz = ObrazMapy(render, *slot);
    ASSERT_NE(obraz, nullptr) << render.Blad;
    EXPECT_FALSE(obraz->isEmpty());
    const std::string plik = KatalogTymczasowyWydruku() + "/" + slot->NazwaPliku();
    std::ostringstream skrypt;
    skrypt.precision(17);
    skrypt << "import json,subprocess\nfrom PIL import Image\n"
              "info=json.loads(subprocess.check_output(['gdalinfo','-json','"
           << plik
           << "']))\n"
              "print(info['size'][0],info['size'][1])\n"
              "ul=info['cornerCoordinates']['upperLeft'];lr=info['cornerCoordinates']['lowerRight']\n"
              "print(repr(ul[0]),repr(lr[1]),repr(lr[0]),repr(ul[1]))\n"
              "im=Image.open('"
           << plik << "').convert('RGB')\n"
           << "px=int((" << centroid.X << "-ul[0])/(lr[0]-ul[0])*im.size[0])\n"
           << "py=int((ul[1]-" << centroid.Y << ")/(ul[1]-lr[1])*im.size[1])\n"
           << "print(*im.getpixel((px,py)))\n";
    testsupport::WriteFile(dir.file("check.py"), skrypt.str());
    std::string wynik;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("check.py")), &wynik), 0)
        << wynik;
    std::istringstream in(wynik);
    int w = 0, h = 0, r = 0, g = 0, bl = 0;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    in >> w >> h >> xmin >> ymin >> xmax >> ymax >> r >> g >> bl;
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    // The picture holds the extent, centred where the extent is.
    const double tol = (oczekiwany.XMax - oczekiwany.XMin) * 1e-3;
    EXPECT_NEAR((xmin + xmax) / 2, (oczekiwany.XMin + oczekiwany.XMax) / 2, tol);
    EXPECT_NEAR((ymin + ymax) / 2, (oczekiwany.YMin + oczekiwany.YMax) / 2, tol);
    EXPECT_LE(xmin, oczekiwany.XMin + tol);
    EXPECT_GE(xmax, oczekiwany.XMax - tol);
    EXPECT_LE(ymin, oczekiwany.YMin + tol);
    EXPECT_GE(ymax, oczekiwany.YMax - tol);
    // The object is drawn selected.
    EXPECT_GT(r, 200) << r << " " << g << " " << bl;
    EXPECT_LT(g, 60);
    EXPECT_LT(bl, 60);
    // Nothing of the marking stays: not selected, nothing to save, centre back.
    EXPECT_FALSE(gis->GetShape(uid)->IsSelected);
    EXPECT_EQ(gis->IsModified(), zmieniona);
    EXPECT_DOUBLE_EQ(viewer.Center().X, srodek.X);
    EXPECT_DOUBLE_EQ(viewer.Center().Y, srodek.Y);

    // A picture is rendered once; a forced one again.
    fs::remove(plik);
    EXPECT_EQ(ObrazMapy(render, *slot), nullptr) << "read back from its file";
    render.WymusMapy = true;
    EXPECT_NE(ObrazMapy(render, *slot), nullptr) << render.Blad;
}

TEST_F(PrintMapPicture, AFailingExportStillGivesTheCentreBack)
{
    viewer.SetZoom(viewer.Zoom() * 3);
    render.WspolczynnikPowiekszenia = 3;
    const TGIS_Point srodek = viewer.Center();
    TMapy_MapaWydruk mapy;
    TMapaWydruk* slot = mapy.Dodaj();
    slot->SetSzerokosc(300);
    slot->SetWysokosc(200);
    slot->Uid = uid;
    // The folder of rendered pictures is gone: the export cannot write.
    render.Katalog = dir.file("brak/brak");
    EXPECT_EQ(ObrazMapy(render, *slot), nullptr);
    EXPECT_NE(render.Blad, "");
    EXPECT_DOUBLE_EQ(viewer.Center().X, srodek.X);
    EXPECT_DOUBLE_EQ(viewer.Center().Y, srodek.Y);
    EXPECT_FALSE(gis->GetShape(uid)->IsSelected);
}

} // namespace
