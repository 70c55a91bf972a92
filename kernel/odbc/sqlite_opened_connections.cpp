#include "kernel/odbc/sqlite_opened_connections.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>

namespace {

std::mutex gLock;
// The catchers alive, the latest last; the latest one takes what opens.
std::vector<std::vector<void*>*> gCatchers;

int NoteOpened(sqlite3* db, char**, const sqlite3_api_routines*)
{
    std::lock_guard guard(gLock);
    if (!gCatchers.empty())
        gCatchers.back()->push_back(db);
    return SQLITE_OK;
}

} // namespace

SqliteOpenedConnections::SqliteOpenedConnections()
{
    // Registered once for the process; it does nothing while no catcher
    // lives. The driver opens its database on whichever thread connects.
    static const bool registered = [] {
        return sqlite3_auto_extension(reinterpret_cast<void (*)()>(&NoteOpened)) == SQLITE_OK;
    }();
    if (!registered)
        return;
    std::lock_guard guard(gLock);
    gCatchers.push_back(&opened_);
}

SqliteOpenedConnections::~SqliteOpenedConnections()
{
    std::lock_guard guard(gLock);
    gCatchers.erase(std::remove(gCatchers.begin(), gCatchers.end(), &opened_), gCatchers.end());
}

void* SqliteOpenedConnections::Single() const
{
    std::lock_guard guard(gLock);
    return opened_.size() == 1 ? opened_.front() : nullptr;
}

void SqliteSetLengthLimit(void* db, std::int64_t bytes)
{
    if (!db)
        return;
    sqlite3_limit(static_cast<sqlite3*>(db), SQLITE_LIMIT_LENGTH,
                  static_cast<int>(std::clamp<std::int64_t>(bytes, 1, INT_MAX)));
}

bool SqliteInTransaction(void* db) { return db && sqlite3_get_autocommit(static_cast<sqlite3*>(db)) == 0; }

namespace {

int AskStop(void* check) { return (*static_cast<std::function<bool()>*>(check))() ? 1 : 0; }

} // namespace

SqliteProgressCheck::SqliteProgressCheck(void* db, std::function<bool()> stop) : db_(db), stop_(std::move(stop))
{
    if (db_)
        sqlite3_progress_handler(static_cast<sqlite3*>(db_), 1000, AskStop, &stop_);
}

SqliteProgressCheck::~SqliteProgressCheck()
{
    if (db_)
        sqlite3_progress_handler(static_cast<sqlite3*>(db_), 0, nullptr, nullptr);
}
