/*
 * Finds SQL Server instances and builds the texts that connect to them. A search gathers names
 * from Browser service answers, FreeTDS configuration files and ODBC data sources, and puts them
 * through one filter that keeps the first entry of each name. That entry remembers its source,
 * which later decides how the ODBC connection string names the server. Listing a server's
 * databases opens a connection with that string, so name, source and login must be set beforehand.
 */
#include "model/sources/mssql_servers.h"

#include "kernel/odbc/odbc_connection.h"
#include "model/base/ui_services.h"
#include "platform/text.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace MSSQLServers {

// Registered under its unit's name: the data source holds "TBazaDanych".
GEVRA_PUBLISH(TBazaDanych, TObjectCollectionItem, "MSSQLServers.TBazaDanych", p) {}

GEVRA_PUBLISH(TBazyDanych, TObjectCollection, "TBazyDanych", p) {}

GEVRA_PUBLISH(TMSSQLServer, TObjectCollectionItem, "TMSSQLServer", p) {}

GEVRA_PUBLISH(TMSSQLServers, TObjectCollection, "TMSSQLServers", p) {}

namespace {

// Answers of the Browser service (SVR_RESP): 0x05, the data length (16
// bits, little-endian), then the data.
constexpr unsigned char kServerResponse = 0x05;
// Asks every instance of a host (CLNT_UCAST_EX) or of the network
// (CLNT_BCAST_EX).
constexpr unsigned char kUnicastRequest = 0x03;
constexpr unsigned char kBroadcastRequest = 0x02;

// A UDP socket that is closed on every way out.
class Socket {
public:
    // A failed open leaves -1 here, which the caller must check and the destructor skips.
    Socket() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    // A copy would close the same descriptor twice, perhaps after the system had given the number
    // to something else.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Appends to `names` and reports no failure: a bad address, a socket error or silence just leaves
// the list as it was.
void AskBrowser(const std::string& address, uint16_t port, int timeoutMs, std::vector<std::string>& names)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1)
        return;
    Socket s;
    if (s.fd() < 0)
        return;
    const bool broadcast = to.sin_addr.s_addr == htonl(INADDR_BROADCAST);
    const int on = 1;
    if (broadcast && setsockopt(s.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0)
        return;
    const unsigned char request = broadcast ? kBroadcastRequest : kUnicastRequest;
    if (sendto(s.fd(), &request, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 1)
        return;
    // Every instance host answers once; the answers are taken until the
    // time is up (or, asking one host, until it has answered).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // No UDP datagram is longer than 65535 bytes, so an answer is not cut off by the buffer.
    std::string datagram(65535, '\0');
    for (;;) {
        // The time left is worked out anew for each wait, so a run of answers cannot stretch the
        // search past the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return;
        pollfd pfd{s.fd(), POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left)) <= 0)
            return;
        const ssize_t got = recv(s.fd(), datagram.data(), datagram.size(), 0);
        // Also covers a failed recv, which gives -1. A datagram that is no Browser answer is
        // passed over without ending the wait, even when a single host was asked.
        if (got < 3 || static_cast<unsigned char>(datagram[0]) != kServerResponse)
            continue;
        // Low byte first: 0x2C 0x01 gives 300. The length is the sender's claim, so below it is
        // capped by the bytes that really arrived.
        const size_t length = static_cast<unsigned char>(datagram[1]) | static_cast<unsigned char>(datagram[2]) << 8;
        const size_t available = static_cast<size_t>(got) - 3;
        for (auto& name : SerweryZOdpowiedziBrowsera(datagram.substr(3, std::min(length, available))))
            names.push_back(std::move(name));
        if (!broadcast)
            return;
    }
}

// The first source to give a name wins, and with it the way the server will be connected to; later
// finds of the same name are dropped.
void AddOnce(TMSSQLServers& servers, const std::string& name, TZrodloSerwera zrodlo)
{
    if (name.empty() || servers.ZnajdzSerwer(name))
        return;
    TMSSQLServer* server = servers.DodajSerwer();
    server->Nazwa = name;
    server->Zrodlo = zrodlo;
}

// Matches a driver's name or its library, whatever the letter case: "FreeTDS" and "libtdsodbc.so"
// both pass.
bool IsFreeTdsDriver(std::string_view driver)
{
    const std::string upper = Utf8Upper(driver);
    return upper.find("FREETDS") != std::string::npos || upper.find("TDSODBC") != std::string::npos;
}

} // namespace

// Splits the whole text at semicolons first, then walks the fields in pairs.
// "ServerName;A;InstanceName;B;;" gives the name "A\B"; the empty fields after it flush nothing
// more, as the server is already cleared.
std::vector<std::string> SerweryZOdpowiedziBrowsera(const std::string& odpowiedz)
{
    // "ServerName;A;InstanceName;B;IsClustered;No;Version;..;tcp;1433;;"
    // per instance: name;value pairs, an empty field ending the instance.
    std::vector<std::string> names;
    std::string server, instance;
    std::vector<std::string> fields;
    size_t start = 0;
    // Runs one step past the end so that the last field is stored even without a semicolon after
    // it.
    for (size_t i = 0; i <= odpowiedz.size(); ++i) {
        if (i < odpowiedz.size() && odpowiedz[i] != ';')
            continue;
        fields.push_back(odpowiedz.substr(start, i - start));
        start = i + 1;
    }
    // Both names are cleared so that one instance's values cannot leak into the next. MSSQLSERVER
    // is the default instance, which is addressed by the host name alone.
    auto flush = [&] {
        if (!server.empty())
            names.push_back(instance.empty() || AsciiSameText(instance, "MSSQLSERVER") ? server
                                                                                       : server + "\\" + instance);
        server.clear();
        instance.clear();
    };
    for (size_t i = 0; i < fields.size();) {
        if (fields[i].empty()) {
            flush();
            ++i;
            continue;
        }
        // A name at the very end of a cut answer has no value and counts as empty.
        const std::string value = i + 1 < fields.size() ? fields[i + 1] : std::string();
        if (AsciiSameText(fields[i], "ServerName"))
            server = value;
        else if (AsciiSameText(fields[i], "InstanceName"))
            instance = value;
        i += 2;
    }
    // Takes the last instance when no empty field closed it.
    flush();
    return names;
}

// Only section headers matter here; "[global]" holds defaults, not a server. A last line without a
// newline is read too.
std::vector<std::string> SerweryZKonfiguracjiFreeTDS(const std::string& tekst)
{
    std::vector<std::string> names;
    size_t i = 0;
    while (i < tekst.size()) {
        size_t end = tekst.find('\n', i);
        if (end == std::string::npos)
            end = tekst.size();
        const std::string line = Trim(tekst.substr(i, end - i));
        i = end + 1;
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            const std::string name = Trim(line.substr(1, line.size() - 2));
            if (!name.empty() && !AsciiSameText(name, "global"))
                names.push_back(name);
        }
    }
    return names;
}

// ------------------------------------------------------------------ servers

TMSSQLServer::TMSSQLServer(TObjectCollection* collection)
    : TObjectCollectionItem(collection), bazy_(std::make_unique<TBazyDanych>(this))
{
}

TMSSQLServer::~TMSSQLServer() = default;

// When the connection fails, the list stays empty, since it is cleared before the attempt.
void TMSSQLServer::WyszukajBazyDanych()
{
    bazy_->Clear();
    try {
        OdbcConnection connection;
        connection.Open(CiagPolaczeniaODBC());
        for (const auto& name : connection.Catalogs())
            bazy_->DodajBaze()->Nazwa = name;
    } catch (const std::exception& e) {
        PokazBlad(e.what());
    }
}

// This text only describes the connection; the one that is opened comes from CiagPolaczeniaODBC.
// With amMixed it contains the password in plain text.
std::string TMSSQLServer::CiagPolaczeniaSerwera() const
{
    // The provider is the FreeTDS driver here; the text keeps the name of
    // the provider the settings were made for.
    bool installed = false;
    for (const auto& driver : OdbcDrivers())
        installed = installed || IsFreeTdsDriver(driver);
    if (!installed) {
        PokazBlad("W systemie nie został zainstalowany dostawca (Provider) MS SQL Server 2005 lub 2008.");
        return {};
    }
    std::string text = Autoryzacja == amMixed
                           ? "Provider=SQLNCLI10.1;Persist Security Info=True;"
                           : "Provider=SQLNCLI10.1;Integrated Security=SSPI;Persist Security Info=False;";
    text += OdbcAttribute("Data Source", Nazwa);
    if (Autoryzacja == amMixed)
        text += OdbcAttribute("uid", Login) + OdbcAttribute("pwd", Haslo);
    return text;
}

// DSN names an ODBC data source, Servername a section of FreeTDS's configuration, and Server a
// network host, with its instance if any. Giving a name under the wrong key would make the driver
// look it up in the wrong place.
std::string TMSSQLServer::CiagPolaczeniaODBC() const
{
    std::string text;
    switch (Zrodlo) {
    case TZrodloSerwera::ZrodloODBC: text = OdbcAttribute("DSN", Nazwa); break;
    case TZrodloSerwera::KonfiguracjaFreeTDS: text = "Driver=FreeTDS;" + OdbcAttribute("Servername", Nazwa); break;
    case TZrodloSerwera::Siec: text = "Driver=FreeTDS;" + OdbcAttribute("Server", Nazwa); break;
    }
    // Makes FreeTDS hand over text as UTF-8.
    text += "ClientCharset=UTF-8;";
    if (Autoryzacja == amMixed)
        text += OdbcAttribute("UID", Login) + OdbcAttribute("PWD", Haslo);
    else
        text += "Trusted_Connection=Yes;";
    return text;
}

TMSSQLServer* TMSSQLServers::ZnajdzSerwer(const std::string& nazwa) const
{
    for (int i = 0; i < Count(); ++i)
        if (PobierzSerwer(i)->Nazwa == nazwa)
            return PobierzSerwer(i);
    return nullptr;
}

// The list is built on the first call, so later changes of the environment have no effect, while
// changes made through the returned reference last for the whole process.
std::vector<std::string>& TMSSQLServers::PlikiKonfiguracjiFreeTDS()
{
    static std::vector<std::string> files = [] {
        std::vector<std::string> f;
        if (const char* env = std::getenv("FREETDSCONF"))
            f.emplace_back(env);
        f.emplace_back("/etc/freetds/freetds.conf");
        if (const char* home = std::getenv("HOME"))
            f.push_back(std::string(home) + "/.freetds.conf");
        return f;
    }();
    return files;
}

// Blocks the caller for up to `czasMs` while answers come in. The order of the three parts decides
// which source a name found twice keeps: the network goes before the configuration, and that
// before the data sources.
void TMSSQLServers::WyszukajSerwery(const std::string& adresBrowsera, uint16_t port, int czasMs)
{
    Clear();
    std::vector<std::string> found;
    AskBrowser(adresBrowsera, port, czasMs, found);
    for (const auto& name : found)
        AddOnce(*this, name, TZrodloSerwera::Siec);
    for (const auto& file : PlikiKonfiguracjiFreeTDS()) {
        // A file that cannot be opened is passed over, as not every place in the list need have
        // one.
        std::ifstream in(file);
        if (!in)
            continue;
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        for (const auto& name : SerweryZKonfiguracjiFreeTDS(text))
            AddOnce(*this, name, TZrodloSerwera::KonfiguracjaFreeTDS);
    }
    try {
        for (const auto& source : OdbcDataSources())
            if (IsFreeTdsDriver(source.Description))
                AddOnce(*this, source.Name, TZrodloSerwera::ZrodloODBC);
    } catch (const EOdbcError&) {
        // The search ends silently, keeping what it found.
    }
}

} // namespace MSSQLServers
