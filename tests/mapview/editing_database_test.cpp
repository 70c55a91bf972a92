// The editing commands and the attribute editor on a point layer built from
// the X and Y columns of a SQLite table, through the SQLite ODBC driver:
// the table is dumped whole with the sqlite3 client before and after, so a
// row changed that should not have been shows.
#include <QApplication>
#include <QTimer>

#include "mapview/attribute_editor.h"
#include "model/report/visualisation.h"
#include "model/sources/database_source.h"
#include "model/sources/file_data_source.h"
#include "modal_answer.h"
#include "selection_scene.h"
#include "viewer/editor.h"

namespace {

using selectiontest::Scene;

std::string Sqlite3(const std::string& path, const std::string& sql)
{
    std::string out, err;
    EXPECT_EQ(
        testsupport::Run("sqlite3 " + testsupport::ShellQuote(path) + " " + testsupport::ShellQuote(sql), &out, &err),
        0)
        << sql << err;
    return out;
}

constexpr const char* kDump = "SELECT id, ifnull(nazwa, 'NULL'), ifnull(kwota, 'NULL'), x, y FROM punkty ORDER BY id";

struct Baza : Scene {
    Baza()
    {
        path = dir.file("punkty.db");
        Sqlite3(path, "CREATE TABLE punkty (id INTEGER PRIMARY KEY, nazwa TEXT CHECK (length(nazwa) < 10), "
                      "kwota REAL, x REAL, y REAL);"
                      "INSERT INTO punkty VALUES (1, 'A', NULL, 100, 100), (2, 'B', 2.5, 200, 200), "
                      "(3, 'C', NULL, 300, 300), (4, 'D', 4, 400, 400);");
        w = raport.GetWarstwy()->DodajWarstwe();
        w->SetTypWarstwy(twWarstwaBazodanowa);
        w->SetNazwa("punkty");
        auto z = std::make_unique<TODBCBazaDanych>();
        z->ODBC = "Driver=SQLite3;Database=" + path;
        z->Zapytanie = "SELECT * FROM punkty ORDER BY id";
        zrodlo = z.get();
        w->UstawZrodloDanych(std::move(z));
        TFormaWizualizacji* forma = w->GetFormaWizualizacji();
        forma->TypWizualizacji = Bit(twPunktowa);
        forma->PoleWspolrzednejX = "x";
        forma->PoleWspolrzednejY = "y";
        w->Zaladuj();
        w->UtworzObiekty();
        EXPECT_FALSE(w->BladLadowania);
        manager->ZaladujWarstwe(w, true);
        Pokaz();
        aktualna = w;
        manager->UstawAktualnaWarstwe(w);
        przed = Sqlite3(path, kDump);
    }
    int Uid(int rekord) { return zrodlo->PobierzUID(rekord); }
    void Wybierz(const std::vector<int>& uids)
    {
        manager->OdznaczObiekty(w);
        for (int uid : uids)
            manager->Zaznaczenie.Add(uid);
        manager->PokazZaznaczenie(w);
    }
    std::string path, przed;
    TWarstwaCollectionItem* w = nullptr;
    TODBCBazaDanych* zrodlo = nullptr;
};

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
    Baza b;
    TFEdycjaDanych okno;
    okno.Warstwa = b.w;
    okno.Uid = b.Uid(2);
    okno.show();
    QApplication::processEvents();
    ASSERT_TRUE(okno.Model().setData(okno.Model().index(Wiersz(okno, "nazwa"), 1), "BB"));
    okno.A_OK()->trigger();
    EXPECT_EQ(okno.result(), mrOk);
    EXPECT_EQ(Sqlite3(b.path, kDump), b.przed);
    EXPECT_TRUE(b.manager->WarstwaZmodyfikowana(b.w));
    EXPECT_TRUE(b.zrodlo->ZapiszTrwaleZmiany(false));
    EXPECT_EQ(Sqlite3(b.path, kDump), "1|A|NULL|100.0|100.0\n2|BB|2.5|200.0|200.0\n3|C|NULL|300.0|300.0\n"
                                      "4|D|4.0|400.0|400.0\n");
}

TEST(EditingDatabase, ARefusedValueKeepsTheDialogAndLeavesObjectAndTable)
{
    Baza b;
    TGIS_LayerVector* gis = b.w->PobierzWarstweGIS();
    const int uid = b.Uid(3);
    TFEdycjaDanych okno;
    okno.Warstwa = b.w;
    okno.Uid = uid;
    okno.show();
    QApplication::processEvents();
    ASSERT_TRUE(okno.Model().setData(okno.Model().index(Wiersz(okno, "kwota"), 1), "7"));
    ASSERT_TRUE(okno.Model().setData(okno.Model().index(Wiersz(okno, "nazwa"), 1), "Za dluga nazwa"));
    okno.A_OK()->trigger();
    EXPECT_TRUE(okno.isVisible());
    ASSERT_FALSE(b.ui.Komunikaty.empty());
    EXPECT_NE(b.ui.Komunikaty.back().Tekst.find("CHECK"), std::string::npos) << b.ui.Komunikaty.back().Tekst;
    EXPECT_EQ(gis->GetShape(uid)->GetField("nazwa").AsString(), "C");
    EXPECT_TRUE(gis->GetShape(uid)->GetFieldEx("kwota").IsNull());
    EXPECT_TRUE(b.zrodlo->ZapiszTrwaleZmiany(false));
    EXPECT_EQ(Sqlite3(b.path, kDump), b.przed);
}

TEST(EditingDatabase, DeletingSelectedObjectsDeletesTheirRows)
{
    Baza b;
    b.Wybierz({b.Uid(1), b.Uid(2)});
    b.ui.OczekujPytania("usunąć zaznaczone obiekty", true);
    b.manager->UsunZaznaczoneObiekty(b.w);
    EXPECT_TRUE(b.Selection().empty());
    EXPECT_TRUE(b.zrodlo->ZapiszTrwaleZmiany(false));
    EXPECT_EQ(Sqlite3(b.path, kDump), "3|C|NULL|300.0|300.0\n4|D|4.0|400.0|400.0\n");
}

TEST(EditingDatabase, AMovedPointKeepsItsColumnsInStep)
{
    Baza b;
    const int uid = b.Uid(4);
    b.Wybierz({uid});
    b.manager->RozpocznijEdycjeObiektu(b.w);
    ASSERT_TRUE(b.manager->EdycjaAktywna());
    b.glowna.Editor().MovePoint(1, GisPoint(450, 420));
    b.manager->ZakonczEdycjeObiektu(b.w);
    EXPECT_TRUE(b.zrodlo->ZapiszTrwaleZmiany(false));
    EXPECT_EQ(Sqlite3(b.path, "SELECT x, y FROM punkty WHERE id = 4"), "450.0|420.0\n");
    EXPECT_EQ(Sqlite3(b.path, "SELECT count(*) FROM punkty"), "4\n");
}

TEST(EditingDatabase, AnInsertedPointGetsItsRowWithTheTypedValues)
{
    for (bool ok : {true, false}) {
        Baza b;
        b.manager->UstawTryb(gisSelect, 2, true, 3);
        bool pokazane = false;
        const auto odpowiedz = editingtest::AnswerModal<TFEdycjaDanych>(
            [&](TFEdycjaDanych& okno) {
                if (!ok) {
                    okno.A_Anuluj()->trigger();
                    return;
                }
                okno.Model().setData(okno.Model().index(Wiersz(okno, "id"), 1), "9");
                okno.Model().setData(okno.Model().index(Wiersz(okno, "nazwa"), 1), "E");
                okno.A_OK()->trigger();
            },
            pokazane);
        // The guard against forgotten windows counts from here: the set-up
        // may have taken longer than its period.
        b.straznik.start(3000);
        const QPoint p = b.Px(600, 300);
        b.Click(p);
        EXPECT_TRUE(pokazane);
        if (b.manager->EdycjaAktywna())
            b.manager->ZakonczEdycjeObiektu(b.w);
        EXPECT_TRUE(b.zrodlo->ZapiszTrwaleZmiany(false));
        if (!ok) {
            EXPECT_EQ(Sqlite3(b.path, kDump), b.przed);
            continue;
        }
        const TGIS_Point m = b.Map(p);
        const std::string row = Sqlite3(b.path, "SELECT nazwa, kwota IS NULL, x, y FROM punkty WHERE id = 9");
        EXPECT_EQ(Sqlite3(b.path, "SELECT count(*) FROM punkty"), "5\n");
        double x = 0, y = 0;
        char nazwa[8] = {};
        int brak = 0;
        ASSERT_EQ(std::sscanf(row.c_str(), "%7[^|]|%d|%lf|%lf", nazwa, &brak, &x, &y), 4) << row;
        EXPECT_STREQ(nazwa, "E");
        EXPECT_EQ(brak, 1);
        EXPECT_DOUBLE_EQ(x, m.X);
        EXPECT_DOUBLE_EQ(y, m.Y);
    }
}

TEST(EditingDatabase, AChangeTheTextFileRefusesPutsTheFirstVertexBack)
{
    Scene s;
    const std::string csv = s.dir.file("punkty.csv");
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
    const int uid = zrodlo->PobierzUID(zrodlo->PierwszyNumerRekordu());
    TGIS_LayerVector* gis = w->PobierzWarstweGIS();
    ASSERT_TRUE(gis->GetShape(uid));
    s.manager->Zaznaczenie.Add(uid);
    s.manager->RozpocznijEdycjeObiektu(w);
    ASSERT_TRUE(s.manager->EdycjaAktywna());
    s.glowna.Editor().MovePoint(1, GisPoint(150, 250));
    s.manager->ZakonczEdycjeObiektu(w);
    ASSERT_FALSE(s.ui.Komunikaty.empty());
    const TGIS_Point p = gis->GetShape(uid)->GetPoint(0, 0);
    EXPECT_DOUBLE_EQ(p.X, 100.5);
    EXPECT_DOUBLE_EQ(p.Y, 200.25);
    EXPECT_EQ(testsupport::ReadFile(csv), "ID;X;Y\n1;100.5;200,25\n2;300;400\n");
}

} // namespace
