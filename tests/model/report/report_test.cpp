/*
 * Tests how a report is saved to an XML file, read back and kept among the open reports, and how
 * layers share database connections. Fixtures fill a report in memory, TekstXML or Zapisz turns it
 * into bytes, and OtworzRaport or Wczytaj reads those bytes into another report, which is compared
 * by text, MD5 digest, timestamp and object classes. A report needs UstawSciezkePliku before
 * Zapisz can write. Questions to the user go to a fake UI service, where the expected question and
 * its answer are queued before the save that asks it.
 */
#include "model/sources/database_source.h"
#include "model/report/derived_fields.h"
#include "model/sources/field_write_definition.h"
#include "model/sources/file_data_source.h"
#include "model/sources/map_data_source.h"
#include "model/report/report.h"
#include "platform/file_io.h"
#include "platform/number_format.h"
#include "vector/layer_vector.h"

#include "support/fake_ui_services.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using testsupport::Md5Sum;

namespace {

// A report with a layer of each source kind the model has, fields, a
// ranking with its default-formula fields and a zone with road speeds.
void WypelnijRaport(TRaportCollectionItem& r)
{
    // The dash has no place in ISO-8859-2, the encoding the file declares, while the Polish
    // letters do, so this one name exercises both plain encoded letters and a character that XML
    // must carry as a reference. The quotes, ampersand and angle brackets in Opis do the same for
    // escaping.
    r.Nazwa = "Sprzedaż – Łódź";
    r.Opis = "Opis z \"cudzysłowem\" & <znakami>";
    // The two flags add up to the 18 that the first test looks for in the file, so they are bits 1
    // and 4 (2 + 16). Renumbering the flags changes the file format and breaks that check.
    r.DostepneFunkcje = (1u << rf_Legenda) | (1u << rf_ZapisKopii);
    r.RozwinieteNaDrzewku = false;
    r.WersjaAplikacji = "1.2.3.4";
    r.KolorTla = 0x00112233;
    r.GruboscZaznaczenia = 7;

    TWarstwaCollectionItem* mapa = r.GetWarstwy()->DodajWarstwe();
    mapa->SetTypWarstwy(twWarstwaPlikowa);
    mapa->SetNazwa("Gminy");
    mapa->SetSciezkaDoPliku("C:\\Dane\\gminy.shp");
    auto zrodlo = std::make_unique<TMapaZrodloDanych>();
    TPoleZrodlaDanychCollectionItem* pole = zrodlo->GetPola()->DodajPole();
    pole->SetNazwa("LUDNOSC");
    pole->SetTypGIS(gisFieldTypeNumber);
    // Ownership of the source moves to the layer here, so the source is filled in first, through
    // the local pointer that is empty after this line.
    mapa->UstawZrodloDanych(std::move(zrodlo));

    TWarstwaCollectionItem* olap = r.GetWarstwy()->DodajWarstwe();
    olap->SetTypWarstwy(twWarstwaBazodanowa);
    olap->SetNazwa("Kostka");
    olap->UstawZrodloDanych(std::make_unique<TOLAPZrodloDanych>());

    TRankingCollectionItem* ranking = r.GetRankingi()->DodajRanking();
    ranking->Nazwa = "Ranking gmin";
    ranking->NazwaWarstwy = "Gminy";
    ranking->GetFormula()->Add("[LUDNOSC] * 2");
    ranking->GetFormula()->Add("{ komentarz }");
    ranking->PoleWynikowe = "WYNIK";
    // Add returns the base item type. The cast is unchecked and relies on the collection creating
    // items of exactly this class.
    auto* wazone = static_cast<TRankingPolaFormulyDomyslnejCollectionItem*>(ranking->GetPolaFormulyDomyslnej()->Add());
    wazone->Pole = "LUDNOSC";
    wazone->Waga = 3;
    wazone->Normalizacja = false;

    TStrefaDojazduItems* strefa = r.GetStrefyDojazdu()->DodajStrefe();
    strefa->Nazwa = "10 minut";
    // 600.5 here and 120.25 below are exact in binary, so a plain equality check after reading
    // back is fair and needs no tolerance.
    strefa->Rozmiar = 600.5;
    strefa->StrefaWyznaczanaWgOdleglosci = false;
    strefa->GetParametryDrog()->PoleTypuDrogi = "TYP";
    TParametryDrogCollectionItem* droga = strefa->GetParametryDrog()->DodajTypDrogi();
    droga->TypDrogi = "A";
    droga->Predkosc = 120.25;
    strefa->GetKierunkowosc()->DrogaZamknietaWartosc = "Z";
}

// On top of that, a layer of every other source kind and layer type, each
// kind of field, a write definition, thematic ranges, chart series,
// sub-layers and styles: every kind of object a report file holds.
void WypelnijKazdymRodzajem(TRaportCollectionItem& r)
{
    WypelnijRaport(r);
    // Index 0 is the map layer only because WypelnijRaport adds it first. Reordering the layers
    // there would put the fields and styles below on the wrong layer.
    TWarstwaCollectionItem* mapa = r.GetWarstwy()->PobierzWarstwe(0);
    TZrodloDanych* zrodloMapy = mapa->GetZrodloDanych();
    // AddItem takes the class to create, which makes the cast valid as long as both name the same
    // class. This field and the lookup field land after LUDNOSC, at indexes 1 and 2, where the
    // golden file test expects them.
    auto* formula = static_cast<TPoleKalkulowalneCollectionItem*>(
        zrodloMapy->GetPola()->AddItem(TPoleKalkulowalneCollectionItem::StaticClassInfo()));
    formula->SetNazwa("GESTOSC");
    formula->GetFormula()->Add("[LUDNOSC] / [POW]");
    formula->GetFormula()->Add("{ na km² }");
    auto* wglad = static_cast<TPoleWgladoweCollectionItem*>(
        zrodloMapy->GetPola()->AddItem(TPoleWgladoweCollectionItem::StaticClassInfo()));
    wglad->SetNazwa("SKLEPY");
    // The lookup refers to the other layer by name alone, and that layer is added only at the end
    // of this function, so the file holds a reference to something that stands later in it.
    wglad->WarstwaObca = "Sklepy";
    wglad->PoleKluczaGlownego = "KOD";
    wglad->PoleKluczaObcego = "GMINA";
    wglad->Agregacja = agSuma;
    wglad->PoleWartosci = "OBROT";
    TFormaWizualizacji* forma = mapa->GetFormaWizualizacji();
    // The visualization kinds are a bit mask, so one layer can carry a thematic map and a bar
    // chart together, and the ranges and series below both have a use.
    forma->TypWizualizacji = Bit(twTematyczna) | Bit(twWykresSlupkowy);
    forma->PoleWartosci = "GESTOSC";
    TPrzedzialyMapyTematycznejCollectionItem* przedzial = forma->GetPrzedzialyMapyTematycznej()->DodajPrzedzial();
    przedzial->PoczatekPrzedzialu = -0.5;
    przedzial->KoniecPrzedzialu = 1e6;
    przedzial->Kolor = 0x00FF00;
    TSerieCollectionItem* seria = forma->GetSerie()->DodajSerie();
    seria->PoleWartosci = "LUDNOSC";
    seria->Opis = "Ludność";
    // The condition holds quotes and a greater-than sign, which must come back from the XML
    // unchanged.
    mapa->GetPodWarstwy()->DodajPodwarstweMapyTematycznej("\"LUDNOSC\" > 100000", "Duże", tpwPodwarstwyDefiniowane,
                                                          0x0000FF);
    mapa->GetKsztalty()->SetKolor(0x123456);
    mapa->GetEtykiety()->Widoczne = true;
    mapa->GetEtykiety()->GetCzcionka()->SetNazwa("DejaVu Sans");

    auto odbc = std::make_unique<TODBCBazaDanych>();
    odbc->ODBC = "Driver=SQLite3;Database=/dane/sprzedaz.db";
    odbc->Zapytanie = "SELECT * FROM sklepy WHERE obrot > 0";
    TPoleZrodlaDanychCollectionItem* zapis = odbc->GetPola()->DodajPole();
    zapis->SetNazwa("OBROT");
    zapis->SetZapisDefiniowany(true);
    zapis->GetDefinicjaZapisu()->NazwaTabeli = "obroty";
    zapis->GetDefinicjaZapisu()->NazwaKolumnyTabeli = "wartosc";
    auto* warunek = zapis->GetDefinicjaZapisu()->GetWarunkiLaczace()->DodajWarunek();
    warunek->PoleKluczTabela = "sklep_id";
    warunek->PoleKluczZrodloDanych = "id";
    auto access = std::make_unique<TAccessBazaDanych>();
    access->Sciezka = "C:\\Dane\\baza.mdb";
    auto mssql = std::make_unique<TMSSQLBazaDanych>();
    mssql->Serwer = "SERWER\\SQL";
    mssql->BazaDanych = "Sprzedaż";
    auto csv = std::make_unique<TPlikCSVZrodloDanych>();
    csv->SetSciezka("dane/sklepy.csv");
    csv->Naglowek = true;
    csv->KwalifikatorTekstu = '"';
    csv->DodajPolePliku("X")->LadujWartosci = true;
    auto stale = std::make_unique<TPlikStalaSzerokoscZrodloDanych>();
    stale->SetSciezka("dane/stale.txt");
    TPolePlikZrodlaDanychCollectionItem* kolumna = stale->DodajPolePliku("KOD");
    kolumna->PozycjaStart = 4;
    kolumna->IloscZnakow = 6;
    // Adds one layer and hands it a finished source. The calls below fix the layers at indexes 2
    // to 6, after the two from WypelnijRaport; the golden file, the expected listing and the table
    // of classes all depend on that order.
    auto dodaj = [&r](const char* nazwa, t_TypWarstwy typ, std::unique_ptr<TZrodloDanych> zrodlo) {
        TWarstwaCollectionItem* w = r.GetWarstwy()->DodajWarstwe();
        w->SetTypWarstwy(typ);
        w->SetNazwa(nazwa);
        w->UstawZrodloDanych(std::move(zrodlo));
    };
    dodaj("Sklepy", twWarstwaBazodanowa, std::move(odbc));
    dodaj("Access", twWarstwaBazodanowa, std::move(access));
    dodaj("Serwer", twWarstwaPlikowoBazodanowa, std::move(mssql));
    dodaj("CSV", twWarstwaBazodanowa, std::move(csv));
    dodaj("Stałe", twWarstwaBazodanowa, std::move(stale));
}

// Gives the full report as file text without touching the disk, for tests that damage or trim the
// text before writing it themselves.
std::string TekstPelnegoRaportu()
{
    TRaportCollectionItem r;
    WypelnijRaport(r);
    return r.TekstXML();
}

// A report file of our own with one property element replaced.
std::string PlikZ(const std::string& xml, const std::string& stary, const std::string& nowy)
{
    std::string out = xml;
    // Only the first occurrence is replaced. When the text is not found the test is marked failed
    // but goes on with the input unchanged, so a change in the writer's format shows up here by
    // the missing text and not as a puzzling result later.
    const size_t at = out.find(stary);
    EXPECT_NE(at, std::string::npos) << stary;
    if (at != std::string::npos)
        out.replace(at, stary.size(), nowy);
    return out;
}

} // namespace

// Saves one report, checks the bytes against outside tools and literal text, then reads the file
// into a second report in the same collection and expects the same bytes again.
TEST(ReportTest, RoundTripKeepsEveryByteAndTheDigestIsTheFilesMd5)
{
    // Declared before the reports so that it is destroyed after them and any message they raise
    // still finds the fake service.
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::string path = dir.file("raport.gvr");
    TRaportyCollection raporty;
    TRaportCollectionItem* r = raporty.DodajRaport();
    WypelnijRaport(*r);
    r->UstawSciezkePliku(path);
    // False means that no file name is needed, not that the save failed; a failed write throws.
    // After the first successful save the flag to write without asking is cleared, so later
    // changes lead to a question.
    EXPECT_FALSE(r->Zapisz());
    EXPECT_FALSE(r->ZapiszBezPytania);
    const std::string written = testsupport::ReadFile(path);
    // The digest is taken over the encoded bytes of the file, not over the text in memory, which
    // is why it can be compared with a plain MD5 of the file.
    EXPECT_EQ(r->GetSkrotXML(), Md5Sum(path));

    std::string err;
    // An independent parser must accept the file, since a writer and reader that share a mistake
    // would still agree with each other. The exit code is zero only for well-formed XML.
    EXPECT_EQ(testsupport::Run("xmllint --noout --encode ISO-8859-2 " + testsupport::ShellQuote(path), nullptr, &err),
              0)
        << err;
    // The report's element and its eleven properties in file order.
    EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-2\" standalone=\"yes\"?>\r\n<classes>\r\n"
                            "  <class classname=\"TRaportCollectionItem\" name=\"TRaportCollectionItem\">\r\n",
                            0),
              0u);
    // Each search starts at the previous hit, so a property that moved ahead of its predecessor is
    // not found and the test stops. 1122867 is the fixture's 0x112233, while 16776960 (0xFFFF00)
    // is never set by the fixture and so is the value a new report starts with.
    size_t at = 0;
    for (const char* p :
         {"\"Warstwy\" type=\"Object\" class=\"TWarstwaCollection\"", "\"Nazwa\" type=\"String\"", "\"Opis\"",
          "\"DostepneFunkcje\" type=\"Integer\">18<", "\"RozwinieteNaDrzewku\" type=\"Enumeration\">False<",
          "\"Rankingi\" type=\"Object\" class=\"TRankingiCollection\"", "\"WersjaAplikacji\"",
          "\"KolorTla\" type=\"Integer\">1122867<", "\"KolorZaznaczenia\" type=\"Integer\">16776960<",
          "\"GruboscZaznaczenia\" type=\"Integer\">7<",
          "\"StrefyDojazdu\" type=\"Object\" class=\"TStrefaDojazduCollection\""}) {
        const size_t found = written.find(std::string("<property name=") + p, at);
        ASSERT_NE(found, std::string::npos) << p;
        at = found;
    }

    // Read by a second report: everything comes back and writes the same
    // bytes, and saving it unchanged writes nothing.
    TRaportCollectionItem* kopia = raporty.DodajRaport();
    kopia->UstawSciezkePliku(path);
    // False here reports the name clash and not a failed read: the user gets one message, yet the
    // content is loaded, as the comparisons below show.
    EXPECT_FALSE(kopia->Wczytaj()) << "the first report bears the same name";
    EXPECT_EQ(ui.Teksty(), std::vector<std::string>{"Raport o nazwie Sprzedaż – Łódź jest już otwarty!"});
    EXPECT_EQ(kopia->TekstXML(), written);
    EXPECT_EQ(kopia->GetSkrotXML(), r->GetSkrotXML());
    ASSERT_EQ(kopia->GetWarstwy()->Count(), 2);
    // The file stores the class name of each source, and the reader must create that very class,
    // not just some source with the same properties.
    EXPECT_NE(dynamic_cast<TMapaZrodloDanych*>(kopia->GetWarstwy()->PobierzWarstwe(0)->GetZrodloDanych()), nullptr);
    EXPECT_NE(dynamic_cast<TOLAPZrodloDanych*>(kopia->GetWarstwy()->PobierzWarstwe(1)->GetZrodloDanych()), nullptr);
    EXPECT_EQ(kopia->GetRankingi()->PobierzRanking(0)->GetFormula()->Count(), 2);
    EXPECT_EQ(kopia->GetStrefyDojazdu()->PobierzStrefe(0)->GetParametryDrog()->PobierzTypDrogi(0)->Predkosc, 120.25);
    EXPECT_EQ(kopia->KolorTla, 0x00112233u);
}

// The committed file holds a report with every kind of layer, data source
// and field. The writer still makes it byte for byte (after a deliberate
// change of the format, run with GEVRA_REGENERATE_GOLDEN=1), and a report
// read from it is that file exactly: closed unchanged it is not written,
// saved under a new name it writes the same bytes.
TEST(ReportTest, GoldenFileOfEveryKindRoundTripsByteForByte)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::string zloty = testsupport::SourcePath("tests/model/data/report_every_kind.gvr");
    {
        TRaportCollectionItem wzor;
        WypelnijKazdymRodzajem(wzor);
        const std::string xml = wzor.TekstXML();
        // In a regenerating run the comparison below reads the file just written and so passes for
        // any format. The well-formedness check and the listing by lxml further down still judge
        // the new file.
        if (std::getenv("GEVRA_REGENERATE_GOLDEN"))
            testsupport::WriteFile(zloty, xml);
        ASSERT_EQ(xml, testsupport::ReadFile(zloty)) << "the report writer no longer writes " << zloty;
    }
    const std::string bajty = testsupport::ReadFile(zloty);
    const std::string path = dir.file("raport.gvr");
    // The test saves and changes reports later on, so it works on a copy and leaves the committed
    // file alone.
    fs::copy_file(zloty, path);
    std::string err;
    EXPECT_EQ(testsupport::Run("xmllint --noout --encode ISO-8859-2 " + testsupport::ShellQuote(path), nullptr, &err),
              0)
        << err;
    // What the file holds, as lxml reads it and not the writer: the report's
    // name, and each layer with its name, type and data source class, in
    // the order the fixture above adds them.
    const std::string skrypt = R"py(
import sys
from lxml import etree
doc = etree.parse(sys.argv[1])
raport = doc.xpath("/classes/class[@classname='TRaportCollectionItem']")[0]
print(raport.xpath("properties/property[@name='Nazwa']/text()")[0])
for w in raport.xpath(".//class[@classname='TWarstwaCollectionItem']"):
    props = w.xpath("properties")[0]
    nazwa = props.xpath("property[@name='Nazwa']/text()")[0]
    typ = props.xpath("property[@name='TypWarstwy']/text()")[0]
    zrodlo = props.xpath("property[@name='ZrodloDanych']/@class")[0]
    print(nazwa, typ, zrodlo)
)py";
    testsupport::WriteFile(dir.file("zawartosc.py"), skrypt);
    std::string zawartosc;
    // The names contain letters outside ASCII, so the output encoding is forced to UTF-8;
    // otherwise it would depend on the locale of the machine. A missing element makes the script's
    // [0] raise, which ends it with a nonzero code and stops the test here with the traceback.
    ASSERT_EQ(testsupport::Run("PYTHONIOENCODING=utf-8 " + testsupport::Python() + " " +
                                   testsupport::ShellQuote(dir.file("zawartosc.py")) + " " +
                                   testsupport::ShellQuote(path),
                               &zawartosc, &err),
              0)
        << err;
    EXPECT_EQ(zawartosc, "Sprzedaż – Łódź\n"
                         "Gminy twWarstwaPlikowa TMapaZrodloDanych\n"
                         "Kostka twWarstwaBazodanowa TOLAPZrodloDanych\n"
                         "Sklepy twWarstwaBazodanowa TODBCBazaDanych\n"
                         "Access twWarstwaBazodanowa TAccessBazaDanych\n"
                         "Serwer twWarstwaPlikowoBazodanowa TMSSQLBazaDanych\n"
                         "CSV twWarstwaBazodanowa TPlikCSVZrodloDanych\n"
                         "Stałe twWarstwaBazodanowa TPlikStalaSzerokoscZrodloDanych\n");

    TRaportyCollection raporty;
    TRaportCollectionItem* r = raporty.OtworzRaport(path);
    EXPECT_EQ(r->GetSkrotXML(), Md5Sum(path));
    // The expected class and layer type by index, in the order the fixture adds the layers. A new
    // layer in the fixture needs an entry here, a line in the listing above and new counts below.
    const std::pair<const char*, t_TypWarstwy> warstwy[] = {
        {"TMapaZrodloDanych", twWarstwaPlikowa},
        {"TOLAPZrodloDanych", twWarstwaBazodanowa},
        {"TODBCBazaDanych", twWarstwaBazodanowa},
        {"TAccessBazaDanych", twWarstwaBazodanowa},
        {"TMSSQLBazaDanych", twWarstwaPlikowoBazodanowa},
        {"TPlikCSVZrodloDanych", twWarstwaBazodanowa},
        {"TPlikStalaSzerokoscZrodloDanych", twWarstwaBazodanowa},
    };
    ASSERT_EQ(r->GetWarstwy()->Count(), 7);
    for (int i = 0; i < 7; ++i) {
        const TWarstwaCollectionItem* w = r->GetWarstwy()->PobierzWarstwe(i);
        // A fatal check, because the next line dereferences the source.
        ASSERT_NE(w->GetZrodloDanych(), nullptr) << i;
        EXPECT_EQ(w->GetZrodloDanych()->ClassName(), warstwy[i].first);
        EXPECT_EQ(w->GetTypWarstwy(), warstwy[i].second) << i;
    }
    // Fields of three different classes share one collection, so the reader has to pick the class
    // for each item from the file; their order must survive as well.
    const TPoleZrodlaDanychCollection* pola = r->GetWarstwy()->PobierzWarstwe(0)->GetZrodloDanych()->GetPola();
    ASSERT_EQ(pola->Count(), 3);
    EXPECT_EQ(pola->PobierzPole(0)->ClassName(), "TPoleZrodlaDanychCollectionItem");
    EXPECT_EQ(pola->PobierzPole(1)->ClassName(), "TPoleKalkulowalneCollectionItem");
    EXPECT_EQ(pola->PobierzPole(2)->ClassName(), "TPoleWgladoweCollectionItem");
    EXPECT_EQ(r->TekstXML(), bajty);

    // Opened and closed untouched: no question and no write.
    const auto stamp = fs::last_write_time(path);
    EXPECT_FALSE(r->Zapisz());
    // The timestamp would reveal a rewrite with identical bytes, which a comparison of contents
    // could not.
    EXPECT_EQ(fs::last_write_time(path), stamp);
    EXPECT_TRUE(ui.Komunikaty.empty());

    // Saved under a new name: written without a question although the text
    // is the one read, as the same bytes.
    const std::string nowy = dir.file("kopia.gvr");
    r->UstawSciezkePliku(nowy);
    EXPECT_FALSE(r->Zapisz());
    EXPECT_EQ(testsupport::ReadFile(nowy), bajty);
    EXPECT_EQ(r->GetSkrotXML(), Md5Sum(nowy));
    EXPECT_TRUE(ui.Komunikaty.empty());
    const auto stampNowego = fs::last_write_time(nowy);
    // The new path forced one write. Now that the file exists with this text, the save is again an
    // unchanged one and leaves it alone.
    EXPECT_FALSE(r->Zapisz());
    EXPECT_EQ(fs::last_write_time(nowy), stampNowego);

    // Changed: one question, and Yes writes it.
    r->GetWarstwy()->PobierzWarstwe(6)->SetOpis("zmiana");
    // Queues the answer before the save that asks. The first argument is a part of the expected
    // question and true stands for Yes.
    ui.OczekujPytania("została zmodyfikowana", true);
    EXPECT_FALSE(r->Zapisz());
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());
    EXPECT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_EQ(r->GetSkrotXML(), Md5Sum(nowy));
    // Once the path was switched, saves go to the new file alone; the one opened first still holds
    // its original bytes.
    EXPECT_EQ(testsupport::ReadFile(path), bajty);
}

// Every floating-point property an object of a report file holds, in the
// order of a walk through its objects and collections.
void DoubleProperties(TPersistent& o, std::vector<std::pair<TPersistent*, const TPropInfo*>>& out)
{
    // Properties come in the order of the class information, and nested objects are entered on the
    // spot, so two reports of the same shape give lists that match index by index. Properties
    // without a setter or not stored are left out, because a file could not restore them. There is
    // no record of visited objects, so the walk needs a tree without cycles.
    for (const TPropInfo* p : o.ClassInfo().Properties) {
        if (p->Kind == tkFloat && p->HasSetter() && p->IsStored(o))
            out.emplace_back(&o, p);
        else if (p->Kind == tkClass && p->GetObject)
            if (TPersistent* inner = p->GetObject(o))
                DoubleProperties(*inner, out);
    }
    // A collection's items are not among its properties and are walked separately, after the
    // collection's own properties.
    if (auto* items = dynamic_cast<TObjectCollection*>(&o))
        for (int i = 0; i < items->Count(); ++i)
            DoubleProperties(*items->GetItem(i), out);
}

// Every Double property of a report of every kind, at each of the extremes
// a double takes, is saved and read back as the very same double; a saved
// report always opens again.
TEST(ReportTest, EveryDoublePropertyRoundTripsAtItsExtremes)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    // Values that fail when too few digits are written. Rounded to 15 digits, the largest double
    // becomes 1.79769313486232e308, which is beyond the range and cannot be read back, and 0.1 +
    // 0.2 becomes 0.3, a different double.
    const double extremes[] = {
        std::numeric_limits<double>::max(), // a zoom limit of "no limit"
        -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::min(),        // the smallest normal
        std::numeric_limits<double>::denorm_min(), // the smallest of all
        0.1 + 0.2,                                 // 0.30000000000000004
        1.0 / 3.0,
        -123456789.12345679,
        9007199254740993.0, // 2^53 + 1, not a double: its neighbour
        1e21,
        0.0,
    };
    int n = 0;
    for (const double x : extremes) {
        SCOPED_TRACE(FormatFloatShortest(x));
        TRaportyCollection zapisane;
        TRaportCollectionItem* r = zapisane.DodajRaport();
        WypelnijKazdymRodzajem(*r);
        std::vector<std::pair<TPersistent*, const TPropInfo*>> pola;
        DoubleProperties(*r, pola);
        // Guards against a walk that finds nothing, which would let the loops below pass without
        // comparing a single value.
        ASSERT_GE(pola.size(), 8u);
        // The list holds bare pointers into the report's objects, so the report must stay alive
        // and keep its structure until the comparison below is done.
        for (auto& [o, p] : pola)
            p->SetFloat(*o, x);
        const std::string path = dir.file("r" + std::to_string(++n) + ".gvr");
        r->UstawSciezkePliku(path);
        r->Zapisz();
        // A collection of its own, because both reports bear the same name and opening the second
        // beside the first would raise the message about a report already open.
        TRaportyCollection otwarte;
        TRaportCollectionItem* wczytany = nullptr;
        ASSERT_NO_THROW(wczytany = otwarte.OtworzRaport(path));
        ASSERT_NE(wczytany, nullptr);
        std::vector<std::pair<TPersistent*, const TPropInfo*>> odczytane;
        DoubleProperties(*wczytany, odczytane);
        // The lists are compared by index, so a property missing after reading would pair all
        // later ones wrongly. A stored flag that depended on the value would show up here too.
        ASSERT_EQ(odczytane.size(), pola.size());
        for (std::size_t i = 0; i < pola.size(); ++i) {
            // Read back from the saved object instead of using x, so the check is about what the
            // file preserves and holds even for a setter that adjusts its input.
            const double przed = pola[i].second->GetFloat(*pola[i].first);
            const double po = odczytane[i].second->GetFloat(*odczytane[i].first);
            EXPECT_EQ(po, przed) << pola[i].first->ClassInfo().Name << "." << pola[i].second->Name;
        }
        // And the file is the same when written again.
        EXPECT_EQ(wczytany->TekstXML(), testsupport::ReadFile(path));
    }
}

// Follows one file through the answers to the save question: unchanged, changed with No, the same
// change with Yes, then unchanged again.
TEST(ReportTest, SavingAsksOnlyForChangesAndNoKeepsAsking)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::string path = dir.file("r.gvr");
    {
        // The file is made by a report that is gone before the test proper, so the one opened
        // below knows only what the file told it.
        TRaportCollectionItem r;
        WypelnijRaport(r);
        r.UstawSciezkePliku(path);
        r.Zapisz();
    }
    const std::string before = testsupport::ReadFile(path);
    const auto stamp = fs::last_write_time(path);

    TRaportyCollection raporty;
    bool wolna = false;
    TRaportCollectionItem* r = raporty.OtworzRaport(path, &wolna);
    EXPECT_TRUE(wolna);
    EXPECT_FALSE(r->ZapiszBezPytania);
    EXPECT_FALSE(r->Zapisz()); // unchanged: no question, no write
    EXPECT_EQ(fs::last_write_time(path), stamp);
    EXPECT_TRUE(ui.Komunikaty.empty());

    r->Opis = "zmieniony";
    // Taken after the edit, yet it is still the digest of the last text read or saved. That stored
    // value is what lets a later save notice a change.
    const std::string skrot = r->GetSkrotXML();
    // The whole question is checked here, with the report's name in it; false stands for No.
    ui.OczekujPytania("Definicja raportu \"Sprzedaż – Łódź\" została zmodyfikowana. Czy chcesz zapisać zmiany?", false);
    // The result is false after No as well, so a caller cannot tell from it whether the file was
    // written.
    EXPECT_FALSE(r->Zapisz());
    EXPECT_EQ(ui.Komunikaty.back().Tytul, "Pytanie");
    EXPECT_EQ(r->GetSkrotXML(), skrot);
    EXPECT_EQ(testsupport::ReadFile(path), before);
    ui.OczekujPytania("została zmodyfikowana", true); // No kept it changed: asked again
    EXPECT_FALSE(r->Zapisz());
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());
    // The digest moves on only with a successful write, and then matches the new file.
    EXPECT_EQ(r->GetSkrotXML(), Md5Sum(path));
    EXPECT_NE(testsupport::ReadFile(path).find("zmieniony"), std::string::npos);
    EXPECT_FALSE(r->Zapisz()); // saved: nothing more to ask

    // A report without a path writes nothing and asks for a name.
    TRaportCollectionItem bez;
    bez.Opis = "x";
    EXPECT_TRUE(bez.Zapisz());
}

TEST(ReportTest, AFailedWriteRaisesAndLeavesTheReportUnsaved)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    // An ordinary file stands where the path needs a folder, so the write fails whatever rights
    // the test runs with.
    testsupport::WriteFile(dir.file("plik"), "not a folder");
    TRaportCollectionItem r;
    r.Nazwa = "R";
    r.UstawSciezkePliku(dir.file("plik") + "/r.gvr");
    try {
        r.Zapisz();
        ADD_FAILURE() << "a write into a file's place must fail";
    } catch (const ERaportZapis& e) {
        EXPECT_NE(std::string(e.what()).find("Nie można zapisać raportu \"R\""), std::string::npos) << e.what();
    }
    // The digest is set only once the file is written. Had it been set earlier, the next save
    // would take the report for unchanged and skip the write, losing the user's work.
    EXPECT_EQ(r.GetSkrotXML(), "");
    EXPECT_TRUE(r.ZapiszBezPytania) << "the next attempt must still write without asking";
}

// A read-only report file is the user's word, and a save whose rename may
// not outlive a crash is no save: both raise, and the report stays changed.
TEST(ReportTest, AReadOnlyFileOrAnUnsyncedFolderFailsTheSave)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::string path = dir.file("r.gvr");
    for (const bool readOnly : {true, false}) {
        {
            // The second pass finds the file left by the first; in the first there is none, and
            // removing a missing file is not an error.
            fs::remove(path);
            TRaportCollectionItem r;
            WypelnijRaport(r);
            r.UstawSciezkePliku(path);
            r.Zapisz();
        }
        const std::string before = testsupport::ReadFile(path);
        TRaportyCollection raporty;
        TRaportCollectionItem* r = raporty.OtworzRaport(path);
        const std::string skrot = r->GetSkrotXML();
        r->Opis = "zmieniony";
        // Skips the question so that the save goes straight to the write that is meant to fail.
        r->ZapiszBezPytania = true;
        // The optional keeps the override in force for the folder pass only. It returns an error
        // for directories and 0 for anything else, so writing the file itself succeeds and just
        // the folder's sync fails. In the read-only pass the file's own permissions must be looked
        // at, since replacing a file by rename needs rights to the folder, not to the file.
        std::optional<DiskSyncOverride> folderFails;
        if (readOnly)
            fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        else
            folderFails.emplace([](const std::string& p, int) { return fs::is_directory(p) ? EIO : 0; });
        // The inner handler examines the message and throws the exception on, so that the outer
        // check still sees it and its type.
        EXPECT_THROW(
            {
                try {
                    r->Zapisz();
                } catch (const ERaportZapis& e) {
                    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
                    EXPECT_NE(std::string(e.what()).find(std::strerror(readOnly ? EACCES : EIO)), std::string::npos)
                        << e.what();
                    throw;
                }
            },
            ERaportZapis)
            << (readOnly ? "read-only" : "folder sync");
        // Does nothing in the read-only pass, where the optional is empty.
        folderFails.reset();
        EXPECT_EQ(r->GetSkrotXML(), skrot);
        // In the folder pass the new file may already be in place when the sync fails, so nothing
        // can be said about its contents, just that the report does not count as saved.
        if (readOnly) {
            EXPECT_EQ(testsupport::ReadFile(path), before);
        }
        // Still changed: the next save asks again.
        r->ZapiszBezPytania = false;
        ui.OczekujPytania("została zmodyfikowana", false);
        EXPECT_FALSE(r->Zapisz());
        EXPECT_TRUE(ui.WszystkiePytaniaZadane());
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    }
}

// Each damaged file must raise an error that names its path, leave the collection as it was and
// stay on disk untouched.
TEST(ReportTest, ReadingBadFilesNamesTheFileAndKeepsNoHalfReadReport)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::string good = TekstPelnegoRaportu();
    const std::string source = "<property name=\"ZrodloDanych\" type=\"Object\" class=\"TMapaZrodloDanych\">";
    // Each case breaks a different step: parsing, creating an object from its class name,
    // converting a value (99999999999 does not fit in 32 bits), and a file that ends in the
    // middle.
    const struct {
        const char* name;
        std::string bytes;
        const char* cause; // in the message; empty: any
    } cases[] = {
        {"not_xml.gvr", "this is not XML", ""},
        {"unknown_source.gvr",
         PlikZ(good, source, "<property name=\"ZrodloDanych\" type=\"Object\" class=\"TNieznaneZrodlo\">"),
         "Zródło danych nie zostało utworzone"},
        {"out_of_range.gvr",
         PlikZ(good, "\"GruboscZaznaczenia\" type=\"Integer\">7<",
               "\"GruboscZaznaczenia\" type=\"Integer\">99999999999<"),
         ""},
        {"truncated.gvr", good.substr(0, good.size() / 2), ""},
    };
    TRaportyCollection raporty;
    // A report that is already open shows that a failed opening removes just its own entry and not
    // a neighbour's.
    TRaportCollectionItem* other = raporty.DodajRaport();
    other->Nazwa = "Inny";
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        testsupport::WriteFile(path, c.bytes);
        try {
            raporty.OtworzRaport(path);
            ADD_FAILURE() << c.name << " was read";
        } catch (const ERaportOdczyt& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
        }
        EXPECT_EQ(raporty.Count(), 1) << c.name;
        EXPECT_EQ(raporty.PobierzRaport(0), other);
        EXPECT_EQ(testsupport::ReadFile(path), c.bytes) << "nothing is written over a bad file";
    }
}

TEST(ReportTest, FactoriesAcceptAnyCaseAndMissingPropertiesKeepDefaults)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::string good = TekstPelnegoRaportu();
    // Only the case of the class name changes, so the reader must look it up without regard to
    // case; the cast below proves the right class was made.
    std::string xml = PlikZ(good, "class=\"TMapaZrodloDanych\">", "class=\"tmapazrodlodanych\">");
    // No KolorTla and no Warstwy at all.
    const size_t k = xml.find("\n      <property name=\"KolorTla\"") + 1;
    // Removes the whole line with its CR LF. With the line starting at 100 and its CR at 160, the
    // length is 160 + 2 - 100 = 62, and the next property then starts at 100.
    xml.erase(k, xml.find("\r\n", k) + 2 - k);
    const std::string path = dir.file("r.gvr");
    testsupport::WriteFile(path, xml);
    TRaportyCollection raporty;
    TRaportCollectionItem* r = raporty.OtworzRaport(path);
    EXPECT_EQ(r->KolorTla, 0xFF000009u);
    // The layers are still in the file at this point; they are cut out further down for the second
    // reading.
    ASSERT_EQ(r->GetWarstwy()->Count(), 2);
    EXPECT_NE(dynamic_cast<TMapaZrodloDanych*>(r->GetWarstwy()->PobierzWarstwe(0)->GetZrodloDanych()), nullptr);
    EXPECT_EQ(r->GetSkrotXML(), Md5Sum(path));

    // The report's own properties stand six blanks in.
    const size_t a = xml.find("\n      <property name=\"Warstwy\"");
    const size_t b = xml.find("\n      <property name=\"Nazwa\"");
    // Relies on Nazwa following Warstwy directly among the report's properties; deeper ones have a
    // wider indent and do not match. Both positions are at a line feed, so the CR before the first
    // joins the line feed at the second and the line ends stay whole.
    xml.erase(a, b - a);
    testsupport::WriteFile(path, xml);
    TRaportCollectionItem* bez = raporty.OtworzRaport(path);
    EXPECT_EQ(bez->GetWarstwy()->Count(), 0);

    // Field items: a known class by any case; another name is left to the
    // collection's own item class.
    TPoleZrodlaDanychCollection pola;
    // True means an item was added. On false nothing is added, which the count of 1 confirms, and
    // the caller has to create the item.
    EXPECT_TRUE(UtworzPoleZPliku(&pola, "tpolezrodladanychcollectionitem"));
    EXPECT_FALSE(UtworzPoleZPliku(&pola, "TCosInnego"));
    EXPECT_EQ(pola.Count(), 1);
}

// The two names differ only in case, so a lookup that ignored case would find or remove the wrong
// report.
TEST(ReportTest, OpenReportsFindAndRemoveByExactName)
{
    TRaportyCollection raporty;
    TRaportCollectionItem* a = raporty.DodajRaport();
    a->Nazwa = "Raport";
    TRaportCollectionItem* b = raporty.DodajRaport();
    b->Nazwa = "raport";
    b->GetWarstwy()->DodajWarstwe();
    EXPECT_EQ(raporty.ZnajdzRaportONazwie("raport"), b);
    EXPECT_EQ(raporty.ZnajdzRaportONazwie("RAPORT"), nullptr);
    raporty.UsunRaportONazwie("Raport");
    ASSERT_EQ(raporty.Count(), 1);
    EXPECT_EQ(raporty.PobierzRaport(0), b);
    // A report that is not in the collection must be ignored and not lead to the removal of
    // another one.
    TRaportCollectionItem obcy;
    raporty.UsunRaport(&obcy);
    EXPECT_EQ(raporty.Count(), 1);
    raporty.UsunRaport(b);
    EXPECT_EQ(raporty.Count(), 0);

    // Each report's own layer has a GUID name of its own.
    TRaportCollectionItem x, y;
    // 38 characters are 32 hexadecimal digits, 4 hyphens and 2 braces.
    EXPECT_EQ(x.GetWarstwaWlasna()->Name().size(), 38u);
    EXPECT_NE(x.GetWarstwaWlasna()->Name(), y.GetWarstwaWlasna()->Name());
}

namespace {

// A database source for the connection search: only the connection's
// identity matters there, so a stand-in object serves as the connection.
class TZrodloZPolaczeniem : public TOLAPZrodloDanych, public TZrodloBazyDanych {
public:
    // An empty object means a source that is not connected. The flag is what
    // PolaczenieDoWspoldzielenia will answer, independent of whether there is a connection.
    TZrodloZPolaczeniem(std::string ciag, std::shared_ptr<int> obiekt, bool gotowe)
        : ciag_(std::move(ciag)), obiekt_(std::move(obiekt)), gotowe_(gotowe)
    {
        SetTypZrodlaDanych(tzBazaDanych);
    }
    std::string PobierzCiagPolaczenia() const override { return ciag_; }
    std::shared_ptr<OdbcConnection> PobierzPolaczenie() const override
    {
        // This shared pointer shares ownership with the integer but points to it under the
        // connection's type. It serves for comparing addresses and must never be dereferenced,
        // because no connection lives there.
        return obiekt_ ? std::shared_ptr<OdbcConnection>(obiekt_, reinterpret_cast<OdbcConnection*>(obiekt_.get()))
                       : nullptr;
    }
    bool PolaczenieDoWspoldzielenia() const override { return gotowe_; }
    // Only records the call and keeps the object, so the test can see that the layer was told to
    // close.
    void ZamknijPolaczenie() override { zamkniete = true; }
    bool zamkniete = false;

private:
    std::string ciag_;
    std::shared_ptr<int> obiekt_;
    bool gotowe_;
};

// Adds a layer with such a source and returns a plain pointer to it. The pointer is taken before
// ownership moves to the layer and is valid as long as the layer keeps that source.
TZrodloZPolaczeniem* WarstwaBazy(TRaportCollectionItem* r, std::string ciag, std::shared_ptr<int> obiekt, bool gotowe)
{
    TWarstwaCollectionItem* w = r->GetWarstwy()->DodajWarstwe();
    auto z = std::make_unique<TZrodloZPolaczeniem>(std::move(ciag), std::move(obiekt), gotowe);
    TZrodloZPolaczeniem* out = z.get();
    w->UstawZrodloDanych(std::move(z));
    return out;
}

// Makes the same cast as PobierzPolaczenie, so equal addresses mean the same connection.
const OdbcConnection* Id(const std::shared_ptr<int>& p) { return reinterpret_cast<const OdbcConnection*>(p.get()); }

} // namespace

TEST(ReportTest, ConnectionsAreSharedByTextAndFreeWhenNoOtherLayerUsesThem)
{
    TRaportyCollection raporty;
    TRaportCollectionItem* a = raporty.DodajRaport();
    TRaportCollectionItem* b = raporty.DodajRaport();
    auto c1 = std::make_shared<int>(1), c2 = std::make_shared<int>(2), c3 = std::make_shared<int>(3);
    WarstwaBazy(a, "DSN=x", c1, false); // in a transaction: not shared
    WarstwaBazy(a, "DSN=x", c2, true);
    WarstwaBazy(a, "DSN=x", c3, true); // the report's first ready one counts
    // The asking layer has the same connection text but neither a connection nor the ready flag,
    // so it cannot be its own answer.
    TZrodloZPolaczeniem* pytajaca = WarstwaBazy(b, "DSN=x", nullptr, false);
    TWarstwaCollectionItem* warstwaPytajaca = b->GetWarstwy()->PobierzWarstwe(0);
    EXPECT_EQ(raporty.ZnajdzPolaczenie(warstwaPytajaca).get(), Id(c2));
    auto c4 = std::make_shared<int>(4);
    WarstwaBazy(b, "DSN=x", c4, true); // a later report wins
    EXPECT_EQ(raporty.ZnajdzPolaczenie(warstwaPytajaca).get(), Id(c4));
    WarstwaBazy(b, "DSN=y", std::make_shared<int>(5), true);
    TWarstwaCollectionItem* mapa = a->GetWarstwy()->DodajWarstwe();
    mapa->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
    EXPECT_EQ(raporty.ZnajdzPolaczenie(mapa), nullptr) << "not a database layer";

    EXPECT_TRUE(raporty.PolaczenieWolne(nullptr, warstwaPytajaca));
    // The asking layer is in the second report and the user of c2 in the first, so the check has
    // to cover all open reports.
    EXPECT_FALSE(raporty.PolaczenieWolne(Id(c2), warstwaPytajaca));
    EXPECT_TRUE(raporty.PolaczenieWolne(Id(c4), b->GetWarstwy()->PobierzWarstwe(1))) << "only the layer itself uses it";
    // The temporary lives until the end of the statement, so its address cannot coincide with that
    // of a connection in use.
    EXPECT_TRUE(raporty.PolaczenieWolne(Id(std::make_shared<int>(9)), warstwaPytajaca));

    b->ZamknijPolaczenia();
    // This source never had a connection, yet it is told to close: the call goes out without
    // checking for one first.
    EXPECT_TRUE(pytajaca->zamkniete);
}
