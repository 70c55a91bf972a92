// A PostgreSQL point layer edited in the real main window while a second
// user changes the same record in psql: the conflict question answered
// "Tak" or "Nie", then "Anuluj" in the attribute editor. The other user's
// value stays, no transaction is left open behind the ribbon's back, and
// "Zapisz zmiany" and "Cofnij wszystkie zmiany" are enabled exactly when
// something is pending. psql and pg_stat_activity are the referees.
#include "shell/main_window.h"

#include "harness/postgres_server.h"
#include "mapview/attribute_editor.h"
#include "mapview/map_manager.h"
#include "model/report/report_layer.h"
#include "model/sources/database_source.h"
#include "platform/program_folder.h"
#include "support/fake_ui_services.h"
#include "support/model/test_report.h"
#include "support/test_support.h"
#include "support/ui/database_layer.h"
#include "support/ui/main_window.h"
#include "support/ui/modal_windows.h"
#include "support/ui/settings_fixture.h"
#include "support/ui/ui_test_app.h"
#include "ui_base/message_posts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

class KonfliktWBazie : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        fs::create_directory(dir_.file("program"));
        SetProgramFolder(dir_.file("program"));
        db_ = pg_.CreateDatabase();
        Sql("CREATE TABLE pts (id integer PRIMARY KEY, name text, k integer, x double precision, "
            "y double precision);"
            "INSERT INTO pts VALUES (201, 'a', 71, 10, 10), (202, 'b', 72, 20, 20), (203, 'c', 77, 30, 30), "
            "(204, 'd', 74, 40, 40);");
        okno_ = uitest::OknoGlowne();
        warstwa_ = uitest::NowyRaportZPunktamiTabeli(*okno_, pg_.OdbcConnectionString(db_) + "Uid=postgres;", "pts");
        ASSERT_NE(warstwa_, nullptr);
        ASSERT_FALSE(warstwa_->BladLadowania) << testing::PrintToString(ui_.Teksty());
    }
    void TearDown() override
    {
        okno_.reset();
        SetProgramFolder("");
    }

    std::string Sql(const std::string& sql) { return pg_.Psql(sql, db_); }
    std::string K() { return Sql("SELECT k FROM pts ORDER BY id"); }
    // Sessions of the layer's database left inside a transaction.
    std::string Otwarte()
    {
        return Sql("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + db_ +
                   "' AND state LIKE 'idle in transaction%'");
    }

    void Wyzwol(const char* akcja) { uitest::Wyzwol(*okno_, akcja); }
    // The point of that row picked by a click, as the user picks it.
    void Wybierz(double x, double y) { ASSERT_EQ(uitest::KliknijNaMapie(*okno_, x, y), 1); }
    // The ribbon's save and revert are enabled exactly when the layer has
    // something pending, and the pending state is `oczekiwane`.
    void Oczekujace(bool oczekiwane)
    {
        EXPECT_EQ(warstwa_->GetZrodloDanych()->IstniejaNiezapisaneZmiany(), oczekiwane);
        EXPECT_EQ(okno_->Akcja("A_ZapiszZmiany")->isEnabled(), oczekiwane);
        EXPECT_EQ(okno_->Akcja("A_CofnijWszystko")->isEnabled(), oczekiwane);
    }
    // opis is written into the joined table opisy, its row found by the
    // point's id.
    void DodajPoleOpisu()
    {
        Sql("CREATE TABLE opisy (punkt_id integer PRIMARY KEY, opis text);"
            "INSERT INTO opisy VALUES (201, 'o1'), (202, 'o2'), (203, 'o3'), (204, 'o4');");
        auto* zrodlo = dynamic_cast<TBazaDanych*>(warstwa_->GetZrodloDanych());
        ASSERT_NE(zrodlo, nullptr);
        DodajPoleTekstoweZapisywane(*zrodlo, "opis", "opisy", "opis", "punkt_id", "id");
    }
    std::string Opisy() { return Sql("SELECT opis FROM opisy ORDER BY punkt_id"); }
    static int Wiersz(TFEdycjaDanych& d, const std::string& pole)
    {
        const auto& wiersze = d.Model().Wiersze();
        for (std::size_t i = 0; i < wiersze.size(); ++i)
            if (wiersze[i].NazwaPola == pole)
                return int(i);
        ADD_FAILURE() << "no row " << pole;
        return 0;
    }
    static std::string Pokazana(TFEdycjaDanych& d, const std::string& pole)
    {
        return d.Model().Wiersze()[std::size_t(Wiersz(d, pole))].Wartosc;
    }
    // The attribute editor of the picked point: the values typed, Ok;
    // `dalej` then sees the dialog as Ok left it and closes it.
    using Wpisy = std::vector<std::pair<std::string, std::string>>;
    void Edytuj(const Wpisy& wpisy, const std::function<void(TFEdycjaDanych&)>& dalej)
    {
        bool pokazany = false;
        uitest::NaOknieModalnym<TFEdycjaDanych>([&](TFEdycjaDanych& d) {
            pokazany = true;
            for (const auto& [pole, wartosc] : wpisy)
                EXPECT_TRUE(d.Model().setData(d.Model().index(Wiersz(d, pole), TModelAtrybutow::KolumnaWartosc),
                                              QString::fromStdString(wartosc)));
            d.A_OK()->trigger();
            dalej(d);
            if (d.isVisible())
                d.reject();
        });
        Wyzwol("A_EdytujAtrybuty");
        EXPECT_TRUE(pokazany);
    }

    uitest::UstawieniaTestowe ustawienia_;
    FakeUiServices ui_;
    testsupport::TempDir dir_;
    harness::PostgresServer& pg_ = harness::PostgresServer::Shared();
    std::string db_;
    std::unique_ptr<TMainForm> okno_;
    TWarstwaCollectionItem* warstwa_ = nullptr;
};

// Row 203 and its row of the joined table are changed in psql after the
// program read them; the user's change of both meets the question. "Tak":
// the editor shows the record as the database holds it, the joined value
// too, Ok waits for a new edit, and Anuluj writes nothing. "Nie": the
// object keeps what the program read, and Anuluj writes nothing either.
// Either way nothing is pending, no transaction is open, and the save of
// another point later keeps the other user's 78 and 'B'.
TEST_F(KonfliktWBazie, TheOtherUsersValueStaysAfterTheConflictQuestion)
{
    ASSERT_NO_FATAL_FAILURE(DodajPoleOpisu());
    auto* zrodlo = warstwa_->GetZrodloDanych();
    for (const bool tak : {true, false}) {
        SCOPED_TRACE(tak ? "Tak" : "Nie");
        if (!tak) {
            // The layer read again from the start, 203 as it first was.
            Sql("UPDATE pts SET k = 77 WHERE id = 203; UPDATE opisy SET opis = 'o3' WHERE punkt_id = 203");
            okno_->ManagerMapy()->CofnijWszystko(warstwa_);
            okno_->Komunikaty().Wyslij(posty::ZmianaDokumentu);
            QApplication::processEvents();
        }
        ASSERT_NO_FATAL_FAILURE(Wybierz(30, 30));
        const int uid = okno_->ManagerMapy()->Zaznaczenie.Get(0);
        const int32_t rekord = zrodlo->PobierzIdentyfikator(uid, false);
        // The program has read the joined value, as the data window shows it.
        Variant opis;
        zrodlo->PobierzWartosc("opis", rekord, opis);
        EXPECT_EQ(opis.AsString(), "o3");
        Sql("UPDATE pts SET k = 78 WHERE id = 203; UPDATE opisy SET opis = 'B' WHERE punkt_id = 203");
        ui_.OczekujPytania("Czy odczytać ten rekord ponownie z bazy danych?", tak);
        Edytuj({{"k", "99"}, {"opis", "C"}}, [&](TFEdycjaDanych& d) {
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
            if (tak) {
                // The record as the database holds it; nothing to write
                // until the user edits it again.
                EXPECT_EQ(Pokazana(d, "k"), "78");
                EXPECT_EQ(Pokazana(d, "opis"), "B");
                EXPECT_FALSE(d.A_OK()->isEnabled());
            }
            d.A_Anuluj()->trigger();
        });
        EXPECT_EQ(warstwa_->PobierzWarstweGIS()->GetShape(uid)->GetField("k").AsInteger(), tak ? 78 : 77);
        zrodlo->PobierzWartosc("opis", rekord, opis);
        EXPECT_EQ(opis.AsString(), tak ? "B" : "o3");
        EXPECT_EQ(K(), "71\n72\n78\n74\n");
        EXPECT_EQ(Opisy(), "o1\no2\nB\no4\n");
        EXPECT_EQ(Otwarte(), "0\n");
        Oczekujace(false);

        // Another point edited and saved: the other user's values stay.
        ASSERT_NO_FATAL_FAILURE(Wybierz(10, 10));
        Edytuj({{"k", "11"}}, [](TFEdycjaDanych& d) { EXPECT_FALSE(d.isVisible()); });
        Oczekujace(true);
        ui_.OczekujPytania("Czy chcesz zapisać zmodyfikowaną warstwę?", true);
        Wyzwol("A_ZapiszZmiany");
        EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
        EXPECT_EQ(K(), "11\n72\n78\n74\n");
        EXPECT_EQ(Opisy(), "o1\no2\nB\no4\n");
        EXPECT_EQ(Otwarte(), "0\n");
        okno_->Komunikaty().Wyslij(posty::ZmianaDokumentu);
        QApplication::processEvents();
        Oczekujace(false);
        Sql("UPDATE pts SET k = 71 WHERE id = 201");
    }
}

// A write refused by the database (its table renamed away meanwhile,
// and back): the editor stays open, Anuluj leaves nothing pending and no
// transaction open, and so the layer's exit question is not asked.
TEST_F(KonfliktWBazie, ARefusedWriteLeavesNothingForTheExitQuestion)
{
    ASSERT_NO_FATAL_FAILURE(Wybierz(20, 20));
    Sql("ALTER TABLE pts RENAME TO pts_gdzie_indziej");
    const std::size_t przed = ui_.Komunikaty.size();
    Edytuj({{"k", "5"}}, [&](TFEdycjaDanych& d) {
        EXPECT_TRUE(d.isVisible());
        d.A_Anuluj()->trigger();
    });
    Sql("ALTER TABLE pts_gdzie_indziej RENAME TO pts");
    EXPECT_EQ(ui_.Komunikaty.size(), przed + 1) << testing::PrintToString(ui_.Teksty());
    EXPECT_EQ(Otwarte(), "0\n");
    Oczekujace(false);
    // No question: an unexpected one fails the test.
    warstwa_->ZapiszZmianyPoPytaniu();
    EXPECT_EQ(K(), "71\n72\n77\n74\n");
}

} // namespace
