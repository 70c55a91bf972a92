// The editing commands and the attribute editor on a point layer built from
// the X and Y columns of a table, through the SQLite ODBC driver and
// through PostgreSQL's on the throwaway server: the table is dumped whole
// with the sqlite3 or psql client before and after, so a row changed that
// should not have been shows.
#include <QApplication>
#include <QTimer>

#include <functional>

#include "harness/postgres_server.h"
#include "mapview/attribute_editor.h"
#include "model/report/visualisation.h"
#include "model/sources/database_source.h"
#include "model/sources/file_data_source.h"
#include "modal_answer.h"
#include "selection_scene.h"
#include "support/model/test_report.h"
#include "support/polish_locale.h"
#include "viewer/editor.h"

namespace {

using selectiontest::Scene;

// Runs the sqlite3 client as a process of its own, with path and SQL shell-quoted, and hands back
// its output unchanged, newline at the end included, which is why the expected texts below end in
// \n. A failing client marks the test failed with the SQL and its error text, but the function
// still returns what was printed, as a fatal ASSERT cannot be used where a value is returned.
std::string Sqlite3(const std::string& path, const std::string& sql)
{
    std::string out, err;
    EXPECT_EQ(
        testsupport::Run("sqlite3 " + testsupport::ShellQuote(path) + " " + testsupport::ShellQuote(sql), &out, &err),
        0)
        << sql << err;
    return out;
}

enum class Silnik { SQLite, PostgreSQL };

const char* Nazwa(Silnik s) { return s == Silnik::SQLite ? "SQLite" : "PostgreSQL"; }

// Both clients print the same text for it: numbers as thousandths in
// whole numbers, NULL spelt out.
constexpr const char* kDump =
    "SELECT id, coalesce(nazwa, 'NULL'), coalesce(CAST(CAST(round(kwota * 1000) AS INTEGER) AS TEXT), 'NULL'), "
    "CAST(round(x * 1000) AS INTEGER), CAST(round(y * 1000) AS INTEGER) FROM punkty ORDER BY id";

// A scene with the table punkty already created, loaded as a point layer and made current. The
// tests built on it edit through the application, look at the table through Sql, save with
// ZapiszTrwaleZmiany and look again, comparing with przed where nothing may have changed.
struct Baza : Scene {
    // Numbers and dates in the editor as the Polish user types them.
    testsupport::PolskaLokalizacja polski;
    // wiecej: further rows of the table's INSERT; dalej: further SQL;
    // przygotuj: what is done to the source once its objects are built.
    explicit Baza(Silnik silnik = Silnik::SQLite, const std::string& wiecej = "", const std::string& dalej = "",
                  const std::function<void(TODBCBazaDanych&)>& przygotuj = {})
        : silnik(silnik)
    {
        // The CHECK on nazwa gives the tests a value that the database itself refuses. wiecej is
        // pasted into the VALUES list before the semicolon, so it has to begin with a comma, as in
        // ", (5, 'E', NULL, NULL, NULL)"; dalej comes after the semicolon and holds whole
        // statements.
        const std::string tabela =
            "CREATE TABLE punkty (id INTEGER PRIMARY KEY, nazwa TEXT CHECK (length(nazwa) < 10), "
            "kwota DOUBLE PRECISION, x DOUBLE PRECISION, y DOUBLE PRECISION);"
            "INSERT INTO punkty VALUES (1, 'A', NULL, 100, 100), (2, 'B', 2.5, 200, 200), "
            "(3, 'C', NULL, 300, 300), (4, 'D', 4, 400, 400)" +
            wiecej + ";" + dalej;
        auto z = std::make_unique<TODBCBazaDanych>();
        if (silnik == Silnik::SQLite) {
            // path has to be set before Sql runs, since Sql passes it to the client. The same goes
            // for pg and db in the other branch.
            path = dir.file("punkty.db");
            Sql(tabela);
            z->ODBC = "Driver=SQLite3;Database=" + path;
        } else {
            pg = &harness::PostgresServer::Shared();
            db = pg->CreateDatabase();
            Sql(tabela);
            z->ODBC = pg->OdbcConnectionString(db) + "Uid=postgres;";
        }
        w = raport.GetWarstwy()->DodajWarstwe();
        w->SetTypWarstwy(twWarstwaBazodanowa);
        w->SetNazwa("punkty");
        // Sorted by id, so that record n of the source is the row with id n; Uid and the tests
        // that pass it a row's id count on this.
        z->Zapytanie = "SELECT * FROM punkty ORDER BY id";
        // The plain pointer is taken before the move, after which z is empty and the layer holds
        // the source.
        zrodlo = z.get();
        w->UstawZrodloDanych(std::move(z));
        TFormaWizualizacji* forma = w->GetFormaWizualizacji();
        // The kind of visualisation and the coordinate columns are set before UtworzObiekty, which
        // builds the points from them.
        forma->TypWizualizacji = Bit(twPunktowa);
        forma->PoleWspolrzednejX = "x";
        forma->PoleWspolrzednejY = "y";
        w->Zaladuj();
        w->UtworzObiekty();
        // A fatal ASSERT cannot be used in a constructor, so a failed load is recorded here and
        // the set-up goes on.
        EXPECT_FALSE(w->BladLadowania);
        // The default przygotuj is an empty function, and calling that would throw, hence the
        // test. It runs before the manager takes the layer over.
        if (przygotuj)
            przygotuj(*zrodlo);
        manager->ZaladujWarstwe(w, true);
        Pokaz();
        aktualna = w;
        manager->UstawAktualnaWarstwe(w);
        // Taken last, so that it is the state just before the test's own edits, and after anything
        // przygotuj did.
        przed = Sql(kDump);
    }
    // SQL through the database's own client, a connection of its own.
    std::string Sql(const std::string& sql)
    {
        return silnik == Silnik::SQLite ? Sqlite3(path, sql) : pg->Psql(sql, db);
    }
    // Turns a record number into the uid of its object on the map. With the query sorted by id,
    // Uid(2) is the object of the row with id 2.
    int Uid(int rekord) { return zrodlo->PobierzUID(rekord); }
    // Replaces the selection: the old one is cleared first, then the uids are put straight into
    // Zaznaczenie without a click on the map, and PokazZaznaczenie is called once the set is
    // complete.
    void Wybierz(const std::vector<int>& uids)
    {
        manager->OdznaczObiekty(w);
        for (int uid : uids)
            manager->Zaznaczenie.Add(uid);
        manager->PokazZaznaczenie(w);
    }
    Silnik silnik;
    // Set for PostgreSQL and null for SQLite; Sql chooses by silnik and so does not touch it
    // there.
    harness::PostgresServer* pg = nullptr;
    // path belongs to SQLite and db to PostgreSQL, the other one staying empty; przed is the kDump
    // text from before the edits.
    std::string path, db, przed;
    TWarstwaCollectionItem* w = nullptr;
    TODBCBazaDanych* zrodlo = nullptr;
};

constexpr Silnik kSilniki[] = {Silnik::SQLite, Silnik::PostgreSQL};

// Finds a field's row in the editor's model by name; callers pair it with column 1, the value. A
// missing field fails the test and gives 0, so the caller goes on with the first row instead of an
// index out of range.
int Wiersz(TFEdycjaDanych& okno, const std::string& pole)
{
    const auto& rows = okno.Model().Wiersze();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].NazwaPola == pole)
            return int(i);
    ADD_FAILURE() << pole;
    return 0;
}

TEST(EditingDatabase, OkChangesOneRowThatOthersSeeOnlyAfterTheSave)
{
    for (Silnik silnik : kSilniki) {
        SCOPED_TRACE(Nazwa(silnik));
        Baza b(silnik);
        TFEdycjaDanych okno;
        okno.Warstwa = b.w;
        okno.Uid = b.Uid(2);
        okno.show();
        QApplication::processEvents();
        ASSERT_TRUE(okno.Model().setData(okno.Model().index(Wiersz(okno, "nazwa"), 1), "BB"));
        okno.A_OK()->trigger();
        EXPECT_EQ(okno.result(), mrOk);
        // The client has a connection of its own, so after OK and before the save it must still
        // read the old row.
        EXPECT_EQ(b.Sql(kDump), b.przed);
        EXPECT_TRUE(b.manager->WarstwaZmodyfikowana(b.w));
        EXPECT_TRUE(b.zrodlo->ZapiszTrwaleZmiany(false));
        // Amounts and coordinates appear in thousandths: the untouched 2.5 prints as 2500 and 200
        // as 200000.
        EXPECT_EQ(b.Sql(kDump), "1|A|NULL|100000|100000\n2|BB|2500|200000|200000\n3|C|NULL|300000|300000\n"
                                "4|D|4000|400000|400000\n");
    }
}

TEST(EditingDatabase, ARefusedValueKeepsTheDialogAndLeavesObjectAndTable)
{
    for (Silnik silnik : kSilniki) {
        SCOPED_TRACE(Nazwa(silnik));
        Baza b(silnik);
        TGIS_LayerVector* gis = b.w->PobierzWarstweGIS();
        const int uid = b.Uid(3);
        TFEdycjaDanych okno;
        okno.Warstwa = b.w;
        okno.Uid = uid;
        okno.show();
        QApplication::processEvents();
        // A good value goes in beside the bad one, to show that a refusal takes back the whole
        // edit and not just the field at fault.
        ASSERT_TRUE(okno.Model().setData(okno.Model().index(Wiersz(okno, "kwota"), 1), "7"));
        // 14 characters against the CHECK's limit of fewer than 10. The cell takes the text; the
        // refusal comes with OK, when the database sees it.
        ASSERT_TRUE(okno.Model().setData(okno.Model().index(Wiersz(okno, "nazwa"), 1), "Za dluga nazwa"));
        okno.A_OK()->trigger();
        EXPECT_TRUE(okno.isVisible());
        ASSERT_FALSE(b.ui.Komunikaty.empty());
        const QString tekst = QString::fromStdString(b.ui.Komunikaty.back().Tekst);
        // SQLite and PostgreSQL word the error differently, but both name the check constraint, so
        // that word is looked for in either case.
        EXPECT_TRUE(tekst.contains("check", Qt::CaseInsensitive)) << tekst.toStdString();
        EXPECT_EQ(gis->GetShape(uid)->GetField("nazwa").AsString(), "C");
        // Row 3 began with no amount, so the 7 typed above must be gone and the field null again.
        EXPECT_TRUE(gis->GetShape(uid)->GetFieldEx("kwota").IsNull());
        // Saving after the refusal must succeed and bring nothing of the refused edit into the
        // table.
        EXPECT_TRUE(b.zrodlo->ZapiszTrwaleZmiany(false));
        EXPECT_EQ(b.Sql(kDump), b.przed);
    }
}

TEST(EditingDatabase, DeletingSelectedObjectsDeletesTheirRows)
{
    for (Silnik silnik : kSilniki) {
        SCOPED_TRACE(Nazwa(silnik));
        Baza b(silnik);
        b.Wybierz({b.Uid(1), b.Uid(2)});
        // The answer, yes, is queued before the command, which asks its question while it runs.
        b.ui.OczekujPytania("usunąć zaznaczone obiekty", true);
        b.manager->UsunZaznaczoneObiekty(b.w);
        EXPECT_TRUE(b.Selection().empty());
        // The objects are already gone from the selection, yet other connections keep seeing their
        // rows until the save.
        EXPECT_EQ(b.Sql(kDump), b.przed);
        EXPECT_TRUE(b.zrodlo->ZapiszTrwaleZmiany(false));
        EXPECT_EQ(b.Sql(kDump), "3|C|NULL|300000|300000\n4|D|4000|400000|400000\n");
    }
}

TEST(EditingDatabase, AMovedPointKeepsItsColumnsInStep)
{
    for (Silnik silnik : kSilniki) {
        SCOPED_TRACE(Nazwa(silnik));
        Baza b(silnik);
        const int uid = b.Uid(4);
        b.Wybierz({uid});
        b.manager->RozpocznijEdycjeObiektu(b.w);
        ASSERT_TRUE(b.manager->EdycjaAktywna());
        // The fraction is there on purpose: 450.25 must come out as 450250 in the dump, so a
        // coordinate cut to a whole number would show.
        b.glowna.Editor().MovePoint(1, GisPoint(450.25, 420));
        b.manager->ZakonczEdycjeObiektu(b.w);
        EXPECT_TRUE(b.zrodlo->ZapiszTrwaleZmiany(false));
        EXPECT_EQ(b.Sql(kDump), "1|A|NULL|100000|100000\n2|B|2500|200000|200000\n3|C|NULL|300000|300000\n"
                                "4|D|4000|450250|420000\n");
    }
}

TEST(EditingDatabase, AnObjectTheKernelCannotEditIsAMessageAndTheMapGoesOn)
{
    // Row 5 has no coordinates: its object has no part. Row 2's object is
    // deleted behind the selection's back, so the kernel refuses it.
    Baza b(Silnik::SQLite, ", (5, 'E', NULL, NULL, NULL)");
    TGIS_LayerVector* gis = b.w->PobierzWarstweGIS();
    ASSERT_EQ(gis->GetShape(b.Uid(5))->GetNumParts(), 0);
    // Deleted in the map layer alone; the source still gives the uid for record 2, so the
    // selection can name an object that the kernel no longer has.
    gis->DeleteShape(b.Uid(2));
    struct Case {
        int rekord;
        const char* tekst;
    };
    for (const Case& c : {Case{5, "nie ma położenia na mapie"}, Case{2, "uid"}}) {
        const int uid = b.Uid(c.rekord);
        b.Wybierz({uid});
        // Emptied for each case, so that the count of exactly one message belongs to this attempt.
        b.ui.Komunikaty.clear();
        EXPECT_NO_THROW(b.manager->RozpocznijEdycjeObiektu(b.w)) << c.rekord;
        ASSERT_EQ(b.ui.Komunikaty.size(), 1u) << c.rekord;
        EXPECT_NE(b.ui.Komunikaty[0].Tekst.find(c.tekst), std::string::npos) << b.ui.Komunikaty[0].Tekst;
        // A start that fails must leave no half-open edit: neither manager nor editor is editing,
        // the mode is back to selecting, and the object stays selected.
        EXPECT_FALSE(b.manager->EdycjaAktywna()) << c.rekord;
        EXPECT_FALSE(b.glowna.Editor().Editing()) << c.rekord;
        EXPECT_TRUE(b.manager->CzyTryb(gisSelect)) << c.rekord;
        EXPECT_EQ(b.manager->Operacja, 1) << c.rekord;
        EXPECT_EQ(b.Selection(), std::vector<int>{uid}) << c.rekord;
    }
    // The layer stays usable: another point edits and its row follows.
    b.Wybierz({b.Uid(4)});
    b.manager->RozpocznijEdycjeObiektu(b.w);
    ASSERT_TRUE(b.manager->EdycjaAktywna());
    b.glowna.Editor().MovePoint(1, GisPoint(410, 420));
    b.manager->ZakonczEdycjeObiektu(b.w);
    EXPECT_TRUE(b.zrodlo->ZapiszTrwaleZmiany(false));
    // The client's own number format can be compared here because this test runs on SQLite alone,
    // whose client prints a whole double as 410.0.
    EXPECT_EQ(b.Sql("SELECT x, y FROM punkty WHERE id = 4"), "410.0|420.0\n");
}

TEST(EditingDatabase, AnInsertedPointGetsItsRowWithTheTypedValues)
{
    for (Silnik silnik : kSilniki)
        for (bool ok : {true, false}) {
            SCOPED_TRACE(std::string(Nazwa(silnik)) + (ok ? " OK" : " Anuluj"));
            Baza b(silnik);
            b.manager->UstawTryb(gisSelect, 2, true, 3);
            bool pokazane = false;
            // Set up before the click, because the click opens a modal dialog and does not return
            // until something closes it.
            const auto odpowiedz = editingtest::AnswerModal<TFEdycjaDanych>(
                [&](TFEdycjaDanych& okno) {
                    if (!ok) {
                        okno.A_Anuluj()->trigger();
                        return;
                    }
                    // The ids 1 to 4 are taken; 9 is free and lets the query below find the new
                    // row.
                    okno.Model().setData(okno.Model().index(Wiersz(okno, "id"), 1), "9");
                    okno.Model().setData(okno.Model().index(Wiersz(okno, "nazwa"), 1), "E");
                    okno.A_OK()->trigger();
                },
                pokazane);
            // The guard against forgotten windows counts from here: the
            // set-up may have taken longer than its period.
            b.straznik.start(3000);
            const QPoint p = b.Px(600, 300);
            b.Click(p);
            EXPECT_TRUE(pokazane);
            // The new point may still be open for editing after the dialog, so that edit is ended
            // before the save.
            if (b.manager->EdycjaAktywna())
                b.manager->ZakonczEdycjeObiektu(b.w);
            EXPECT_TRUE(b.zrodlo->ZapiszTrwaleZmiany(false));
            if (!ok) {
                // A cancelled insertion must leave no row behind, even once the save has gone
                // through.
                EXPECT_EQ(b.Sql(kDump), b.przed);
                continue;
            }
            // The expected coordinates come from the clicked pixel through the view's own
            // conversion, not from the round numbers given to Px.
            const TGIS_Point m = b.Map(p);
            // x and y are read unrounded, unlike in kDump, to be compared as doubles; a null kwota
            // comes back as 1.
            const std::string row =
                b.Sql("SELECT nazwa, CASE WHEN kwota IS NULL THEN 1 ELSE 0 END, x, y FROM punkty WHERE id = 9");
            EXPECT_EQ(b.Sql("SELECT count(*) FROM punkty"), "5\n");
            double x = 0, y = 0;
            char nazwa[8] = {};
            int brak = 0;
            // The width 7 leaves room for the terminator in nazwa[8]. Four is the number of parts
            // read, so an absent row or an empty name stops the test here.
            ASSERT_EQ(std::sscanf(row.c_str(), "%7[^|]|%d|%lf|%lf", nazwa, &brak, &x, &y), 4) << row;
            EXPECT_STREQ(nazwa, "E");
            EXPECT_EQ(brak, 1);
            EXPECT_DOUBLE_EQ(x, m.X);
            EXPECT_DOUBLE_EQ(y, m.Y);
        }
}

// OPIS is written into the joined table opisy, its row found by the
// point's id.
void PoleOpisu(TODBCBazaDanych& zrodlo)
{
    // Handed to Baza as przygotuj, so the field joins a source whose objects are already built.
    DodajPoleTekstoweZapisywane(zrodlo, "OPIS", "opisy", "opis", "punkt_id", "id");
}

// Point 3 has no row here and point 4 has one with a null, which passes the CHECK since a
// comparison with NULL is not false. 'zly' is the value the table refuses.
constexpr const char* kOpisy = "CREATE TABLE opisy (punkt_id INTEGER PRIMARY KEY, opis VARCHAR(12) "
                               "CHECK (opis <> 'zly'));"
                               "INSERT INTO opisy VALUES (1, 'pierwszy'), (2, 'drugi'), (4, NULL);";
constexpr const char* kDumpOpisow = "SELECT punkt_id, coalesce(opis, 'NULL') FROM opisy ORDER BY punkt_id";

TEST(EditingDatabase, AFieldOfAJoinedTableEditsItsOwnRowThere)
{
    for (Silnik silnik : kSilniki) {
        SCOPED_TRACE(Nazwa(silnik));
        Baza b(silnik, "", kOpisy, PoleOpisu);
        const std::string opisy = b.Sql(kDumpOpisow);
        ASSERT_EQ(opisy, "1|pierwszy\n2|drugi\n4|NULL\n");
        // One run of the dialog: co labels the failure messages, wartosci are the fields typed,
        // and przyjeta tells whether OK should close the dialog.
        struct Edycja {
            const char* co;
            int id;
            std::vector<std::pair<const char*, const char*>> wartosci;
            bool przyjeta;
        };
        const Edycja edycje[] = {
            // The joined value and the point's own name, each to its table.
            {"both tables", 2, {{"OPIS", "zmieniony"}, {"nazwa", "BB"}}, true},
            {"a null there takes a value", 4, {{"OPIS", "czwarty"}}, true},
            // The joined table refuses: the dialog stays, the user is told,
            // and neither the object nor the point's own row keeps any of
            // the change, though the row took its part before the refusal.
            {"refused", 1, {{"OPIS", "zly"}, {"nazwa", "ZZ"}}, false},
        };
        // All the edits share one Baza with no save between them, so the refused one, coming last,
        // must not disturb the two accepted before it.
        for (const Edycja& e : edycje) {
            SCOPED_TRACE(e.co);
            TFEdycjaDanych okno;
            okno.Warstwa = b.w;
            okno.Uid = b.Uid(e.id);
            okno.show();
            QApplication::processEvents();
            if (e.id == 2) {
                EXPECT_EQ(okno.Model().Wiersze()[std::size_t(Wiersz(okno, "OPIS"))].Wartosc, "drugi");
            }
            for (const auto& [pole, wartosc] : e.wartosci)
                ASSERT_TRUE(okno.Model().setData(okno.Model().index(Wiersz(okno, pole), 1), wartosc));
            const std::size_t bledy = b.ui.Komunikaty.size();
            okno.A_OK()->trigger();
            EXPECT_EQ(okno.isVisible(), !e.przyjeta);
            // Counted from before OK: an accepted edit adds no message, a refused one adds exactly
            // one.
            EXPECT_EQ(b.ui.Komunikaty.size(), bledy + (e.przyjeta ? 0 : 1));
        }
        Variant v;
        // Read back through the source, not the client: both fields of the refused edit must hold
        // their old values there too.
        b.zrodlo->PobierzWartosc("OPIS", 1, v);
        EXPECT_EQ(v.AsString(), "pierwszy");
        b.zrodlo->PobierzWartosc("nazwa", 1, v);
        EXPECT_EQ(v.AsString(), "A");
        // Still the first dump, even for the accepted edits, because nothing has been saved yet.
        EXPECT_EQ(b.Sql(kDumpOpisow), opisy);
        EXPECT_TRUE(b.zrodlo->ZapiszTrwaleZmiany(false));
        EXPECT_EQ(b.Sql(kDumpOpisow), "1|pierwszy\n2|zmieniony\n4|czwarty\n");
        EXPECT_EQ(b.Sql(kDump), "1|A|NULL|100000|100000\n2|BB|2500|200000|200000\n3|C|NULL|300000|300000\n"
                                "4|D|4000|400000|400000\n");
    }
}

TEST(EditingDatabase, ColumnsOfLongNamesEditThemselvesAndLongTextsStayWhole)
{
    // Two names alike in their first 46 letters, within PostgreSQL's 63.
    const std::string wspolne = "kolumna_o_dlugiej_nazwie_wspolnej_dla_obu_pol_";
    // The names come to 54 and 51 characters, so PostgreSQL keeps them whole, while anything that
    // cut them at 46 or fewer would confuse the two.
    const std::string pierwsza = wspolne + "pierwsza", druga = wspolne + "druga";
    for (Silnik silnik : kSilniki) {
        SCOPED_TRACE(Nazwa(silnik));
        Baza b(silnik, "",
               "ALTER TABLE punkty ADD COLUMN " + pierwsza + " TEXT; ALTER TABLE punkty ADD COLUMN " + druga +
                   " TEXT;");
        // 300 characters but 302 bytes in UTF-8, as the two Polish letters take two bytes each; a
        // shortened text or a broken letter would show in the comparison.
        const std::string tekst = std::string(250, 'x') + "ąę" + std::string(48, 'y');
        TFEdycjaDanych okno;
        okno.Warstwa = b.w;
        okno.Uid = b.Uid(3);
        okno.show();
        QApplication::processEvents();
        ASSERT_TRUE(okno.Model().setData(okno.Model().index(Wiersz(okno, druga), 1), QString::fromStdString(tekst)));
        okno.A_OK()->trigger();
        EXPECT_EQ(okno.result(), mrOk);
        EXPECT_TRUE(b.zrodlo->ZapiszTrwaleZmiany(false));
        // Row 2 and the column pierwsza are read as well, to show that the edit reached neither
        // the neighbouring row nor the similarly named column.
        EXPECT_EQ(b.Sql("SELECT id, coalesce(" + pierwsza + ", 'NULL'), coalesce(" + druga +
                        ", 'NULL') FROM punkty WHERE id IN (2, 3) ORDER BY id"),
                  "2|NULL|NULL\n3|NULL|" + tekst + "\n");
    }
}

TEST(EditingDatabase, AMergedObjectGetsARowOfItsOwnAndTheMergedRowsStay)
{
    Baza b;
    b.Wybierz({b.Uid(1), b.Uid(2)});
    b.ui.OczekujPytania("połączyć", true);
    b.manager->PolaczObiekty(b.w, false);
    EXPECT_TRUE(b.ui.WszystkiePytaniaZadane());
    ASSERT_EQ(b.Selection().size(), 1u);
    const int uid = b.Selection()[0];
    // A negative number would mean that the merged object has no record. The lookup is then made
    // the other way, from record to uid, and must lead back to the same object.
    const int rekord = b.zrodlo->PobierzIdentyfikator(uid, false);
    ASSERT_GE(rekord, 0);
    EXPECT_EQ(b.zrodlo->PobierzUID(rekord), uid);
    EXPECT_TRUE(b.zrodlo->ZapiszTrwaleZmiany(false));
    // The rows of the merged objects are business data: they stay. The new
    // one lies where the merged object's first point does.
    const TGIS_Point p = b.w->PobierzWarstweGIS()->GetShape(uid)->GetPoint(0, 0);
    // The new row expects id 5, which SQLite gives by itself to an INTEGER PRIMARY KEY left unset,
    // one past the highest. The coordinates are rounded to thousandths as kDump does it.
    EXPECT_EQ(b.Sql(kDump), b.przed + "5|NULL|NULL|" + std::to_string(std::lround(p.X * 1000)) + "|" +
                                std::to_string(std::lround(p.Y * 1000)) + "\n");
}

TEST(EditingDatabase, AChangeTheTextFileRefusesPutsTheFirstVertexBack)
{
    Scene s;
    const std::string csv = s.dir.file("punkty.csv");
    // The first row mixes a decimal point and a decimal comma; both must be read, as 100.5 and
    // 200.25, for the checks at the end to hold.
    testsupport::WriteFile(csv, "ID;X;Y\n1;100.5;200,25\n2;300;400\n");
    TWarstwaCollectionItem* w = s.raport.GetWarstwy()->DodajWarstwe();
    w->SetTypWarstwy(twWarstwaBazodanowa);
    w->SetNazwa("csv");
    auto z = std::make_unique<TPlikCSVZrodloDanych>();
    z->SetSciezka(csv);
    z->Naglowek = true;
    TPlikCSVZrodloDanych* zrodlo = z.get();
    w->UstawZrodloDanych(std::move(z));
    TFormaWizualizacji* forma = w->GetFormaWizualizacji();
    forma->TypWizualizacji = Bit(twPunktowa);
    forma->PoleWspolrzednejX = "X";
    forma->PoleWspolrzednejY = "Y";
    w->Zaladuj();
    w->UtworzObiekty();
    s.manager->ZaladujWarstwe(w, true);
    s.aktualna = w;
    s.manager->UstawAktualnaWarstwe(w);
    // The first record's number is asked of the source and not assumed to be 1.
    const int uid = zrodlo->PobierzUID(zrodlo->PierwszyNumerRekordu());
    TGIS_LayerVector* gis = w->PobierzWarstweGIS();
    ASSERT_TRUE(gis->GetShape(uid));
    s.manager->Zaznaczenie.Add(uid);
    s.manager->RozpocznijEdycjeObiektu(w);
    ASSERT_TRUE(s.manager->EdycjaAktywna());
    s.glowna.Editor().MovePoint(1, GisPoint(150, 250));
    // The change is refused when the edit ends: the user gets a message and the point, moved to
    // 150, 250 on the map, has to return to 100.5, 200.25.
    s.manager->ZakonczEdycjeObiektu(w);
    ASSERT_FALSE(s.ui.Komunikaty.empty());
    const TGIS_Point p = gis->GetShape(uid)->GetPoint(0, 0);
    EXPECT_DOUBLE_EQ(p.X, 100.5);
    EXPECT_DOUBLE_EQ(p.Y, 200.25);
    // Compared as whole text, so even rewriting 200,25 with a point would count as a change to the
    // file.
    EXPECT_EQ(testsupport::ReadFile(csv), "ID;X;Y\n1;100.5;200,25\n2;300;400\n");
}

} // namespace
