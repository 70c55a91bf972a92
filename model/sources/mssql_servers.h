#pragma once
// The SQL Server instances the data-source wizard offers, the databases of
// one of them, and the connection text of a server. Instances are found by
// asking the SQL Server Browser service (UDP port 1434), and in FreeTDS's
// configuration and the ODBC data sources that use FreeTDS; a server is
// reached through FreeTDS's ODBC driver.
//
// The database item of this unit shares its name with the database data
// source, so the unit keeps its classes in a namespace of their own.
#include "model/base/object_collection.h"

#include <cstdint>
#include <string>
#include <vector>

enum t_MSSQLAutoryzacja : int { amWindows, amMixed };

namespace MSSQLServers {

class TBazaDanych : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TBazaDanych)
public:
    explicit TBazaDanych(TObjectCollection* collection = nullptr) : TObjectCollectionItem(collection) {}
    std::string Nazwa;
};

class TBazyDanych : public TObjectCollection {
    GEVRA_PERSISTENT(TBazyDanych)
public:
    explicit TBazyDanych(TPersistent* owner = nullptr) : TObjectCollection(TBazaDanych::StaticClassInfo(), owner) {}
    TBazaDanych* DodajBaze() { return static_cast<TBazaDanych*>(Add()); }
    TBazaDanych* PobierzBazeDanych(int indeks) const { return Item<TBazaDanych>(indeks); }
};

// Where a server was found; it decides how the connection names it.
enum class TZrodloSerwera { Siec, KonfiguracjaFreeTDS, ZrodloODBC };

class TMSSQLServer : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TMSSQLServer)
public:
    explicit TMSSQLServer(TObjectCollection* collection = nullptr);
    ~TMSSQLServer() override;

    std::string Nazwa;
    t_MSSQLAutoryzacja Autoryzacja = amWindows;
    // Plain texts: whoever fills them passes deciphered values.
    std::string Haslo;
    std::string Login;
    TZrodloSerwera Zrodlo = TZrodloSerwera::Siec;
    TBazyDanych* GetBazyDanych() const { return bazy_.get(); }

    // Clears the list and adds the server's databases in the order read; a
    // failure shows its text in an error box and keeps what was added.
    void WyszukajBazyDanych();
    // The connection text: "Provider=...;Persist Security Info=..." with
    // the server and, for amMixed, its login. Empty, after an error box,
    // when no SQL Server driver is installed. Values that would end their
    // attribute are quoted.
    std::string CiagPolaczeniaSerwera() const;
    // What connects: the same settings as an ODBC connection string for
    // FreeTDS.
    std::string CiagPolaczeniaODBC() const;

private:
    std::unique_ptr<TBazyDanych> bazy_;
};

class TMSSQLServers : public TObjectCollection {
    GEVRA_PERSISTENT(TMSSQLServers)
public:
    explicit TMSSQLServers(TPersistent* owner = nullptr) : TObjectCollection(TMSSQLServer::StaticClassInfo(), owner) {}
    TMSSQLServer* DodajSerwer() { return static_cast<TMSSQLServer*>(Add()); }
    TMSSQLServer* PobierzSerwer(int indeks) const { return Item<TMSSQLServer>(indeks); }
    // The first server of exactly this name (letter case counts); none
    // when there is none.
    TMSSQLServer* ZnajdzSerwer(const std::string& nazwa) const;

    // Clears the list and adds every server found, in the order found, each
    // name once: the instances that answer the Browser service at
    // `adresBrowsera` (the whole local network by default) within
    // `czasMs`, then the servers of FreeTDS's configuration files, then the
    // ODBC data sources whose driver is FreeTDS. A failure ends that part of
    // the search silently.
    void WyszukajSerwery(const std::string& adresBrowsera = "255.255.255.255", uint16_t port = 1434, int czasMs = 1500);

    // FreeTDS's configuration files, read in this order; tests put their
    // own in place.
    static std::vector<std::string>& PlikiKonfiguracjiFreeTDS();
};

// The instance names in a Browser service answer (without its three-byte
// header): "server\instance", or "server" for the default instance.
std::vector<std::string> SerweryZOdpowiedziBrowsera(const std::string& odpowiedz);
// The section names of a FreeTDS configuration text, but "global".
std::vector<std::string> SerweryZKonfiguracjiFreeTDS(const std::string& tekst);

} // namespace MSSQLServers
