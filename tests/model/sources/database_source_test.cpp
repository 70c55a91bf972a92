/*
 * Drives database sources against real engines: a temporary SQLite file for the fixture's tests, a
 * PostgreSQL server for decimal rounding and logins, and two tests of plain texts and types that
 * open nothing. The usual path is to open a source, build one shape per row, edit through the
 * source or through the shapes, and then ask the database with a separate client. That client sees
 * committed data only, so a check made before ZapiszTrwaleZmiany shows the old value and one made
 * after it the new. Boxes and questions land in FakeUiServices, where a test reads the texts or
 * lays down the answer beforehand. Global parameters, the log and the cipher library are shared by
 * the whole process, so a test that sets them takes them back at its end.
 */
#include "model/sources/database_source.h"

#include <gtest/gtest.h>

#include <cmath>

#include <sql.h>
#include <sqlext.h>

#include "model/sources/field_write_definition.h"
#include "model/base/global_params.h"
#include "model/base/log.h"
#include "model/sources/transakcje_library.h"
#include "database_source_fixture.h"
#include "support/fake_ui_services.h"
#include "support/model/test_data_source.h"
#include "harness/postgres_server.h"
#include "support/test_support.h"
#include "vector/shape.h"

namespace {

using testsupport::ReadFile;
using testsupport::Run;
using testsupport::ShellQuote;
using testsupport::TempDir;

using dbfixture::Sqlite3;
using dbfixture::TekstyKomunikatow;
using dbfixture::ZbudujObiekty;

// gtest builds a new fixture for each test, so each starts from its own file and layer. The
// sources are locals of the tests and hold a pointer to warstwa_; they are gone before the
// fixture's members are destroyed.
class DatabaseSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.file("gminy.db");
        // Three municipalities but only two rows in dane: Zgierz (3, 2021) has no partner there,
        // which gives the tests their missing key. NOT NULL on nazwa is what makes an insert fail
        // on demand.
        Sqlite3(path_, "CREATE TABLE gminy (id INTEGER PRIMARY KEY, nazwa TEXT NOT NULL, ludnosc INTEGER, "
                       "powierzchnia REAL, rok INTEGER);"
                       "INSERT INTO gminy VALUES (1, 'Łódź', 670000, 293.25, 2020), (2, 'Kutno', 43000, 33.59, 2020), "
                       "(3, 'Zgierz', 55000, 42.33, 2021);"
                       "CREATE TABLE dane (gmina_id INTEGER, rok INTEGER, wartosc REAL, PRIMARY KEY (gmina_id, rok));"
                       "INSERT INTO dane VALUES (1, 2020, 10.5), (2, 2020, 20.5);");
    }

    // Only fills in the source and opens nothing, so a test can still change the query or expect
    // the opening to fail. ORDER BY id makes record n the row with id n, which the record numbers
    // used in the tests rely on.
    std::unique_ptr<TODBCBazaDanych> Zrodlo(const std::string& sql = "SELECT * FROM gminy ORDER BY id")
    {
        auto zrodlo = std::make_unique<TODBCBazaDanych>(&warstwa_);
        zrodlo->ODBC = "Driver=SQLite3;Database=" + path_;
        zrodlo->Zapytanie = sql;
        return zrodlo;
    }

    // Returns a source ready for edits. The check is EXPECT and not ASSERT because gtest's ASSERT
    // macros work only in functions returning void; after a failed opening the test therefore runs
    // on, with the boxes' texts in its output.
    std::unique_ptr<TODBCBazaDanych> Otwarte(const std::string& sql = "SELECT * FROM gminy ORDER BY id")
    {
        auto zrodlo = Zrodlo(sql);
        EXPECT_TRUE(zrodlo->OdczytajPola()) << TekstyKomunikatow(ui_);
        ZbudujObiekty(*zrodlo, warstwa_);
        return zrodlo;
    }

    // A field written through a definition into dane.wartosc, its row found
    // by both the municipality and the year.
    void DodajPoleDefiniowane(TBazaDanych& zrodlo)
    {
        // The field is not a column of the query: it is added by hand and marked as the user's
        // own.
        TPoleZrodlaDanychCollectionItem* pole = zrodlo.GetPola()->DodajPole();
        pole->SetNazwa("WARTOSC");
        pole->SetTyp(ftFloat);
        pole->SetTypGIS(gisFieldTypeFloat);
        pole->SetZapisDefiniowany(true);
        pole->SetPoleDodanePrzezUzytkownika(true);
        TPoleDefinicjaZapisu* definicja = pole->GetDefinicjaZapisu();
        definicja->NazwaTabeli = "dane";
        definicja->NazwaKolumnyTabeli = "wartosc";
        // Each condition pairs a column of the write table with a field of the source. For record
        // 2 they come to gmina_id = 2 and rok = 2020, which finds the value 20.5.
        auto* w1 = definicja->GetWarunkiLaczace()->DodajWarunek();
        w1->PoleKluczTabela = "gmina_id";
        w1->PoleKluczZrodloDanych = "id";
        auto* w2 = definicja->GetWarunkiLaczace()->DodajWarunek();
        w2->PoleKluczTabela = "rok";
        w2->PoleKluczZrodloDanych = "rok";
        // Both calls wait until the table, the column and both conditions are set, as the field's
        // query is made from them.
        zrodlo.SynchronizujPolaWarstwy();
        zrodlo.PrzygotujZapytaniePola("WARTOSC");
    }

    // The result of PobierzWartosc is not passed on; a test that expects no value checks the
    // returned variant with IsNull.
    Variant Wartosc(TBazaDanych& zrodlo, const std::string& pole, int rekord)
    {
        Variant v;
        zrodlo.PobierzWartosc(pole, rekord, v);
        return v;
    }

    // Declared first and so destroyed last: the fake UI outlives the layer and the directory.
    FakeUiServices ui_;
    TempDir dir_;
    std::string path_;
    TTestowaWarstwa warstwa_{"Gminy"};
};

// Covers the read side in one go: types, aliases, values, walking the records, and the way between
// uids and record numbers.
TEST_F(DatabaseSource, ReadsColumnsAsFieldsAndRowsAsRecords)
{
    auto zrodlo = Otwarte();
    EXPECT_EQ(zrodlo->LiczbaRekordow, 3);
    TPoleZrodlaDanychCollection* pola = zrodlo->GetPola();
    ASSERT_EQ(pola->Count(), 5);
    EXPECT_EQ(pola->PobierzPole(0)->GetNazwa(), "id");
    EXPECT_EQ(pola->PobierzPole(0)->GetTypGIS(), gisFieldTypeNumber);
    EXPECT_EQ(pola->PobierzPole(1)->GetTypGIS(), gisFieldTypeString);
    EXPECT_EQ(pola->PobierzPole(3)->GetTyp(), ftFloat);
    EXPECT_EQ(pola->PobierzPole(3)->GetTypGIS(), gisFieldTypeFloat);
    // Nobody named the columns: each shows its name, and none is stored.
    for (int i = 0; i < pola->Count(); ++i) {
        EXPECT_EQ(pola->PobierzPole(i)->GetAlias(), pola->PobierzPole(i)->GetNazwa());
        EXPECT_EQ(pola->PobierzPole(i)->GetZapisanyAlias(), "");
    }

    EXPECT_EQ(Wartosc(*zrodlo, "nazwa", 1).AsString(), "Łódź");
    // The name is in capitals while the column is ludnosc: fields are found without regard to
    // case.
    EXPECT_EQ(Wartosc(*zrodlo, "LUDNOSC", 3).AsInteger(), 55000);
    EXPECT_DOUBLE_EQ(Wartosc(*zrodlo, "powierzchnia", 2).AsDouble(), 33.59);
    // An unknown field reads as null and, as the last check of the test shows, without a box.
    EXPECT_TRUE(Wartosc(*zrodlo, "nieistnieje", 2).IsNull());

    std::vector<int32_t> walked;
    // Records count from 1, and -1 ends the walk, so a loop that stopped at 0 would never finish
    // properly.
    for (int32_t r = zrodlo->PobierzPierwszy(); r != -1; r = zrodlo->PobierzNastepny())
        walked.push_back(r);
    EXPECT_EQ(walked, (std::vector<int32_t>{1, 2, 3}));
    // With false the lookup only searches: a known uid gives back its record number, an unknown
    // one -1. The insert tests pass true to get a number for a new shape.
    EXPECT_EQ(zrodlo->PobierzIdentyfikator(zrodlo->PobierzUID(2), false), 2);
    EXPECT_EQ(zrodlo->PobierzIdentyfikator(99999, false), -1);
    EXPECT_TRUE(ui_.Komunikaty.empty()) << TekstyKomunikatow(ui_);
}

// Substitution is plain text replacement, with no regard to word limits but with regard to case.
TEST_F(DatabaseSource, GlobalParametersAreSubstitutedAsTheyStand)
{
    TParametryGlobalne& params = ParametryGlobalne();
    // The order of adding matters to the last case. ROK_X is tried first and finds nothing in
    // "GRX"; then GR turns it into "ROK_X", and as that parameter has had its turn the text stays
    // so and does not become 2020.
    params.DodajParametr("ROK_X", "2020");
    params.DodajParametr("GR", "ROK_");
    params.DodajParametr("Tab", "gminy");
    struct Case {
        std::string zapytanie, oczekiwane;
    } cases[] = {
        {"SELECT * FROM Tab WHERE rok = ROK_X OR rok = ROK_X + 1",
         "SELECT * FROM gminy WHERE rok = 2020 OR rok = 2020 + 1"},
        {"SELECT * FROM gminy", "SELECT * FROM gminy"},
        {"SELECT * FROM TABLE_Tab", "SELECT * FROM TABLE_gminy"}, // inside a longer word
        {"SELECT * FROM tab", "SELECT * FROM tab"},               // case counts
        {"SELECT GRX", "SELECT ROK_X"},                           // a later parameter sees the text as it is
    };
    auto zrodlo = Zrodlo();
    for (const auto& c : cases) {
        zrodlo->Zapytanie = c.zapytanie;
        EXPECT_EQ(zrodlo->ZapytanieZParametrami(), c.oczekiwane) << c.zapytanie;
        // The stored query keeps its parameter names; the substituted text is built anew for each
        // call.
        EXPECT_EQ(zrodlo->Zapytanie, c.zapytanie);
    }
    // Opening uses the substituted text: rok = 2020 holds for Łódź and Kutno, so two of the three
    // rows come back.
    zrodlo->Zapytanie = "SELECT * FROM Tab WHERE rok = ROK_X";
    EXPECT_TRUE(zrodlo->OdczytajPola());
    EXPECT_EQ(zrodlo->LiczbaRekordow, 2);
    // Left in place, these would rewrite the queries of whichever tests run later in the same
    // process.
    for (const char* name : {"ROK_X", "GR", "Tab"})
        params.UsunParametr(name);
}

// Two failures at different stages: a query the database refuses, and a connection that cannot be
// made at all. Each must give one box and a false result.
TEST_F(DatabaseSource, FailuresShowOneClearMessage)
{
    ParametryGlobalne().DodajParametr("TABELA_P", "gminy");
    auto zrodlo = Zrodlo("SELEKT * FROM TABELA_P");
    EXPECT_FALSE(zrodlo->OdczytajPola());
    ASSERT_EQ(ui_.Komunikaty.size(), 1u);
    // The stored text, with the parameter's name, and why it was refused.
    EXPECT_NE(ui_.Komunikaty[0].Tekst.find("Bład podczas otwierania zapytania SELEKT * FROM TABELA_P.\r"),
              std::string::npos);
    // SQLite's own parser says why, in its words.
    EXPECT_NE(ui_.Komunikaty[0].Tekst.find("near \"SELEKT\": syntax error"), std::string::npos)
        << ui_.Komunikaty[0].Tekst;
    ParametryGlobalne().UsunParametr("TABELA_P");

    // Emptied so that the count below is of the second failure alone.
    ui_.Komunikaty.clear();
    auto bez = std::make_unique<TODBCBazaDanych>(&warstwa_);
    bez->ODBC = "Driver=NoSuchDriver;Database=x";
    bez->Zapytanie = "SELECT 1";
    EXPECT_FALSE(bez->OdczytajPola());
    ASSERT_EQ(ui_.Komunikaty.size(), 1u);
    // rfind with position 0 can match only at the very start, so a result of 0 means the text
    // begins with this. What follows is the driver manager's own wording, which the test leaves
    // open.
    EXPECT_EQ(ui_.Komunikaty[0].Tekst.rfind(
                  "Błąd obsługi bazy danych:\rBłąd w nawiązywaniu połączenia z serwerem bazy danych.\r", 0),
              0u)
        << ui_.Komunikaty[0].Tekst;
}

// Follows three edits to their end: one saved, one undone, and two refused before they reach the
// database.
TEST_F(DatabaseSource, EditsStayInTheTransactionUntilSavedOrDiscarded)
{
    auto zrodlo = Otwarte();
    EXPECT_FALSE(zrodlo->IstniejaNiezapisaneZmiany());
    EXPECT_TRUE(zrodlo->ZapiszWartosc("nazwa", 2, Variant("Kutno Nowe")));
    EXPECT_TRUE(zrodlo->IstniejaNiezapisaneZmiany());
    EXPECT_EQ(Wartosc(*zrodlo, "nazwa", 2).AsString(), "Kutno Nowe");
    // The shell is another process with its own connection, so it still reads the old name while
    // the source already shows the new one.
    EXPECT_EQ(Sqlite3(path_, "SELECT nazwa FROM gminy WHERE id = 2"), "Kutno\n");
    // The answer has to be laid down before the call that asks. Passing true to ZapiszTrwaleZmiany
    // brings up the question; the calls with false save without one.
    ui_.OczekujPytania("Czy chcesz zapisać zmodyfikowaną warstwę?", true);
    EXPECT_TRUE(zrodlo->ZapiszTrwaleZmiany(true));
    EXPECT_EQ(Sqlite3(path_, "SELECT nazwa FROM gminy WHERE id = 2"), "Kutno Nowe\n");
    EXPECT_FALSE(zrodlo->IstniejaNiezapisaneZmiany());

    EXPECT_TRUE(zrodlo->ZapiszWartosc("ludnosc", 1, Variant(1)));
    // The undo must drop the pending 1, so the file keeps 670000.
    EXPECT_TRUE(zrodlo->CofnijNiezapisaneZmiany());
    EXPECT_EQ(Sqlite3(path_, "SELECT ludnosc FROM gminy WHERE id = 1"), "670000\n");

    // A NaN float value, which SQLite would store as NULL, is refused with
    // the field named; an unknown field is refused.
    const std::string powierzchnia = Sqlite3(path_, "SELECT quote(powierzchnia) FROM gminy WHERE id = 3");
    // The value in the file was taken down just before, as quote() text, so that it can be
    // compared exactly, with NULL told apart from a number.
    EXPECT_FALSE(zrodlo->ZapiszWartosc("powierzchnia", 3, Variant(std::nan(""))));
    ASSERT_FALSE(ui_.Komunikaty.empty());
    EXPECT_NE(ui_.Komunikaty.back().Tekst.find("Kolumna \"powierzchnia\" nie może przechować wartości NaN"), std::string::npos)
        << ui_.Komunikaty.back().Tekst;
    EXPECT_FALSE(zrodlo->ZapiszWartosc("brak", 3, Variant(1)));
    // Saving after the refusals matters: had either of them left something in the transaction, it
    // would reach the file now and the comparison would show it.
    EXPECT_TRUE(zrodlo->ZapiszTrwaleZmiany(false));
    EXPECT_EQ(Sqlite3(path_, "SELECT quote(powierzchnia) FROM gminy WHERE id = 3"), powierzchnia);
    EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
}

// Works through the shapes: values are put on the object first, and WstawRekord or ZmienRekord
// then carries them to the database.
TEST_F(DatabaseSource, InsertChangeAndDeleteRecords)
{
    auto zrodlo = Otwarte();
    // A new object with only some attributes: the others are NULL, not
    // the kernel's empty values.
    TGIS_Shape* shape = warstwa_.PobierzWarstweGIS()->CreateShape(gisShapeTypePoint);
    shape->AddPart();
    shape->AddPoint(GisPoint(9, 9));
    // Passing true gives the new uid a record; three rows are there already, so it becomes number
    // 4.
    const int32_t rekord = zrodlo->PobierzIdentyfikator(shape->Uid, true);
    EXPECT_EQ(rekord, 4);
    zrodlo->GetPola()->ZnajdzPole("id")->ZapiszWartoscWObiekcie(shape->Uid, Variant(10));
    zrodlo->GetPola()->ZnajdzPole("nazwa")->ZapiszWartoscWObiekcie(shape->Uid, Variant("Łask"));
    EXPECT_TRUE(zrodlo->WstawRekord(rekord)) << TekstyKomunikatow(ui_);
    EXPECT_EQ(zrodlo->ZapytanieGlowne().RecordCount(), 4);

    // This changes the object only; the row in the database changes with ZmienRekord on the next
    // line.
    zrodlo->GetPola()->ZnajdzPole("ludnosc")->ZapiszWartoscWObiekcie(zrodlo->PobierzUID(2), Variant(44000));
    EXPECT_TRUE(zrodlo->ZmienRekord(2));
    // There is no record 42, and the answer is false rather than an exception.
    EXPECT_FALSE(zrodlo->ZmienRekord(42));

    // Deleting the first of the records: the rows after it move up with
    // their uids.
    const int32_t uid2 = zrodlo->PobierzUID(2), uid3 = zrodlo->PobierzUID(3), uid4 = zrodlo->PobierzUID(4);
    // Record numbers are positions and shift on a delete, while uids stay with their shapes. The
    // new shape, record 4 until now, is found as record 3 afterwards, so a number kept from before
    // a delete points at another row.
    EXPECT_TRUE(zrodlo->UsunRekord(1));
    ASSERT_EQ(zrodlo->TabelaRekordow().size(), 3u);
    EXPECT_EQ(zrodlo->PobierzUID(1), uid2);
    EXPECT_EQ(zrodlo->PobierzUID(2), uid3);
    EXPECT_EQ(zrodlo->PobierzUID(3), uid4);
    EXPECT_EQ(zrodlo->PobierzIdentyfikator(uid4, false), 3);
    EXPECT_EQ(Wartosc(*zrodlo, "nazwa", 1).AsString(), "Kutno");

    EXPECT_TRUE(zrodlo->ZapiszTrwaleZmiany(false));
    // ifnull spells out the nulls, which the shell would print as empty text, the same as an empty
    // string.
    EXPECT_EQ(Sqlite3(path_, "SELECT id, nazwa, ifnull(ludnosc, 'NULL'), ifnull(rok, 'NULL') FROM gminy ORDER BY id"),
              "2|Kutno|44000|2020\n3|Zgierz|55000|2021\n10|Łask|NULL|NULL\n");
    EXPECT_TRUE(ui_.Komunikaty.empty()) << TekstyKomunikatow(ui_);
}

TEST_F(DatabaseSource, AFailedInsertLeavesNoRowAndTheSourceGoesOn)
{
    auto zrodlo = Otwarte();
    TGIS_Shape* shape = warstwa_.PobierzWarstweGIS()->CreateShape(gisShapeTypePoint);
    shape->AddPart();
    shape->AddPoint(GisPoint(9, 9));
    const int32_t rekord = zrodlo->PobierzIdentyfikator(shape->Uid, true);
    // nazwa is NOT NULL and left without a value.
    zrodlo->GetPola()->ZnajdzPole("id")->ZapiszWartoscWObiekcie(shape->Uid, Variant(11));
    // The refusal comes from the table's own constraint, and its words must reach the box.
    EXPECT_FALSE(zrodlo->WstawRekord(rekord));
    ASSERT_EQ(ui_.Komunikaty.size(), 1u);
    EXPECT_NE(ui_.Komunikaty[0].Tekst.find("NOT NULL"), std::string::npos) << ui_.Komunikaty[0].Tekst;
    // Back in Browse, the row set holds no half-made row that a later edit or save could trip
    // over.
    EXPECT_EQ(zrodlo->ZapytanieGlowne().GetState(), OdbcRowSet::State::Browse);
    EXPECT_TRUE(zrodlo->CofnijNiezapisaneZmiany());
    EXPECT_EQ(Sqlite3(path_, "SELECT count(*) FROM gminy"), "3\n");
    // The same source, not a new one, must still take an edit and commit it after the failure and
    // the undo.
    EXPECT_TRUE(zrodlo->ZapiszWartosc("nazwa", 1, Variant("Lodz")));
    EXPECT_TRUE(zrodlo->ZapiszTrwaleZmiany(false));
    EXPECT_EQ(Sqlite3(path_, "SELECT nazwa FROM gminy WHERE id = 1"), "Lodz\n");
}

// One field lives in another table, found by two keys. The test takes it through reading, writing,
// inserting and deleting, next to the main row.
TEST_F(DatabaseSource, FieldsWrittenThroughTheirDefinition)
{
    auto zrodlo = Otwarte();
    DodajPoleDefiniowane(*zrodlo);
    // Record 2 has id 2 and rok 2020, which leads to the second row of dane.
    EXPECT_DOUBLE_EQ(Wartosc(*zrodlo, "WARTOSC", 2).AsDouble(), 20.5);
    EXPECT_TRUE(Wartosc(*zrodlo, "WARTOSC", 3).IsNull()); // no row for (3, 2021)

    EXPECT_TRUE(zrodlo->ZapiszWartosc("WARTOSC", 1, Variant(11.25)));
    // A key not found: nothing written there, false for the field.
    EXPECT_FALSE(zrodlo->ZapiszWartosc("WARTOSC", 3, Variant(7.0)));

    // A change of a record whose key is missing in the write table still
    // changes the main row.
    zrodlo->GetPola()->ZnajdzPole("ludnosc")->ZapiszWartoscWObiekcie(zrodlo->PobierzUID(3), Variant(56000));
    EXPECT_TRUE(zrodlo->ZmienRekord(3));

    // An insert writes a new row into the write table with both keys.
    TGIS_Shape* shape = warstwa_.PobierzWarstweGIS()->CreateShape(gisShapeTypePoint);
    shape->AddPart();
    shape->AddPoint(GisPoint(5, 5));
    const int32_t rekord = zrodlo->PobierzIdentyfikator(shape->Uid, true);
    zrodlo->OdczytBezposredni = false;
    for (auto [name, value] : {std::pair<const char*, Variant>{"id", Variant(7)},
                               {"nazwa", Variant("Brzeziny")},
                               {"rok", Variant(2022)},
                               {"WARTOSC", Variant(3.5)}})
        zrodlo->GetPola()->ZnajdzPole(name)->ZapiszWartoscWObiekcie(shape->Uid, value);
    // One call writes two rows: the main one into gminy and (7, 2022, 3.5) into dane, its keys
    // taken from the new record's own id and rok.
    EXPECT_TRUE(zrodlo->WstawRekord(rekord)) << TekstyKomunikatow(ui_);
    EXPECT_TRUE(zrodlo->ZapiszTrwaleZmiany(false));
    // 10.5 has become 11.25, and there is no row for id 3: the refused write did not make one up.
    EXPECT_EQ(Sqlite3(path_, "SELECT gmina_id, rok, wartosc FROM dane ORDER BY gmina_id"),
              "1|2020|11.25\n2|2020|20.5\n7|2022|3.5\n");
    EXPECT_EQ(Sqlite3(path_, "SELECT ludnosc FROM gminy WHERE id = 3"), "56000\n");

    // Deleting a record deletes its row in the write table first.
    EXPECT_TRUE(zrodlo->UsunRekord(2));
    // Both deletes wait in the same transaction, so the two tables change together on this save.
    EXPECT_TRUE(zrodlo->ZapiszTrwaleZmiany(false));
    EXPECT_EQ(Sqlite3(path_, "SELECT count(*) FROM dane WHERE gmina_id = 2"), "0\n");
    EXPECT_EQ(Sqlite3(path_, "SELECT count(*) FROM gminy WHERE id = 2"), "0\n");
}

TEST_F(DatabaseSource, AFailedInsertWritesNoDefinedField)
{
    auto zrodlo = Otwarte();
    DodajPoleDefiniowane(*zrodlo);
    TGIS_Shape* shape = warstwa_.PobierzWarstweGIS()->CreateShape(gisShapeTypePoint);
    shape->AddPart();
    shape->AddPoint(GisPoint(5, 5));
    const int32_t rekord = zrodlo->PobierzIdentyfikator(shape->Uid, true);
    zrodlo->OdczytBezposredni = false;
    // The main insert fails (nazwa NOT NULL): the write table gets nothing.
    for (auto [name, value] :
         {std::pair<const char*, Variant>{"id", Variant(8)}, {"rok", Variant(2022)}, {"WARTOSC", Variant(1.0)}})
        zrodlo->GetPola()->ZnajdzPole(name)->ZapiszWartoscWObiekcie(shape->Uid, value);
    EXPECT_FALSE(zrodlo->WstawRekord(rekord));
    // The save is there to bring out leftovers: a row written to dane in spite of the failure
    // would be committed here and make the count 3.
    EXPECT_TRUE(zrodlo->ZapiszTrwaleZmiany(false));
    EXPECT_EQ(Sqlite3(path_, "SELECT count(*) FROM dane"), "2\n");
}

// A write table that refuses the new record's value makes the insert fail
// for the caller, not only in a box; tried again with another value, the
// record's row is not inserted a second time.
TEST_F(DatabaseSource, AnInsertAWriteTableRefusesFailsAndCanBeTriedAgain)
{
    // Takes the key (7, 2022) in advance, so the main row of the new record can be inserted while
    // its row in dane hits the primary key.
    Sqlite3(path_, "INSERT INTO dane VALUES (7, 2022, 9.5)");
    auto zrodlo = Otwarte();
    DodajPoleDefiniowane(*zrodlo);
    TGIS_Shape* shape = warstwa_.PobierzWarstweGIS()->CreateShape(gisShapeTypePoint);
    shape->AddPart();
    shape->AddPoint(GisPoint(5, 5));
    const int32_t rekord = zrodlo->PobierzIdentyfikator(shape->Uid, true);
    zrodlo->OdczytBezposredni = false;
    for (auto [name, value] : {std::pair<const char*, Variant>{"id", Variant(7)},
                               {"nazwa", Variant("Brzeziny")},
                               {"rok", Variant(2022)},
                               {"WARTOSC", Variant(3.5)}})
        zrodlo->GetPola()->ZnajdzPole(name)->ZapiszWartoscWObiekcie(shape->Uid, value);
    EXPECT_FALSE(zrodlo->WstawRekord(rekord));
    ASSERT_EQ(ui_.Komunikaty.size(), 1u);
    // The box names the field, which tells this failure from one of the main row.
    EXPECT_NE(ui_.Komunikaty[0].Tekst.find("w polu \"WARTOSC\""), std::string::npos) << ui_.Komunikaty[0].Tekst;

    ui_.Komunikaty.clear();
    // A new year gives the key (7, 2023), which is free, so the second try can pass.
    zrodlo->GetPola()->ZnajdzPole("rok")->ZapiszWartoscWObiekcie(shape->Uid, Variant(2023));
    EXPECT_TRUE(zrodlo->WstawRekord(rekord)) << TekstyKomunikatow(ui_);
    // Three rows and the new one make 4; a second insert of the main row would have made 5 or
    // failed on the id.
    EXPECT_EQ(zrodlo->ZapytanieGlowne().RecordCount(), 4);
    EXPECT_TRUE(zrodlo->ZapiszTrwaleZmiany(false));
    EXPECT_EQ(Sqlite3(path_, "SELECT id, nazwa, rok FROM gminy WHERE id = 7"), "7|Brzeziny|2023\n");
    // The row that was in the way keeps its 9.5, and the retried value stands beside it under the
    // new year.
    EXPECT_EQ(Sqlite3(path_, "SELECT gmina_id, rok, wartosc FROM dane WHERE gmina_id = 7 ORDER BY rok"),
              "7|2022|9.5\n7|2023|3.5\n");
    EXPECT_TRUE(ui_.Komunikaty.empty()) << TekstyKomunikatow(ui_);
}

// The question is whether a given query reads from the same table as the source's own query.
TEST_F(DatabaseSource, AFieldOfTheQuerysOwnTableIsNotWrittenTwice)
{
    auto zrodlo = Otwarte();
    EXPECT_TRUE(zrodlo->CzyTabelaZapytania("SELECT ludnosc, id FROM gminy "));
    // A schema prefix and capitals make no difference: main.GMINY is still gminy.
    EXPECT_TRUE(zrodlo->CzyTabelaZapytania("SELECT x FROM main.GMINY"));
    EXPECT_FALSE(zrodlo->CzyTabelaZapytania("SELECT wartosc, gmina_id FROM dane "));

    // A text that does not read as a query answers false, with the reason in
    // the log.
    TempDir logDir;
    TLog log;
    log.CreateLogFile(logDir.path().string());
    // The global log now points at a local object, so it has to be reset before that object goes
    // out of scope.
    SetUiLog(&log);
    EXPECT_FALSE(zrodlo->CzyTabelaZapytania("SELECT x FROM 'unclosed"));
    SetUiLog(nullptr);
    EXPECT_NE(ReadFile(log.GetFileName()).find("unclosed"), std::string::npos);
}

TEST_F(DatabaseSource, DeletingAColumnWithPendingEditsAsksFirst)
{
    Sqlite3(path_, "ALTER TABLE dane ADD COLUMN uwagi TEXT");
    auto zrodlo = Otwarte();
    DodajPoleDefiniowane(*zrodlo);
    // The definition now points at uwagi, so deleting the field drops that column and leaves
    // wartosc alone.
    zrodlo->GetPola()->ZnajdzPole("WARTOSC")->GetDefinicjaZapisu()->NazwaKolumnyTabeli = "uwagi";
    EXPECT_TRUE(zrodlo->ZapiszWartosc("nazwa", 1, Variant("Lodz")));

    // Answered with no: the call gives up, and both the pending edit and the column stay as they
    // were.
    ui_.OczekujPytania("Nie można usunąć pola ponieważ nie zostały zapisane zmiany", false);
    EXPECT_FALSE(zrodlo->UsunKolumne("WARTOSC"));
    EXPECT_NE(TekstyKomunikatow(ui_).find("Proces nie może być kontynuowany"), std::string::npos);
    EXPECT_TRUE(zrodlo->IstniejaNiezapisaneZmiany());
    EXPECT_EQ(Sqlite3(path_, "SELECT count(*) FROM pragma_table_info('dane') WHERE name = 'uwagi'"), "1\n");

    // Answered with yes: the pending name is saved first and the column dropped after it, so the
    // checks below find both done.
    ui_.OczekujPytania("Czy chcesz zapisać zmiany dla warstwy", true);
    EXPECT_TRUE(zrodlo->UsunKolumne("WARTOSC")) << TekstyKomunikatow(ui_);
    EXPECT_EQ(Sqlite3(path_, "SELECT nazwa FROM gminy WHERE id = 1"), "Lodz\n");
    EXPECT_EQ(Sqlite3(path_, "SELECT count(*) FROM pragma_table_info('dane') WHERE name = 'uwagi'"), "0\n");
    EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
}

TEST_F(DatabaseSource, ARenamedWriteColumnDropsItsFieldOnTheNextRead)
{
    auto zrodlo = Otwarte();
    DodajPoleDefiniowane(*zrodlo);
    // A second reading keeps the added field as long as its column is there; this is the state the
    // rename is compared with.
    ASSERT_TRUE(zrodlo->OdczytajPola());
    EXPECT_NE(zrodlo->GetPola()->ZnajdzPole("WARTOSC"), nullptr);
    Sqlite3(path_, "ALTER TABLE dane RENAME COLUMN wartosc TO kwota");
    // The rename was made outside the source. Opening still succeeds; only the field whose column
    // is gone falls out, with a box to say so.
    ASSERT_TRUE(zrodlo->OdczytajPola());
    EXPECT_EQ(zrodlo->GetPola()->ZnajdzPole("WARTOSC"), nullptr);
    EXPECT_NE(TekstyKomunikatow(ui_).find("Pole \"WARTOSC\" nie jest juz dostępne"), std::string::npos)
        << TekstyKomunikatow(ui_);
}

TEST_F(DatabaseSource, SourcesShareAConnectionUntilOneWrites)
{
    auto a = Otwarte();
    TTestowaWarstwa inna("Inna");
    auto b = std::make_unique<TODBCBazaDanych>(&inna);
    b->ODBC = a->ODBC;
    b->Zapytanie = "SELECT id, nazwa FROM gminy ORDER BY id";
    // Opened with the same connection text, the second source gets the very connection object the
    // first one holds.
    ASSERT_TRUE(b->OdczytajPola());
    EXPECT_EQ(a->Polaczenie.get(), b->Polaczenie.get());
    // Not free, because another source holds it as well.
    EXPECT_FALSE(a->PolaczenieWolne());

    ZbudujObiekty(*b, inna);
    EXPECT_TRUE(b->ZapiszWartosc("nazwa", 3, Variant("Zgierz 2")));
    // A transaction belongs to a connection. Had the two stayed on one, the first source would
    // read the other's uncommitted name and count it among its own unsaved changes.
    EXPECT_NE(a->Polaczenie.get(), b->Polaczenie.get());
    EXPECT_TRUE(b->IstniejaNiezapisaneZmiany());
    EXPECT_FALSE(a->IstniejaNiezapisaneZmiany());
    // The other source reads on, and does not see the uncommitted change.
    ASSERT_TRUE(a->OdczytajPola());
    EXPECT_EQ(Wartosc(*a, "nazwa", 3).AsString(), "Zgierz");
    EXPECT_TRUE(b->ZapiszTrwaleZmiany(false));

    // The connection is closed when its last source lets go of it.
    std::weak_ptr<OdbcConnection> shared = a->Polaczenie;
    // The weak pointer does not keep the connection alive. The other source has had a different
    // one since its write, so letting go of this source leaves no owner.
    a.reset();
    EXPECT_TRUE(shared.expired());
}

TEST(DatabaseSourcePostgres, AccessRoundsDecimalColumnsThroughTheDialect)
{
    // An Access source writing into a decimal column; PostgreSQL stands in
    // for the database, as the Access driver here reads only (and SQLite's
    // driver reports no decimal columns). The column keeps four places, so
    // what it stores shows the source's own rounding.
    class AccessNaPostgres : public TAccessBazaDanych {
    public:
        using TAccessBazaDanych::TAccessBazaDanych;
        // Only the connection text is replaced; the rest of the Access source, its rounding
        // included, runs as it is.
        std::string Ciag;
        std::string CiagPolaczeniaODBC() const override { return Ciag; }
    };
    FakeUiServices ui;
    harness::PostgresServer& pg = harness::PostgresServer::Shared();
    const std::string db = pg.CreateDatabase();
    pg.Psql("CREATE TABLE kwoty (id integer PRIMARY KEY, kwota numeric(10,4)); INSERT INTO kwoty VALUES (1, 0);", db);
    TTestowaWarstwa warstwa("Kwoty");
    AccessNaPostgres zrodlo(&warstwa);
    zrodlo.Ciag = pg.OdbcConnectionString(db) + "Uid=postgres;";
    zrodlo.Zapytanie = "SELECT id, kwota FROM kwoty";
    ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
    ZbudujObiekty(zrodlo, warstwa);
    TPoleZrodlaDanychCollectionItem* kwota = zrodlo.GetPola()->ZnajdzPole("kwota");
    // The rounding under test concerns decimal columns, so the rest means nothing unless numeric
    // arrives as ftBCD.
    ASSERT_EQ(kwota->GetTyp(), ftBCD);
    EXPECT_EQ(kwota->GetPrecyzja(), 4);
    // Two places in the field against four in the column tell who rounds: the source gives 3.14,
    // while the column alone would have kept 3.1416.
    kwota->SetPrecyzja(2);
    EXPECT_TRUE(zrodlo.ZapiszWartosc("kwota", 1, Variant(3.14159))) << TekstyKomunikatow(ui);
    EXPECT_DOUBLE_EQ(kwota->OdczytajZapisanaWartosc(zrodlo.PobierzUID(1)).AsDouble(), 3.14);
    EXPECT_TRUE(zrodlo.ZapiszTrwaleZmiany(false));
    // PostgreSQL prints all four places of the column, hence 3.1400 for the stored 3.14.
    EXPECT_EQ(pg.Psql("SELECT kwota FROM kwoty", db), "3.1400\n");
}

// Nothing is opened here. Each source makes two texts, an OLE DB one and the ODBC one, and rfind
// at position 0 checks how a text begins.
TEST(DatabaseSourceText, ConnectionTextsOfTheThreeKinds)
{
    TAccessBazaDanych access;
    access.Sciezka = "/dane/Baza.ACCDB";
    EXPECT_EQ(access.PobierzCiagPolaczenia().rfind("Provider=Microsoft.Jet.OLEDB.4.0;Password=;User ID=;Data "
                                                   "Source=/dane/Baza.ACCDB;Persist Security Info=True",
                                                   0),
              0u);
    // The same path with a small-letter extension gets another provider: the check of the
    // extension minds case.
    access.Sciezka = "/dane/Baza.accdb";
    EXPECT_EQ(access.PobierzCiagPolaczenia().rfind("Provider=Microsoft.ACE.OLEDB.12.0;User ID=;Data "
                                                   "Source=/dane/Baza.accdb;Mode=Share Deny None;",
                                                   0),
              0u);
    EXPECT_EQ(access.CiagPolaczeniaODBC(), "Driver=MDBTools;DBQ=/dane/Baza.accdb;");

    TODBCBazaDanych odbc;
    // This text is taken as the name of a data source. Its semicolon would end the value in a
    // connection text, so both forms put the name in braces.
    odbc.ODBC = "Gminy;x";
    EXPECT_EQ(odbc.PobierzCiagPolaczenia(),
              "Provider=MSDASQL.1;Password=;Persist Security Info=True;User ID=;Data Source={Gminy;x}");
    EXPECT_EQ(odbc.CiagPolaczeniaODBC(), "DSN={Gminy;x};");

    TMSSQLBazaDanych mssql;
    mssql.Serwer = "HOST\\SQLEXPRESS";
    // No login was given, and the text asks for a trusted connection; no database was given
    // either, so none is mentioned.
    EXPECT_EQ(mssql.CiagPolaczeniaODBC(), "Driver=FreeTDS;Server=HOST\\SQLEXPRESS;ClientCharset=UTF-8;"
                                          "Trusted_Connection=Yes;");
    EXPECT_EQ(mssql.PobierzCiagPolaczenia().find("Initial Catalog"), std::string::npos);
    mssql.BazaDanych = "Raporty";
    // Once named, the database appears in both texts, under the keyword each of them uses.
    EXPECT_NE(mssql.PobierzCiagPolaczenia().find("Initial Catalog=Raporty;"), std::string::npos);
    EXPECT_NE(mssql.CiagPolaczeniaODBC().find("Database=Raporty;"), std::string::npos);
}

TEST(DatabaseSourceText, ColumnTypesBecomeFieldTypes)
{
    // SQL_INTEGER stands here twice: the auto-increment flag alone decides between ftInteger and
    // ftAutoInc.
    struct Case {
        short sqlType;
        bool autoIncrement;
        TFieldType typ;
    } cases[] = {
        {SQL_VARCHAR, false, ftString},     {SQL_WVARCHAR, false, ftWideString},
        {SQL_INTEGER, false, ftInteger},    {SQL_INTEGER, true, ftAutoInc},
        {SQL_BIGINT, false, ftLargeint},    {SQL_DOUBLE, false, ftFloat},
        {SQL_DECIMAL, false, ftBCD},        {SQL_BIT, false, ftBoolean},
        {SQL_TYPE_DATE, false, ftDate},     {SQL_TYPE_TIMESTAMP, false, ftDateTime},
        {SQL_LONGVARBINARY, false, ftBlob},
    };
    for (const auto& c : cases) {
        OdbcColumn column;
        column.SqlType = c.sqlType;
        column.AutoIncrement = c.autoIncrement;
        // The SQL type's code goes into the failure text, since the loop would not tell which case
        // it was.
        EXPECT_EQ(TypPolaKolumny(column), c.typ) << c.sqlType;
    }
}

} // namespace

namespace {

// The same source over a real client-server database, its login and
// password stored enciphered as the wizard stores them.
TEST(DatabaseSourcePostgres, EncipheredLoginsWithAnyLettersConnectAndWritesWaitForCommit)
{
    FakeUiServices ui;
    harness::PostgresServer& pg = harness::PostgresServer::Shared();
    const std::string db = pg.CreateDatabase();
    // Holds the characters that mean something in a connection text, and a letter outside ASCII,
    // so that an error in quoting or encoding shows as a failed login.
    const std::string password = "p;w}d={x}ł";
    pg.Psql("CREATE TABLE gminy (id integer PRIMARY KEY, nazwa varchar(10) NOT NULL);"
            "INSERT INTO gminy VALUES (1, 'Łódź'), (2, 'Kutno');"
            "CREATE ROLE \"użytkownik\" LOGIN PASSWORD '" +
                password +
                "';"
                "GRANT SELECT, UPDATE ON gminy TO \"użytkownik\";",
            db);
    ASSERT_STRNE(GEVRA_TRANSAKCJE_PATH, "");
    TTransakcjeLibrary library(GEVRA_TRANSAKCJE_PATH);
    ASSERT_TRUE(library.Loaded()) << library.Error();
    // Comes before the first KodujTekst, which enciphers the login and password with it.
    SetTransakcjeLibrary(&library);

    TTestowaWarstwa warstwa("Gminy");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = pg.OdbcConnectionString(db);
    ASSERT_TRUE(KodujTekst("użytkownik", zrodlo.Login));
    ASSERT_TRUE(KodujTekst(password, zrodlo.Haslo));
    zrodlo.Zapytanie = "SELECT id, nazwa FROM gminy ORDER BY id";
    // Opening proves the way back: the stored texts must be deciphered and quoted correctly, or
    // the server would refuse the role.
    ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
    ZbudujObiekty(zrodlo, warstwa);
    EXPECT_TRUE(zrodlo.ZapiszWartosc("nazwa", 2, Variant("Kutno 2")));
    EXPECT_EQ(pg.Psql("SELECT nazwa FROM gminy WHERE id = 2", db), "Kutno\n");
    // Too long for the column: refused with the field named, and the row
    // unchanged.
    EXPECT_FALSE(zrodlo.ZapiszWartosc("nazwa", 1, Variant(std::string(20, 'x'))));
    EXPECT_NE(TekstyKomunikatow(ui).find("Wartość dla kolumny \"nazwa\" ma 20 znaków"), std::string::npos)
        << TekstyKomunikatow(ui);
    // The edit of record 2 made before the refusal is still pending and is committed. PostgreSQL
    // gives up the whole transaction after a failed statement, so a refusal that lost the earlier
    // edit would show here.
    EXPECT_TRUE(zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
    EXPECT_EQ(pg.Psql("SELECT id, nazwa FROM gminy ORDER BY id", db), "1|Łódź\n2|Kutno 2\n");

    TODBCBazaDanych zle(&warstwa);
    zle.ODBC = zrodlo.ODBC;
    zle.Login = zrodlo.Login;
    // The wrong password is the beginning of the right one, so a text cut short on its way to the
    // server would not pass for correct.
    ASSERT_TRUE(KodujTekst("p;w}d=", zle.Haslo));
    zle.Zapytanie = zrodlo.Zapytanie;
    // The refused long name left its box, which would spoil the count below.
    ui.Komunikaty.clear();
    EXPECT_FALSE(zle.OdczytajPola());
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("password authentication failed"), std::string::npos)
        << ui.Komunikaty[0].Tekst;
    // The library is a local of this test, so the global pointer must not outlive it.
    SetTransakcjeLibrary(nullptr);
}

} // namespace
