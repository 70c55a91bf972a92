#include "model/sources/database_read_scope.h"

#include "model/base/ui_services.h"

TOdczytZapytania::TOdczytZapytania(OdbcConnection& polaczenie)
    : polaczenie_(polaczenie), wlasnyPunkt_(polaczenie), wTransakcji_(polaczenie.InTransaction())
{
}

TOdczytZapytania::~TOdczytZapytania()
{
    try {
        Zakoncz();
    } catch (const std::exception& e) {
        ZapiszWLogu(std::string("Nie można zakończyć odczytu zapytania warstwy: ") + e.what());
    }
}

void TOdczytZapytania::Rozpocznij()
{
    if (trwa_)
        return;
    switch (polaczenie_.Dialect().Kind()) {
    case OdbcDbms::PostgreSQL:
        if (wTransakcji_) {
            polaczenie_.Execute("SAVEPOINT gevra_odczyt");
            trwa_ = true;
            polaczenie_.Execute("SET LOCAL transaction_read_only = on");
        } else {
            polaczenie_.BeginTransaction();
            trwa_ = true;
            polaczenie_.Execute("SET TRANSACTION READ ONLY");
        }
        break;
    case OdbcDbms::SQLite:
        // What another program wrote into the file's schema since it was
        // judged is judged before the query runs.
        polaczenie_.JudgeSqliteSchema();
        polaczenie_.Execute("PRAGMA query_only = 1");
        trwa_ = true;
        break;
    default: break;
    }
}

void TOdczytZapytania::Zakoncz()
{
    if (!trwa_)
        return;
    trwa_ = false;
    if (polaczenie_.Dialect().Kind() == OdbcDbms::SQLite) {
        polaczenie_.Execute("PRAGMA query_only = 0");
        return;
    }
    if (!wTransakcji_) {
        polaczenie_.Rollback();
    } else {
        polaczenie_.Execute("ROLLBACK TO SAVEPOINT gevra_odczyt");
        polaczenie_.Execute("RELEASE SAVEPOINT gevra_odczyt");
    }
    // A lock of the session (pg_advisory_lock) outlives the rollback; the
    // program takes none of its own.
    polaczenie_.Execute("SELECT pg_catalog.pg_advisory_unlock_all()");
}
