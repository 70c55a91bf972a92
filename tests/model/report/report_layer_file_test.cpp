// A layer as a report file holds it: every style property away from its
// default, two sub-layers and a visualisation with series and ranges,
// against a golden ISO-8859-2 file, with the property order of each class
// checked by lxml and the kernel parameters that the setters write on read.
#include "kernel/params.h"
#include "kernel/params_list.h"
#include "model/report/report_layer.h"
#include "vector/layer_vector.h"

#include "support/model/test_report.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

// Each class's published properties in the order the report file holds
// them, as the tables of the layer, style, sub-layer and visualisation
// documents list them.
const char* const kPropertyOrder = R"(import sys
from lxml import etree

expected = {
    'TWarstwaCollectionItem': ['TypWarstwy', 'Nazwa', 'Opis', 'SciezkaDoPliku', 'ZrodloDanych',
        'FormaWizualizacji', 'Wybieralna', 'Wyszukiwanie', 'Ksztalty', 'Etykiety', 'WidoczneNaDuzejMapie',
        'WidoczneNaMalejMapie', 'Aktywna', 'PodWarstwy', 'NrWarstwy', 'PodWarstwyAutomatyczne',
        'Przezroczystosc', 'Dodawanie', 'BuforowaneWyswietlanie', 'EtykietyWierzch', 'WyswietlajPrzyrostowo',
        'FromCodePage', 'ToCodePage', 'EtykietaWarstwy', 'RozwinieteNaDrzewku', 'UzywajIndeksowRTree'],
    'TKsztalty': ['ZawszeWidoczne', 'PowiekszenieMin', 'PowiekszenieMax', 'Kolor', 'Marker',
        'KolorPoczatkowyMapyTematycznej', 'KolorKoncowyMapyTematycznej', 'Wzor', 'Bitmapa', 'Symbol',
        'RotacjaSymbolu', 'OdstepSymbolu', 'WielkoscSymbolu', 'Obramowanie', 'StylLinii', 'SzerokoscLinii',
        'WielkoscMarkera'],
    'TObramowanie': ['Styl', 'Szerokosc', 'Kolor', 'Bitmapa', 'Wzor', 'Symbol', 'RotacjaSymbolu',
        'OdstepSymbolu'],
    'TEtykiety': ['ZawszeWidoczne', 'PowiekszenieMin', 'PowiekszenieMax', 'Kolor', 'TrybWyswietlania',
        'Szerokosc', 'Wysokosc', 'Bitmapa', 'Wzor', 'Wartosc', 'Obramowanie', 'PozycjeWzgledemKsztaltu',
        'Wyrownanie', 'WykluczajNakladanie', 'Powtarzanie', 'Widoczne', 'Czcionka'],
    'TCzcionkaOpis': ['Nazwa', 'Rozmiar', 'Styl', 'Kolor'],
    'TPodWarstwaCollectionItem': ['Nazwa', 'Opis', 'Aktywna', 'KryteriaPrzynaleznosci', 'Rodzaj',
        'GruboscLini', 'Etykiety', 'Ksztalty', 'IndeksWWarstwieGIS', 'FormaWizualizacji'],
    'TFormaWizualizacjiPodwarstwy': ['PoleWartosci', 'PoleOpisu'],
    'TFormaWizualizacji': ['TypWizualizacji', 'PoleWspolrzednejX', 'PoleWspolrzednejY', 'PoleWartosci',
        'PolaGrupujace', 'PolaOpisuGrup', 'PoleOpisu', 'KolorPoczatkowy', 'KolorKoncowy', 'Serie',
        'ProcentWielkosciWykresu', 'TytulMapy', 'PrzedzialyMapyTematycznej',
        'UzywajPrzedzialowMapyTematycznej', 'ProponujPrzedzialyMapyTematycznej'],
    'TSerieCollectionItem': ['PoleWartosci', 'Opis', 'Widoczna'],
    'TPrzedzialyMapyTematycznejCollectionItem': ['PoczatekPrzedzialu', 'KoniecPrzedzialu', 'Kolor'],
}
seen = {}
for cls in etree.parse(sys.argv[1]).iter('class'):
    names = [p.get('name') for p in cls.findall('properties/property')]
    seen.setdefault(cls.get('classname'), []).append(names)
bad = False
for name, order in expected.items():
    if name not in seen:
        print('missing class', name)
        bad = True
    for names in seen.get(name, []):
        # A property without a value (the absent data source) is left out.
        missing = set(order) - set(names)
        if [n for n in order if n in names] != names or not missing <= {'ZrodloDanych'}:
            print(name, names)
            bad = True
sys.exit(1 if bad else 0)
)";

// The fixed values differ from those UstawKsztalty and UstawEtykiety use for similar properties,
// so a mix-up between a shape and its border shows in the file. Fractions such as 10.25 are exact
// in binary and bring no rounding noise into the text.
void UstawObramowanie(TObramowanie* o, TColor kolor)
{
    o->SetStyl(psDot);
    o->SetSzerokosc(3);
    o->SetKolor(kolor);
    o->Bitmapa = "wzory/obramowanie.bmp";
    o->Wzor = bsHorizontal;
    o->Symbol = "Symbol obramowania";
    o->RotacjaSymbolu = 10.25;
    o->OdstepSymbolu = 7;
}

// Values assigned to plain fields are checked through the file alone. Those that go through a Set
// method are also looked up in the kernel sections at the end of the test, except for the bitmap
// and the symbol name. The caller picks the colour so that the layer and its sub-layers can be
// told apart there.
void UstawKsztalty(TKsztalty* k, TColor kolor)
{
    k->ZawszeWidoczne = false;
    k->PowiekszenieMin = 0.5;
    k->PowiekszenieMax = 250.25;
    k->SetKolor(kolor);
    k->SetMarker(gisMarkerStyleCircle);
    k->KolorPoczatkowyMapyTematycznej = 0xFF00FF;
    k->KolorKoncowyMapyTematycznej = 0x00FFFF;
    k->SetWzor(bsDiagCross);
    k->SetBitmapa("wzory/kratka.bmp");
    k->SetSymbol("Symbol kształtu");
    k->SetRotacjaSymbolu(45.5);
    k->SetOdstepSymbolu(200);
    k->SetWielkoscSymbolu(300);
    UstawObramowanie(k->GetObramowanie(), 0x0000AA);
    k->SetStylLinii(psDashDot);
    k->SetSzerokoscLinii(4);
    k->SetWielkoscMarkera(275);
}

// Used for the layer and both sub-layers, which therefore share everything here but the colour,
// replaced afterwards in the sub-layers.
void UstawEtykiety(TEtykiety* e)
{
    e->ZawszeWidoczne = false;
    e->PowiekszenieMin = 1.5;
    e->PowiekszenieMax = 99;
    e->SetKolor(0x00CC00);
    e->TrybWyswietlania = tweWlaczone;
    e->SetSzerokosc(2000);
    e->SetWysokosc(900);
    e->Bitmapa = "wzory/etykieta.bmp";
    e->Wzor = bsSolid;
    // The angle brackets and the ampersand make the writer escape text, and ł makes it encode a
    // letter outside ASCII.
    e->Wartosc = "Gmina: <NAZWA> & \"ł\"";
    // Width 2 here against 3 for the shape's border keeps the two outlines distinct in the kernel
    // checks.
    e->GetObramowanie()->SetStyl(psDash);
    e->GetObramowanie()->SetSzerokosc(2);
    e->GetObramowanie()->SetKolor(0x404040);
    e->SetPozycjeWzgledemKsztaltu(TGIS_LabelPositions{gisLabelPositionUpLeft} |
                                  TGIS_LabelPositions{gisLabelPositionFlow});
    e->SetWyrownanie(gisLabelAlignmentRightJustify);
    // False here is expected as a false GetAllocator(), and Powtarzanie below as a true
    // GetDuplicates().
    e->SetWykluczajNakladanie(false);
    e->SetPowtarzanie(true);
    e->Widoczne = false;
    TCzcionkaOpis* c = e->GetCzcionka();
    c->SetNazwa("DejaVu Sans");
    c->SetRozmiar(11);
    // Style names are joined with a colon; the kernel font must end up with fsBold | fsItalic.
    c->SetStyl("BOLD:ITALIC");
    c->SetKolor(0x333333);
}

// The report-like tree: one database layer without a data source (the
// report recreates those by class), every property away from its default.
void Wypelnij(TTestowyRaport& raport)
{
    raport.Nazwa = "Województwo łódzkie";
    TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
    w->SetTypWarstwy(twWarstwaBazodanowa);
    w->SetNazwa("Gminy łódzkie");
    w->SetOpis("Gęstość zaludnienia, źródło: GUS");
    w->SetSciezkaDoPliku("mapy/gminy.shp");
    TFormaWizualizacji* f = w->GetFormaWizualizacji();
    // Kinds of visualisation are bits of one value, so two can be on together.
    f->TypWizualizacji = Bit(twTematyczna) | Bit(twWykresSlupkowy);
    f->PoleWspolrzednejX = "DLUGOSC";
    f->PoleWspolrzednejY = "SZEROKOSC";
    f->PoleWartosci = "GESTOSC";
    f->PolaGrupujace = "POWIAT;";
    f->PolaOpisuGrup = "POWIAT;NAZWA;";
    // This setter decides the label field of kernel section 0. The text in Wartosc does not: the
    // first sub-layer has the same text and yet gets POWIAT.
    f->SetPoleOpisu("NAZWA");
    f->KolorPoczatkowy = 0x00FF00;
    f->KolorKoncowy = 0x0000FF;
    for (const char* pole : {"LUDNOSC", "POWIERZCHNIA"})
        f->GetSerie()->DodajSerie()->PoleWartosci = pole;
    // Each of these two properties is changed in one series and left alone in the other, so the
    // file holds both a default and a set value.
    f->GetSerie()->PobierzSerie(0)->Opis = "Ludność";
    f->GetSerie()->PobierzSerie(1)->Widoczna = false;
    f->ProcentWielkosciWykresu = 80;
    f->TytulMapy = "Gęstość zaludnienia";
    // The second range starts where the first ends, at 10.5. The bounds are exact in binary, so
    // their text form is stable.
    for (auto [od, doo, kolor] : {std::tuple{0.0, 10.5, TColor(0x00FFFF)}, {10.5, 125.75, TColor(0x0000FF)}}) {
        TPrzedzialyMapyTematycznejCollectionItem* r = f->GetPrzedzialyMapyTematycznej()->DodajPrzedzial();
        r->PoczatekPrzedzialu = od;
        r->KoniecPrzedzialu = doo;
        r->Kolor = kolor;
    }
    f->UzywajPrzedzialowMapyTematycznej = false;
    f->ProponujPrzedzialyMapyTematycznej = false;
    w->Wybieralna = true;
    w->Wyszukiwanie = true;
    UstawKsztalty(w->GetKsztalty(), 0x123456);
    UstawEtykiety(w->GetEtykiety());
    w->WidoczneNaDuzejMapie = false;
    w->WidoczneNaMalejMapie = true;
    // The layer's own switch lands in Active of the kernel layer; section 0 is expected to stay
    // visible all the same.
    w->SetAktywna(false);
    // The two sub-layers differ in colour, criteria, label field and activity, so swapped sections
    // or a value leaking from one to the other are noticed. They become sections 1 and 2, since 0
    // belongs to the layer itself.
    for (int i = 0; i < 2; ++i) {
        TPodWarstwaCollectionItem* p = w->GetPodWarstwy()->DodajPodwarstwe();
        p->Nazwa = "Powiat " + std::to_string(i + 1);
        p->Opis = i == 0 ? "zgierski" : "łęczycki";
        p->SetAktywna(i == 0);
        // Built from Opis, which must be set by now. The first sub-layer gets "POWIAT" =
        // 'zgierski', with the field in double quotes and the value in single ones, and the kernel
        // section must hold the same text as its query.
        p->SetKryteriaPrzynaleznosci("\"POWIAT\" = '" + p->Opis + "'");
        p->Rodzaj = i == 0 ? tpwPodwarstwyAutomatyczne : tpwPodwarstwyMapyTematycznej;
        p->GruboscLini = 2 + i;
        UstawEtykiety(p->GetEtykiety());
        // Must follow UstawEtykiety, which sets 0x00CC00. The results are 0x0000CC and 0x0000CD,
        // so each section has its own label colour.
        p->GetEtykiety()->SetKolor(0x0000CC + TColor(i));
        UstawKsztalty(p->GetKsztalty(), i == 0 ? 0x00AA00 : 0xAA0000);
        p->GetFormaWizualizacji()->PoleWartosci = "LUDNOSC";
        p->GetFormaWizualizacji()->SetPoleOpisu(i == 0 ? "POWIAT" : "NAZWA");
    }
    w->NrWarstwy = 3;
    w->SetPrzezroczystosc(60);
    w->SetDodawanie(25);
    w->SetBuforowaneWyswietlanie(false);
    w->SetEtykietyWierzch(false);
    w->SetWyswietlajPrzyrostowo(true);
    // The names cross over in the kernel layer: FromCodePage is expected in OutCodePage,
    // ToCodePage in CodePage.
    w->SetFromCodePage(852);
    w->SetToCodePage(28592);
    w->SetEtykietaWarstwy("Gminy (łódzkie)");
    w->SetRozwinieteNaDrzewku(false);
    w->SetUzywajIndeksowRTree(false);
}

} // namespace

// One tree goes through four checks: the written text against the golden file, a read and second
// write, the outside tools xmllint and lxml, and at last the kernel layers filled by the reading.
// A property added to one of the listed classes needs the golden file and kPropertyOrder changed
// together, because the script rejects names that are not in its list.
TEST(ReportLayerFileTest, GoldenFileOrderAndTheKernelParametersItsSettersWrite)
{
    TTestowyRaport raport;
    Wypelnij(raport);
    const std::string xml = ZapiszJakoRaport(raport);
    const std::string golden = testsupport::ReadFile(testsupport::SourcePath("tests/model/data/report_layer.xml"));
    // Compares bytes, not parsed XML, so a change of indentation or encoding fails too.
    EXPECT_EQ(xml, golden);

    TTestowyRaport back;
    // Filled from the golden text and not from xml, so reading is tested even when writing goes
    // wrong, and the styles found in the kernel layers below came through the reader.
    WczytajRaport(back, golden);
    EXPECT_EQ(ZapiszJakoRaport(back), golden) << "read back and written again: the same bytes";

    testsupport::TempDir dir;
    const std::string path = dir.file("raport.xml");
    testsupport::WriteFile(path, golden);
    testsupport::WriteFile(dir.file("order.py"), kPropertyOrder);
    std::string out, err;
    EXPECT_EQ(testsupport::Run("xmllint --noout " + testsupport::ShellQuote(path), nullptr, &err), 0) << err;
    // The script exits with 1 when a listed class is missing, a property is out of order or
    // unknown, or one other than ZrodloDanych is absent. It prints the class concerned on standard
    // output, which is why out is shown along with err.
    EXPECT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("order.py") + " " + testsupport::ShellQuote(path),
                               &out, &err),
              0)
        << out << err;

    // The setters ran while the file was read: sections 0, 1 and 2 of the
    // main kernel layer hold the layer's and the sub-layers' styles.
    ASSERT_EQ(back.GetWarstwy()->Count(), 1);
    TWarstwaCollectionItem* w = back.GetWarstwy()->PobierzWarstwe(0);
    TGIS_LayerVector* gis = w->PobierzWarstweGIS();
    EXPECT_EQ(gis->Transparency(), 60);
    EXPECT_EQ(gis->Addition(), 25);
    EXPECT_FALSE(gis->CachedPaint);
    EXPECT_FALSE(gis->LabelsOnTop);
    EXPECT_TRUE(gis->IncrementalPaint);
    EXPECT_EQ(gis->OutCodePage(), 852);
    EXPECT_EQ(gis->CodePage, 28592);
    EXPECT_EQ(gis->Caption, "Gminy (łódzkie)");
    EXPECT_EQ(gis->Comments, "Gęstość zaludnienia, źródło: GUS");
    EXPECT_FALSE(gis->Active);
    EXPECT_FALSE(gis->IsRTreeUsed());
    // The navigator's kernel layer takes only path, name and R-tree use.
    TGIS_LayerVector* navigator = w->PobierzWarstweNawigatora();
    EXPECT_FALSE(navigator->IsRTreeUsed());
    // The main layer has 60 here, and a caption, comments and a code page from the file, so a
    // setting copied to the navigator would show.
    EXPECT_EQ(navigator->Transparency(), 100);
    EXPECT_EQ(navigator->Caption, "");
    EXPECT_EQ(navigator->Comments, "");
    EXPECT_EQ(navigator->CodePage, 0);
    EXPECT_TRUE(navigator->Active);
    // Stops the test on a wrong count, since the loop below reaches for sections 0 to 2.
    ASSERT_EQ(gis->ParamsList()->Count(), 3);
    // Holds what differs between the sections; the loop compares the rest with the constants from
    // UstawKsztalty, UstawObramowanie and UstawEtykiety. Section 0 has no query because membership
    // criteria are set on sub-layers only.
    const struct {
        int section;
        TColor colour, labelColour;
        std::string query, labelField;
        bool visible;
    } sections[] = {
        {0, 0x123456, 0x00CC00, "", "NAZWA", true},
        {1, 0x00AA00, 0x0000CC, "\"POWIAT\" = 'zgierski'", "POWIAT", true},
        {2, 0xAA0000, 0x0000CD, "\"POWIAT\" = 'łęczycki'", "NAZWA", false},
    };
    for (const auto& c : sections) {
        // The same checks run three times, so the section number is added to the failure messages.
        SCOPED_TRACE(c.section);
        TGIS_ParamsSectionVector* s = Section(w, c.section);
        EXPECT_EQ(s->GetQuery(), c.query);
        EXPECT_EQ(s->GetVisible(), c.visible);
        // One Kolor property feeds fill, line and marker alike.
        EXPECT_EQ(s->GetArea()->GetColor(), c.colour);
        EXPECT_EQ(s->GetLine()->GetColor(), c.colour);
        EXPECT_EQ(s->GetMarker()->GetColor(), c.colour);
        EXPECT_EQ(s->GetMarker()->GetStyle(), gisMarkerStyleCircle);
        EXPECT_EQ(s->GetArea()->GetPattern(), bsDiagCross);
        EXPECT_EQ(s->GetArea()->GetSymbolRotate(), 45.5);
        EXPECT_EQ(s->GetArea()->GetSymbolGap(), 200);
        EXPECT_EQ(s->GetArea()->GetSymbolSize(), 300);
        EXPECT_EQ(s->GetLine()->GetStyle(), psDashDot);
        EXPECT_EQ(s->GetLine()->GetWidth(), 4);
        EXPECT_EQ(s->GetMarker()->GetSize(), 275);
        EXPECT_EQ(s->GetArea()->GetOutlineStyle(), psDot);
        EXPECT_EQ(s->GetArea()->GetOutlineWidth(), 3);
        EXPECT_EQ(s->GetArea()->GetOutlineColor(), 0x0000AAu);
        TGIS_ParamsLabel* l = s->GetLabel();
        EXPECT_EQ(l->GetColor(), c.labelColour);
        EXPECT_EQ(l->GetField(), c.labelField);
        EXPECT_EQ(l->GetWidth(), 2000);
        EXPECT_EQ(l->GetHeight(), 900);
        EXPECT_EQ(l->GetPosition(),
                  TGIS_LabelPositions{gisLabelPositionUpLeft} | TGIS_LabelPositions{gisLabelPositionFlow});
        EXPECT_EQ(l->GetAlignment(), gisLabelAlignmentRightJustify);
        EXPECT_FALSE(l->GetAllocator());
        EXPECT_TRUE(l->GetDuplicates());
        EXPECT_EQ(l->GetOutlineWidth(), 2);
        EXPECT_EQ(l->GetOutlineColor(), 0x404040u);
        EXPECT_EQ(l->Font.Name, "DejaVu Sans");
        EXPECT_EQ(l->Font.Size, 11);
        EXPECT_EQ(l->Font.Style, fsBold | fsItalic);
        EXPECT_EQ(l->Font.Color, 0x333333u);
    }
}
