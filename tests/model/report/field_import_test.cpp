// The field import on real databases: shops of one table receive the sums
// and counts of the clients within a radius, each in a column of its own
// added inside one transaction. shapely judges the values, the databases'
// own clients the columns.
#include "model/report/field_import.h"

#include "kernel/odbc/odbc_connection.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/spatial_fields.h"
#include "model/sources/database_source.h"
#include "model/sources/field_write_definition.h"
#include "model/sources/map_data_source.h"
#include "platform/program_folder.h"
#include "harness/postgres_server.h"
#include "support/fake_ui_services.h"
#include "support/model/test_report.h"
#include "support/test_databases.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace {

using testsupport::ShellQuote;

// Shops and clients, the clients kept clear of the circles' edges (the
// circle is a polygon) and of 0, which a point layer of a table takes for
// a missing coordinate; for each shop what shapely finds within 300:
// the clients' turnover summed, and their count.
const char* const kDane = R"(
import random, sys
from shapely.geometry import Point
random.seed(7)
sklepy = [(1, 'Centrum', 10000.0, 10000.0), (2, 'Wschod', 11000.0, 10000.0), (3, 'Polnoc', 10000.0, 11000.0),
          (4, 'Pustkowie', 15000.0, 15000.0)]
klienci = []
while len(klienci) < 60:
    x, y = random.uniform(9600, 11400), random.uniform(9600, 11400)
    if any(270 < Point(x, y).distance(Point(sx, sy)) < 330 for _, _, sx, sy in sklepy):
        continue
    klienci.append((len(klienci) + 1, x, y, random.randint(1, 1000), random.randint(1, 5)))
with open(sys.argv[1], 'w') as f:
    f.write('CREATE TABLE sklepy (id integer PRIMARY KEY, nazwa varchar(20), x double precision, y double precision);\n')
    f.write('CREATE TABLE klienci (id integer PRIMARY KEY, x double precision, y double precision, obrot integer, waga integer);\n')
    for s in sklepy:
        f.write("INSERT INTO sklepy VALUES (%d, '%s', %r, %r);\n" % s)
    for k in klienci:
        f.write('INSERT INTO klienci VALUES (%d, %r, %r, %d, %d);\n' % k)
for i, _, sx, sy in sklepy:
    kolo = Point(sx, sy).buffer(300)
    w = [k for k in klienci if kolo.contains(Point(k[1], k[2]))]
    print(i, sum(k[3] for k in w), len(w))
)";

// One entry of the import file; the properties left out keep their
// defaults.
struct Wpis {
    std::string nazwa;
    // Keyed by name so that a test can replace one property of a ready entry. The map also fixes
    // the order in the file: by name, not as listed in the initializer.
    std::map<std::string, std::pair<std::string, std::string>> wlasciwosci; // name -> (type, value)
};

// Builds the whole import file as text: one collection element whose customdata holds an item
// element per entry. Names and values are inserted as they are, so they must not contain
// characters that XML reserves.
std::string PlikImportu(const std::vector<Wpis>& wpisy)
{
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>\r\n<classes>\r\n"
      << "  <class classname=\"TPolaDoImportuCollection\" name=\"TPolaDoImportuCollection\">\r\n"
      << "    <properties/>\r\n    <customdata>\r\n";
    int n = 0;
    for (const Wpis& w : wpisy) {
        x << "      <class classname=\"TPolaDoImportuCollectionItem\" name=\"Item_" << ++n << "\">\r\n"
          << "        <properties>\r\n"
          << "          <property name=\"Nazwa\" type=\"String\">" << w.nazwa << "</property>\r\n";
        for (const auto& [nazwa, wartosc] : w.wlasciwosci)
            x << "          <property name=\"" << nazwa << "\" type=\"" << wartosc.first << "\">" << wartosc.second
              << "</property>\r\n";
        x << "        </properties>\r\n      </class>\r\n";
    }
    x << "    </customdata>\r\n  </class>\r\n</classes>\r\n";
    return x.str();
}

// The sum of the clients' turnover within 300 of each shop.
Wpis Suma(const std::string& nazwa = "SUMA_OBROTU", const std::string& kolumna = "suma_obrotu")
{
    // The field name and the column name are parameters because the tests vary them separately,
    // for instance two fields that claim the same column.
    return {nazwa,
            {{"Alias", {"String", "Suma obrotu"}},
             {"TypGIS", {"Enumeration", "gisFieldTypeFloat"}},
             {"WarstwaPrzeszukiwana", {"String", "klienci"}},
             {"PoleWartosci", {"String", "obrot"}},
             {"Promien", {"Integer", "300"}},
             {"KolorKola", {"Integer", "255"}},
             {"Agregacja", {"Enumeration", "agSuma"}},
             {"NazwaKolumny", {"String", kolumna}},
             {"TypKolumny", {"String", "Numeric"}},
             {"Wielkosc", {"Integer", "12"}},
             {"Precyzja", {"Integer", "2"}}}};
}

// The number of clients within 300.
Wpis Liczba()
{
    // Leaves out Alias, KolorKola, Wielkosc and Precyzja on purpose: the file test reads this
    // entry second and checks that Alias stays as constructed.
    return {"LICZBA_KLIENTOW",
            {{"TypGIS", {"Enumeration", "gisFieldTypeNumber"}},
             {"WarstwaPrzeszukiwana", {"String", "klienci"}},
             {"PoleWartosci", {"String", "obrot"}},
             {"Promien", {"Integer", "300"}},
             {"Agregacja", {"Enumeration", "agLiczbaElementow"}},
             {"NazwaKolumny", {"String", "liczba_klientow"}},
             {"TypKolumny", {"String", "Integer"}}}};
}

// Sets up one database per test with the shops and clients of the script, a report with a point
// layer on each table, and the results shapely expects. The parameter is the kind of database.
// SetUp records the shop layer's fields and the table's columns, and the tests compare against
// those records after an import.
class FieldImport : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // One run of the script gives both halves of the test: the SQL goes to the file named in
        // its argument, the expected results to standard output, one line per shop with id, sum
        // and count.
        testsupport::WriteFile(dir_.file("dane.py"), kDane);
        std::string wynik, bledy;
        ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + ShellQuote(dir_.file("dane.py")) + " " +
                                       ShellQuote(dir_.file("dane.sql")),
                                   &wynik, &bledy),
                  0)
            << bledy;
        for (const std::string& linia : testsupport::Lines(wynik)) {
            std::istringstream in(linia);
            int id = 0;
            double suma = 0;
            int liczba = 0;
            in >> id >> suma >> liczba;
            oczekiwane_[id] = {suma, liczba};
        }
        // Lines that could not be parsed would share the key 0 or be missing, so four distinct ids
        // show that the output was read.
        ASSERT_EQ(oczekiwane_.size(), 4u);
        baza_ = testsupport::OpenTestDatabase(GetParam(), dir_.path().string());
        // The tables must exist before the layers are made, since making a layer already loads it,
        // as the BladLadowania checks show.
        ASSERT_TRUE(baza_.Klient(testsupport::ReadFile(dir_.file("dane.sql"))));
        sklepy_ = WarstwaPunktowZTabeli(*raport_.GetWarstwy(), baza_.Polaczenie, "sklepy");
        klienci_ = WarstwaPunktowZTabeli(*raport_.GetWarstwy(), baza_.Polaczenie, "klienci");
        ASSERT_FALSE(sklepy_->BladLadowania);
        ASSERT_FALSE(klienci_->BladLadowania);
        // Recorded only after the layers have loaded: before that there would be no shop fields to
        // compare with.
        polaPrzed_ = NazwyPol();
        kolumnyPrzed_ = baza_.Kolumny("sklepy");
    }

    // The cast is unchecked and holds only because sklepy_ was made from a database table. It must
    // not be called before SetUp has created that layer.
    TBazaDanych& Baza() { return *static_cast<TBazaDanych*>(sklepy_->GetZrodloDanych()); }

    // Keeps the order of the collection, so a comparison also shows where a new field was put.
    std::vector<std::string> NazwyPol()
    {
        std::vector<std::string> nazwy;
        TPoleZrodlaDanychCollection* pola = sklepy_->GetZrodloDanych()->GetPola();
        for (int i = 0; i < pola->Count(); ++i)
            nazwy.push_back(pola->PobierzPole(i)->GetNazwa());
        return nazwy;
    }

    // Reads the file as the field-import command does and imports into
    // the shops.
    bool Importuj(const std::vector<Wpis>& wpisy, TWarstwaCollectionItem* cel = nullptr)
    {
        // Each call overwrites the file of the one before, so a test can import several times from
        // the same folder.
        testsupport::WriteFile(dir_.file("PolaDoImportu.xml"), PlikImportu(wpisy));
        // Lives only for this call. What the tests inspect afterwards is therefore held by the
        // layer and the table, not by the import definition.
        TPolaDoImportuCollection pola;
        // A file that cannot be read and a refused import both return false; the tests tell them
        // apart by the messages in ui_.
        if (!WczytajPolaDoImportu(pola, dir_.file("PolaDoImportu.xml")))
            return false;
        // The target layer is not part of the file and has to be set between reading and
        // importing. A null cel means the shops.
        pola.WarstwaDocelowa = cel ? cel : sklepy_;
        return pola.Importuj();
    }

    // Nothing of the import is left: the fields, the table's columns, and
    // the layer still reads its rows.
    void NicSieNieZmienilo()
    {
        // Both sides are compared because they can fail apart: a field may stay in the layer
        // without its column, or a column in the table without its field.
        EXPECT_EQ(NazwyPol(), polaPrzed_);
        EXPECT_EQ(baza_.Kolumny("sklepy"), kolumnyPrzed_);
        EXPECT_TRUE(Baza().ZapytanieGlowne().Active());
        // A transaction left open by a failed import would fail here. For the same reason this
        // helper cannot be used while a test holds pending edits of its own.
        EXPECT_FALSE(Baza().Polaczenie->InTransaction());
        int rekordy = 0;
        // Walks the records until -1 marks the end; the four shops must all still be reachable.
        for (int32_t r = Baza().PobierzPierwszy(); r != -1; r = Baza().PobierzNastepny())
            ++rekordy;
        EXPECT_EQ(rekordy, 4);
    }

    FakeUiServices ui_;
    testsupport::TempDir dir_;
    testsupport::TestDatabase baza_;
    // Declared after the database and the folder, so it is destroyed before them and the layers go
    // while both still exist.
    TRaportCollectionItem raport_;
    TWarstwaCollectionItem* sklepy_ = nullptr;
    TWarstwaCollectionItem* klienci_ = nullptr;
    // Shop id to the turnover sum and the number of clients within the radius.
    std::map<int, std::pair<double, int>> oczekiwane_;
    std::vector<std::string> polaPrzed_;
    std::vector<std::string> kolumnyPrzed_;
};

// Each TEST_P below runs once per name; the name reaches OpenTestDatabase through GetParam().
INSTANTIATE_TEST_SUITE_P(Bazy, FieldImport, ::testing::Values("SQLite", "PostgreSQL"));

TEST_P(FieldImport, AddsTheColumnsInOneStepAndComputesTheFields)
{
    // The order of the entries matters: the new columns and the new fields are expected at the
    // end, in this order.
    ASSERT_TRUE(Importuj({Suma(), Liczba()})) << testing::PrintToString(ui_.Teksty());
    EXPECT_TRUE(ui_.Komunikaty.empty()) << testing::PrintToString(ui_.Teksty());

    std::vector<std::string> kolumny = kolumnyPrzed_;
    kolumny.push_back("suma_obrotu");
    kolumny.push_back("liczba_klientow");
    EXPECT_EQ(baza_.Kolumny("sklepy"), kolumny);
    std::vector<std::string> pola = polaPrzed_;
    pola.push_back("SUMA_OBROTU");
    pola.push_back("LICZBA_KLIENTOW");
    EXPECT_EQ(NazwyPol(), pola);

    // The new field is a spatial field written back into its column, keyed
    // by the table's first column.
    auto* suma = dynamic_cast<TPoleZaleznePrzestrzennieCollectionItem*>(Baza().GetPola()->ZnajdzPole("SUMA_OBROTU"));
    // Null covers two failures at once, a field that is missing and a field of another class. The
    // test has to stop here because the lines below dereference it.
    ASSERT_NE(suma, nullptr);
    // The entry in the file names no relation, so this value is not something read from it.
    EXPECT_EQ(suma->RodzajRelacji, rwZawieraWKole);
    EXPECT_EQ(suma->GetAlias(), "Suma obrotu");
    EXPECT_EQ(suma->KolorKola, 255);
    EXPECT_TRUE(suma->GetZapisDefiniowany());
    EXPECT_EQ(suma->GetDefinicjaZapisu()->NazwaTabeli, "sklepy");
    EXPECT_EQ(suma->GetDefinicjaZapisu()->NazwaKolumnyTabeli, "suma_obrotu");
    // Asserted before the condition is fetched by index. The condition pairs a column of the table
    // with a field of the source, which decides the row a value is written to; both are called id
    // here.
    ASSERT_EQ(suma->GetDefinicjaZapisu()->GetWarunkiLaczace()->Count(), 1);
    EXPECT_EQ(suma->GetDefinicjaZapisu()->GetWarunkiLaczace()->PobierzWarunek(0)->PoleKluczTabela, "id");
    EXPECT_EQ(suma->GetDefinicjaZapisu()->GetWarunkiLaczace()->PobierzWarunek(0)->PoleKluczZrodloDanych, "id");

    // The values equal shapely's, on the layer and, once the layer's edits
    // are saved, in the table as its own client reads it.
    for (int32_t r = Baza().PobierzPierwszy(); r != -1; r = Baza().PobierzNastepny()) {
        Variant id, s, n;
        Baza().PobierzWartosc("id", r, id);
        Baza().PobierzWartosc("SUMA_OBROTU", r, s);
        Baza().PobierzWartosc("LICZBA_KLIENTOW", r, n);
        // Shop 4 is the case to watch: it lies at 15000, 15000 while no client goes beyond 11400,
        // so nothing is found and the result must be 0 and 0, not Null.
        ASSERT_FALSE(s.IsNull() || n.IsNull()) << id.AsInteger();
        // The turnovers are whole numbers, so their sums are exact and two decimal places in the
        // column lose nothing.
        EXPECT_DOUBLE_EQ(s.AsDouble(), oczekiwane_.at(id.AsInteger()).first) << id.AsInteger();
        EXPECT_EQ(n.AsInteger(), oczekiwane_.at(id.AsInteger()).second) << id.AsInteger();
    }
    ASSERT_TRUE(Baza().ZapiszTrwaleZmiany(false));
    for (std::string linia :
         testsupport::Lines(baza_.Wynik("SELECT id, suma_obrotu, liczba_klientow FROM sklepy ORDER BY id"))) {
        // The client's output separates columns with a bar; a row such as 1|250|3 becomes 1 250 3
        // and can be read with stream extraction.
        std::replace(linia.begin(), linia.end(), '|', ' ');
        std::istringstream in(linia);
        int id = 0, n = 0;
        double s = 0;
        in >> id >> s >> n;
        EXPECT_DOUBLE_EQ(s, oczekiwane_.at(id).first) << linia;
        EXPECT_EQ(n, oczekiwane_.at(id).second) << linia;
    }
}

TEST_P(FieldImport, AFailingEntryTakesBackEveryColumnAndField)
{
    // The second entry's column is the first's: the database refuses the
    // second ALTER, and the first column goes with the rollback.
    EXPECT_FALSE(Importuj({Suma(), Suma("DRUGA_SUMA", "suma_obrotu")}));
    // back() on an empty list is undefined, so the test stops if no message was shown.
    ASSERT_FALSE(ui_.Komunikaty.empty());
    EXPECT_NE(ui_.Komunikaty.back().Tekst.find("Próba dodania kolumny \"suma_obrotu\" do tabeli \"sklepy\""),
              std::string::npos)
        << ui_.Komunikaty.back().Tekst;
    // The first entry was valid on its own, so this also shows that its field and its column do
    // not outlive the failure of the second.
    NicSieNieZmienilo();

    // The layer's pending edits: No stops before anything is added, Yes
    // saves them first.
    ui_.Komunikaty.clear();
    // The change is made on the layer's own connection and left uncommitted, which is the state in
    // which the import has to ask before it goes on.
    Baza().RozpocznijTransakcje();
    Baza().Polaczenie->Execute("UPDATE sklepy SET nazwa = 'Rynek' WHERE id = 1");
    // Prepares the answer for a question containing this text; false stands for No. It must be set
    // before the import that asks.
    ui_.OczekujPytania("Kreator nie może dodac nowej kolumny", false);
    EXPECT_FALSE(Importuj({Suma()}));
    EXPECT_EQ(ui_.Teksty().back(), "Proces nie może być kontynuowany dopóki nie zostanie zapisana warstwa");
    // Only the columns are compared here, because the full check also demands that no transaction
    // is open, and the next line demands the opposite.
    EXPECT_EQ(baza_.Kolumny("sklepy"), kolumnyPrzed_);
    // Answering No must not cost the user the pending change: it is neither saved nor rolled back.
    EXPECT_TRUE(Baza().Polaczenie->InTransaction());
    ui_.OczekujPytania("Kreator nie może dodac nowej kolumny", true);
    EXPECT_TRUE(Importuj({Suma()}));
    // Both prepared answers were used, so the question came up in each of the two imports.
    EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
    // The renamed shop is read through the database's own client, which shows the edit was really
    // saved. The result is raw output, hence the line break at its end.
    EXPECT_EQ(baza_.Wynik("SELECT nazwa FROM sklepy WHERE id = 1"), "Rynek\n");
    EXPECT_EQ(baza_.Kolumny("sklepy").back(), "suma_obrotu");
}

TEST_P(FieldImport, EachCheckWarnsAndNothingIsAdded)
{
    // A layer whose source read no fields, and one of a map file.
    TWarstwaCollectionItem* bezPol = raport_.GetWarstwy()->DodajWarstwe();
    // The source is a database that was never loaded, so the missing fields are the only reason to
    // refuse this layer.
    bezPol->SetNazwa("bez pól");
    bezPol->UstawZrodloDanych(std::make_unique<TODBCBazaDanych>());
    TWarstwaCollectionItem* mapa = raport_.GetWarstwy()->DodajWarstwe();
    mapa->SetNazwa("mapa");
    mapa->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
    // One field is enough to get past the check for a layer without fields; otherwise that warning
    // would hide the one about the source not being a database.
    mapa->GetZrodloDanych()->GetPola()->DodajPole()->SetNazwa("ID");

    // Takes the entry by value, so the original is untouched, and sets one property, replacing it
    // or adding it when absent. Calls can be nested to change two, as for the weighted mean that
    // also needs PoleWag.
    const auto z = [](Wpis w, const std::string& nazwa, const std::string& typ, const std::string& wartosc) {
        w.wlasciwosci[nazwa] = {typ, wartosc};
        return w;
    };
    // One wrong import and the exact warning it must give; a null cel means the shops layer.
    struct Przypadek {
        Wpis wpis;
        TWarstwaCollectionItem* cel;
        std::string ostrzezenie;
    };
    // Each case departs from a valid import in what its warning describes, so that no other check
    // answers first. A new case should do the same, since the warning is compared as a whole.
    const std::vector<Przypadek> przypadki{
        {z(Suma(), "WarstwaPrzeszukiwana", "String", "brak"), nullptr,
         "W aktywnym raporcie nie istnieje warstwa o nazwie \"brak\""},
        {Suma(), bezPol, "Warstwa \"bez pól\" nie zawiera pól"},
        {z(Suma(), "WarstwaPrzeszukiwana", "String", "sklepy"), nullptr,
         "Warstwa wartości musi byc inna warstwa niz ta do której importowane sa pola"},
        {Suma(), mapa, "Zrodłem danych warstwy do której jest importowane pole nie jest baza danych"},
        {Suma("SUMA OBROTU"), nullptr,
         "Nazwa pola nie może zawierać znaków specyficznych dla kraju oraz spacji.\n\rW obecnej nazwie pola wystepuje "
         "znak \" \" który musi zostać zastąpiony."},
        {Suma("SUMA_OBROTÓW"), nullptr,
         "Nazwa pola nie może zawierać znaków specyficznych dla kraju oraz spacji.\n\rW obecnej nazwie pola wystepuje "
         "znak \"Ó\" który musi zostać zastąpiony."},
        // The name is looked for in the layer that receives the field.
        {Suma("nazwa"), nullptr,
         "W warstwie \"sklepy\" występuje juz pole o nazwie \"nazwa\". Proszę zmienić nazwę pola."},
        {z(Suma(), "PoleWartosci", "String", "brak"), nullptr,
         "W warstwie \"klienci\" nie istnieje pole \"brak\" ktore zostało wskazane jako pole wartości"},
        {z(Suma(), "Promien", "Integer", "0"), nullptr, "Promień pola \"SUMA_OBROTU\" musi byc wiekszy od zera"},
        {z(Suma(), "TypKolumny", "String", " "), nullptr, "Typ pola nie moze byc pusty"},
        {z(Suma(), "TypKolumny", "String", "Integer; DROP TABLE klienci"), nullptr,
         "Typ kolumny \"Integer; DROP TABLE klienci\" pola \"SUMA_OBROTU\" może zawierać tylko litery, cyfry, spacje, "
         "nawiasy i przecinki"},
        {z(z(Suma(), "Agregacja", "Enumeration", "agSredniaWazona"), "PoleWag", "String", "brak"), nullptr,
         "W warstwie \"klienci\" nie istnieje pole brak ktore zostało wskazane jako pole wagi"},
        {z(Suma(), "NazwaKolumny", "String", "nazwa"), nullptr, "Kolumna \"nazwa\" juz istnieje w tabeli \"sklepy\"."},
    };
    for (const Przypadek& p : przypadki) {
        ui_.Komunikaty.clear();
        // The second entry is valid each time. It must not be imported either: its column would
        // show up in the check at the end of the loop.
        EXPECT_FALSE(Importuj({p.wpis, Liczba()}, p.cel)) << p.ostrzezenie;
        // Exactly two messages, the warning of the check and then the notice that names the entry
        // and ends the import. A third would mean that work went on after the refusal.
        ASSERT_EQ(ui_.Komunikaty.size(), 2u) << p.ostrzezenie;
        EXPECT_EQ(ui_.Komunikaty[0].Tekst, p.ostrzezenie);
        EXPECT_EQ(ui_.Komunikaty[0].Rodzaj, TRodzajKomunikatu::Ostrzezenie);
        EXPECT_EQ(ui_.Komunikaty[1].Tekst,
                  "Importowane pole \"" + p.wpis.nazwa + "\" zawiera błędy. Import został przerwany.");
        NicSieNieZmienilo();
        // One of the column types carries a DROP TABLE for klienci, so the table has to answer a
        // query still.
        EXPECT_TRUE(baza_.Klient("SELECT count(*) FROM klienci"));
    }
    // A weighted mean with its weight field passes the checks.
    ui_.Komunikaty.clear();
    // The aggregation is the one refused above, now with a weight column that exists. It also
    // shows that the refused imports left the layer fit for use.
    EXPECT_TRUE(Importuj({z(z(Suma(), "Agregacja", "Enumeration", "agSredniaWazona"), "PoleWag", "String", "waga")}))
        << testing::PrintToString(ui_.Teksty());
}

TEST(FieldImportServer, AServerThatStoppedLeavesTheFieldsAsTheyWereWithTheDriversWords)
{
    // A server of its own, stopped under the import.
    FakeUiServices ui;
    // Declared before the report, so the layers are destroyed first and the server object after
    // them.
    harness::PostgresServer serwer;
    const std::string db = serwer.CreateDatabase();
    serwer.Psql("CREATE TABLE sklepy (id integer PRIMARY KEY, x double precision, y double precision);"
                "INSERT INTO sklepy VALUES (1, 5000, 5000);"
                "CREATE TABLE klienci (id integer PRIMARY KEY, x double precision, y double precision, obrot integer);"
                "INSERT INTO klienci VALUES (1, 5010, 5010, 5);",
                db);
    TRaportCollectionItem raport;
    const std::string polaczenie = serwer.OdbcConnectionString(db) + "Uid=postgres;";
    TWarstwaCollectionItem* sklepy = WarstwaPunktowZTabeli(*raport.GetWarstwy(), polaczenie, "sklepy");
    // The clients layer must be loaded although nothing is computed from it: without it the import
    // would stop at the check for the searched layer and never get to the database.
    ASSERT_FALSE(WarstwaPunktowZTabeli(*raport.GetWarstwy(), polaczenie, "klienci")->BladLadowania);
    ASSERT_FALSE(sklepy->BladLadowania);
    const int pola = sklepy->GetZrodloDanych()->GetPola()->Count();
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("PolaDoImportu.xml"), PlikImportu({Suma()}));
    TPolaDoImportuCollection import;
    ASSERT_TRUE(WczytajPolaDoImportu(import, dir.file("PolaDoImportu.xml")));
    import.WarstwaDocelowa = sklepy;
    // The stop comes after both layers and the file have been read, so the import itself is the
    // first step to meet the dead server.
    serwer.Stop();
    EXPECT_FALSE(import.Importuj());
    // Only the field count is compared; the columns cannot be queried any more.
    EXPECT_EQ(sklepy->GetZrodloDanych()->GetPola()->Count(), pola);
    ASSERT_FALSE(ui.Komunikaty.empty());
    // The driver says what went wrong.
    const std::string& tekst = ui.Komunikaty.back().Tekst;
    EXPECT_NE(tekst.find("zakończył"), std::string::npos) << tekst;
    EXPECT_NE(tekst.find('\r'), std::string::npos) << tekst;
    // The carriage return separates the program's own sentence from the driver's text. The wording
    // after it is not fixed, only that there is some: the difference counts the return itself, so
    // at least ten more bytes must follow.
    EXPECT_GT(tekst.size() - tekst.find('\r'), 10u) << tekst;
}

TEST(FieldImportFile, AMissingOrForeignFileIsAClearErrorAndLeavesNothing)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::string plik = dir.file("PolaDoImportu.xml");
    TPolaDoImportuCollection pola;
    // Nothing has been written to the folder yet, so this is the case of the absent file.
    EXPECT_FALSE(WczytajPolaDoImportu(pola, plik));
    EXPECT_EQ(ui.Teksty(), std::vector<std::string>{"Plik z definicja pól do importu \"" + plik + "\" nie istnieje"});

    const std::string dobry = PlikImportu({Suma(), Liczba()});
    // Replaces the first occurrence in a good file. The text must occur there: otherwise find
    // gives npos and replace throws std::out_of_range, so a change to PlikImportu's layout is
    // noticed here.
    const auto zamien = [&](const std::string& co, const std::string& na) {
        std::string t = dobry;
        t.replace(t.find(co), co.size(), na);
        return t;
    };
    // Files that must be refused: no XML, an item or collection of another class, an unknown
    // enumeration value, another collection name, and inputs that are very long or very deep.
    const std::vector<std::string> zle{
        "to nie jest XML",
        zamien("<class classname=\"TPolaDoImportuCollectionItem\"", "<class classname=\"TWarstwaCollectionItem\""),
        zamien("gisFieldTypeFloat", "gisFieldTypeNieznany"),
        zamien("classname=\"TPolaDoImportuCollection\" name=\"TPolaDoImportuCollection\"",
               "classname=\"TRankingiCollection\" name=\"TPolaDoImportuCollection\""),
        zamien("name=\"TPolaDoImportuCollection\">", "name=\"Inna\">"),
        std::string(100000, '<'),
        [] {
            // Every element is closed again, so the text is well-formed XML. What makes it hard is
            // the depth of 100000 levels, which a reader that calls itself once per level might
            // not survive.
            std::string glebokie = "<classes>";
            for (int i = 0; i < 100000; ++i)
                glebokie += "<class>";
            for (int i = 0; i < 100000; ++i)
                glebokie += "</class>";
            return glebokie + "</classes>";
        }(),
        zamien(
            "<properties>",
            "<properties>" +
                [] {
                    // The same depth made of the expected item class. The first match of the
                    // opening properties tag is in the first entry, since the collection's own is
                    // written as an empty element, so the nesting starts inside an otherwise good
                    // item.
                    std::string glebokie;
                    for (int i = 0; i < 100000; ++i)
                        glebokie += "<class classname=\"TPolaDoImportuCollectionItem\" name=\"Item_1\"><properties>";
                    for (int i = 0; i < 100000; ++i)
                        glebokie += "</properties></class>";
                    return glebokie;
                }()),
    };
    for (const std::string& tekst : zle) {
        ui.Komunikaty.clear();
        testsupport::WriteFile(plik, tekst);
        // Cut to 200 characters because some of these texts have 100000 and more.
        EXPECT_FALSE(WczytajPolaDoImportu(pola, plik)) << tekst.substr(0, 200);
        // The same collection serves every round, and several files have a valid second entry, so
        // zero means that no part of a refused file is kept.
        EXPECT_EQ(pola.Count(), 0);
        ASSERT_EQ(ui.Komunikaty.size(), 1u) << tekst.substr(0, 200);
        // rfind with position 0 matches only at the start, so this fixes the beginning of the
        // message and leaves the reason after the colon open.
        EXPECT_EQ(
            ui.Komunikaty[0].Tekst.rfind("Plik z definicja pól do importu \"" + plik + "\" jest nieprawidłowy: ", 0),
            0u)
            << ui.Komunikaty[0].Tekst;
    }

    // A good file: every property as written, the rest as constructed.
    ui.Komunikaty.clear();
    testsupport::WriteFile(plik, dobry);
    ASSERT_TRUE(WczytajPolaDoImportu(pola, plik));
    EXPECT_TRUE(ui.Komunikaty.empty());
    // Read into the collection that went through all the refusals: two items, with nothing left
    // over from them.
    ASSERT_EQ(pola.Count(), 2);
    const TPolaDoImportuCollectionItem* s = pola.PobierzPole(0);
    EXPECT_EQ(s->Nazwa, "SUMA_OBROTU");
    EXPECT_EQ(s->Alias, "Suma obrotu");
    EXPECT_EQ(s->TypGIS, gisFieldTypeFloat);
    EXPECT_EQ(s->Agregacja, agSuma);
    EXPECT_EQ(s->Promien, 300);
    EXPECT_EQ(s->KolorKola, 255);
    EXPECT_EQ(s->Wielkosc, 12);
    EXPECT_EQ(s->Precyzja, 2);
    // The file does not mention this property, so the value is the one the item was constructed
    // with.
    EXPECT_FALSE(s->RysujPromien);
    // Must not take over "Suma obrotu" from the entry read before it.
    EXPECT_EQ(pola.PobierzPole(1)->Alias, "");
    EXPECT_EQ(pola.PobierzPole(1)->TypGIS, gisFieldTypeNumber);

    SetProgramFolder(dir.path().string());
    EXPECT_EQ(SciezkaPolDoImportu(), dir.path().string() + "/PolaDoImportu.xml");
    // The folder was set through a free function and would otherwise stay set for tests that run
    // later in the same process.
    SetProgramFolder("");
}

} // namespace
