// A PostgreSQL point layer in the real main window whose server process
// stops answering (SIGSTOP) while the program waits on it: the user gives
// the wait up with Esc in the progress window, as the program hears it.
// The box then names one way back, and the command it names is enabled on
// the ribbon as the box shows: "Cofnij wszystkie zmiany" while the lost
// edits are held, running the visualisation again when none are. A second
// "Zapisz zmiany" says what holds then, not the stop again. Once the
// process runs on, the named command brings the layer back as the
// database holds it. psql is the referee.
#include "shell/main_window.h"

#include "harness/postgres_server.h"
#include "mapview/attribute_editor.h"
#include "mapview/map_manager.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "platform/program_folder.h"
#include "shell/progress_window.h"
#include "shell/report_tree_window.h"
#include "support/test_support.h"
#include "support/ui/database_layer.h"
#include "support/ui/main_window.h"
#include "support/ui/modal_windows.h"
#include "support/ui/settings_fixture.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_input.h"
#include "ui_base/message_posts.h"
#include "wizards/visualisation_wizard.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::SecondsSince;

// The commands a box may name as the way back, by the words that name them.
struct Droga {
    const char* akcja;
    const char* slowa;
};
const Droga kDrogi[] = {
    {"A_CofnijWszystko", "\"Cofnij wszystkie zmiany\""},
    {"A_ZapiszZmiany", "\"Zapisz zmiany\""},
    {"A_Wizualizacja", "wizualizacj"},
};

// A box as it showed, with whether each way back could be run from the
// ribbon then.
struct Okno {
    std::string tekst;
    std::map<std::string, bool> wlaczone;
};

// The program's own interface, its progress window and its hearing of Esc,
// with the boxes recorded, the questions answered from a script, and Esc
// pressed in the progress window when the wait asks for the n-th time.
class UslugiZEsc : public TUslugiProgramu {
public:
    explicit UslugiZEsc(std::function<bool(const char*)> wlaczona)
        : wlaczona_(std::move(wlaczona)), poprzednie_(GetUiServices())
    {
        SetUiServices(this);
    }
    ~UslugiZEsc() override { SetUiServices(poprzednie_); }
    UslugiZEsc(const UslugiZEsc&) = delete;
    UslugiZEsc& operator=(const UslugiZEsc&) = delete;

    void PokazKomunikat(const TKomunikat& k) override
    {
        Okno okno{k.Tekst, {}};
        for (const Droga& d : kDrogi)
            okno.wlaczone[d.akcja] = wlaczona_(d.akcja);
        Okna.push_back(std::move(okno));
    }
    bool ZadajPytanie(const TKomunikat& k) override
    {
        if (pytania_.empty()) {
            ADD_FAILURE() << "unexpected question: " << k.Tekst;
            return false;
        }
        const auto [fragment, odpowiedz] = pytania_.front();
        pytania_.pop_front();
        EXPECT_NE(k.Tekst.find(fragment), std::string::npos) << k.Tekst;
        return odpowiedz;
    }
    void OczekujPytania(std::string fragment, bool odpowiedz) { pytania_.emplace_back(std::move(fragment), odpowiedz); }
    bool WszystkiePytaniaZadane() const { return pytania_.empty(); }

    // From now on: `przy` runs at the m-th time the wait asks, Esc is
    // pressed at the n-th.
    void Esc(int n, int m = 0, std::function<void()> przy = {})
    {
        pytanie_ = 0;
        esc_ = n;
        przy_ = m;
        akcja_ = std::move(przy);
    }
    bool PrzerwanieZadane() override
    {
        ++pytanie_;
        if (pytanie_ == przy_ && akcja_)
            akcja_();
        if (pytanie_ == esc_) {
            EXPECT_TRUE(OknoPostepu() && OknoPostepu()->isVisible()) << "the progress window shows";
            if (OknoPostepu())
                uitest::EscWTrakcie(OknoPostepu()->windowHandle());
        }
        return TUslugiProgramu::PrzerwanieZadane();
    }

    std::string Teksty() const
    {
        std::string out;
        for (const Okno& o : Okna)
            out += o.tekst + "\n---\n";
        return out;
    }

    std::vector<Okno> Okna;

private:
    std::function<bool(const char*)> wlaczona_;
    UiServices* poprzednie_;
    std::deque<std::pair<std::string, bool>> pytania_;
    int pytanie_ = 0;
    int esc_ = 0;
    int przy_ = 0;
    std::function<void()> akcja_;
};

// Stops a server process and lets it run on when it goes.
struct Zatrzymany {
    explicit Zatrzymany(int pid) : pid(pid) { EXPECT_EQ(kill(pid, SIGSTOP), 0); }
    ~Zatrzymany() { kill(pid, SIGCONT); }
    Zatrzymany(const Zatrzymany&) = delete;
    Zatrzymany& operator=(const Zatrzymany&) = delete;
    int pid;
};

class PorzucenieWOknie : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        fs::create_directory(dir_.file("program"));
        SetProgramFolder(dir_.file("program"));
        db_ = pg_.CreateDatabase();
        Sql("CREATE TABLE pts (id integer PRIMARY KEY, name text, k integer, x double precision, "
            "y double precision);"
            "INSERT INTO pts VALUES (201, 'a', 71, 10, 10), (202, 'b', 72, 20, 20), (203, 'c', 73, 30, 30);");
        okno_ = uitest::OknoGlowne();
        warstwa_ = uitest::NowyRaportZPunktamiTabeli(*okno_, pg_.OdbcConnectionString(db_) + "Uid=postgres;", "pts");
        ASSERT_NE(warstwa_, nullptr);
        ASSERT_FALSE(warstwa_->BladLadowania) << ui_.Teksty();
        ASSERT_TRUE(Wlaczona("A_Wizualizacja"));
        ASSERT_FALSE(Wlaczona("A_CofnijWszystko"));
    }
    void TearDown() override
    {
        okno_.reset();
        SetProgramFolder("");
    }

    std::string Sql(const std::string& sql) { return pg_.Psql(sql, db_); }
    std::string K() { return Sql("SELECT k FROM pts ORDER BY id"); }
    // The server process of the layer's one session.
    int Proces()
    {
        return std::atoi(Sql("SELECT pid FROM pg_stat_activity WHERE datname = '" + db_ +
                             "' AND pid <> pg_backend_pid() AND backend_type = 'client backend'")
                             .c_str());
    }
    // Whether that session is gone, waited for a while.
    bool SesjaZakonczona(int pid)
    {
        for (const auto start = Clock::now(); SecondsSince(start) < 10;) {
            if (Sql("SELECT count(*) FROM pg_stat_activity WHERE pid = " + std::to_string(pid)) == "0\n")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void Wyzwol(const char* akcja) { uitest::Wyzwol(*okno_, akcja); }
    // Whether the user can run the command from the ribbon now.
    bool Wlaczona(const char* akcja)
    {
        QAction* a = okno_->Akcja(akcja);
        return a && a->isVisible() && a->isEnabled();
    }
    // The point picked by a click, as the user picks it.
    void Wybierz(double x, double y) { ASSERT_EQ(uitest::KliknijNaMapie(*okno_, x, y), 1); }
    // k of the picked point typed in the attribute editor, Ok; an editor
    // that refused Ok is cancelled. Whether Ok closed it.
    bool Edytuj(const std::string& k)
    {
        bool pokazany = false;
        bool zamkniety = false;
        uitest::NaOknieModalnym<TFEdycjaDanych>([&](TFEdycjaDanych& d) {
            pokazany = true;
            const auto& wiersze = d.Model().Wiersze();
            for (std::size_t i = 0; i < wiersze.size(); ++i)
                if (wiersze[i].NazwaPola == "k") {
                    EXPECT_TRUE(d.Model().setData(d.Model().index(int(i), TModelAtrybutow::KolumnaWartosc),
                                                  QString::fromStdString(k)));
                }
            d.A_OK()->trigger();
            zamkniety = !d.isVisible();
            if (d.isVisible())
                d.A_Anuluj()->trigger();
            if (d.isVisible())
                d.reject();
        });
        Wyzwol("A_EdytujAtrybuty");
        EXPECT_TRUE(pokazany);
        return zamkniety;
    }
    // Every way back the box names is enabled as it shows, and it names one.
    void DrogaWlaczona(const Okno& okno)
    {
        SCOPED_TRACE(okno.tekst);
        int nazwane = 0;
        for (const Droga& d : kDrogi)
            if (okno.tekst.find(d.slowa) != std::string::npos) {
                ++nazwane;
                EXPECT_TRUE(okno.wlaczone.at(d.akcja)) << d.akcja << " is named and disabled";
            }
        EXPECT_GT(nazwane, 0) << "no way back named";
    }
    // The visualisation run again as the user runs it, through the wizard
    // to its end; `przedKoncem` runs just before the click on "Koniec".
    void UruchomWizualizacje(const std::function<void()>& przedKoncem = {})
    {
        bool pokazany = false;
        QTimer t;
        t.setInterval(20);
        QObject::connect(&t, &QTimer::timeout, [&] {
            auto* k = qobject_cast<TF_WizardWizualizacji*>(QApplication::activeModalWidget());
            if (!k || !k->isVisible())
                return;
            t.stop();
            pokazany = true;
            const auto koniec = [k] { return k->PrzyciskKoniec()->isVisible() && k->PrzyciskKoniec()->isEnabled(); };
            for (int krok = 0; krok < 10 && !koniec(); ++krok)
                uitest::Kliknij(k->PrzyciskDalej());
            EXPECT_TRUE(koniec());
            if (przedKoncem)
                przedKoncem();
            uitest::Kliknij(k->PrzyciskKoniec());
            if (k->isVisible()) {
                ADD_FAILURE() << "the wizard did not finish";
                k->reject();
            }
        });
        t.start();
        Wyzwol("A_Wizualizacja");
        EXPECT_TRUE(pokazany);
    }

    uitest::UstawieniaTestowe ustawienia_;
    testsupport::TempDir dir_;
    harness::PostgresServer& pg_ = harness::PostgresServer::Shared();
    std::string db_;
    std::unique_ptr<TMainForm> okno_;
    UslugiZEsc ui_{[this](const char* akcja) { return okno_ && Wlaczona(akcja); }};
    TWarstwaCollectionItem* warstwa_ = nullptr;
};

const std::string kPrzerwane = "przerwane przez użytkownika";
const std::string kUzytkownikPrzerwal = "użytkownik przerwał";
const std::string kDrogaCofniecia = "Aby ponownie połączyć się z bazą danych i odczytać warstwę tak, jak zapisała ją "
                                    "baza, wybierz \"Cofnij wszystkie zmiany\"";
const std::string kDrogaWizualizacji = "Aby ponownie połączyć się z bazą danych i odczytać warstwę, uruchom "
                                       "ponownie jej wizualizację (\"Wizualizacja\").";

// The edit of point 201 (k 11) held, the process stopped, "Zapisz zmiany"
// answered "Tak": the process stopped before the save (the commit never
// sent), or amid the commit (a deferred trigger keeps it busy). Esc: the
// box says the user stopped the wait and names "Cofnij wszystkie zmiany",
// enabled; a second "Zapisz zmiany" says what holds (the edits are gone,
// or the commit's outcome is still not known), never the stop again.
// Once the process runs on, "Cofnij wszystkie zmiany" reads the layer on a
// new session: nothing pending, 201 back at 71, as psql reads the table.
TEST_F(PorzucenieWOknie, AGivenUpSaveNamesRevertingEnabledWhileTheEditsAreHeld)
{
    struct Przypadek {
        const char* co;
        bool wZatwierdzeniu;
        // Said at Esc.
        std::vector<std::string> powiedziane;
        // Said by the save after it.
        const char* pozniej;
    };
    const Przypadek przypadki[] = {
        {"a save",
         false,
         {"Niezapisane zmiany warstwy nie zostały zapisane: użytkownik przerwał oczekiwanie"},
         "Niezapisane zmiany warstwy nie zostały zapisane i nie mogą już zostać zapisane"},
        {"the commit",
         true,
         // The stopped process does not act on the request to end.
         {kPrzerwane, "nie wiadomo, czy zostały zapisane", "może trzymać zablokowane wiersze"},
         "nadal nie wiadomo, czy zostały zapisane"},
    };
    for (const Przypadek& p : przypadki) {
        SCOPED_TRACE(p.co);
        if (p.wZatwierdzeniu)
            Sql("CREATE FUNCTION czeka() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN PERFORM pg_sleep(2); RETURN "
                "NULL; END$$;"
                "CREATE CONSTRAINT TRIGGER przy_zatwierdzeniu AFTER UPDATE ON pts DEFERRABLE INITIALLY DEFERRED "
                "FOR EACH ROW EXECUTE FUNCTION czeka();");
        ASSERT_NO_FATAL_FAILURE(Wybierz(10, 10));
        ASSERT_TRUE(Edytuj("11")) << ui_.Teksty();
        ASSERT_TRUE(warstwa_->GetZrodloDanych()->IstniejaNiezapisaneZmiany());
        ASSERT_TRUE(Wlaczona("A_CofnijWszystko"));
        const int pid = Proces();
        ASSERT_GT(pid, 0);
        std::unique_ptr<Zatrzymany> proces;
        // Stopped amid the commit (the trigger's wait), or before the save.
        if (p.wZatwierdzeniu) {
            ui_.Esc(3, 1, [&] { proces = std::make_unique<Zatrzymany>(pid); });
        } else {
            proces = std::make_unique<Zatrzymany>(pid);
            ui_.Esc(5);
        }
        ui_.Okna.clear();
        ui_.OczekujPytania("Czy chcesz zapisać zmodyfikowaną warstwę?", true);
        const auto start = Clock::now();
        Wyzwol("A_ZapiszZmiany");
        EXPECT_LT(SecondsSince(start), 10.0);
        EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
        ASSERT_EQ(ui_.Okna.size(), 1u) << ui_.Teksty();
        for (const std::string& tekst : p.powiedziane)
            EXPECT_NE(ui_.Okna[0].tekst.find(tekst), std::string::npos) << ui_.Teksty();
        EXPECT_NE(ui_.Okna[0].tekst.find(kDrogaCofniecia), std::string::npos) << ui_.Teksty();
        DrogaWlaczona(ui_.Okna[0]);
        EXPECT_TRUE(warstwa_->GetZrodloDanych()->IstniejaNiezapisaneZmiany());

        // Saved again while the process is still stopped: nothing waits
        // (an Esc bounds it if anything did), nothing was stopped.
        ui_.Esc(30);
        ui_.Okna.clear();
        ui_.OczekujPytania("Czy chcesz zapisać zmodyfikowaną warstwę?", true);
        Wyzwol("A_ZapiszZmiany");
        EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
        ASSERT_EQ(ui_.Okna.size(), 1u) << ui_.Teksty();
        EXPECT_NE(ui_.Okna[0].tekst.find(p.pozniej), std::string::npos) << ui_.Teksty();
        EXPECT_EQ(ui_.Okna[0].tekst.find(kUzytkownikPrzerwal), std::string::npos) << ui_.Teksty();
        EXPECT_EQ(ui_.Okna[0].tekst.find(kPrzerwane), std::string::npos) << ui_.Teksty();
        EXPECT_NE(ui_.Okna[0].tekst.find(kDrogaCofniecia), std::string::npos) << ui_.Teksty();
        DrogaWlaczona(ui_.Okna[0]);

        // The process runs on and its session ends; the way back named.
        proces.reset();
        EXPECT_TRUE(SesjaZakonczona(pid));
        // Esc bounds the way back too, though nothing should wait.
        ui_.Esc(100);
        ui_.Okna.clear();
        Wyzwol("A_CofnijWszystko");
        EXPECT_TRUE(ui_.Okna.empty()) << ui_.Teksty();
        EXPECT_FALSE(warstwa_->BladLadowania);
        EXPECT_FALSE(warstwa_->GetZrodloDanych()->IstniejaNiezapisaneZmiany());
        EXPECT_FALSE(Wlaczona("A_CofnijWszystko"));
        EXPECT_EQ(K(), "71\n72\n73\n");
        ASSERT_NE(warstwa_->PobierzWarstweGIS(), nullptr);
        ASSERT_NO_FATAL_FAILURE(Wybierz(10, 10));
        const int uid = okno_->ManagerMapy()->Zaznaczenie.Get(0);
        EXPECT_EQ(warstwa_->PobierzWarstweGIS()->GetShape(uid)->GetField("k").AsInteger(), 71);
        if (p.wZatwierdzeniu)
            Sql("DROP TRIGGER przy_zatwierdzeniu ON pts; DROP FUNCTION czeka();");
    }
}

// No edit held, the process stopped, and a wait on it: k of point 201
// typed in the attribute editor and Ok (the first write), or the
// visualisation run again (the layer read anew). Esc: the box says the
// user stopped the wait and names running the visualisation again,
// enabled; "Cofnij wszystkie zmiany", disabled with nothing pending, is
// not named. Once the process runs on, the visualisation run again reads
// the layer on a new session, and an edit then saves.
TEST_F(PorzucenieWOknie, AGivenUpFirstWriteOrReadNamesTheVisualisationEnabled)
{
    for (const bool zapis : {true, false}) {
        SCOPED_TRACE(zapis ? "the first write" : "a read");
        ASSERT_NO_FATAL_FAILURE(Wybierz(10, 10));
        const int pid = Proces();
        ASSERT_GT(pid, 0);
        std::unique_ptr<Zatrzymany> proces;
        ui_.Okna.clear();
        const auto start = Clock::now();
        if (zapis) {
            proces = std::make_unique<Zatrzymany>(pid);
            ui_.Esc(5);
            EXPECT_FALSE(Edytuj("11")) << "the editor stays open after the write failed";
        } else {
            okno_->F_RaportyTree()->UstawAktualnaWarstwe(warstwa_);
            okno_->OdswiezKontekstZDrzewa();
            QApplication::processEvents();
            UruchomWizualizacje([&] {
                proces = std::make_unique<Zatrzymany>(pid);
                ui_.Esc(5);
            });
        }
        EXPECT_LT(SecondsSince(start), 10.0);
        ASSERT_EQ(ui_.Okna.size(), 1u) << ui_.Teksty();
        EXPECT_NE(ui_.Okna[0].tekst.find(kPrzerwane), std::string::npos) << ui_.Teksty();
        EXPECT_NE(ui_.Okna[0].tekst.find(kDrogaWizualizacji), std::string::npos) << ui_.Teksty();
        EXPECT_EQ(ui_.Okna[0].tekst.find("\"Cofnij wszystkie zmiany\""), std::string::npos) << ui_.Teksty();
        DrogaWlaczona(ui_.Okna[0]);
        EXPECT_FALSE(warstwa_->GetZrodloDanych()->IstniejaNiezapisaneZmiany());
        EXPECT_FALSE(Wlaczona("A_CofnijWszystko"));

        // The process runs on and its session ends; the way back named.
        proces.reset();
        EXPECT_TRUE(SesjaZakonczona(pid));
        // Esc bounds the way back too, though nothing should wait.
        ui_.Esc(100);
        ui_.Okna.clear();
        okno_->F_RaportyTree()->UstawAktualnaWarstwe(warstwa_);
        okno_->OdswiezKontekstZDrzewa();
        QApplication::processEvents();
        UruchomWizualizacje();
        EXPECT_TRUE(ui_.Okna.empty()) << ui_.Teksty();
        EXPECT_FALSE(warstwa_->BladLadowania);
        EXPECT_FALSE(warstwa_->GetZrodloDanych()->IstniejaNiezapisaneZmiany());
        ASSERT_NE(warstwa_->PobierzWarstweGIS(), nullptr);
        ASSERT_NO_FATAL_FAILURE(Wybierz(10, 10));
        const std::string k = zapis ? "11" : "12";
        ASSERT_TRUE(Edytuj(k)) << ui_.Teksty();
        ui_.OczekujPytania("Czy chcesz zapisać zmodyfikowaną warstwę?", true);
        Wyzwol("A_ZapiszZmiany");
        EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
        EXPECT_TRUE(ui_.Okna.empty()) << ui_.Teksty();
        EXPECT_EQ(K(), k + "\n72\n73\n");
        okno_->Komunikaty().Wyslij(posty::ZmianaDokumentu);
        QApplication::processEvents();
    }
}

} // namespace
