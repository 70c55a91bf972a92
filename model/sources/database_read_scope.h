#pragma once
// A read of a layer's query that can change nothing: its open, and every
// later run of it (the re-read of one record). The query is someone else's
// text run with the reader's login, so whatever it calls runs where no
// write can land: on PostgreSQL in a read-only transaction of its own, or,
// amid the user's unsaved edits, in a savepoint made read-only (a
// subtransaction cannot be made writable again from inside), rolled back
// at the end with all the query did; the session's advisory locks it took,
// which no rollback releases, are released too. On SQLite the connection
// only reads (query_only) for as long. Statements inside run without the
// connection's savepoints of a statement, which would end the setting.
//
//   TOdczytZapytania odczyt(polaczenie);
//   odczyt.Rozpocznij();
//   ... run the query ...
//   odczyt.Zakoncz();          // raises when the end fails
#include "kernel/odbc/odbc_connection.h"

class TOdczytZapytania {
public:
    explicit TOdczytZapytania(OdbcConnection& polaczenie);
    // Ends a read not ended yet, a failure only logged.
    ~TOdczytZapytania();
    TOdczytZapytania(const TOdczytZapytania&) = delete;
    TOdczytZapytania& operator=(const TOdczytZapytania&) = delete;

    void Rozpocznij();
    void Zakoncz();
    // Whether the read runs amid the user's transaction.
    bool WTransakcji() const { return wTransakcji_; }

private:
    OdbcConnection& polaczenie_;
    OdbcConnection::OwnSavepoint wlasnyPunkt_;
    const bool wTransakcji_;
    bool trwa_ = false;
};
