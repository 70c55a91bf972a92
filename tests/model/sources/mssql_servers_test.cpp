/*
 * Exercises server discovery and connection text, from raw input up to the finished list. The two
 * parsers are first tried on literal strings, then a full search runs against a local responder
 * and a temporary FreeTDS configuration, so both sources merge into one list with a known order.
 * The remaining tests build a server entry by hand and check the strings made from its fields, and
 * what the user is shown when a connection fails. The search test swaps a configuration list
 * shared by the whole process, so it has to put the old one back.
 */
#include "model/sources/mssql_servers.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/browser_responder.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"

namespace {

using namespace MSSQLServers;
using testsupport::BrowserResponder;
using testsupport::TempDir;
using testsupport::WriteFile;

// Keys and values alternate between semicolons, and an empty field (";;") ends each instance.
// MSSQLSERVER is the default instance, so it is expected as plain DBHOST, while the other becomes
// DBHOST\SQLEXPRESS.
const std::string kInstances = "ServerName;DBHOST;InstanceName;MSSQLSERVER;IsClustered;No;Version;15.0.2000.5;tcp;"
                               "1433;;ServerName;DBHOST;InstanceName;SQLEXPRESS;IsClustered;No;Version;15.0.2000.5;"
                               "tcp;49170;;";

std::vector<std::string> Names(const TMSSQLServers& servers)
{
    std::vector<std::string> names;
    for (int i = 0; i < servers.Count(); ++i)
        names.push_back(servers.PobierzSerwer(i)->Nazwa);
    return names;
}

TEST(MSSQLServers, BrowserAnswersAndFreeTdsConfigurationAreRead)
{
    EXPECT_EQ(SerweryZOdpowiedziBrowsera(kInstances), (std::vector<std::string>{"DBHOST", "DBHOST\\SQLEXPRESS"}));
    // The second record has an empty ServerName and yields no entry, not even "\Y".
    EXPECT_EQ(SerweryZOdpowiedziBrowsera("ServerName;A;InstanceName;X;tcp;1;;ServerName;;InstanceName;Y;;"),
              std::vector<std::string>{"A\\X"});
    EXPECT_TRUE(SerweryZOdpowiedziBrowsera("").empty());
    EXPECT_TRUE(SerweryZOdpowiedziBrowsera(";;;").empty());
    // [global] holds settings and is not a server; blanks around and inside the brackets are
    // dropped, so " [ Magazyn ] " gives "Magazyn".
    EXPECT_EQ(SerweryZKonfiguracjiFreeTDS("[global]\n tds version = auto\n[Raporty]\n host = db\n [ Magazyn ] \n"),
              (std::vector<std::string>{"Raporty", "Magazyn"}));
}

TEST(MSSQLServers, InstancesOnTheNetworkAreTheOnesFreeTdsSees)
{
    BrowserResponder responder(kInstances);
    ASSERT_TRUE(responder.Bound()) << "cannot listen on " << responder.Address() << ":1434";
    TempDir dir;
    auto& files = TMSSQLServers::PlikiKonfiguracjiFreeTDS();
    // A copy, since files is a reference to the shared list itself.
    const auto saved = files;
    files = {dir.file("freetds.conf")};
    // DBHOST is also announced by the responder, which makes it the duplicate that must appear
    // once.
    WriteFile(files[0], "[global]\n[Raporty]\n host = 192.0.2.1\n[DBHOST]\n host = 192.0.2.2\n");

    TMSSQLServers servers;
    servers.WyszukajSerwery(responder.Address(), 1434, 5000);
    // Restored before the next ASSERT, which would leave the test early on failure.
    files = saved;
    const auto names = Names(servers);
    ASSERT_GE(names.size(), 3u);
    // Each name once, network first.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"DBHOST", "DBHOST\\SQLEXPRESS", "Raporty"}));
    EXPECT_EQ(servers.PobierzSerwer(2)->Zrodlo, TZrodloSerwera::KonfiguracjaFreeTDS);
    EXPECT_EQ(servers.ZnajdzSerwer("DBHOST\\SQLEXPRESS"), servers.PobierzSerwer(1));
    // Lookup by name is case-sensitive.
    EXPECT_EQ(servers.ZnajdzSerwer("dbhost\\sqlexpress"), nullptr);

    // FreeTDS's own enumeration of the same host lists the same instances.
    std::string out, err;
    ASSERT_EQ(testsupport::Run("tsql -LH " + responder.Address(), &out, &err), 0) << err;
    out += err; // tsql lists on standard error
    std::set<std::string> theirs;
    std::istringstream lines(out);
    std::string key, value;
    // The first word of a line is the key and the rest, leading blanks included, is the value.
    while (lines >> key) {
        std::getline(lines, value);
        if (key == "InstanceName")
            theirs.insert(value.substr(value.find_first_not_of(' ')));
    }
    EXPECT_EQ(theirs, (std::set<std::string>{"MSSQLSERVER", "SQLEXPRESS"})) << out;
    // One request came from WyszukajSerwery and one from tsql.
    EXPECT_EQ(responder.Requests(), 2);
}

TEST(MSSQLServers, ConnectionTextByAuthentication)
{
    FakeUiServices ui;
    TMSSQLServers servers;
    TMSSQLServer* server = servers.DodajSerwer();
    EXPECT_EQ(server->Autoryzacja, amWindows);
    EXPECT_EQ(server->GetBazyDanych()->Count(), 0);
    server->Nazwa = "HOST\\SQLEXPRESS";
    server->Login = "ania";
    // The semicolon and brace force quoting: the value is wrapped in braces and its own } doubled,
    // so w} becomes w}}.
    server->Haslo = "p;w}=ł";
    EXPECT_EQ(
        server->CiagPolaczeniaSerwera(),
        "Provider=SQLNCLI10.1;Integrated Security=SSPI;Persist Security Info=False;Data Source=HOST\\SQLEXPRESS;");
    server->Autoryzacja = amMixed;
    EXPECT_EQ(server->CiagPolaczeniaSerwera(), "Provider=SQLNCLI10.1;Persist Security Info=True;Data "
                                               "Source=HOST\\SQLEXPRESS;uid=ania;pwd={p;w}}=ł};");
    EXPECT_EQ(server->CiagPolaczeniaODBC(),
              "Driver=FreeTDS;Server=HOST\\SQLEXPRESS;ClientCharset=UTF-8;UID=ania;PWD={p;w}}=ł};");
    EXPECT_TRUE(ui.Komunikaty.empty());
}

TEST(MSSQLServers, AServerThatDoesNotAnswerShowsTheDriversText)
{
    FakeUiServices ui;
    TMSSQLServers servers;
    TMSSQLServer* server = servers.DodajSerwer();
    server->Nazwa = "127.0.0.1";
    server->Autoryzacja = amMixed;
    server->Login = "sa";
    // An entry left from before, so the zero count below proves that a failed search empties the
    // list.
    server->GetBazyDanych()->DodajBaze()->Nazwa = "stara";
    server->WyszukajBazyDanych();
    EXPECT_EQ(server->GetBazyDanych()->Count(), 0);
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("FreeTDS"), std::string::npos) << ui.Komunikaty[0].Tekst;
}

} // namespace
