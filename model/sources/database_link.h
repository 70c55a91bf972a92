#pragma once
// What the open reports need of a layer's database source: the connection
// text that tells whether two sources may share a connection, the shared
// connection itself, and closing it. The database sources implement it, so
// the report unit does not depend on them.
#include <memory>
#include <string>

class OdbcConnection;

class TZrodloBazyDanych {
public:
    virtual ~TZrodloBazyDanych() = default;
    // The connection text as the report stores it (the key for sharing).
    virtual std::string PobierzCiagPolaczenia() const = 0;
    // The source's connection, none before it connects.
    virtual std::shared_ptr<OdbcConnection> PobierzPolaczenie() const = 0;
    // Connected and not inside a transaction: another source may use it.
    virtual bool PolaczenieDoWspoldzielenia() const = 0;
    virtual void ZamknijPolaczenie() = 0;
};
