// The map pictures of a print page: the extent around an object, the
// rendering by the main viewer (judged by GDAL and PIL on the JPEG and its
// world file), and what rendering leaves behind.
#include "printing/map_picture.h"

#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "model/sources/data_source_fields.h"
#include "model/sources/map_data_source.h"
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

#include <QImage>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// One row of the table below: the object's centre c, half the view's width and height (hw, hh) in
// map units, the zoom ratio r, and then what must come out: the extent wynik and the centre c2,
// since ZasiegMapy may move the centre it is given.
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
    // Put off the extent's own middle (50, 50) on purpose, so a result shows whether this point
    // was used. Only the row with a view wider than the extent takes it, and for X alone: its
    // centre goes from (30, 50) to (45, 50).
    const TGIS_Point s = GisPoint(45, 55);
    const double t = 100.0 / 3; // (1 - 1/1.5) of the extent's width
    // The rows follow one rule. Each side of the extent moves in by 1 - 1/r of its size: 33.3 for
    // 1.5, -25 for 0.8, 50 for 2, where only a point is left, and 66.7 for 3, which would turn it
    // inside out and so drops out. The centre is pushed in until the view fits, and the result
    // covers both view and middle. For 1.5 at the left edge, X = 5 becomes 10, the view spans 0 to
    // 20, the middle 33.3 to 66.7, and the result 0 to 66.7.
    const ZasiegPrzypadek przypadki[] = {
        {"ratio 1 is the full extent", {20, 30}, 10, 10, 1, e, {20, 30}},
        {"0.8 widens the picture by a quarter on each side", {20, 30}, 10, 10, 0.8, {-25, -25, 125, 125}, {20, 30}},
        {"0.8 at the left edge", {3, 50}, 10, 10, 0.8, {-25, -25, 125, 125}, {10, 50}},
        {"0 is no ratio: the full extent", {20, 30}, 10, 10, 0, e, {20, 30}},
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
        // A copy, because the call moves the centre in place; the moved value is compared with c2
        // below while the table stays as written.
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

// Puts the sample report's first layer into an 800 x 600 viewer at full extent and points the
// render settings at both. The tests zoom from there, fill a slot and call ObrazMapy.
class PrintMapPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        SetProgramFolder(dir.path().string() + "/");
        // The folder must exist before anything is rendered: with Katalog pointing at a missing
        // folder, ObrazMapy gives nullptr, as the failing export test relies on.
        fs::create_directories(KatalogTymczasowyWydruku());
        bool wolna = false;
        raport = raporty.OtworzRaport(testsupport::SourcePath("samples/sample.gvr"), &wolna);
        // A failed ASSERT leaves SetUp at once and gtest skips the test's body, but TearDown still
        // runs, so it must cope with a half-built fixture.
        ASSERT_NE(raport, nullptr);
        raport->ZaladujWarstwy();
        gis = raport->GetWarstwy()->PobierzWarstwe(0)->PobierzWarstweGIS();
        ASSERT_NE(gis, nullptr);
        viewer.SetClientSize(800, 600);
        viewer.AddLayer(gis);
        viewer.SelectionColor = 0x0000FF; // red
        // The selection colour has to fill the shape: the test reads the pixel at the centroid,
        // which an outline alone would leave in the layer's own colour.
        viewer.SelectionOutlineOnly = false;
        // The largest object: its centroid lies inside it.
        double najwiekszy = -1;
        // Starting from -1 lets even a shape of zero area be taken, and the strict comparison
        // keeps the first of equal ones. In an empty layer uid would stay -1.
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
    // Declared before the viewer, so destroyed after it: the viewer and render hold plain pointers
    // to a layer that comes from this collection.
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
    // Read before rendering, as marking the object could itself count as a change; afterwards the
    // flag must equal this value, whichever it was.
    const bool zmieniona = gis->IsModified();
    TMapy_MapaWydruk mapy;
    TMapaWydruk* slot = mapy.Dodaj();
    slot->SetSzerokosc(300);
    slot->SetWysokosc(200);
    slot->Uid = uid;

    // What the extent should be, computed as the picture does.
    const TGIS_Point a = viewer.ScreenToMap(GisIntPoint(0, 0));
    // The slot's 300 x 200 pixels measured in map units at the present zoom; half of each side is
    // the view ZasiegMapy wants. The differences are taken as absolute because screen Y grows
    // downwards and map Y upwards.
    const TGIS_Point b = viewer.ScreenToMap(GisIntPoint(300, 200));
    TGIS_Point c = gis->GetShape(uid)->GetCentroid();
    // Kept apart because ZasiegMapy may shift c to keep the view inside the extent, while the
    // script has to probe the pixel at the object's true centroid.
    const TGIS_Point centroid = c;
    const TGIS_Extent oczekiwany = ZasiegMapy(c, viewer.Extent(), srodek, std::fabs(b.X - a.X) / 2,
                                              std::fabs(b.Y - a.Y) / 2, render.WspolczynnikPowiekszenia);

    const QByteArray* obraz = ObrazMapy(render, *slot);
    ASSERT_NE(obraz, nullptr) << render.Blad;
    EXPECT_FALSE(obraz->isEmpty());
    const std::string plik = KatalogTymczasowyWydruku() + "/" + slot->NazwaPliku();
    std::ostringstream skrypt;
    // The centroid reaches Python as text, and 17 significant digits carry a double over exactly.
    // With the stream's default of six, 1234567.8 would arrive as 1.23457e+06 and the probed pixel
    // could miss the object.
    skrypt.precision(17);
    // The script prints the size, the corners as xmin, ymin, xmax, ymax, and the colour at the
    // centroid, in the order the stream below reads them. The pixel is the centroid's share of the
    // extent times the size, with rows counted from the top: in a picture 300 pixels wide over X 0
    // to 30, X = 12 falls in column 120.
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
    // Only containment is asked for, as the picture's 3:2 shape need not match the extent's: 100 x
    // 100 units fit into 300 x 200 pixels only by showing 150 x 100.
    EXPECT_LE(xmin, oczekiwany.XMin + tol);
    EXPECT_GE(xmax, oczekiwany.XMax - tol);
    EXPECT_LE(ymin, oczekiwany.YMin + tol);
    EXPECT_GE(ymax, oczekiwany.YMax - tol);
    // The object is drawn selected.
    EXPECT_GT(r, 200) << r << " " << g << " " << bl;
    // Limits instead of exact values, because JPEG compression shifts colours a little.
    EXPECT_LT(g, 60);
    EXPECT_LT(bl, 60);
    // Nothing of the marking stays: not selected, nothing to save, centre back.
    EXPECT_FALSE(gis->GetShape(uid)->IsSelected);
    EXPECT_EQ(gis->IsModified(), zmieniona);
    EXPECT_DOUBLE_EQ(viewer.Center().X, srodek.X);
    EXPECT_DOUBLE_EQ(viewer.Center().Y, srodek.Y);

    // A picture is rendered once; a forced one again.
    fs::remove(plik);
    // With the file removed, a null result proves the second call looked for the finished picture
    // instead of rendering anew. WymusMapy then makes the same slot render again.
    EXPECT_EQ(ObrazMapy(render, *slot), nullptr) << "read back from its file";
    render.WymusMapy = true;
    EXPECT_NE(ObrazMapy(render, *slot), nullptr) << render.Blad;
}

TEST_F(PrintMapPicture, AFailingExportStillGivesTheCentreBack)
{
    viewer.SetZoom(viewer.Zoom() * 3);
    // Can be set outright, as SetUp left the viewer at full extent and the zoom was just tripled.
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

// Lays out a template for the selection and paints its map pictures the
// fast way (full paint) and again the plain way into the same slots; every
// pair must be equal pixel for pixel. Returns how many pairs were compared.
int PorownajObrazyMap(const std::string& szablonNazwa, TRaportCollectionItem* raport, TWarstwaCollectionItem* warstwa,
                      const TIntList& zaznaczone, TRenderMap& render)
{
    SCOPED_TRACE(szablonNazwa);
    std::string szablon, powod;
    // EXPECT and not ASSERT throughout: gtest's ASSERT macros return without a value, which a
    // function returning int does not allow.
    EXPECT_TRUE(CzytajSzablon(testsupport::SourcePath("data/Szablony/" + szablonNazwa), szablon, powod)) << powod;
    TObiektyWydruk obiekty;
    obiekty.Raport = raport;
    obiekty.Warstwa = warstwa;
    TStronaWydruku strona(obiekty);
    strona.Zaznaczone = &zaznaczone;
    // One '1' for each field of the layer's data source: five fields give "11111".
    strona.WybranePolaDanych = std::string(static_cast<size_t>(warstwa->GetZrodloDanych()->GetPola()->Count()), '1');
    // Captures render by reference, so the flags changed between the two passes reach the second
    // one without setting the callback again.
    strona.ObrazMapy = [&](TMapaWydruk& slot) { return ObrazMapy(render, slot); };
    // Both flags are set afresh because an earlier call leaves them the other way round, with
    // PelneMalowanie off and WymusMapy on.
    render.PelneMalowanie = true;
    render.WymusMapy = false;
    strona.Rozwin(szablon, szablonNazwa);
    strona.PrzygotujObrazyMap();
    std::vector<QImage> szybkie;
    for (int i = 0; i < obiekty.Mapy->Count(); ++i) {
        szybkie.emplace_back();
        // Decoded now, because the second pass puts its pictures into the same slots.
        EXPECT_TRUE(szybkie.back().loadFromData(obiekty.Mapy->Items(i)->Strumien)) << "map " << i << render.Blad;
    }
    render.PelneMalowanie = false;
    // Without this the second pass would get the pictures already rendered, and the fast ones
    // would be compared with themselves.
    render.WymusMapy = true;
    strona.PrzygotujObrazyMap();
    int porownane = 0;
    for (int i = 0; i < obiekty.Mapy->Count(); ++i) {
        QImage zwykly;
        EXPECT_TRUE(zwykly.loadFromData(obiekty.Mapy->Items(i)->Strumien)) << "map " << i << render.Blad;
        const QImage a = szybkie[static_cast<size_t>(i)].convertToFormat(QImage::Format_RGB32);
        const QImage b = zwykly.convertToFormat(QImage::Format_RGB32);
        EXPECT_FALSE(a.isNull());
        EXPECT_EQ(a.size(), b.size()) << "map " << i;
        // Pictures of unlike size cannot be walked together without reading outside the smaller
        // one. The pair is left out of the count too, so the callers' checks on the number notice
        // it.
        if (a.isNull() || a.size() != b.size())
            continue;
        int rozne = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                rozne += a.pixel(x, y) != b.pixel(x, y);
        EXPECT_EQ(rozne, 0) << "map " << i << " of " << a.width() << " x " << a.height();
        ++porownane;
    }
    return porownane;
}

TEST_F(PrintMapPicture, FullPaintPicturesEqualThePlainOnesOnTheShippedTemplates)
{
    // Zoomed in, so that every picture has countries beyond its edges that
    // only the plain path reads.
    viewer.SetZoom(viewer.Zoom() * 4);
    render.WspolczynnikPowiekszenia = viewer.Zoom() / viewer.GetFullExtentZoom();
    TWarstwaCollectionItem* warstwa = raport->GetWarstwy()->PobierzWarstwe(0);
    TIntList zaznaczone;
    zaznaczone.Add(uid);
    // Adds up to three more objects to the largest one, passing over its uid so that none is
    // selected twice.
    for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s && zaznaczone.GetCount() < 4; s = gis->FindNext())
        if (s->Uid != uid)
            zaznaczone.Add(s->Uid);
    int porownane = 0;
    for (const auto& e : fs::directory_iterator(testsupport::SourcePath("data/Szablony"))) {
        const std::string nazwa = e.path().filename().string();
        // True only for names that begin with "mapa", such as mapa_3x3_pion.html.
        if (nazwa.rfind("mapa", 0) == 0)
            porownane += PorownajObrazyMap(nazwa, raport, warstwa, zaznaczone, render);
    }
    // Guards against a run that passes because hardly anything was compared.
    EXPECT_GT(porownane, 50);
}

// The paint flags the pictures set come back as they were, whichever way
// the viewer was set.
TEST_F(PrintMapPicture, ThePaintFlagsComeBack)
{
    struct Flagi {
        bool pelne, przyrostowe;
    };
    // Three of the four combinations; incremental paint without full paint is not tried. Each is
    // run with both ways of painting the picture.
    for (const Flagi f : {Flagi{false, false}, Flagi{true, false}, Flagi{true, true}}) {
        for (const bool pelneMalowanie : {true, false}) {
            viewer.SetFullPaint(f.pelne);
            viewer.SetIncrementalPaint(f.przyrostowe);
            TMapy_MapaWydruk mapy;
            TMapaWydruk* slot = mapy.Dodaj();
            slot->SetSzerokosc(100);
            slot->SetWysokosc(80);
            slot->Uid = uid;
            render.PelneMalowanie = pelneMalowanie;
            EXPECT_NE(ObrazMapy(render, *slot), nullptr) << render.Blad;
            EXPECT_EQ(viewer.FullPaint(), f.pelne);
            EXPECT_EQ(viewer.IncrementalPaint(), f.przyrostowe);
        }
    }
}

// The print benchmark's layer, thinned out: rings of radius 1, written by
// pyshp, pictures showing about 17 x 10 units of it as the benchmark's maps
// do. Both ways search through the R-tree, as the benchmark's pictures do:
// a search over more than a sixteenth of the layer walks the records
// instead, and where rings overlap the later one would then lie on top.
TEST(PrintMapPictureRings, FullPaintPicturesEqualThePlainOnes)
{
    uitest::EnsureApp();
    FakeUiServices ui;
    testsupport::TempDir dir;
    SetProgramFolder(dir.path().string() + "/");
    fs::create_directories(KatalogTymczasowyWydruku());
    // The fixed seed gives the same rings on every run. Points 0 to 15 step round by fifteenths,
    // so the last closes the ring on the first, and the negative angle runs clockwise, as a
    // shapefile's outer rings do. With 8000 rings on 400 x 400 units, a picture of 17 x 10 units
    // meets about a dozen, far below the 500 that make a sixteenth of the layer.
    testsupport::WriteFile(
        dir.file("make.py"),
        "import shapefile,sys,math,random\n"
        "random.seed(1)\n"
        "w=shapefile.Writer(sys.argv[1],shapeType=shapefile.POLYGON)\n"
        "w.field('ID','N',7)\n"
        "for i in range(8000):\n"
        "  cx=random.uniform(0,400);cy=random.uniform(0,400)\n"
        "  w.poly([[(cx+math.cos(-2*math.pi*k/15),cy+math.sin(-2*math.pi*k/15)) for k in range(16)]])\n"
        "  w.record(i+1)\n"
        "w.close()\n");
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("make.py")) + " " +
                               testsupport::ShellQuote(dir.file("pierscienie"))),
              0);
    TRaportyCollection raporty;
    TRaportCollectionItem* raport = raporty.DodajRaport();
    TWarstwaCollectionItem* warstwa = raport->GetWarstwy()->DodajWarstwe();
    warstwa->SetTypWarstwy(twWarstwaPlikowa);
    warstwa->SetNazwa("Pierscienie");
    warstwa->SetSciezkaDoPliku(dir.file("pierscienie.shp"));
    // The layer needs a data source of its own here, since PorownajObrazyMap counts its fields.
    auto zrodlo = std::make_unique<TMapaZrodloDanych>();
    zrodlo->SetTypZrodlaDanych(tzMapa);
    warstwa->UstawZrodloDanych(std::move(zrodlo));
    raport->ZaladujWarstwy();
    // Applied once the layer is loaded and before any picture is made, because the comparison
    // holds only while both ways search through the index.
    warstwa->ZastosujIndeksyRTree();
    TGIS_LayerVector* gis = warstwa->PobierzWarstweGIS();
    ASSERT_NE(gis, nullptr);
    TGIS_Viewer viewer;
    viewer.SetClientSize(800, 600);
    viewer.SetRestrictedDrag(false);
    viewer.AddLayer(gis);
    // 40 x 30 units on 800 x 600 pixels make exactly 20 pixels a unit, so 17 x 10 units take about
    // 340 x 200 pixels.
    viewer.SetVisibleExtent(GisExtent(180, 185, 220, 215));
    TRenderMap render;
    render.Viewer = &viewer;
    render.Warstwa = gis;
    render.WspolczynnikPowiekszenia = viewer.Zoom() / viewer.GetFullExtentZoom();
    render.Katalog = KatalogTymczasowyWydruku();
    // Objects spread over the layer, those at its edges included.
    TIntList zaznaczone;
    // Gives 13 uids: 1, 632 and so on up to 7573.
    for (int u = 1; u <= 8000; u += 631)
        zaznaczone.Add(u);
    // This template yields one map for each selected object, so the count must be exactly 13; for
    // the next one it is enough that some maps were compared.
    EXPECT_EQ(PorownajObrazyMap("mapa_dane_grupa_gd_kolumnypoziom_pion.html", raport, warstwa, zaznaczone, render),
              zaznaczone.GetCount());
    EXPECT_GT(PorownajObrazyMap("mapa_3x3_pion.html", raport, warstwa, zaznaczone, render), 0);
    viewer.Close();
    SetProgramFolder("");
}

} // namespace
