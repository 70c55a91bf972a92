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

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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
        // Names alike by the field rule are numbered on: a field finds one
        // column only.
        {"Id;Id;id1\n1;2;3\n", true, {"Id", "Id1", "id2"}},
        {"a;A\n1;2\n", false, {"a", "A1"}},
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

// A text-file layer read as the wizards leave it: a point map on X and Y
// where the file has a header.
void LoadPoints(FileLayer<TPlikCSVZrodloDanych>& f, bool header)
{
    f.source->Naglowek = header;
    if (header) {
        TFormaWizualizacji* form = f.layer->GetFormaWizualizacji();
        form->TypWizualizacji = Bit(twPunktowa);
        form->PoleWspolrzednejX = "X";
        form->PoleWspolrzednejY = "Y";
    }
    f.Load();
}

// A file refused at a later read leaves the layer's fields as they were and
// gives no records; the one message names the file.
void ExpectRefusedKeepingFields(FakeUiServices& ui, FileLayer<TPlikCSVZrodloDanych>& f, const std::string& path,
                                const std::vector<std::string>& before)
{
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("\"" + path + "\""), std::string::npos) << ui.Komunikaty[0].Tekst;
    ui.Komunikaty.clear();
    EXPECT_EQ(Names(*f.source->GetPola()), before) << "nothing taken from a file read no further";
    EXPECT_TRUE(Walk(*f.source).empty());
}

// The file behind a point layer changes between two reads: its columns are
// read by name where it has a header, so a column that is gone takes its
// field with it (the reconciliation names it), no value comes from a
// neighbour and a point map without its X says so; a file without a header
// whose column count changed is refused, its message naming the file.
// Python's csv module reads the changed file as the judge.
TEST(FileDataSource, ChangedColumnsAreReadByNameOrRefused)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::map<std::string, std::vector<std::string>> table = {
        {"ID", {"1", "2", "3", "4", "5"}},
        {"NAME", {"Kutno", "Zgierz", "Brzeziny", "Koluszki", "Tuszyn"}},
        {"X", {"100.5", "101.5", "102.5", "103.5", "104.5"}},
        {"Y", {"500.25", "501.25", "502.25", "503.25", "504.25"}},
        {"V", {"7", "14", "21", "28", "35"}},
    };
    const auto text = [&](const std::vector<std::string>& columns, bool header) {
        std::string out;
        for (size_t row = header ? 0 : 1; row <= table.at("ID").size(); ++row)
            for (size_t c = 0; c < columns.size(); ++c)
                out += (row == 0 ? columns[c] : table.at(columns[c])[row - 1]) + (c + 1 < columns.size() ? ";" : "\n");
        return out;
    };
    const std::vector<std::string> all = {"ID", "NAME", "X", "Y", "V"};
    const struct {
        const char* name;
        bool header;
        std::vector<std::string> now;
        bool loads;
        std::vector<std::string> fields; // Pola afterwards
        std::vector<std::string> said;   // one message each, by a fragment
    } cases[] = {
        {"the middle column removed", true, {"ID", "X", "Y", "V"}, true, {"ID", "X", "Y", "V"},
         {"Pole \"NAME\" nie jest juz dostępne w zródle danych warstwy \"Plik\""}},
        {"the columns reordered", true, {"V", "Y", "ID", "NAME", "X"}, true, all, {}},
        {"the X column removed", true, {"ID", "NAME", "Y", "V"}, false, {"ID", "NAME", "Y", "V"},
         {"Pole \"X\" nie jest juz dostępne w zródle danych warstwy \"Plik\"",
          "Nie można narysować mapy punktowej warstwy \"Plik\": jej źródło danych nie ma już pola współrzędnej X "
          "\"X\"."}},
        {"no header, one column fewer", false, {"ID", "NAME", "X", "Y"}, false, {}, {"zmieniła się z 5 na 4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("punkty.csv");
        testsupport::WriteFile(path, text(all, c.header));
        FileLayer<TPlikCSVZrodloDanych> f(path);
        LoadPoints(f, c.header);
        ASSERT_FALSE(f.layer->BladLadowania);
        ASSERT_TRUE(ui.Komunikaty.empty()) << ui.Teksty().front();
        const std::vector<std::string> before = Names(*f.source->GetPola());

        // Another size, and a later time for a file of the same size.
        testsupport::WriteFile(path, text(c.now, c.header));
        std::filesystem::last_write_time(path,
                                         std::filesystem::last_write_time(path) + std::chrono::seconds(2));
        // What the wizards leave out before the layer reads the file again:
        // without a header, every column.
        for (int i = 0; i < f.source->GetPolaPlik()->Count(); ++i) {
            const std::string column = f.source->GetPolaPlik()->PobierzPole(i)->GetNazwa();
            EXPECT_EQ(f.source->KolumnaZniknela(column),
                      !c.header || std::find(c.now.begin(), c.now.end(), column) == c.now.end())
                << column;
        }
        f.layer->Przeladuj();
        EXPECT_EQ(f.layer->BladLadowania, !c.loads);
        ASSERT_EQ(ui.Komunikaty.size(), c.said.size()) << ::testing::PrintToString(ui.Teksty());
        for (size_t i = 0; i < c.said.size(); ++i)
            EXPECT_NE(ui.Komunikaty[i].Tekst.find(c.said[i]), std::string::npos) << ui.Komunikaty[i].Tekst;
        if (!c.header) {
            ExpectRefusedKeepingFields(ui, f, path, before);
            continue;
        }
        ui.Komunikaty.clear();
        EXPECT_EQ(Names(*f.source->GetPola()), c.fields);

        // Each field holds its own column of the file, record by record.
        std::map<std::string, std::vector<std::string>> judged;
        {
            std::istringstream lines(testsupport::RunPythonIn(
                dir,
                "import csv, sys\n"
                "rows = list(csv.reader(open(sys.argv[1], newline=''), delimiter=';'))\n"
                "for i, name in enumerate(rows[0]):\n"
                "    print('\\t'.join([name] + [r[i] for r in rows[1:]]))\n",
                {path}));
            for (std::string line; std::getline(lines, line);) {
                std::istringstream cells(line);
                std::string name, cell;
                std::getline(cells, name, '\t');
                while (std::getline(cells, cell, '\t'))
                    judged[name].push_back(cell);
            }
        }
        const std::vector<int32_t> records = Walk(*f.source);
        ASSERT_EQ(records.size(), 5u);
        for (const std::string& field : c.fields) {
            ASSERT_EQ(judged.count(field), 1u) << field;
            for (size_t i = 0; i < records.size(); ++i)
                EXPECT_EQ(f.Value(field, records[i]).AsString(), judged[field][i]) << field << " record " << i;
        }
        if (!c.loads)
            continue;
        for (size_t i = 0; i < records.size(); ++i) {
            const TGIS_Shape* point = f.layer->PobierzWarstweGIS()->GetShape(f.source->PobierzUID(records[i]));
            ASSERT_NE(point, nullptr);
            EXPECT_EQ(point->GetCentroid().X, std::stod(judged["X"][i])) << i;
            EXPECT_EQ(point->GetCentroid().Y, std::stod(judged["Y"][i])) << i;
        }
    }
}

// Files of rows written by Python's csv module, ';' between fields.
void WriteCsv(const testsupport::TempDir& dir,
              const std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>>& files)
{
    std::string packed;
    for (const auto& [path, rows] : files) {
        packed += path;
        for (const std::vector<std::string>& row : rows) {
            packed += "\n";
            for (size_t i = 0; i < row.size(); ++i)
                packed += row[i] + (i + 1 < row.size() ? "\t" : "");
        }
        packed += "\f";
    }
    packed.pop_back();
    testsupport::RunPythonIn(dir,
                             "import csv, sys\n"
                             "for f in sys.argv[1].split('\\f'):\n"
                             "    path, *rows = f.split('\\n')\n"
                             "    with open(path, 'w', newline='') as out:\n"
                             "        w = csv.writer(out, delimiter=';')\n"
                             "        for row in rows:\n"
                             "            w.writerow(row.split('\\t'))\n",
                             {packed});
}

// The file's columns as Python's csv module reads them, in file order.
std::vector<std::pair<std::string, std::vector<std::string>>> ReadCsv(const testsupport::TempDir& dir,
                                                                      const std::string& path)
{
    std::istringstream lines(testsupport::RunPythonIn(
        dir,
        "import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline=''), delimiter=';'))\n"
        "for i in range(max(len(r) for r in rows)):\n"
        "    print('\\t'.join(r[i] if i < len(r) else '' for r in rows))\n",
        {path}));
    std::vector<std::pair<std::string, std::vector<std::string>>> columns;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream cells(line);
        std::string cell;
        std::getline(cells, cell, '\t');
        columns.emplace_back(cell, std::vector<std::string>{});
        while (std::getline(cells, cell, '\t'))
            columns.back().second.push_back(cell);
    }
    return columns;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A point layer on ID;X;Y;W;V whose file gains or changes a column: its
// columns are told apart by the rule its fields are found by (case and end
// blanks ignored), so a header naming two columns alike by it is refused in
// words, at the first read as at a later one; a column that comes, wherever
// it comes, never renames or drops one the layer holds, and one that comes
// under the name of a held column is refused, since the two could only be
// told apart by their order; names alike only by a wider case mapping (ß and
// SS, the ligature ﬁ and FI) are two fields; a file without a header whose
// column count changed is refused. Python's csv module writes every file
// and reads it back as the judge. A "#" in a column's key ends its name in
// the header, so that two columns of one name hold different values.
TEST(FileDataSource, ColumnsAreToldApartByTheFieldRuleAndNoneIsRenamed)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::map<std::string, std::vector<std::string>> values = {
        {"ID", {"1", "2", "3"}},          {"X", {"10.5", "11.5", "12.5"}},  {"Y", {"50.25", "51.25", "52.25"}},
        {"W", {"w1", "w2", "w3"}},        {"V", {"7", "14", "21"}},         {"x", {"-999", "-888", "-777"}},
        {"X ", {"-555", "-444", "-333"}}, {"V3", {"300", "301", "302"}},    {"X1", {"-1", "-2", "-3"}},
        {"v", {"70", "140", "210"}},      {"Y2", {"-70", "-80", "-90"}},    {"X#2", {"-70", "-71", "-72"}},
        {"Straße", {"1001", "1002", "1003"}}, {"STRASSE", {"2001", "2002", "2003"}},
        {"ﬁeld", {"f1", "f2", "f3"}},     {"FIELD", {"F1", "F2", "F3"}},    {"Q", {"q1", "q2", "q3"}},
        {"Q#2", {"Q1", "Q2", "Q3"}},
    };
    const auto rows = [&](const std::vector<std::string>& columns, bool header) {
        std::vector<std::vector<std::string>> out;
        if (header) {
            out.emplace_back();
            for (const std::string& c : columns)
                out.back().push_back(c.substr(0, c.find('#')));
        }
        for (size_t r = 0; r < 3; ++r) {
            out.emplace_back();
            for (const std::string& c : columns)
                out.back().push_back(values.at(c)[r]);
        }
        return out;
    };
    const std::vector<std::string> first = {"ID", "X", "Y", "W", "V"};
    const struct {
        const char* name;
        bool header;
        std::vector<std::string> now;
        bool loads;
        std::vector<std::string> columns; // PolaPlik afterwards, when it loads
        std::vector<std::string> fields;  // Pola afterwards, when it loads
        std::vector<std::string> said;    // fragments of the one message
        bool refusedAsNew = true;         // read for the first time, refused the same way
    } cases[] = {
        {"x before X", true, {"x", "ID", "X", "Y", "W", "V"}, false, {}, {},
         {"ma kolumny \"x\" i \"X\", których nazwy różnią się tylko wielkością liter"}},
        {"\"X \" before X", true, {"X ", "ID", "X", "Y", "W", "V"}, false, {}, {},
         {"ma kolumny \"X \" i \"X\""}},
        {"v after V", true, {"ID", "X", "Y", "W", "V", "v"}, false, {}, {}, {"ma kolumny \"V\" i \"v\""}},
        {"V3 before the others, ID gone", true, {"V3", "W", "X", "Y", "V"}, true, {"V3", "W", "X", "Y", "V"},
         {"X", "Y", "W", "V", "V3"},
         {"nowe pole: V3.", "Pole \"ID\" nie jest juz dostępne w zródle danych warstwy \"Plik\""}},
        {"X1 before X", true, {"X1", "ID", "X", "Y", "W", "V"}, true, {"X1", "ID", "X", "Y", "W", "V"},
         {"ID", "X", "Y", "W", "V", "X1"}, {"nowe pole: X1."}},
        {"Y2 between X and Y", true, {"ID", "X", "Y2", "Y", "W", "V"}, true, {"ID", "X", "Y2", "Y", "W", "V"},
         {"ID", "X", "Y", "W", "V", "Y2"}, {"nowe pole: Y2."}},
        // The field rule reads X from the column now spelt x.
        {"X spelt x", true, {"ID", "x", "Y", "W", "V"}, true, first, first, {}},
        // A column of a held name, in front of it or after the others: the
        // Part's numbering would hand the held field to whichever came first.
        {"X added in front of X", true, {"ID", "X#2", "X", "Y", "W", "V"}, false, {}, {},
         {"ma więcej niż jedną kolumnę o nazwie \"X\" (kolumny nr 2, 3), a warstwa czyta już pole \"X\""}, false},
        {"X added after the others", true, {"ID", "X", "Y", "W", "V", "X#2"}, false, {}, {},
         {"ma więcej niż jedną kolumnę o nazwie \"X\" (kolumny nr 2, 6)"}, false},
        // Exactly equal names that are all new are numbered.
        {"Q twice, both new", true, {"ID", "X", "Y", "W", "V", "Q", "Q#2"}, true,
         {"ID", "X", "Y", "W", "V", "Q", "Q1"}, {"ID", "X", "Y", "W", "V", "Q", "Q1"},
         {"nowe pole: Q.", "nowe pole: Q1."}},
        {"Straße and STRASSE come", true, {"ID", "Straße", "X", "Y", "W", "V", "STRASSE"}, true,
         {"ID", "Straße", "X", "Y", "W", "V", "STRASSE"}, {"ID", "X", "Y", "W", "V", "Straße", "STRASSE"},
         {"nowe pole: Straße.", "nowe pole: STRASSE."}},
        {"ﬁeld and FIELD come", true, {"FIELD", "ID", "X", "Y", "W", "V", "ﬁeld"}, true,
         {"FIELD", "ID", "X", "Y", "W", "V", "ﬁeld"}, {"ID", "X", "Y", "W", "V", "FIELD", "ﬁeld"},
         {"nowe pole: FIELD.", "nowe pole: ﬁeld."}},
        {"no header, one column more at the end", false, {"ID", "X", "Y", "W", "V", "V3"}, false, {}, {},
         {"zmieniła się z 5 na 6"}},
        {"no header, one column more in front", false, {"V3", "ID", "X", "Y", "W", "V"}, false, {}, {},
         {"zmieniła się z 5 na 6"}},
    };
    // Each case's file as it was and as it is now.
    std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> files;
    for (size_t i = 0; i < std::size(cases); ++i) {
        files.emplace_back(dir.file("przed" + std::to_string(i) + ".csv"), rows(first, cases[i].header));
        files.emplace_back(dir.file("teraz" + std::to_string(i) + ".csv"), rows(cases[i].now, cases[i].header));
    }
    WriteCsv(dir, files);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("punkty.csv");
        std::filesystem::copy_file(files[2 * k].first, path, std::filesystem::copy_options::overwrite_existing);
        FileLayer<TPlikCSVZrodloDanych> f(path);
        LoadPoints(f, c.header);
        ASSERT_FALSE(f.layer->BladLadowania);
        ASSERT_TRUE(ui.Komunikaty.empty()) << ui.Teksty().front();
        const std::vector<std::string> before = Names(*f.source->GetPola());

        std::filesystem::copy_file(files[2 * k + 1].first, path, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
        f.layer->Przeladuj();
        EXPECT_EQ(f.layer->BladLadowania, !c.loads);
        ASSERT_EQ(ui.Komunikaty.size(), c.said.empty() ? 0u : 1u) << ::testing::PrintToString(ui.Teksty());
        for (const std::string& said : c.said)
            EXPECT_NE(ui.Komunikaty[0].Tekst.find(said), std::string::npos) << ui.Komunikaty[0].Tekst;
        if (!c.loads) {
            ExpectRefusedKeepingFields(ui, f, path, before);
            // Read for the first time, the file is refused the same way.
            if (c.header && c.refusedAsNew) {
                FileLayer<TPlikCSVZrodloDanych> fresh(path);
                fresh.source->Naglowek = true;
                fresh.Load();
                EXPECT_TRUE(fresh.layer->BladLadowania);
                ASSERT_EQ(ui.Komunikaty.size(), 1u) << ::testing::PrintToString(ui.Teksty());
                EXPECT_NE(ui.Komunikaty[0].Tekst.find(c.said[0]), std::string::npos) << ui.Komunikaty[0].Tekst;
                ui.Komunikaty.clear();
            }
            continue;
        }
        ui.Komunikaty.clear();
        EXPECT_EQ(Names(*f.source->GetPolaPlik()), c.columns);
        EXPECT_EQ(Names(*f.source->GetPola()), c.fields);

        // Each field reads the one column of the file its name names by the
        // field rule, record by record, and the points stand on X and Y.
        // Repeats of a name are numbered as the layer numbers new columns.
        auto judged = ReadCsv(dir, path);
        std::map<std::string, int> seen;
        for (auto& [name, cells] : judged)
            if (const int n = seen[name]++)
                name += std::to_string(n);
        const auto column = [&](const std::string& field) -> const std::vector<std::string>* {
            const std::vector<std::string>* found = nullptr;
            for (const auto& [name, cells] : judged)
                if (Lower(name) == Lower(field)) {
                    EXPECT_EQ(found, nullptr) << field << " names two columns";
                    found = &cells;
                }
            return found;
        };
        const std::vector<int32_t> records = Walk(*f.source);
        ASSERT_EQ(records.size(), 3u);
        for (const std::string& field : c.fields) {
            const std::vector<std::string>* cells = column(field);
            ASSERT_NE(cells, nullptr) << field;
            for (size_t i = 0; i < records.size(); ++i)
                EXPECT_EQ(f.Value(field, records[i]).AsString(), (*cells)[i]) << field << " record " << i;
        }
        for (size_t i = 0; i < records.size(); ++i) {
            const TGIS_Shape* point = f.layer->PobierzWarstweGIS()->GetShape(f.source->PobierzUID(records[i]));
            ASSERT_NE(point, nullptr);
            EXPECT_EQ(point->GetCentroid().X, std::stod((*column("X"))[i])) << i;
            EXPECT_EQ(point->GetCentroid().Y, std::stod((*column("Y"))[i])) << i;
        }
    }
}

// The first read of a header whose names are alike only by a case mapping
// that changes their length (ß to SS, the ligature ﬁ to FI): each is a field
// of its own, and the source, the layer's objects and a second read give
// each field its own column. Python's csv module writes the file and judges.
TEST(FileDataSource, NamesAlikeOnlyByAWiderCaseMappingReadTheirOwnColumns)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::string path = dir.file("ulice.csv");
    const std::vector<std::string> names = {"ID", "Straße", "STRASSE", "ﬁeld", "FIELD", "X", "Y"};
    WriteCsv(dir, {{path,
                    {names,
                     {"1", "1001", "2001", "f1", "F1", "10.5", "50.5"},
                     {"2", "1002", "2002", "f2", "F2", "11.5", "51.5"}}}});
    const auto judged = ReadCsv(dir, path);
    ASSERT_EQ(judged.size(), names.size());
    FileLayer<TPlikCSVZrodloDanych> f(path);
    LoadPoints(f, true);
    for (const char* pass : {"first read", "read again"}) {
        SCOPED_TRACE(pass);
        ASSERT_FALSE(f.layer->BladLadowania) << ::testing::PrintToString(ui.Teksty());
        EXPECT_TRUE(ui.Komunikaty.empty()) << ::testing::PrintToString(ui.Teksty());
        EXPECT_EQ(Names(*f.source->GetPola()), names);
        TGIS_LayerVector* kernel = f.layer->PobierzWarstweGIS();
        const std::vector<int32_t> records = Walk(*f.source);
        ASSERT_EQ(records.size(), 2u);
        for (const auto& [name, cells] : judged)
            for (size_t i = 0; i < records.size(); ++i) {
                EXPECT_EQ(f.Value(name, records[i]).AsString(), cells[i]) << name;
                const TGIS_Shape* shape = kernel->GetShape(f.source->PobierzUID(records[i]));
                ASSERT_NE(shape, nullptr);
                EXPECT_EQ(shape->GetField(name).AsString(), cells[i]) << name;
            }
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
        f.layer->Przeladuj();
    }
}

// A header whose repeated names the layer numbered (A, A1) reads again as
// it was while the file has them as often; a third column of the name, one
// of three gone, or two new columns whose numbering lands on a held field
// (B, B1 over a held B1), could be told from the held ones by their order
// only and are refused, naming the file, the columns and the field.
TEST(FileDataSource, RepeatedNamesReadAgainAsTheyWereOrAreRefused)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::string path = dir.file("powt.csv");
    // Each column's cells are its row and place, so that no two agree.
    const auto write = [&](const std::vector<std::string>& header) {
        std::vector<std::vector<std::string>> rows = {header};
        for (int r = 1; r <= 2; ++r) {
            rows.emplace_back();
            for (size_t c = 0; c < header.size(); ++c)
                rows.back().push_back(header[c] == "X" || header[c] == "Y" ? std::to_string(r) + ".5"
                                                                           : std::to_string(100 * r + int(c)));
        }
        const bool existed = std::filesystem::exists(path);
        const auto before = existed ? std::filesystem::last_write_time(path) : std::filesystem::file_time_type();
        WriteCsv(dir, {{path, rows}});
        if (existed)
            std::filesystem::last_write_time(path, before + std::chrono::seconds(2));
    };
    const struct {
        const char* name;
        std::vector<std::string> first, now;
        std::vector<std::string> fields; // Pola after the first read
        const char* refused;             // a fragment of the refusal; nullptr: read as before
    } cases[] = {
        {"A twice, read again", {"ID", "A", "X", "A", "Y"}, {"ID", "A", "X", "A", "Y"},
         {"ID", "A", "X", "A1", "Y"}, nullptr},
        {"A twice, then three times", {"ID", "A", "X", "A", "Y"}, {"ID", "A", "A", "X", "A", "Y"},
         {"ID", "A", "X", "A1", "Y"},
         "ma więcej niż jedną kolumnę o nazwie \"A\" (kolumny nr 2, 3, 5), a warstwa czyta już pole \"A\""},
        {"B1 held, then B twice", {"ID", "B1", "X", "Y"}, {"ID", "B", "X", "B", "Y"}, {"ID", "B1", "X", "Y"},
         "ma więcej niż jedną kolumnę o nazwie \"B\" (kolumny nr 2, 4), a warstwa czyta już pole \"B1\""},
        // One of three gone: which one, the order cannot tell, and the
        // fields read in order would each take the next one's values.
        {"A three times, then twice", {"ID", "A", "X", "A", "A", "Y"}, {"ID", "A", "X", "A", "Y"},
         {"ID", "A", "X", "A1", "A2", "Y"},
         "ma więcej niż jedną kolumnę o nazwie \"A\" (kolumny nr 2, 4), a warstwa czyta już pole \"A2\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        write(c.first);
        FileLayer<TPlikCSVZrodloDanych> f(path);
        LoadPoints(f, true);
        ASSERT_FALSE(f.layer->BladLadowania) << ::testing::PrintToString(ui.Teksty());
        ASSERT_TRUE(ui.Komunikaty.empty()) << ::testing::PrintToString(ui.Teksty());
        ASSERT_EQ(Names(*f.source->GetPola()), c.fields);

        write(c.now);
        f.layer->Przeladuj();
        EXPECT_EQ(f.layer->BladLadowania, c.refused != nullptr);
        if (c.refused) {
            ASSERT_EQ(ui.Komunikaty.size(), 1u) << ::testing::PrintToString(ui.Teksty());
            EXPECT_NE(ui.Komunikaty[0].Tekst.find(c.refused), std::string::npos) << ui.Komunikaty[0].Tekst;
            ExpectRefusedKeepingFields(ui, f, path, c.fields);
            continue;
        }
        EXPECT_TRUE(ui.Komunikaty.empty()) << ::testing::PrintToString(ui.Teksty());
        EXPECT_EQ(Names(*f.source->GetPola()), c.fields);
        // The numbered field keeps its column: the second A.
        const auto judged = ReadCsv(dir, path);
        const std::vector<int32_t> records = Walk(*f.source);
        ASSERT_EQ(records.size(), 2u);
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(f.Value("A", records[i]).AsString(), judged[1].second[i]);
            EXPECT_EQ(f.Value("A1", records[i]).AsString(), judged[3].second[i]);
        }
    }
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
