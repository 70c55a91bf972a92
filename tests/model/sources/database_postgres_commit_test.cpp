// A save whose link to the server drops amid the commit: the program asks
// the server what became of the transaction before it says anything. A
// small proxy on this machine stands between the driver and the server's
// socket, forwards the COMMIT, lets the server answer it and drops the
// link before the answer reaches the program. psql and pg_stat_activity
// are the referees.
#include "model/sources/database_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "database_source_fixture.h"
#include "harness/postgres_server.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "support/model/test_report.h"

namespace {

using dbfixture::TekstyKomunikatow;
using dbfixture::ZbudujObiekty;
using harness::PostgresServer;

// Forwards a Unix socket to the server's, byte for byte, both ways. Armed,
// it passes the client's COMMIT on, reads the server's answer and drops
// both links with it unsent. Unreachable, it takes no new link, as a
// server that cannot be reached.
class ProxyZrywajacyCommit {
public:
    explicit ProxyZrywajacyCommit(std::string serwer) : serwer_(std::move(serwer))
    {
        Nasluchuj();
        watek_ = std::thread([this] { Przekazuj(); });
    }
    ~ProxyZrywajacyCommit()
    {
        koniec_ = true;
        watek_.join();
        for (auto& [klient, serwer] : pary_) {
            close(klient);
            close(serwer);
        }
        if (nasluch_ >= 0)
            close(nasluch_);
    }
    ProxyZrywajacyCommit(const ProxyZrywajacyCommit&) = delete;
    ProxyZrywajacyCommit& operator=(const ProxyZrywajacyCommit&) = delete;

    // The folder of its socket, for the connection text's Servername.
    std::string Katalog() const { return katalog_.path().string(); }
    std::atomic<bool> Uzbrojony{false};
    std::atomic<bool> Zerwal{false};
    std::atomic<bool> Nieosiagalny{false};

private:
    void Nasluchuj()
    {
        nasluch_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un adres{};
        adres.sun_family = AF_UNIX;
        const std::string sciezka = katalog_.file(".s.PGSQL.5432");
        std::snprintf(adres.sun_path, sizeof(adres.sun_path), "%s", sciezka.c_str());
        ASSERT_EQ(bind(nasluch_, reinterpret_cast<sockaddr*>(&adres), sizeof(adres)), 0) << std::strerror(errno);
        ASSERT_EQ(listen(nasluch_, 8), 0);
    }
    int PolaczZSerwerem() const
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un adres{};
        adres.sun_family = AF_UNIX;
        std::snprintf(adres.sun_path, sizeof(adres.sun_path), "%s", serwer_.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&adres), sizeof(adres)) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    void Przekazuj()
    {
        // The simple query "COMMIT" as the protocol frames it.
        static const std::string kCommit("Q\0\0\0\x0b" "COMMIT\0", 12);
        std::vector<std::string> widziane;
        while (!koniec_) {
            std::vector<pollfd> fds{{nasluch_, POLLIN, 0}};
            for (auto& [klient, serwer] : pary_) {
                fds.push_back({klient, POLLIN, 0});
                fds.push_back({serwer, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int klient = accept(nasluch_, nullptr, nullptr);
                const int serwer = Nieosiagalny ? -1 : PolaczZSerwerem();
                if (serwer < 0) {
                    close(klient);
                } else {
                    pary_.emplace_back(klient, serwer);
                    widziane.emplace_back();
                }
                continue;
            }
            for (size_t i = 0; i < pary_.size(); ++i) {
                auto [klient, serwer] = pary_[i];
                const pollfd& odKlienta = fds[1 + 2 * i];
                const pollfd& odSerwera = fds[2 + 2 * i];
                char bufor[65536];
                bool zamknij = false;
                if (odKlienta.revents & (POLLIN | POLLHUP)) {
                    const ssize_t n = read(klient, bufor, sizeof(bufor));
                    if (n <= 0 || write(serwer, bufor, size_t(n)) != n) {
                        zamknij = true;
                    } else {
                        std::string& ogon = widziane[i];
                        ogon.append(bufor, size_t(n));
                        if (Uzbrojony && ogon.find(kCommit) != std::string::npos) {
                            // The server's answer comes, and goes nowhere.
                            pollfd odpowiedz{serwer, POLLIN, 0};
                            if (poll(&odpowiedz, 1, 5000) > 0)
                                (void)!read(serwer, bufor, sizeof(bufor));
                            Uzbrojony = false;
                            Zerwal = true;
                            zamknij = true;
                        }
                        if (ogon.size() > kCommit.size())
                            ogon.erase(0, ogon.size() - kCommit.size());
                    }
                }
                if (!zamknij && (odSerwera.revents & (POLLIN | POLLHUP))) {
                    const ssize_t n = read(serwer, bufor, sizeof(bufor));
                    zamknij = n <= 0 || write(klient, bufor, size_t(n)) != n;
                }
                if (zamknij) {
                    close(klient);
                    close(serwer);
                    pary_.erase(pary_.begin() + std::ptrdiff_t(i));
                    widziane.erase(widziane.begin() + std::ptrdiff_t(i));
                    break;
                }
            }
        }
    }

    std::string serwer_;
    testsupport::TempDir katalog_;
    int nasluch_ = -1;
    std::vector<std::pair<int, int>> pary_;
    std::atomic<bool> koniec_{false};
    std::thread watek_;
};

bool Zawiera(const FakeUiServices& ui, const std::string& tekst)
{
    return TekstyKomunikatow(ui).find(tekst) != std::string::npos;
}

// Two records edited and saved through the proxy, which drops the link
// once the server has answered the COMMIT. The server kept it: the user is
// told that it was saved, nothing is pending, and the layer reads and
// saves on. The server refused it (a deferred unique constraint): not
// saved, and no later save passes for one. The server could not be asked
// afterwards: the outcome is said to be unknown, a later save sends
// nothing again and, once the server can be asked, learns that it was
// saved.
TEST(DatabaseSourcePostgresCommit, ALinkDroppedAmidTheCommitIsAskedAbout)
{
    enum class Wynik { Zapisany, Odrzucony, Nieznany };
    for (const Wynik wynik : {Wynik::Zapisany, Wynik::Odrzucony, Wynik::Nieznany}) {
        SCOPED_TRACE(static_cast<int>(wynik));
        PostgresServer& pg = PostgresServer::Shared();
        const std::string db = pg.CreateDatabase();
        pg.Psql("CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text UNIQUE DEFERRABLE INITIALLY DEFERRED);"
                "INSERT INTO gminy VALUES (1, 'a'), (2, 'b'), (3, 'c');",
                db);
        const auto dump = [&] { return pg.Psql("SELECT nazwa FROM gminy ORDER BY id", db); };
        const auto otwarte = [&] {
            return pg.Psql("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + db +
                               "' AND state LIKE 'idle in transaction%'",
                           db);
        };
        ProxyZrywajacyCommit proxy(pg.SocketDir() + "/.s.PGSQL.5432");
        FakeUiServices ui;
        TTestowaWarstwa warstwa("Gminy");
        TODBCBazaDanych zrodlo(&warstwa);
        zrodlo.ODBC = "Driver=PostgreSQL Unicode;Servername=" + proxy.Katalog() + ";Port=5432;Database=" + db +
                      ";Uid=postgres;";
        zrodlo.Zapytanie = "SELECT id, nazwa FROM gminy ORDER BY id";
        ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
        ZbudujObiekty(zrodlo, warstwa);
        // Refused: two rows of one name at the commit.
        const std::string druga = wynik == Wynik::Odrzucony ? "a" : "druga";
        ASSERT_TRUE(zrodlo.ZapiszWartosc("nazwa", 1, Variant("pierwsza"))) << TekstyKomunikatow(ui);
        ASSERT_TRUE(zrodlo.ZapiszWartosc("nazwa", 2, Variant(druga))) << TekstyKomunikatow(ui);
        ASSERT_TRUE(zrodlo.ZapiszWartosc("nazwa", 3, Variant("a"))) << TekstyKomunikatow(ui);
        proxy.Uzbrojony = true;
        proxy.Nieosiagalny = wynik == Wynik::Nieznany;
        ui.Komunikaty.clear();
        const bool zapisane = zrodlo.ZapiszTrwaleZmiany(false);
        EXPECT_TRUE(proxy.Zerwal);
        const std::string zapisana = "pierwsza\n" + druga + "\na\n";
        switch (wynik) {
        case Wynik::Zapisany:
            EXPECT_TRUE(zapisane) << TekstyKomunikatow(ui);
            EXPECT_TRUE(Zawiera(ui, "serwer potwierdził, że zmiany zostały zapisane")) << TekstyKomunikatow(ui);
            EXPECT_FALSE(zrodlo.IstniejaNiezapisaneZmiany());
            EXPECT_EQ(dump(), zapisana);
            break;
        case Wynik::Odrzucony:
            EXPECT_FALSE(zapisane);
            EXPECT_TRUE(Zawiera(ui, "nie zostały zapisane")) << TekstyKomunikatow(ui);
            EXPECT_TRUE(zrodlo.IstniejaNiezapisaneZmiany());
            EXPECT_EQ(dump(), "a\nb\nc\n");
            // A second save does not pass for one either.
            EXPECT_FALSE(zrodlo.ZapiszTrwaleZmiany(false));
            EXPECT_TRUE(zrodlo.IstniejaNiezapisaneZmiany());
            EXPECT_TRUE(zrodlo.CofnijNiezapisaneZmiany());
            break;
        case Wynik::Nieznany:
            EXPECT_FALSE(zapisane);
            EXPECT_TRUE(Zawiera(ui, "nie wiadomo więc, czy zmiany warstwy zostały zapisane")) << TekstyKomunikatow(ui);
            EXPECT_TRUE(zrodlo.IstniejaNiezapisaneZmiany());
            // Asked again while the server still cannot be reached: no
            // success, and nothing sent.
            ui.Komunikaty.clear();
            EXPECT_FALSE(zrodlo.ZapiszTrwaleZmiany(false));
            EXPECT_TRUE(Zawiera(ui, "nie wiadomo więc")) << TekstyKomunikatow(ui);
            EXPECT_FALSE(zrodlo.OdczytajPola());
            EXPECT_TRUE(zrodlo.IstniejaNiezapisaneZmiany());
            // Reachable again: the server tells, and nothing is pending.
            proxy.Nieosiagalny = false;
            ui.Komunikaty.clear();
            EXPECT_TRUE(zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
            EXPECT_TRUE(Zawiera(ui, "serwer potwierdził")) << TekstyKomunikatow(ui);
            EXPECT_FALSE(zrodlo.IstniejaNiezapisaneZmiany());
            EXPECT_EQ(dump(), zapisana);
            break;
        }
        EXPECT_EQ(otwarte(), "0\n");
        // The layer reads again over a new link and saves on.
        ui.Komunikaty.clear();
        ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
        EXPECT_FALSE(zrodlo.IstniejaNiezapisaneZmiany());
        ZbudujObiekty(zrodlo, warstwa);
        ASSERT_TRUE(zrodlo.ZapiszWartosc("nazwa", 3, Variant("trzecia"))) << TekstyKomunikatow(ui);
        EXPECT_TRUE(zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
        EXPECT_EQ(dump(), wynik == Wynik::Odrzucony ? "a\nb\ntrzecia\n" : "pierwsza\n" + druga + "\ntrzecia\n");
        EXPECT_EQ(otwarte(), "0\n");
    }
}

// The session ends (another user's pg_terminate_backend) with edits
// pending and nothing sent after: the commit is the first to find the
// transaction gone. That save fails, and so does the one after it, until
// the user gives the edits up; the database never held them.
TEST(DatabaseSourcePostgresCommit, ASecondSaveAfterATransactionLostAtTheCommitFailsToo)
{
    PostgresServer& pg = PostgresServer::Shared();
    const std::string db = pg.CreateDatabase();
    pg.Psql("CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text); INSERT INTO gminy VALUES (1, 'a'), (2, 'b');",
            db);
    FakeUiServices ui;
    TTestowaWarstwa warstwa("Gminy");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = pg.OdbcConnectionString(db) + "Uid=postgres;";
    zrodlo.Zapytanie = "SELECT id, nazwa FROM gminy ORDER BY id";
    ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
    ZbudujObiekty(zrodlo, warstwa);
    ASSERT_TRUE(zrodlo.ZapiszWartosc("nazwa", 1, Variant("niezapisana"))) << TekstyKomunikatow(ui);
    pg.Psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + db +
                "' AND pid <> pg_backend_pid()",
            db);
    for (int zapis = 0; zapis < 2; ++zapis) {
        SCOPED_TRACE(zapis);
        ui.Komunikaty.clear();
        EXPECT_FALSE(zrodlo.ZapiszTrwaleZmiany(false));
        EXPECT_TRUE(Zawiera(ui, "zostały one utracone i nie zostały zapisane")) << TekstyKomunikatow(ui);
        EXPECT_TRUE(zrodlo.IstniejaNiezapisaneZmiany());
    }
    EXPECT_EQ(pg.Psql("SELECT nazwa FROM gminy ORDER BY id", db), "a\nb\n");
    EXPECT_TRUE(zrodlo.CofnijNiezapisaneZmiany());
    EXPECT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
    EXPECT_FALSE(zrodlo.IstniejaNiezapisaneZmiany());
}

// The edits went with the session; the user is asked at the layer's
// reload whether to save them, says Tak and hears that they are lost. The
// reload that follows fails, and says why once: no generic box after it.
TEST(DatabaseSourcePostgresCommit, AFailedReReadAfterALostConnectionIsOneMessage)
{
    PostgresServer& pg = PostgresServer::Shared();
    const std::string db = pg.CreateDatabase();
    pg.Psql("CREATE TABLE pts (id integer PRIMARY KEY, k integer, x double precision, y double precision);"
            "INSERT INTO pts VALUES (201, 71, 10, 10), (202, 72, 20, 20);",
            db);
    FakeUiServices ui;
    TRaportCollectionItem raport;
    TWarstwaCollectionItem* w =
        WarstwaPunktowZTabeli(*raport.GetWarstwy(), pg.OdbcConnectionString(db) + "Uid=postgres;", "pts");
    ASSERT_FALSE(w->BladLadowania) << TekstyKomunikatow(ui);
    ASSERT_TRUE(w->GetZrodloDanych()->ZapiszWartosc("k", 1, Variant(5))) << TekstyKomunikatow(ui);
    pg.Psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + db +
                "' AND pid <> pg_backend_pid()",
            db);
    ui.OczekujPytania("została zmodyfikowana. Czy chcesz zapisać zmiany?", true);
    w->ZapiszZmianyPoPytaniu();
    ASSERT_EQ(ui.Komunikaty.size(), 2u) << TekstyKomunikatow(ui);
    EXPECT_NE(ui.Komunikaty[1].Tekst.find("nie zostały zapisane"), std::string::npos) << ui.Komunikaty[1].Tekst;
    ui.Komunikaty.clear();
    w->Przeladuj();
    EXPECT_TRUE(w->BladLadowania);
    ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("cofnij wszystkie jej zmiany"), std::string::npos)
        << ui.Komunikaty[0].Tekst;
    EXPECT_EQ(pg.Psql("SELECT k FROM pts ORDER BY id", db), "71\n72\n");
}

} // namespace
