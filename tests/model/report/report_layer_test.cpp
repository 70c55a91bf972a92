/*
 * Drives report layer items through their public setters and checks what arrives in the kernel
 * layer behind them. Settings held by a layer item or one of its sub-layers end up in numbered
 * parameter sections: section 0 is the layer's own, and sub-layer i, counted from 0, writes to
 * section i + 1. Most database cases supply rows, set the coordinate and value or grouping fields,
 * and only then build the objects, because the build reads those settings. Grouping and thematic
 * ranges create sub-layers whose criteria become section queries, and these are checked as text,
 * by searching and by painting. Messages for the user are collected by a fake service, so an empty
 * list at the end of a case means that nothing was reported.
 */
#include "model/sources/map_data_source.h"
#include "model/report/report_layer.h"
#include "model/base/text_conversions.h"
#include "model/base/style_resources.h"
#include "model/xml/xml_serializer.h"
#include "kernel/bitmap.h"
#include "kernel/params.h"
#include "kernel/params_list.h"
#include "platform/program_folder.h"
#include "vector/layer_shp.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/viewer.h"

#include "vector/drawing_viewer.h"

#include "support/fake_ui_services.h"
#include "support/model/test_report.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <utility>

// Gives the layer and its one sub-layer different values and reads both sections back after each
// step, so a setter that wrote to the wrong index would show up at once.
TEST(LayerStylesTest, SubLayerSettersTouchOnlyTheirOwnSection)
{
    testsupport::TempDir dir;
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    testsupport::WriteFile(dir.file("wzor.bmp"), BitmapaJakoTekst(image));

    TWarstwaBazodanowaTestowa db({{"A", gisFieldTypeString}}, {});
    TWarstwaCollectionItem* layer = db.layer;
    layer->GetKsztalty()->SetKolor(0x112233);
    TPodWarstwaCollectionItem* sub = layer->GetPodWarstwy()->DodajPodwarstwe();
    // The first sub-layer gets index 1, not 0, because section 0 holds the style of the layer
    // itself.
    ASSERT_EQ(sub->GetIndeksWWarstwieGIS(), 1);
    sub->GetKsztalty()->SetKolor(0x445566);
    sub->GetKsztalty()->SetBitmapa(dir.file("wzor.bmp"));
    EXPECT_EQ(Section(layer, 1)->GetArea()->GetColor(), 0x445566u);
    EXPECT_EQ(Section(layer, 0)->GetArea()->GetColor(), 0x112233u);
    EXPECT_NE(Section(layer, 1)->GetArea()->GetBitmap(), nullptr);
    EXPECT_EQ(Section(layer, 0)->GetArea()->GetBitmap(), nullptr);
    // A missing picture gives none, and no exception out of the setter.
    sub->GetKsztalty()->SetBitmapa(dir.file("brak.bmp"));
    // The section held a picture until the previous call, so null here means that a failed load
    // clears the old picture and does not leave it in place.
    EXPECT_EQ(Section(layer, 1)->GetArea()->GetBitmap(), nullptr);

    // Label positions: the empty set reads back as UpCenter.
    layer->GetEtykiety()->SetPozycjeWzgledemKsztaltu(TGIS_LabelPositions());
    EXPECT_EQ(layer->GetEtykiety()->GetPozycjeWzgledemKsztaltu(), TGIS_LabelPositions{gisLabelPositionUpCenter});
    EXPECT_EQ(Section(layer, 0)->GetLabel()->GetPosition(), TGIS_LabelPositions{gisLabelPositionUpCenter});

    // A font without a name leaves the kernel font alone.
    TGIS_LabelFont font;
    font.Name = "Courier";
    TCzcionkaOpis empty;
    empty.SetNazwa("");
    empty.PrzypiszDoCzcionki(font);
    EXPECT_EQ(font.Name, "Courier");
    // This description is given no name, yet the font ends up as Arial: a new TCzcionkaOpis starts
    // with that name. Only a name set to empty text leaves the kernel font as it was. The style
    // words are read without regard to case.
    TCzcionkaOpis bold;
    bold.SetStyl("bold:ITALIC");
    bold.SetRozmiar(11);
    bold.PrzypiszDoCzcionki(font);
    EXPECT_EQ(font.Name, "Arial");
    EXPECT_EQ(font.Size, 11);
    EXPECT_EQ(font.Style, fsBold | fsItalic);

    // The style number is a set of bits: 1 adds bold and 4 adds underline, joined by colons after
    // the font and the character.
    EXPECT_EQ(TKsztalty::UtworzNazweSymboluCzcionki("Arial", "A", 1 | 4), "Arial:A:bold:underline");
    EXPECT_EQ(TKsztalty::PobierzSymbol("nil"), nullptr);
}

// Separates the two ways a setting reaches the kernel, the push made by a single setter and the
// full write by ZastosujStyl, and checks that the full write chooses the sections by the shape
// types the layer supports.
TEST(LayerStylesTest, FullWriteOfAnArcLayerWritesLinesOnly)
{
    TWarstwaBazodanowaTestowa db({{"A", gisFieldTypeString}}, {});
    TWarstwaCollectionItem* layer = db.layer;
    // SupportedShapeTypes is a mask with one bit for each shape type. With only the arc bit set,
    // the full write should put the shape colour into the line settings and leave the area
    // settings alone.
    layer->PobierzWarstweGIS()->SupportedShapeTypes = 1u << gisShapeTypeArc;
    const TColor areaBefore = Section(layer, 0)->GetArea()->GetColor();
    // Stored only: the full write carries them over.
    layer->GetKsztalty()->SetKolor(0x0000AA);
    // Undoes whatever SetKolor may have pushed, so that the 0x0000AA found in the line settings
    // below can only come from ZastosujStyl, and an unchanged area colour proves that the full
    // write skipped it.
    Section(layer, 0)->GetArea()->SetColor(areaBefore);
    Section(layer, 0)->GetLine()->SetColor(0);
    layer->GetKsztalty()->GetObramowanie()->SetKolor(0x00BB00);
    // This is a plain field and not a setter, so nothing reaches the kernel label until
    // ZastosujStyl runs.
    layer->GetEtykiety()->TrybWyswietlania = tweWylaczone;
    layer->GetFormaWizualizacji()->SetPoleOpisu("A");
    layer->SetEtykietaWarstwy("Gminy Polski");
    layer->GetFormaWizualizacji()->ZastosujStyl();
    TGIS_ParamsSectionVector* s = Section(layer, 0);
    EXPECT_EQ(s->GetLine()->GetColor(), 0x0000AAu);
    EXPECT_EQ(s->GetLine()->GetOutlineColor(), 0x00BB00u);
    EXPECT_EQ(s->GetArea()->GetColor(), areaBefore);
    EXPECT_FALSE(s->GetLabel()->GetVisible());
    EXPECT_EQ(s->GetLabel()->GetField(), "A");
    EXPECT_EQ(layer->PobierzWarstweGIS()->Caption, "Gminy Polski");
}

// Covers the shape helpers on layers whose supported types do not fit the shape asked for, then
// the choice of the largest part and the conversion of attribute values.
TEST(ShapeBuildersTest, RectanglesPointsAndLargestPart)
{
    TGIS_LayerVector layer;
    layer.Open();
    layer.SupportedShapeTypes = 1u << gisShapeTypeArc;
    // The corners are given as right-bottom and left-top, so the helper has to order them itself.
    // The sides are 5 - 2 = 3 and 4 - 1 = 3, hence area 9. The ring has five points because the
    // last repeats the first. A polygon is made although the layer lists only arcs.
    TGIS_Shape* r = TKsztalty::UtworzProstokat(GisPoint(5, 1), GisPoint(2, 4), &layer);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ShapeType, gisShapeTypePolygon);
    EXPECT_EQ(r->GetPartSize(0), 5);
    EXPECT_DOUBLE_EQ(r->GetArea(), 9);
    EXPECT_EQ(r->GetPoint(0, 0).X, r->GetPoint(0, 4).X);
    // The builder must not leave the layer locked when it returns.
    EXPECT_FALSE(layer.IsLocked);

    TGIS_LayerVector points;
    points.Open();
    points.SupportedShapeTypes = 1u << gisShapeTypeMultiPoint;
    TGIS_Shape* p = TKsztalty::UtworzPunkt(GisPoint(1, 2), &points);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ShapeType, gisShapeTypeMultiPoint);
    TGIS_LayerVector none;
    none.Open();
    none.SupportedShapeTypes = 1u << gisShapeTypePolygon;
    // A layer that supports neither points nor multipoints still gets a plain point, while the
    // multipoint layer above gets a multipoint. The coordinates may come as text or as a number.
    EXPECT_EQ(TKsztalty::UtworzPunktXY(&none, Variant("3.5"), Variant(4))->ShapeType, gisShapeTypePoint);

    // Two equal squares and a smaller one: the first square is kept.
    TGIS_Shape* multi = layer.CreateShape(gisShapeTypePolygon);
    for (double x0 : {10.0, 0.0, 20.0}) {
        const double size = x0 == 20 ? 1 : 2;
        multi->AddPart();
        for (auto [dx, dy] : {std::pair{0.0, 0.0}, {0.0, size}, {size, size}, {size, 0.0}, {0.0, 0.0}})
            multi->AddPoint(GisPoint(x0 + dx, dy));
    }
    // The part areas are 4, 4 and 1. On a tie the earlier part stays, and since the first square
    // starts at X 10 and the second at X 0, the check below tells the first added from the
    // leftmost.
    TKsztalty::ZostawNajwiekszaCzesc(multi, false);
    // Looked up again by uid, so the checks see what the layer now holds under that number and do
    // not rely on the pointer passed in.
    TGIS_Shape* kept = layer.GetShape(multi->Uid);
    ASSERT_EQ(kept->GetNumParts(), 1);
    EXPECT_EQ(kept->GetPoint(0, 0).X, 10);

    layer.AddField("T", gisFieldTypeString, 10, 0);
    layer.AddField("N", gisFieldTypeNumber, 10, 0);
    // Empty text is stored as a single blank, and text for a number field is converted to a
    // number. The blank matters for grouping, whose criteria for an empty group therefore compare
    // with ' ' as well as with ''.
    TKsztalty::UstawWartoscAtrybutu(kept, gisFieldTypeString, Variant(""), "T");
    TKsztalty::UstawWartoscAtrybutu(kept, gisFieldTypeNumber, Variant("12"), "N");
    EXPECT_EQ(kept->GetField("T"), Variant(" "));
    EXPECT_EQ(kept->GetField("N"), Variant(12));
}

// Follows one layer item through several kinds. A real change of kind replaces the kernel layers,
// so pointers taken before it must be fetched again, as is done with gis below.
TEST(ReportLayerTest, KindChangesMakeNewKernelLayersAndSettersPushIntoThem)
{
    TTestowyRaport report;
    TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
    layer->SetTypWarstwy(twWarstwaPlikowa);
    TGIS_LayerVector* first = layer->PobierzWarstweGIS();
    EXPECT_NE(dynamic_cast<TGIS_LayerSHP*>(first), nullptr);
    // Setting the kind the layer already has must keep the same kernel layer; otherwise pointers
    // held elsewhere would go stale for no reason.
    layer->SetTypWarstwy(twWarstwaPlikowa);
    EXPECT_EQ(layer->PobierzWarstweGIS(), first);
    layer->SetPrzezroczystosc(40);
    layer->SetFromCodePage(852);
    layer->SetToCodePage(1252);
    layer->SetOpis("opis");
    layer->SetTypWarstwy(twWarstwaBazodanowa);
    TGIS_LayerVector* gis = layer->PobierzWarstweGIS();
    EXPECT_EQ(dynamic_cast<TGIS_LayerSHP*>(gis), nullptr);
    // Settings are applied anew to the new kernel layers.
    EXPECT_EQ(gis->Transparency(), 40);
    // The two code pages cross over: FromCodePage (852) goes to the kernel's OutCodePage and
    // ToCodePage (1252) to its CodePage. Swapping them would still compile, so both are checked.
    EXPECT_EQ(gis->OutCodePage(), 852);
    EXPECT_EQ(gis->CodePage, 1252);
    EXPECT_EQ(gis->Comments, "opis");
    // A layer without a name is found by empty text, while the search by name just below shows
    // that case counts: "drogi" does not find "Drogi".
    EXPECT_EQ(report.GetWarstwy()->ZnajdzWarstwe(""), layer);
    layer->SetNazwa("Drogi");
    EXPECT_EQ(report.GetWarstwy()->ZnajdzWarstwe("drogi"), nullptr);

    // Viewers only refer to the kernel layers: those freed by a change of
    // kind leave them, as do the kernel layers of a layer item that goes.
    TGIS_Viewer main, navigator;
    gis->SetName("main");
    layer->PobierzWarstweNawigatora()->SetName("navigator");
    // Both viewers are declared after the report and so are destroyed before it, while the kernel
    // layers they refer to still exist.
    main.AddLayer(gis);
    navigator.AddLayer(layer->PobierzWarstweNawigatora());
    // Repeating the current kind frees nothing, so each viewer still counts one layer. The change
    // to twWarstwaPlikowoBazodanowa that follows replaces the main and the navigator kernel layer,
    // and both viewers drop to zero.
    layer->SetTypWarstwy(twWarstwaBazodanowa);
    EXPECT_EQ(main.LayersCount(), 1);
    EXPECT_EQ(navigator.LayersCount(), 1);
    layer->SetTypWarstwy(twWarstwaPlikowoBazodanowa);
    EXPECT_NE(layer->PobierzWarstweGIS(), nullptr);
    EXPECT_EQ(main.LayersCount(), 0);
    EXPECT_EQ(navigator.LayersCount(), 0);
    gis = layer->PobierzWarstweGIS();
    gis->SetName("new main");
    main.AddLayer(gis);
    TWarstwaCollectionItem* other = report.GetWarstwy()->DodajWarstwe();
    other->SetTypWarstwy(twWarstwaBazodanowa);
    other->PobierzWarstweGIS()->SetName("other");
    main.AddLayer(other->PobierzWarstweGIS());
    // Index 1 is the item added second. Deleting it takes its kernel layer out of the viewer and
    // must leave the first item's layer there.
    report.GetWarstwy()->Delete(1);
    ASSERT_EQ(main.LayersCount(), 1);
    EXPECT_EQ(main.Layers()[0], gis);

    std::vector<std::string> names;
    // Every name in a field list has to be closed by a semicolon. In "A;B" the B has none and is
    // dropped, while "A;B;" gives both names.
    TWarstwaCollectionItem::RozbijListePol("A;B", &names);
    EXPECT_EQ(names, std::vector<std::string>{"A"});
    names.clear();
    TWarstwaCollectionItem::RozbijListePol("A;B;", &names);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
    // The output list may be null; the call must then simply return.
    TWarstwaCollectionItem::RozbijListePol("A;", nullptr);
}

// Checks the rule that turns zoom limits, the activity flag and the label mode into what is shown,
// with the same limits given to shapes and labels.
TEST(ReportLayerTest, ZoomRule)
{
    TTestowyRaport report;
    TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
    layer->SetTypWarstwy(twWarstwaBazodanowa);
    // Limits of 100 to 50 are inverted and match no zoom, neither 75 nor 200. Zoom 20 lies within
    // 10 to 50 and shows both. In the fourth row the inactive layer hides its shapes despite the
    // always-visible flag, while labels switched on explicitly show even at 99, outside their
    // limits. In the last row 60 is out of range and the labels are switched off.
    const struct {
        bool always;
        double min, max, zoom;
        bool active;
        t_TrybWyswietlaniaEtykiet labels;
        bool shapesShown, labelsShown;
    } cases[] = {
        {false, 100, 50, 75, true, tweDomyslny, false, false}, {false, 100, 50, 200, true, tweDomyslny, false, false},
        {false, 10, 50, 20, true, tweDomyslny, true, true},    {true, 10, 50, 99, false, tweWlaczone, false, true},
        {false, 10, 50, 60, true, tweWylaczone, false, false},
    };
    for (const auto& c : cases) {
        layer->GetKsztalty()->ZawszeWidoczne = c.always;
        layer->GetKsztalty()->PowiekszenieMin = c.min;
        layer->GetKsztalty()->PowiekszenieMax = c.max;
        // The labels' own always-visible flag stays off in each row, so the mode and the limits
        // alone decide about labels.
        layer->GetEtykiety()->ZawszeWidoczne = false;
        layer->GetEtykiety()->PowiekszenieMin = c.min;
        layer->GetEtykiety()->PowiekszenieMax = c.max;
        layer->GetEtykiety()->TrybWyswietlania = c.labels;
        layer->SetAktywna(c.active);
        // Must come after all the settings of the row, since the fields assigned directly above
        // are only taken into account when the visibility is worked out here.
        layer->UstawWidocznoscWgPowiekszenia(c.zoom);
        EXPECT_EQ(layer->KsztaltyPokazane(), c.shapesShown) << c.zoom;
        EXPECT_EQ(layer->EtykietyPokazane(), c.labelsShown) << c.zoom;
        EXPECT_EQ(Section(layer, 0)->GetLabel()->GetVisible(), c.labelsShown);
    }
}

// Points a file layer at a map that does not exist and checks that the failure ends in a message
// and a flag, not in an exception.
TEST(ReportLayerTest, MissingMapFileShowsTheBoxAndMarksTheFailure)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    // With the program folder set to the temporary one, the absolute path given below is stored as
    // the relative "mapy/rzeki.shp", and the message shows it expanded to the full path again.
    SetProgramFolder(dir.path().string());
    TTestowyRaport report;
    TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
    layer->SetTypWarstwy(twWarstwaPlikowa);
    layer->SetNazwa("Rzeki");
    layer->UstawSciezkeWzgledna(dir.file("mapy/rzeki.shp"));
    EXPECT_EQ(layer->GetSciezkaDoPliku(), "mapy/rzeki.shp");
    layer->Zaladuj();
    EXPECT_TRUE(layer->BladLadowania);
    EXPECT_EQ(ui.Teksty(), std::vector<std::string>{"Nie mozna załadowac warstwy \"Rzeki\". Plik mapy " +
                                                    dir.file("mapy/rzeki.shp") + " nie istnieje."});
    // The kernel layer has its generated name of 38 characters even though the load failed.
    EXPECT_EQ(layer->PobierzWarstweGIS()->Name().size(), 38u);
    // The program folder is a global setting that outlives the test, so it is put back to empty
    // for the cases that run after this one.
    SetProgramFolder({});
}

// Loads the same file twice, first without grouping fields and then with one, to see which
// sub-layers survive a load and which are added.
TEST(ReportLayerTest, AFileLoadKeepsTheSubLayersAndRefreshesTheGroups)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("w.py"), R"(import shapefile, sys
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON)
w.field('GRUPA', 'C', 5)
for i, g in enumerate('aba'):
    w.poly([[[i, 0], [i, 1], [i + 1, 1], [i + 1, 0], [i, 0]]])
    w.record(g)
w.close()
)");
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("w.py") + " " + dir.file("gminy")), 0);
    TTestowyRaport report;
    TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
    layer->SetTypWarstwy(twWarstwaPlikowa);
    layer->SetNazwa("Gminy");
    layer->SetSciezkaDoPliku(dir.file("gminy.shp"));
    layer->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
    // Made before the load, as it is when a report has been read. Its criterion is spelled exactly
    // as the grouping would write it for the value b, which is why the second load does not add
    // that group again.
    TPodWarstwaCollectionItem* defined = layer->GetPodWarstwy()->DodajPodwarstwe();
    defined->SetKryteriaPrzynaleznosci("\"GRUPA\" = 'b'");
    defined->GetKsztalty()->SetKolor(0x00AA00);

    // Nothing to group by: the sub-layers read from the report keep their
    // sections and styles.
    layer->Zaladuj();
    ASSERT_FALSE(layer->BladLadowania);
    // One section for the layer itself and one for the defined sub-layer: loading the file must
    // not reset the list.
    ASSERT_EQ(layer->PobierzWarstweGIS()->ParamsList()->Count(), 2);
    EXPECT_EQ(Section(layer, 1)->GetArea()->GetColor(), 0x00AA00u);
    EXPECT_EQ(Section(layer, 1)->GetQuery(), "\"GRUPA\" = 'b'");
    for (TGIS_LayerVector* k : {layer->PobierzWarstweGIS(), layer->PobierzWarstweNawigatora()}) {
        EXPECT_EQ(k->Path, dir.file("gminy.shp"));
        EXPECT_FALSE(k->UseConfig);
        EXPECT_EQ(k->Name().size(), 38u);
    }
    // The main and the navigator layer open the same file but must not share a name.
    EXPECT_NE(layer->PobierzWarstweGIS()->Name(), layer->PobierzWarstweNawigatora()->Name());

    // Grouping: the load adds the groups that are new and keeps the rest.
    layer->GetFormaWizualizacji()->PolaGrupujace = "GRUPA;";
    layer->Zaladuj();
    TPodWarstwaCollection* subs = layer->GetPodWarstwy();
    // The file holds the groups a, b and a. Group b is already covered by the defined sub-layer,
    // so only a is added, behind it, and the defined one keeps its place, its pointer and its
    // colour.
    ASSERT_EQ(subs->Count(), 2);
    EXPECT_EQ(subs->PobierzPodwarstwe(0), defined);
    EXPECT_EQ(subs->PobierzPodwarstwe(1)->GetKryteriaPrzynaleznosci(), "\"GRUPA\" = 'a'");
    EXPECT_EQ(subs->PobierzPodwarstwe(1)->Rodzaj, tpwPodwarstwyAutomatyczne);
    // The new group lands in the ordinary collection, while the separate automatic collection is
    // empty after the load.
    EXPECT_EQ(layer->GetPodWarstwyAutomatyczne()->Count(), 0);
    ASSERT_EQ(layer->PobierzWarstweGIS()->ParamsList()->Count(), 3);
    EXPECT_EQ(Section(layer, 1)->GetArea()->GetColor(), 0x00AA00u);
    EXPECT_EQ(Section(layer, 2)->GetQuery(), "\"GRUPA\" = 'a'");
    EXPECT_TRUE(ui.Komunikaty.empty());
}

namespace {

// The layer as a point map over its X and Y fields, with one more field
// setting of the form, and its objects built.
TFormaWizualizacji* NaMapiePunktowej(TWarstwaCollectionItem* layer, std::string TFormaWizualizacji::*ustawienie,
                                     const std::string& wartosc)
{
    TFormaWizualizacji* form = layer->GetFormaWizualizacji();
    form->TypWizualizacji = Bit(twPunktowa);
    form->PoleWspolrzednejX = "X";
    form->PoleWspolrzednejY = "Y";
    // The setting is passed as a pointer to a member, so one helper serves grouping and value
    // fields alike. It has to be assigned before UtworzObiekty, which reads it while building. The
    // form is returned so that a test can change it and build again.
    form->*ustawienie = wartosc;
    layer->UtworzObiekty();
    return form;
}

} // namespace

// Builds more groups than there are colours in the table, then shrinks the data, and finally asks
// for a field that does not exist.
TEST(SubLayersTest, AutomaticGroupsColoursAndRenumbering)
{
    FakeUiServices ui;
    std::vector<std::vector<Variant>> rows = {
        {Variant("1"), Variant("1"), Variant::Null()},
        {Variant("2"), Variant("2"), Variant("")},
        {Variant("3"), Variant("3"), Variant("O'Brien")},
        {Variant("4"), Variant("4"), Variant("O'Brien")},
    };
    // Thirty groups of one row each. With the blank group (rows 1 and 2) and O'Brien (rows 3 and
    // 4) that makes the 32 sub-layers expected below.
    for (int i = 0; i < 30; ++i)
        rows.push_back({Variant("5"), Variant("5"), Variant("g" + std::to_string(i))});
    TWarstwaBazodanowaTestowa db({{"X", gisFieldTypeString}, {"Y", gisFieldTypeString}, {"GRUPA", gisFieldTypeString}},
                                 rows);
    TWarstwaCollectionItem* layer = db.layer;
    TFormaWizualizacji* form = NaMapiePunktowej(layer, &TFormaWizualizacji::PolaGrupujace, "GRUPA;");
    TPodWarstwaCollection* subs = layer->GetPodWarstwy();
    // Null and '' make one group; apostrophes are doubled.
    ASSERT_EQ(subs->Count(), 32);
    EXPECT_EQ(subs->PobierzPodwarstwe(0)->GetKryteriaPrzynaleznosci(),
              "(\"GRUPA\" = ' ' or \"GRUPA\" = '' or \"GRUPA\" = NULL)");
    EXPECT_EQ(subs->PobierzPodwarstwe(1)->GetKryteriaPrzynaleznosci(), "\"GRUPA\" = 'O''Brien'");
    EXPECT_EQ(subs->PobierzPodwarstwe(1)->Opis, "O'Brien");
    EXPECT_EQ(subs->PobierzPodwarstwe(1)->Nazwa, "Raport_Gminy_PodwarstwaAutomatyczna2");
    // Colours: the table, then the table plus 50.
    for (int i = 0; i < 32; ++i) {
        // The table has 23 colours. Index 22 takes the last one as it stands, index 23 starts over
        // with entry 0 plus 50, and index 31 gets entry 8 plus 50. The remainder keeps the sum
        // below 0xFFFFFF.
        const TColor expected = i < 23 ? kKoloryPodwarstw[i] : (kKoloryPodwarstw[i - 23] + 50) % 0xFFFFFF;
        EXPECT_EQ(subs->PobierzPodwarstwe(i)->GetKsztalty()->GetKolor(), expected) << i;
        EXPECT_EQ(subs->PobierzPodwarstwe(i)->GetIndeksWWarstwieGIS(), i + 1);
    }
    EXPECT_EQ(layer->PobierzWarstweGIS()->ParamsList()->Count(), 33);

    // Fewer groups: stale sub-layers go and the rest are numbered 1..n.
    db.source->Wiersze.resize(4);
    // The rows were cut to the first four directly in the source, so its fields are read again
    // before the objects are rebuilt. Only the blank group and O'Brien remain.
    db.source->OdczytajPola();
    layer->UtworzObiekty();
    ASSERT_EQ(subs->Count(), 2);
    EXPECT_EQ(subs->PobierzPodwarstwe(1)->GetIndeksWWarstwieGIS(), 2);
    // The section list must shrink together with the sub-layers, to the layer's own section and
    // two more. A section left behind would shift the indexes of sub-layers added later.
    EXPECT_EQ(layer->PobierzWarstweGIS()->ParamsList()->Count(), 3);
    EXPECT_EQ(Section(layer, 2)->GetQuery(), "\"GRUPA\" = 'O''Brien'");

    // A missing grouping field: the box, and nothing is built.
    form->PolaGrupujace = "BRAK;";
    layer->UtworzObiekty();
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("brakuje pola grupujacego BRAK."), std::string::npos);

    // The point map: X "0" and a blank coordinate give empty points.
    EXPECT_EQ(db.source->TabelaRekordow().size(), 4u);
}

namespace {

// The layer's objects shown one map unit a pixel.
struct SubLayerScene {
    explicit SubLayerScene(TWarstwaCollectionItem* l) : layer(l)
    {
        drawingtest::EnsureGui();
        viewer.AddLayer(layer->PobierzWarstweGIS());
        viewer.Show(GisExtent(0, 0, 100, 100));
    }
    // The colour painted at (x, y) and the uid found there, with the layer's
    // own style hidden, so that an object is drawn and found only through a
    // sub-layer.
    std::pair<unsigned, int> At(int x, int y)
    {
        // Section 0 would otherwise draw objects that no sub-layer claims, and a criterion that
        // fails to match would go unnoticed.
        Section(layer, 0)->SetVisible(false);
        // Removes the picture of the previous call, so that a pixel painted earlier is not taken
        // for a result of this one.
        viewer.Clear();
        layer->PobierzWarstweGIS()->Draw();
        const TGIS_Shape* found = layer->PobierzWarstweGIS()->Locate(GisPoint(x, y), 1, true);
        Section(layer, 0)->SetVisible(true);
        // Map Y grows upwards and picture rows grow downwards, hence 100 - y. The mask drops the
        // top byte of the pixel so that it compares equal to a plain colour. A uid of -1 means
        // that nothing was found.
        return {drawingtest::Pixel(viewer.Picture(), x, 100 - y) & 0xFFFFFF, found ? found->Uid : -1};
    }
    TWarstwaCollectionItem* layer;
    drawingtest::ImageViewer viewer{100, 100};
};

} // namespace

// Comparing the criterion text alone would not show whether the kernel's query treats Null, empty
// and blank alike, so each point is also painted and located through its sub-layer.
TEST(SubLayersTest, ABlankGroupHoldsNullEmptyAndBlankValuesWhenPaintedAndLocated)
{
    FakeUiServices ui;
    // A point map over database rows: Null, an empty text and a blank are
    // one group, which its sub-layer paints and finds.
    TWarstwaBazodanowaTestowa db({{"X", gisFieldTypeString},
                                  {"Y", gisFieldTypeString},
                                  {"GRUPA", gisFieldTypeString},
                                  {"N", gisFieldTypeNumber}},
                                 {{Variant("10"), Variant("50"), Variant("a"), Variant(1)},
                                  {Variant("30"), Variant("50"), Variant::Null(), Variant::Null()},
                                  {Variant("50"), Variant("50"), Variant(""), Variant::Null()},
                                  {Variant("70"), Variant("50"), Variant(" "), Variant(2)}});
    TWarstwaCollectionItem* layer = db.layer;
    TFormaWizualizacji* form = NaMapiePunktowej(layer, &TFormaWizualizacji::PolaGrupujace, "GRUPA;");
    TPodWarstwaCollection* subs = layer->GetPodWarstwy();
    ASSERT_EQ(subs->Count(), 2);
    EXPECT_EQ(subs->PobierzPodwarstwe(1)->GetKryteriaPrzynaleznosci(),
              "(\"GRUPA\" = ' ' or \"GRUPA\" = '' or \"GRUPA\" = NULL)");
    SubLayerScene scene(layer);
    const unsigned a = subs->PobierzPodwarstwe(0)->GetKsztalty()->GetKolor();
    const unsigned blank = subs->PobierzPodwarstwe(1)->GetKsztalty()->GetKolor();
    EXPECT_EQ(scene.At(10, 50), std::make_pair(a, 1));
    // The uids follow the order of the rows: uid 2 lies at 10 + 20 * 1 = 30, uid 3 at 50 and uid 4
    // at 70, all in the colour of the blank group.
    for (int uid : {2, 3, 4})
        EXPECT_EQ(scene.At(10 + 20 * (uid - 1), 50), std::make_pair(blank, uid)) << uid;

    // Two grouping fields, a number among them: each blank part matches Null.
    form->PolaGrupujace = "GRUPA;N;";
    layer->UtworzObiekty();
    ASSERT_EQ(subs->Count(), 3);
    // The second build made four new objects with new uids, so the first of them is the last uid
    // minus 3, and row 2 is first + 1.
    const int first = layer->PobierzWarstweGIS()->GetLastUid() - 3;
    const TColor blanks = subs->PobierzPodwarstwe(1)->GetKsztalty()->GetKolor();
    EXPECT_EQ(scene.At(30, 50), std::make_pair(blanks, first + 1));
    EXPECT_EQ(scene.At(50, 50), std::make_pair(blanks, first + 2));
    // Row 4 has a blank GRUPA but N is 2, so it forms a third group of its own next to (a, 1) and
    // the one where both fields are blank.
    EXPECT_EQ(scene.At(70, 50), std::make_pair(subs->PobierzPodwarstwe(2)->GetKsztalty()->GetKolor(), first + 3));
    EXPECT_TRUE(ui.Komunikaty.empty());
}

// Repeats the blank group check on values read from a DBF table, and starts with a sub-layer whose
// stored criterion has the older, shorter form.
TEST(SubLayersTest, BlankGroupsOfAShapefileAndOfStoredReportsMatchTheirObjects)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    // pyshp writes None and '' as blanks: the table reads them back as an
    // empty text, and a blank number as Null.
    const std::string script = R"(
import shapefile, sys
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POINT)
w.field('GRUPA', 'C', size=10)
w.field('N', 'N', size=5, decimal=0)
for x, g, n in ((10, 'a', 1), (30, '', None), (50, None, None), (70, '', 1)):
    w.point(x, 50)
    w.record(g, n)
w.close()
)";
    std::string err;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " -c " + testsupport::ShellQuote(script) + " " +
                                   testsupport::ShellQuote(dir.file("punkty")),
                               nullptr, &err),
              0)
        << err;
    TTestowyRaport report;
    TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
    layer->SetTypWarstwy(twWarstwaPlikowa);
    layer->SetNazwa("Punkty");
    layer->SetSciezkaDoPliku(dir.file("punkty.shp"));
    layer->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
    layer->Zaladuj();
    ASSERT_FALSE(layer->BladLadowania);
    TPodWarstwaCollection* subs = layer->GetPodWarstwy();

    // A report of an earlier version stored the blank group as a compare
    // with ' '; that sub-layer keeps its style and section and now matches
    // its objects.
    TPodWarstwaCollectionItem* stored = subs->DodajPodwarstwe();
    stored->SetKryteriaPrzynaleznosci("\"GRUPA\" = ' ' and \"N\" = ' '");
    // Marked as automatic, as a sub-layer made by grouping is, so the refresh can recognise it as
    // one of the groups and take it over in place.
    stored->Rodzaj = tpwPodwarstwyAutomatyczne;
    stored->GetKsztalty()->SetKolor(0x123456);
    layer->GetFormaWizualizacji()->PolaGrupujace = "GRUPA;N;";
    subs->OdswiezPodwarstwyAutomatyczne(false);
    // The four records make the groups (a, 1), (blank, blank) and (blank, 1). The second is the
    // stored one, which stays at index 0 although its first record comes after the group of a.
    ASSERT_EQ(subs->Count(), 3);
    EXPECT_EQ(subs->PobierzPodwarstwe(0), stored);
    EXPECT_EQ(stored->GetKryteriaPrzynaleznosci(), "(\"GRUPA\" = ' ' or \"GRUPA\" = '' or \"GRUPA\" = NULL) and "
                                                   "(\"N\" = ' ' or \"N\" = '' or \"N\" = NULL)");
    EXPECT_EQ(stored->GetIndeksWWarstwieGIS(), 1);
    EXPECT_EQ(Section(layer, 1)->GetQuery(), stored->GetKryteriaPrzynaleznosci());

    SubLayerScene scene(layer);
    // Records 2 and 3 are blank in both fields, and both are drawn in the stored colour, so the
    // rewritten criterion works in the kernel and not only as text.
    EXPECT_EQ(scene.At(30, 50), std::make_pair(0x123456u, 2));
    EXPECT_EQ(scene.At(50, 50), std::make_pair(0x123456u, 3));
    EXPECT_EQ(scene.At(10, 50).second, 1);
    EXPECT_EQ(scene.At(70, 50).second, 4);
    // Record 4 shares the blank GRUPA but has N = 1, so it must not fall into the stored group;
    // three different colours confirm three separate groups.
    const std::set<unsigned> colours = {scene.At(10, 50).first, scene.At(30, 50).first, scene.At(70, 50).first};
    EXPECT_EQ(colours.size(), 3u);

    // The descriptions are read through the same criteria.
    layer->GetFormaWizualizacji()->PolaOpisuGrup = "GRUPA;";
    subs->OdswiezOpisyPodwarstw();
    EXPECT_EQ(stored->Opis, " ");
    EXPECT_TRUE(ui.Komunikaty.empty());
}

// Runs one set of sub-layers through several lists of description fields. Each call overwrites the
// descriptions left by the one before.
TEST(SubLayersTest, DescriptionsAreRefreshedFromTheFirstObjectOfEachGroup)
{
    FakeUiServices ui;
    TWarstwaBazodanowaTestowa db({{"X", gisFieldTypeString},
                                  {"Y", gisFieldTypeString},
                                  {"GRUPA", gisFieldTypeString},
                                  {"OPIS", gisFieldTypeString},
                                  {"POW", gisFieldTypeFloat}},
                                 {{Variant("1"), Variant("1"), Variant("a"), Variant("Alfa"), Variant(2.5)},
                                  {Variant("2"), Variant("2"), Variant("b"), Variant("Beta"), Variant(3.0)},
                                  {Variant("3"), Variant("3"), Variant("a"), Variant("Alfa 2"), Variant(4.0)},
                                  {Variant("4"), Variant("4"), Variant(""), Variant(""), Variant::Null()}});
    TWarstwaCollectionItem* layer = db.layer;
    TFormaWizualizacji* form = NaMapiePunktowej(layer, &TFormaWizualizacji::PolaGrupujace, "GRUPA;");
    TPodWarstwaCollection* subs = layer->GetPodWarstwy();
    ASSERT_EQ(subs->Count(), 3);
    TPodWarstwaCollectionItem* defined = subs->DodajPodwarstwe();
    // No row has this value, so no object can supply a description and the text set by hand must
    // survive every refresh.
    defined->SetKryteriaPrzynaleznosci("\"GRUPA\" = 'nikt'");
    defined->Opis = "zdefiniowana";
    auto descriptions = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < subs->Count(); ++i)
            out.push_back(subs->PobierzPodwarstwe(i)->Opis);
        return out;
    };
    // Group a takes its text from row 1, "Alfa; 2.5", and ignores row 3. In the blank group both
    // the empty text and the Null number become one blank, which joined by "; " gives " ;  ". An
    // empty list of description fields falls back to the grouping field, hence "a" and "b".
    const struct {
        const char* fields;
        std::vector<std::string> expected;
    } cases[] = {
        // A description field the layer lacks is dropped; a sub-layer that no
        // object matches keeps its description.
        {"OPIS;BRAK;POW;", {"Alfa; 2.5", "Beta; 3", " ;  ", "zdefiniowana"}},
        {"BRAK;OPIS;", {"Alfa", "Beta", " ", "zdefiniowana"}},
        {"", {"a", "b", " ", "zdefiniowana"}},
    };
    for (const auto& c : cases) {
        form->PolaOpisuGrup = c.fields;
        subs->OdswiezOpisyPodwarstw();
        EXPECT_EQ(descriptions(), c.expected) << c.fields;
    }
    // Without grouping fields nothing is refreshed.
    form->PolaGrupujace.clear();
    form->PolaOpisuGrup = "OPIS;";
    subs->OdswiezOpisyPodwarstw();
    // OPIS would give "Alfa" for the first group, so finding the descriptions of the last table
    // row proves that the call changed nothing.
    EXPECT_EQ(descriptions(), cases[2].expected);
    EXPECT_TRUE(ui.Komunikaty.empty());
}

// An index read from a report may clash with the current sections. Accepting it would make two
// owners write to one section, so the sub-layer must keep its own.
TEST(SubLayersTest, StoredSectionIndexThatIsNotItsOwnGivesWay)
{
    TWarstwaBazodanowaTestowa db({{"A", gisFieldTypeString}}, {});
    TWarstwaCollectionItem* layer = db.layer;
    TPodWarstwaCollectionItem* a = layer->GetPodWarstwy()->DodajPodwarstwe();
    TPodWarstwaCollectionItem* b = layer->GetPodWarstwy()->DodajPodwarstwe();
    const TColor own = Section(layer, 0)->GetArea()->GetColor();
    // The values stand for the layer's own section (0), one past the end of the list (99), a
    // negative one (-3) and the section of the other sub-layer (1). After each of them b must
    // still have index 2, and colouring b must change neither section 0 nor section 1.
    for (int stored : {0, 99, -3, 1}) {
        b->SetIndeksWWarstwieGIS(stored);
        EXPECT_EQ(b->GetIndeksWWarstwieGIS(), 2) << stored;
        b->GetKsztalty()->SetKolor(0x123456);
        EXPECT_EQ(Section(layer, 0)->GetArea()->GetColor(), own);
        EXPECT_EQ(Section(layer, 1)->GetArea()->GetColor(), a->GetKsztalty()->GetKolor());
    }
}

// Runs the thematic map, chart, range and point map code one after another on the same form, so
// each block starts from the settings the previous one left.
TEST(VisualisationTest, EdgeCasesOfTheDrivers)
{
    FakeUiServices ui;
    TWarstwaBazodanowaTestowa db(
        {{"X", gisFieldTypeString},
         {"Y", gisFieldTypeString},
         {"V", gisFieldTypeFloat},
         {"S1", gisFieldTypeFloat},
         {"S2", gisFieldTypeFloat},
         {"T", gisFieldTypeString}},
        {{Variant("0"), Variant("5"), Variant(-100.0), Variant(1.0), Variant(2.0), Variant("")},
         {Variant("1,5"), Variant("2.5"), Variant(-100.0), Variant(1.0), Variant(2.0), Variant("x")}});
    TWarstwaCollectionItem* layer = db.layer;
    TFormaWizualizacji* form = NaMapiePunktowej(layer, &TFormaWizualizacji::PoleWartosci, "V");
    TGIS_LayerVector* gis = layer->PobierzWarstweGIS();
    const int32_t uid1 = db.source->PobierzUID(1), uid2 = db.source->PobierzUID(2);
    EXPECT_TRUE(gis->GetShape(uid1)->IsEmpty); // X "0": an empty point
    ASSERT_EQ(gis->GetShape(uid2)->GetPartSize(0), 1);
    // The text "1,5" is read as 1.5, so a comma works as the decimal sign in coordinates, just as
    // the dot does in "2.5".
    EXPECT_EQ(gis->GetShape(uid2)->GetPoint(0, 0).X, 1.5);
    EXPECT_EQ(gis->GetShape(uid1)->GetField("T"), Variant(" "));

    // A single value v: the renderer runs v .. v + 100, and -100 gives 10.
    form->UzywajPrzedzialowMapyTematycznej = false;
    // Set up only to be removed: a thematic map drawn by the renderer, without ranges, has to
    // clear both the sub-layers and the grouping fields, as checked below.
    layer->GetPodWarstwy()->DodajPodwarstwe();
    form->PolaGrupujace = "T;";
    form->ZastosujMapeTematyczna();
    EXPECT_EQ(Section(layer, 0)->GetRender()->GetMinVal(), -100);
    // Both rows hold -100, so the usual v + 100 would end the range at 0; for this value the upper
    // end is 10 instead.
    EXPECT_EQ(Section(layer, 0)->GetRender()->GetMaxVal(), 10);
    EXPECT_EQ(layer->GetPodWarstwy()->Count(), 0);
    EXPECT_EQ(form->PolaGrupujace, "");

    // Charts at 50 percent; a hidden middle series leaves an empty part.
    form->ProcentWielkosciWykresu = 50;
    form->TypWizualizacji = Bit(twWykresSlupkowy);
    for (const char* f : {"S1", "V", "S2"})
        form->GetSerie()->DodajSerie()->PoleWartosci = f;
    form->GetSerie()->PobierzSerie(1)->Widoczna = false;
    form->ZastosujWykres();
    // At 50 percent the sizes are the halves of 500 and 1200.
    EXPECT_EQ(Section(layer, 0)->GetRender()->GetStartSize(), 250);
    EXPECT_EQ(Section(layer, 0)->GetRender()->GetEndSize(), 600);
    // The hidden V keeps its place as an empty part between two colons, so S2 remains the third
    // series and does not move up to second.
    EXPECT_EQ(Section(layer, 0)->GetRender()->GetChart(), "0:0:S1::S2");
    // Scaled in double and kept within 32 bits.
    form->ProcentWielkosciWykresu = std::numeric_limits<int32_t>::max();
    form->ZastosujWykres();
    // The largest 32-bit percentage applied to such a size is far above what 32 bits hold, so the
    // result stops at the maximum and does not wrap to a negative size.
    EXPECT_EQ(Section(layer, 0)->GetRender()->GetEndSize(), std::numeric_limits<int32_t>::max());
    form->ProcentWielkosciWykresu = 50;
    form->ZastosujWykres();
    EXPECT_EQ(int(Section(layer, 0)->GetChart()->GetStyle()), 1);
    EXPECT_TRUE(ui.Komunikaty.empty());

    // Ranges: both bounds inclusive, written with ','; reversed or
    // non-finite ranges match nothing.
    auto* r1 = form->GetPrzedzialyMapyTematycznej()->DodajPrzedzial();
    r1->PoczatekPrzedzialu = 0;
    r1->KoniecPrzedzialu = 10.5;
    EXPECT_EQ(r1->UtworzFiltr(), "\"V\" >= '0' and \"V\" <= '10,5'");
    // A range is found again by its filter text, so the text has to be the same each time it is
    // made from the same bounds.
    EXPECT_EQ(form->GetPrzedzialyMapyTematycznej()->ZnajdzPrzedzial(r1->UtworzFiltr()), r1);
    r1->PoczatekPrzedzialu = std::nan("");
    // A condition no value can meet: nothing is both at least 1 and at most 0. The filter stays
    // valid query text, which writing a non-finite number into it would not ensure.
    EXPECT_EQ(r1->UtworzFiltr(), "\"V\" >= '1' and \"V\" <= '0'");

    // A value field holding text: the message, parameters left reset.
    form->PoleWartosci = "T";
    form->ZastosujMapePunktowa();
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    // Only the start of the message is compared; rfind with position 0 returns 0 exactly when the
    // text begins with it.
    EXPECT_EQ(ui.Komunikaty[0].Tekst.rfind("Pole T zawiera dane które nie są numeryczne.", 0), 0u);
}

// Numbers held as text (a lookup over a text file has no other type) are
// classified as the numbers the legend shows: against a text bound "9"
// would sort above "14" and "100" below "11".
TEST(VisualisationTest, RangesOverNumbersHeldAsTextCompareAsNumbers)
{
    std::vector<std::vector<Variant>> rows;
    int i = 1; // an X of "0" would make an empty point
    for (const char* v : {"9", "12", "100", "-1", "2,5", "", "x"}) {
        rows.push_back({Variant(std::to_string(i)), Variant(std::to_string(i)), Variant(v)});
        ++i;
    }
    TWarstwaBazodanowaTestowa db({{"X", gisFieldTypeString}, {"Y", gisFieldTypeString}, {"V", gisFieldTypeString}},
                                 rows);
    TWarstwaCollectionItem* layer = db.layer;
    TFormaWizualizacji* form = NaMapiePunktowej(layer, &TFormaWizualizacji::PoleWartosci, "V");
    // Runs the filter through the kernel's own query over the whole extent. The values found are
    // sorted as text, which is why "100" comes before "12" and "9" in the expected lists.
    auto matches = [&](const std::string& filter) {
        std::vector<std::string> found;
        TGIS_LayerVector* gis = layer->PobierzWarstweGIS();
        for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent(), filter); s; s = gis->FindNext())
            found.push_back(s->GetField("V").AsString());
        std::sort(found.begin(), found.end());
        return found;
    };
    // For a text field the bounds are written without quotes and with a dot, which makes the
    // comparison numeric: "2,5" counts as 2.5 and falls within 1 to 10, while the empty value and
    // "x" match no row of the table. Very small and very large bounds are written out in full,
    // without an exponent.
    const struct {
        double start, end;
        std::string filter;
        std::vector<std::string> found;
    } cases[] = {
        {1, 10, "\"V\" >= 1 and \"V\" <= 10", {"2,5", "9"}},
        {11, 150, "\"V\" >= 11 and \"V\" <= 150", {"100", "12"}},
        {-2.5, 0.125, "\"V\" >= -2.5 and \"V\" <= 0.125", {"-1"}},
        {1e-7, 1e20, "\"V\" >= 0.0000001 and \"V\" <= 100000000000000000000", {"100", "12", "2,5", "9"}},
    };
    for (const auto& c : cases) {
        // Emptied for each row, so that ZnajdzPrzedzial can only return the range just made.
        form->GetPrzedzialyMapyTematycznej()->Clear();
        auto* range = form->GetPrzedzialyMapyTematycznej()->DodajPrzedzial();
        range->PoczatekPrzedzialu = c.start;
        range->KoniecPrzedzialu = c.end;
        EXPECT_EQ(range->UtworzFiltr(), c.filter);
        EXPECT_EQ(matches(range->UtworzFiltr()), c.found) << c.filter;
        EXPECT_EQ(form->GetPrzedzialyMapyTematycznej()->ZnajdzPrzedzial(c.filter), range);
    }
}

// The wizard copies the layer's visualisation out and back (the sub-layers
// with it) and applies it: each sub-layer keeps one section, a chart
// replaces a range map's sub-layers, and the objects of the sub-layers
// left show the chart chosen last, not one an earlier section kept.
TEST(VisualisationTest, ApplyingAgainKeepsOneSectionPerSubLayerAndTheLastChart)
{
    FakeUiServices ui;
    TWarstwaBazodanowaTestowa db({{"X", gisFieldTypeString}, {"Y", gisFieldTypeString}, {"V", gisFieldTypeFloat}},
                                 {{Variant("1"), Variant("1"), Variant(1.0)},
                                  {Variant("2"), Variant("2"), Variant(5.0)},
                                  {Variant("3"), Variant("3"), Variant(9.0)}});
    TWarstwaCollectionItem* layer = db.layer;
    NaMapiePunktowej(layer, &TFormaWizualizacji::PoleWartosci, "V");
    // Fetched once and used after every run below, which relies on the layer keeping the same
    // kernel layer while its kind does not change.
    TGIS_ParamsList* sections = layer->PobierzWarstweGIS()->ParamsList();
    // Imitates one pass through the wizard: the copy gets a data source, then the layer's
    // properties, then the user's choice, and is copied back before the layer applies it. The copy
    // is destroyed at the end of each pass, so nothing carries over between passes except through
    // the layer.
    const auto przezKreator = [&](const std::function<void(TFormaWizualizacji&)>& wybor) {
        TWarstwaCollectionItem kopia;
        layer->UtworzZrodloDanychDlaKopii(kopia);
        KopiujWlasciwosci(layer, &kopia);
        wybor(*kopia.GetFormaWizualizacji());
        KopiujWlasciwosci(&kopia, layer);
        layer->ZastosujWizualizacje();
    };
    przezKreator([](TFormaWizualizacji& f) {
        f.TypWizualizacji = Bit(twPunktowa) | Bit(twTematyczna);
        // Makes the ranges 0 to 3 and 4 to 7. Each becomes a sub-layer, and with the layer's own
        // section that gives three sections.
        for (double start : {0.0, 4.0}) {
            auto* r = f.GetPrzedzialyMapyTematycznej()->DodajPrzedzial();
            r->PoczatekPrzedzialu = start;
            r->KoniecPrzedzialu = start + 3;
        }
    });
    ASSERT_EQ(layer->GetPodWarstwy()->Count(), 2);
    EXPECT_EQ(sections->Count(), 3);

    // Pies: the ranges go.
    przezKreator([](TFormaWizualizacji& f) {
        f.TypWizualizacji = Bit(twPunktowa) | Bit(twWykresCiastkowy);
        // The series is added only in this pass. Later passes change just the kind of chart and
        // still show V, because the series travels with the copied properties.
        f.GetSerie()->DodajSerie()->PoleWartosci = "V";
    });
    EXPECT_EQ(layer->GetPodWarstwy()->Count(), 0);
    ASSERT_EQ(sections->Count(), 1);
    EXPECT_EQ(Section(layer, 0)->GetRender()->GetChart(), "0:0:V");

    // A sub-layer of the user's, then bars: its objects show bars too, and
    // every further run keeps its one section.
    TPodWarstwaCollectionItem* sub = layer->GetPodWarstwy()->DodajPodwarstwe();
    sub->SetKryteriaPrzynaleznosci("\"V\" >= 5");
    sub->GetKsztalty()->SetKolor(0x00AA00);
    // Bars, pies and bars again, so the chart changes in both directions. Style 1 is the bar chart
    // and 0 the pie chart, and both sections must follow every change while the user's query and
    // colour stay.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        przezKreator([run](TFormaWizualizacji& f) {
            f.TypWizualizacji = Bit(twPunktowa) | Bit(run == 1 ? twWykresCiastkowy : twWykresSlupkowy);
        });
        ASSERT_EQ(layer->GetPodWarstwy()->Count(), 1);
        ASSERT_EQ(sections->Count(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(Section(layer, i)->GetRender()->GetChart(), "0:0:V") << i;
            EXPECT_EQ(int(Section(layer, i)->GetChart()->GetStyle()), run == 1 ? 0 : 1) << i;
        }
        EXPECT_EQ(Section(layer, 1)->GetQuery(), "\"V\" >= 5");
        EXPECT_EQ(Section(layer, 1)->GetArea()->GetColor(), 0x00AA00u);
        EXPECT_EQ(layer->GetPodWarstwy()->PobierzPodwarstwe(0)->GetIndeksWWarstwieGIS(), 1);
    }
    // Without a chart no section keeps one.
    przezKreator([](TFormaWizualizacji& f) { f.TypWizualizacji = Bit(twPunktowa); });
    for (int i = 0; i < sections->Count(); ++i)
        EXPECT_EQ(Section(layer, i)->GetRender()->GetChart(), "") << i;
    EXPECT_TRUE(ui.Komunikaty.empty()) << testing::PrintToString(ui.Teksty());
}

// Fills the section directly through the kernel objects, then resets it, to separate the text
// settings that are emptied from the numbers and colours that are kept.
TEST(VisualisationTest, ResetEmptiesTheTextSettingsAndKeepsTheRest)
{
    TWarstwaBazodanowaTestowa db({{"V", gisFieldTypeFloat}}, {});
    TWarstwaCollectionItem* layer = db.layer;
    layer->GetKsztalty()->SetWielkoscMarkera(275);
    TGIS_ParamsSectionVector* s = Section(layer, 0);
    s->GetChart()->SetValues("1:2");
    s->GetChart()->SetLegend("a:b");
    // The chart, area and marker settings are cast to their common base so that one loop can set
    // the same field in all three.
    for (TGIS_ParamsFeature* f :
         {static_cast<TGIS_ParamsFeature*>(s->GetChart()), static_cast<TGIS_ParamsFeature*>(s->GetArea()),
          static_cast<TGIS_ParamsFeature*>(s->GetMarker())})
        f->SetSmartSizeField("V");
    s->GetRender()->SetChart("0:0:V");
    s->GetRender()->SetExpression("V");
    s->GetRender()->SetMinVal(5);
    s->GetRender()->SetStartColor(0x123456);
    s->GetArea()->SetColor(0x654321);
    s->GetMarker()->SetSize(999);
    layer->GetFormaWizualizacji()->PrzywrocDomyslneParametry();
    EXPECT_EQ(s->GetChart()->GetValues(), "");
    EXPECT_EQ(s->GetChart()->GetLegend(), "");
    EXPECT_EQ(s->GetChart()->GetSmartSizeField(), "");
    EXPECT_EQ(s->GetArea()->GetSmartSizeField(), "");
    EXPECT_EQ(s->GetMarker()->GetSmartSizeField(), "");
    EXPECT_EQ(s->GetRender()->GetChart(), "");
    // The renderer's expression goes too: kept, a removed thematic map would
    // go on colouring the layer.
    EXPECT_EQ(s->GetRender()->GetExpression(), "");
    EXPECT_EQ(s->GetRender()->GetMinVal(), 5);
    EXPECT_EQ(s->GetRender()->GetStartColor(), 0x123456u);
    EXPECT_EQ(s->GetArea()->GetColor(), 0x654321u);
    // The marker size is neither kept at 999 nor cleared: it returns to the 275 stored in the
    // layer's shape settings. The area colour, in contrast, stays as it was written to the
    // section.
    EXPECT_EQ(s->GetMarker()->GetSize(), 275);
}

// Writes a report, reads it into a second one and writes that again. Equal texts show that nothing
// is lost or changed on the way.
TEST(ReportLayerTest, ReportFileRoundTripAndSettersRunOnRead)
{
    TWarstwaBazodanowaTestowa db({{"A", gisFieldTypeString}}, {});
    TWarstwaCollectionItem* layer = db.layer;
    // The quotation marks and Polish letters in the name test the escaping and encoding of the
    // written XML.
    layer->SetNazwa("Gminy \"łódzkie\"");
    layer->SetPrzezroczystosc(60);
    layer->SetEtykietaWarstwy("Gminy");
    layer->GetKsztalty()->SetKolor(0x0000FF);
    layer->GetKsztalty()->SetStylLinii(psDash);
    layer->GetKsztalty()->GetObramowanie()->SetKolor(0xFF00);
    layer->GetEtykiety()->SetPozycjeWzgledemKsztaltu(TGIS_LabelPositions{gisLabelPositionUpLeft} |
                                                     TGIS_LabelPositions{gisLabelPositionFlow});
    layer->GetEtykiety()->GetCzcionka()->SetStyl("BOLD");
    // Sub-layers start from the layer's label style, as the builders do.
    TPodWarstwaCollectionItem* sub = layer->GetPodWarstwy()->DodajPodwarstwe();
    KopiujWlasciwosci(layer->GetEtykiety(), sub->GetEtykiety());
    sub->SetKryteriaPrzynaleznosci("\"A\" = 'x'");
    sub->GetKsztalty()->SetKolor(0x00AA00);
    TPodWarstwaCollectionItem* second = layer->GetPodWarstwy()->DodajPodwarstwe();
    KopiujWlasciwosci(layer->GetEtykiety(), second->GetEtykiety());
    second->GetKsztalty()->SetKolor(0xAA0000);
    // Given no label style, a sub-layer holds the empty position set.
    layer->GetPodWarstwy()->DodajPodwarstwe();
    TFormaWizualizacji* form = layer->GetFormaWizualizacji();
    form->TypWizualizacji = Bit(twTematyczna) | Bit(twWykresCiastkowy);
    form->GetSerie()->DodajSerie()->PoleWartosci = "A";
    form->GetPrzedzialyMapyTematycznej()->DodajPrzedzial()->KoniecPrzedzialu = 2.5;

    const std::string first = ZapiszJakoRaport(db.report);

    TTestowyRaport back;
    WczytajRaport(back, first);
    ASSERT_EQ(back.GetWarstwy()->Count(), 1);
    TWarstwaCollectionItem* read = back.GetWarstwy()->PobierzWarstwe(0);
    // The data source is the report's to recreate; the rest reads back.
    read->UstawZrodloDanych(std::make_unique<TTestoweZrodloDanych>());
    // No style is applied by hand after reading, so these values can only have reached the new
    // kernel layer through the setters called while the properties were read.
    EXPECT_EQ(read->PobierzWarstweGIS()->Transparency(), 60);
    EXPECT_EQ(read->PobierzWarstweGIS()->Caption, "Gminy");
    EXPECT_EQ(Section(read, 0)->GetArea()->GetColor(), 0x0000FFu);
    EXPECT_EQ(Section(read, 1)->GetArea()->GetColor(), 0x00AA00u);
    EXPECT_EQ(Section(read, 2)->GetArea()->GetColor(), 0xAA0000u);
    EXPECT_EQ(Section(read, 1)->GetQuery(), "\"A\" = 'x'");
    ASSERT_EQ(read->GetPodWarstwy()->Count(), 3);
    // The empty position set is written as 0 and read back as it stands;
    // the kernel draws such labels above the shape.
    EXPECT_NE(first.find("<property name=\"PozycjeWzgledemKsztaltu\" type=\"Integer\">0</property>"),
              std::string::npos);
    EXPECT_TRUE(read->GetPodWarstwy()->PobierzPodwarstwe(2)->GetEtykiety()->GetPozycjeWzgledemKsztaltu().Empty());
    EXPECT_EQ(Section(read, 3)->GetLabel()->GetPosition(), TGIS_LabelPositions{gisLabelPositionUpCenter});
    EXPECT_EQ(Section(read, 1)->GetLabel()->GetPosition(),
              TGIS_LabelPositions{gisLabelPositionUpLeft} | TGIS_LabelPositions{gisLabelPositionFlow});
    EXPECT_EQ(read->GetFormaWizualizacji()->GetPrzedzialyMapyTematycznej()->PobierzPrzedzial(0)->KoniecPrzedzialu, 2.5);

    // Without its data source the second write lacks only that property.
    layer->UstawZrodloDanych(std::make_unique<TTestoweZrodloDanych>());
    // Both layers now hold a fresh test data source, which removes the one expected difference, so
    // the two texts can be compared whole.
    EXPECT_EQ(ZapiszJakoRaport(back), ZapiszJakoRaport(db.report));

    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("r.xml"), first);
    std::string err;
    // An independent parser confirms that the report is well-formed XML, which reading it back
    // with the same serializer would not prove.
    EXPECT_EQ(testsupport::Run("xmllint --noout " + testsupport::ShellQuote(dir.file("r.xml")), nullptr, &err), 0)
        << err;
}

TEST(VisualisationTest, NonIntegerRangesMatchThroughTheKernelQuery)
{
    // Stored range filters hold ',' decimals; the kernel reads such a text
    // constant compared with a number with either separator.
    TWarstwaBazodanowaTestowa db({{"X", gisFieldTypeString}, {"Y", gisFieldTypeString}, {"V", gisFieldTypeFloat}},
                                 {{Variant("1"), Variant("1"), Variant(10.25)},
                                  {Variant("2"), Variant("2"), Variant(10.5)},
                                  {Variant("3"), Variant("3"), Variant(20.0)}});
    TWarstwaCollectionItem* layer = db.layer;
    TFormaWizualizacji* form = NaMapiePunktowej(layer, &TFormaWizualizacji::PoleWartosci, "V");
    auto* range = form->GetPrzedzialyMapyTematycznej()->DodajPrzedzial();
    // The value 10.25 lies just below the lower bound, 10.5 is inside, and 20 sits on the upper
    // bound, which is included. A bound cut to 10 at the comma would wrongly let 10.25 in.
    range->PoczatekPrzedzialu = 10.3;
    range->KoniecPrzedzialu = 20;
    auto* reversed = form->GetPrzedzialyMapyTematycznej()->DodajPrzedzial();
    reversed->PoczatekPrzedzialu = 30;
    reversed->KoniecPrzedzialu = 0;
    auto matches = [&](const std::string& filter) {
        std::vector<double> found;
        TGIS_LayerVector* gis = layer->PobierzWarstweGIS();
        for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent(), filter); s; s = gis->FindNext())
            found.push_back(s->GetField("V").AsDouble());
        return found;
    };
    // V is a number field here, so the bounds are quoted and use a comma, unlike the bare bounds
    // with a dot that are written for a text field.
    EXPECT_EQ(range->UtworzFiltr(), "\"V\" >= '10,3' and \"V\" <= '20'");
    EXPECT_EQ(matches(range->UtworzFiltr()), (std::vector<double>{10.5, 20.0}));
    EXPECT_EQ(matches("\"V\" >= '10.3' and \"V\" <= '20'"), (std::vector<double>{10.5, 20.0}));
    EXPECT_TRUE(matches(reversed->UtworzFiltr()).empty());

    // A value field without values: the renderer runs 0 .. 100, not inverted.
    TWarstwaBazodanowaTestowa empty({{"V", gisFieldTypeFloat}}, {});
    empty.layer->GetFormaWizualizacji()->PoleWartosci = "V";
    // Without ranges the map is drawn by the renderer, which needs a lowest and a highest value
    // even when there are no rows to take them from.
    empty.layer->GetFormaWizualizacji()->UzywajPrzedzialowMapyTematycznej = false;
    empty.layer->GetFormaWizualizacji()->ZastosujMapeTematyczna();
    EXPECT_EQ(Section(empty.layer, 0)->GetRender()->GetMinVal(), 0);
    EXPECT_EQ(Section(empty.layer, 0)->GetRender()->GetMaxVal(), 100);
}
