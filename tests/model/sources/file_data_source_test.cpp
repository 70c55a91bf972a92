#include "model/sources/file_data_source.h"

#include "model/report/report_layer.h"
#include "model/xml/report_serializer.h"
#include "model/xml/xml_serializer.h"
#include "platform/codec.h"
#include "vector/layer_vector.h"

#include "support/fake_ui_services.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using testsupport::Python;
using testsupport::ShellQuote;

std::vector<std::string> Names(const TPoleZrodlaDanychCollection& fields)
{
    std::vector<std::string> out;
    for (int i = 0; i < fields.Count(); ++i)
        out.push_back(fields.PobierzPole(i)->GetNazwa());
    return out;
}

std::vector<int32_t> Walk(TZrodloDanych& source)
{
    std::vector<int32_t> out;
    for (int32_t r = source.PobierzPierwszy(); r != -1; r = source.PobierzNastepny())
        out.push_back(r);
    return out;
}

// A layer of its own collection over a file source, loaded and with its
// objects built, as the report does on opening.
template <class Source>
struct FileLayer {
    explicit FileLayer(const std::string& path, const std::string& name = "Plik")
    {
        layer = layers.DodajWarstwe();
        layer->SetNazwa(name);
        layer->SetTypWarstwy(twWarstwaBazodanowa);
        auto made = std::make_unique<Source>();
        source = made.get();
        source->SetSciezka(path);
        layer->UstawZrodloDanych(std::move(made));
    }
    void Load()
    {
        layer->Zaladuj();
        layer->UtworzObiekty();
    }
    Variant Value(const std::string& field, int32_t record)
    {
        Variant v;
        source->PobierzWartosc(field, record, v);
        return v;
    }
    TWarstwaCollection layers;
    TWarstwaCollectionItem* layer;
    Source* source;
};

TEST(FileDataSource, CsvWithHeaderWalksRecordsTwoToN)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::string path = dir.file("gminy.csv");
    testsupport::WriteFile(
        path,
        EncodeCodePage("Nazwa;Ludnosc\r\nŁódź;670000\r\nKutno;43000\r\n\"Brzeziny; m.\";12000\r\nZgierz;55000\r\n",
                       kCodePageSystem));
    FileLayer<TPlikCSVZrodloDanych> f(path);
    f.source->Naglowek = true;
    f.source->KwalifikatorTekstu = '"';
    f.Load();
    EXPECT_FALSE(f.layer->BladLadowania);
    EXPECT_TRUE(ui.Komunikaty.empty()) << ui.Teksty().front();
    EXPECT_EQ(f.source->LiczbaRekordow, 5);
    EXPECT_EQ(Walk(*f.source), (std::vector<int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(Names(*f.source->GetPolaPlik()), (std::vector<std::string>{"Nazwa", "Ludnosc"}));
    EXPECT_EQ(Names(*f.source->GetPola()), (std::vector<std::string>{"Nazwa", "Ludnosc"}));
    EXPECT_EQ(f.source->GetPola()->PobierzPole(1)->GetTyp(), ftString);
    EXPECT_EQ(VarToStr(f.Value("Nazwa", 2)), "Łódź");
    EXPECT_EQ(VarToStr(f.Value("nazwa", 4)), "Brzeziny; m.");
    EXPECT_EQ(VarToStr(f.Value("Ludnosc", 5)), "55000");
    // Every line has its row; the header line has no object, so no text of
    // it is taken for a value. A row made on request gets status 2.
    EXPECT_EQ(f.source->TabelaRekordow().size(), 5u);
    EXPECT_EQ(f.source->PobierzUID(1), -1);
    EXPECT_EQ(f.layer->PobierzWarstweGIS()->GetLastUid() - f.source->PobierzUID(2) + 1, 4);
    const int32_t uid = f.source->PobierzUID(3);
    EXPECT_EQ(f.source->PobierzIdentyfikator(uid, false), 3);
    EXPECT_EQ(f.source->PobierzIdentyfikator(9999, false), -1);
    EXPECT_EQ(f.source->PobierzIdentyfikator(9999, true), 6);
    EXPECT_EQ(f.source->TabelaRekordow().back().STATUS_REKORDU, kStatusDodany);

    // An empty source walks nothing and reads nothing.
    TPlikCSVZrodloDanych empty;
    EXPECT_EQ(empty.PobierzPierwszy(), -1);
    EXPECT_EQ(empty.PobierzNastepny(), -1);
    Variant v = 7;
    empty.PobierzWartosc("Nazwa", 1, v);
    EXPECT_EQ(VarToStr(v), "7");
}

TEST(FileDataSource, FixedWidthColumnsByPosition)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::string path = dir.file("stale.txt");
    testsupport::WriteFile(path, "0001Łódź    670\n0002Kutno    43\n0003Zgierz  55\n");
    FileLayer<TPlikStalaSzerokoscZrodloDanych> f(path);
    const struct {
        const char* name;
        int32_t start, width;
    } columns[] = {{"Id", 0, 4}, {"Nazwa", 4, 8}, {"Ludnosc", 12, 3}, {"Poza", 40, 5}, {"Ujemna", -2, 3}};
    for (const auto& c : columns) {
        TPolePlikZrodlaDanychCollectionItem* col = f.source->DodajPolePliku(c.name);
        col->PozycjaStart = c.start;
        col->IloscZnakow = c.width;
    }
    f.Load();
    EXPECT_EQ(f.source->LiczbaRekordow, 3);
    EXPECT_EQ(Walk(*f.source), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(VarToStr(f.Value("Id", 1)), "0001");
    EXPECT_EQ(VarToStr(f.Value("Nazwa", 1)), "Łódź    ");
    EXPECT_EQ(VarToStr(f.Value("Ludnosc", 2)), " 43");
    EXPECT_EQ(VarToStr(f.Value("Ludnosc", 3)), "55");
    // Past the line's end or before its start: an empty text (which the
    // layer holds as a blank).
    EXPECT_EQ(f.source->PobierzWartoscKolumny(f.source->GetPolaPlik()->PobierzPole(3), 3), "");
    EXPECT_EQ(f.source->PobierzWartoscKolumny(f.source->GetPolaPlik()->PobierzPole(4), 3), "");
    EXPECT_EQ(f.source->PobierzWartoscKolumny(nullptr, 3), "");
    EXPECT_EQ(f.source->PobierzWartoscKolumny(f.source->GetPolaPlik()->PobierzPole(0), 4), "");
    EXPECT_TRUE(ui.Komunikaty.empty());
}

TEST(FileDataSource, ColumnDiscoveryNamesColumnsUniquely)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const struct {
        const char* text;
        bool header;
        std::vector<std::string> names;
    } cases[] = {
        {"Identyfikator;Id;Id;Kol7;Kol\n1;2;3;4;5\n",
         true,
         {"Identyfikator", "Identyfikator1", "Identyfikator2", "Kol7", "Kol8"}},
        {"A;A;B\n1;2;3;4;5\n6\n", true, {"A", "A1", "B", "Pole", "Pole1"}},
        {"Pole9;\n", true, {"Pole9", "Pole10"}},
        // Without a header the first line's values name the columns.
        {"x;y\n1;2;3\n", false, {"x", "y", "Pole"}},
        {"Kol99999999999999999999\n", true, {"Kol99999999999999999999"}},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("d.csv");
        testsupport::WriteFile(path, c.text);
        FileLayer<TPlikCSVZrodloDanych> f(path);
        f.source->Naglowek = c.header;
        ASSERT_TRUE(f.source->OdczytajPola()) << c.text;
        EXPECT_EQ(Names(*f.source->GetPolaPlik()), c.names) << c.text;
        EXPECT_EQ(Names(*f.source->GetPola()), c.names) << c.text;
    }
    TPlikCSVZrodloDanych s;
    s.DodajPolePliku("Kol99999999999999999999");
    EXPECT_EQ(s.DodajPolePliku("Kol")->GetNazwa(), "Kol100000000000000000000");
    EXPECT_EQ(s.DodajPolePliku("")->GetNazwa(), "Pole");
    EXPECT_EQ(s.DodajPolePliku("")->GetNazwa(), "Pole1");

    // Pola from the columns marked for loading, in order.
    s.GetPolaPlik()->PobierzPole(1)->LadujWartosci = false;
    s.UstawPolaZPolPliku();
    EXPECT_EQ(Names(*s.GetPola()), (std::vector<std::string>{"Kol99999999999999999999", "Pole", "Pole1"}));
}

TEST(FileDataSource, IsReadOnly)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::string path = dir.file("ro.csv");
    const std::string bytes = "Id;W\n1;10\n2;20\n";
    testsupport::WriteFile(path, bytes);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    FileLayer<TPlikCSVZrodloDanych> f(path);
    f.source->Naglowek = true;
    f.Load();
    EXPECT_FALSE(f.layer->BladLadowania) << "a read-only file loads";
    EXPECT_EQ(f.source->Plik().Tryb(), TPlikTekstowy::kTrybOdczytuWspolnego);

    const std::string refused = "Brak możliwości edytowania danych dla źródła danych typu plikowego: CSV, TXT.";
    for (uint8_t kind : {0, 1, 2}) {
        ui.Komunikaty.clear();
        EXPECT_FALSE(f.source->WykonajOperacjeRekordu(2, kind));
        ASSERT_EQ(ui.Komunikaty.size(), 1u);
        EXPECT_EQ(ui.Komunikaty[0].Tekst, refused);
        EXPECT_EQ(ui.Komunikaty[0].Rodzaj, TRodzajKomunikatu::Informacja);
    }
    EXPECT_TRUE(f.source->ZapiszWartosc("W", 2, Variant(99)));
    EXPECT_FALSE(f.source->CofnijNiezapisaneZmiany());
    EXPECT_TRUE(f.source->ZapiszTrwaleZmiany(false));
    ui.OczekujPytania("Czy chcesz zapisać zmodyfikowaną warstwę?", true);
    EXPECT_TRUE(f.source->ZapiszTrwaleZmiany(true));
    ui.OczekujPytania("Czy chcesz zapisać zmodyfikowaną warstwę?", false);
    EXPECT_FALSE(f.source->ZapiszTrwaleZmiany(true));
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());
    EXPECT_EQ(ui.Komunikaty.back().Tytul, "Pytanie");

    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(testsupport::ReadFile(path), bytes);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(FileDataSource, OpenFailureEndsTheLoadWithTheReadersMessage)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::string path = dir.file("brak.csv");
    FileLayer<TPlikCSVZrodloDanych> f(path, "Brak");
    f.Load();
    EXPECT_TRUE(f.layer->BladLadowania);
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_EQ(ui.Komunikaty[0].Tekst, "Wystąpił błąd podczas próby załadowania warstwy Brak Błąd otwarcia pliku \"" +
                                          path + "\" do odczytu.\nPlik nie istnieje.");
    EXPECT_EQ(f.source->LiczbaRekordow, 0);

    // A folder where the file was says so.
    std::filesystem::create_directory(path);
    ui.Komunikaty.clear();
    f.Load();
    EXPECT_TRUE(f.layer->BladLadowania);
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_EQ(ui.Komunikaty[0].Tekst, "Wystąpił błąd podczas próby załadowania warstwy Brak Błąd otwarcia pliku \"" +
                                          path + "\" do odczytu.\nTo jest folder.");
}

TEST(FileDataSource, ReportFileRoundTripsByteExact)
{
    testsupport::TempDir dir;
    TPlikCSVZrodloDanych source;
    source.SetSciezka("Dane/gminy.csv");
    source.Naglowek = true;
    source.Separator = ',';
    source.KwalifikatorTekstu = '"';
    source.DodajPolePliku("Nazwa");
    source.DodajPolePliku("Ludnosc")->LadujWartosci = false;
    source.UstawPolaZPolPliku();
    TPlikStalaSzerokoscZrodloDanych fixed;
    fixed.SetSciezka("/dane/stale.txt");
    TPolePlikZrodlaDanychCollectionItem* col = fixed.DodajPolePliku("Kod");
    col->PozycjaStart = 3;
    col->IloscZnakow = 5;

    auto save = [](TZrodloDanych& s) {
        auto serializer = UtworzSerializerXML();
        serializer->SaveObject(&s, "ZrodloDanych");
        return serializer->GetXML();
    };
    auto load = [](TZrodloDanych& s, const std::string& xml) {
        auto reader = UtworzSerializerXML();
        reader->OnLoadingCollectionItem = [](TObjectCollection* c, const std::string& cls, bool& created) {
            if (const TClassInfo* info = FindClass(cls)) {
                c->AddItem(*info);
                created = true;
            }
        };
        reader->SetXML(xml);
        reader->LoadObject(&s, "ZrodloDanych");
    };
    const std::string csvXml = save(source);
    TPlikCSVZrodloDanych csvBack;
    load(csvBack, csvXml);
    EXPECT_EQ(save(csvBack), csvXml);
    EXPECT_EQ(csvBack.Separator, ',');
    EXPECT_EQ(csvBack.KwalifikatorTekstu, '"');
    EXPECT_TRUE(csvBack.Naglowek);
    EXPECT_EQ(csvBack.GetSciezka(), "Dane/gminy.csv");
    EXPECT_FALSE(csvBack.GetPolaPlik()->PobierzPole(1)->LadujWartosci);
    EXPECT_EQ(csvBack.GetTypZrodlaDanych(), tzPlik);

    const std::string fixedXml = save(fixed);
    TPlikStalaSzerokoscZrodloDanych fixedBack;
    load(fixedBack, fixedXml);
    EXPECT_EQ(save(fixedBack), fixedXml);
    EXPECT_EQ(fixedBack.GetPolaPlik()->PobierzPole(0)->PozycjaStart, 3);
    EXPECT_EQ(fixedBack.GetTypPliku(), tpStalaSzerkoscKolumny);

    // The characters are stored as their codes, the properties in order.
    EXPECT_NE(csvXml.find("44"), std::string::npos);
    const std::string path = dir.file("zrodla.xml");
    testsupport::WriteFile(path, csvXml);
    testsupport::WriteFile(dir.file("stale.xml"), fixedXml);
    const std::string script = R"(
import sys
from lxml import etree
for path in sys.argv[1:]:
    root = next(etree.parse(path).iter('class'))
    print(' '.join(p.get('name') for p in root.findall('properties/property')))
)";
    std::string out, err;
    ASSERT_EQ(testsupport::Run(Python() + " -c " + ShellQuote(script) + " " + ShellQuote(path) + " " +
                                   ShellQuote(dir.file("stale.xml")),
                               &out, &err),
              0)
        << err << csvXml;
    EXPECT_EQ(out, "Pola TypZrodlaDanych Sciezka TypPliku PolaPlik Naglowek Separator KwalifikatorTekstu\n"
                   "Pola TypZrodlaDanych Sciezka TypPliku PolaPlik\n")
        << csvXml;
}

} // namespace

namespace {

// What a built layer shows of its records: the record table, the kernel
// fields, every object's geometry and values, and the source's values.
struct Zbudowana {
    std::vector<std::pair<int32_t, int32_t>> wiersze;
    std::vector<std::string> pola;
    std::vector<std::string> obiekty;
    std::vector<std::string> wartosci;
};

std::string Opis(const Variant& v) { return std::string(Variant::TypeName(v.Type())) + ":" + VarToStr(v); }

Zbudowana Obraz(TWarstwaCollectionItem& layer)
{
    Zbudowana z;
    TZrodloDanych& source = *layer.GetZrodloDanych();
    for (const TWierszRekordu& w : source.TabelaRekordow())
        z.wiersze.emplace_back(w.GIS_UID, w.STATUS_REKORDU);
    TGIS_LayerVector& gis = *layer.PobierzWarstweGIS();
    for (int i = 0; i < gis.FieldsCount(); ++i)
        z.pola.push_back(gis.FieldInfo(i)->Name + " " + std::to_string(int(gis.FieldInfo(i)->FieldType)) + " " +
                         std::to_string(gis.FieldInfo(i)->NewWidth));
    for (int32_t i = 0; i < gis.MemoryCount(); ++i) {
        TGIS_Shape* s = gis.MemoryShape(i);
        std::string text = std::to_string(s->Uid) + (s->IsDeleted ? " deleted" : "") + (s->IsEmpty ? " empty" : "");
        if (!s->IsEmpty)
            text += " " + std::to_string(s->GetExtent().XMin) + " " + std::to_string(s->GetExtent().YMin);
        for (int f = 0; f < gis.FieldsCount(); ++f)
            text += " " + Opis(s->GetFieldExAt(f));
        z.obiekty.push_back(text);
    }
    for (int32_t r = source.PobierzPierwszy(); r != -1; r = source.PobierzNastepny())
        for (int f = 0; f < source.GetPola()->Count(); ++f) {
            Variant v;
            source.PobierzWartosc(source.GetPola()->PobierzPole(f)->GetNazwa(), r, v);
            z.wartosci.push_back(Opis(v));
        }
    return z;
}

// The uids a walk of the kernel layer finds: over the extent, with the query.
std::vector<int32_t> Znalezione(TGIS_LayerVector& gis, const TGIS_Extent& extent, const std::string& query, bool whole)
{
    TGIS_LayerVector::WholeLayerWalk walk(gis, whole);
    std::vector<int32_t> uids;
    for (TGIS_Shape* s = gis.FindFirst(extent, query); s; s = gis.FindNext())
        uids.push_back(s->Uid);
    return uids;
}

} // namespace

// A text layer built the fast way and the plain way, without a picture and
// as a point map: the same records, objects, values, query answers and
// value searches. Among the rows: an empty text and empty numbers, a number
// past 32 bits, a quoted separator and a row without coordinates.
TEST(FileDataSource, ObjectsBuiltTheFastWayEqualThePlainWay)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::string path = dir.file("punkty.csv");
    testsupport::WriteFile(path, "Id;Nazwa;A;B;X;Y\n"
                                 "1;Łódź;2.5;670000;19.5;51.75\n"
                                 "2;;;43000;1;1\n"
                                 "3;\"Brzeziny; m.\";-7.25;;20.25;52.5\n"
                                 "4;Zgierz;1e3;5000000000;;\n"
                                 "5;Kutno;0.125;-12;100;80\n");
    for (const bool punktowa : {false, true}) {
        SCOPED_TRACE(punktowa ? "point map" : "no picture");
        std::vector<Zbudowana> obrazy;
        std::vector<std::vector<std::vector<int32_t>>> odpowiedzi;
        for (const bool szybko : {false, true}) {
            FileLayer<TPlikCSVZrodloDanych> f(path);
            f.source->Naglowek = true;
            f.source->KwalifikatorTekstu = '"';
            f.layer->SzybkaBudowaObiektow = szybko;
            if (punktowa) {
                TFormaWizualizacji* form = f.layer->GetFormaWizualizacji();
                form->TypWizualizacji = Bit(twPunktowa);
                form->PoleWspolrzednejX = "X";
                form->PoleWspolrzednejY = "Y";
                form->PoleWartosci = "A";
            }
            f.layer->Zaladuj();
            for (const auto& [name, type] :
                 {std::pair{"A", gisFieldTypeFloat}, std::pair{"B", gisFieldTypeNumber}, std::pair{"Id", gisFieldTypeNumber}}) {
                TPoleZrodlaDanychCollectionItem* p = f.source->GetPola()->ZnajdzPole(name);
                p->SetTypGIS(type);
                p->SetTyp(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(type));
            }
            f.layer->UtworzObiekty();
            EXPECT_TRUE(ui.Komunikaty.empty()) << ui.Teksty().front();
            ui.Komunikaty.clear();
            obrazy.push_back(Obraz(*f.layer));
            TGIS_LayerVector& gis = *f.layer->PobierzWarstweGIS();
            TIntList found;
            f.source->ZnajdzRekordy("Nazwa", Variant("Kutno"), found);
            odpowiedzi.push_back({Znalezione(gis, GisMaxExtent(), "A > 0", true),
                                  Znalezione(gis, GisMaxExtent(), "A < 1", true),
                                  Znalezione(gis, GisExtent(-5, -5, 5, 5), {}, false),
                                  {found.GetCount() == 1 ? found.Get(0) : -1}});
            // Every record has its object, with the file's values.
            EXPECT_EQ(gis.GetLastUid() - f.source->PobierzUID(2) + 1, 5);
            EXPECT_EQ(Opis(f.Value("A", 2)), "Double:2.5");
            // An empty cell: the object holds Null, the source gives the text.
            EXPECT_TRUE(gis.GetShape(f.source->PobierzUID(3))->GetFieldEx("A").IsNull());
            EXPECT_EQ(Opis(f.Value("A", 3)), "String:");
            EXPECT_EQ(Opis(f.Value("B", 5)), "Int64:5000000000");
            EXPECT_EQ(Opis(f.Value("Nazwa", 3)), "String: ");
            EXPECT_EQ(Opis(f.Value("Nazwa", 4)), "String:Brzeziny; m.");
        }
        EXPECT_EQ(obrazy[0].wiersze, obrazy[1].wiersze);
        EXPECT_EQ(obrazy[0].pola, obrazy[1].pola);
        EXPECT_EQ(obrazy[0].obiekty, obrazy[1].obiekty);
        EXPECT_EQ(obrazy[0].wartosci, obrazy[1].wartosci);
        EXPECT_EQ(odpowiedzi[0], odpowiedzi[1]);
        const size_t uid1 = size_t(obrazy[1].wiersze[1].first);
        EXPECT_EQ(odpowiedzi[1][0].size(), 3u);
        EXPECT_EQ(odpowiedzi[1][1].size(), 3u); // a Null compares as 0
        // Only the point at (1, 1) stands near the origin; a record without
        // coordinates is found by no extent.
        EXPECT_EQ(odpowiedzi[1][2], punktowa ? std::vector<int32_t>{int32_t(uid1 + 1)} : std::vector<int32_t>{});
        EXPECT_EQ(odpowiedzi[1][3], std::vector<int32_t>{6});
    }
}
