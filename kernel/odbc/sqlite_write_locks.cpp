#include "kernel/odbc/sqlite_write_locks.h"

#include <sqlite3.h>

#include <mutex>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

// A file as the system knows it, whatever its name.
struct Identity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool Known = false;
    bool operator==(const Identity& other) const
    {
        return Known && other.Known && Device == other.Device && Inode == other.Inode;
    }
};

struct Opened {
    const void* Owner = nullptr;
    sqlite3* Db = nullptr;
    Identity File;
};

std::mutex gLock;
std::vector<Opened> gOpened;

std::string PathOf(sqlite3* db)
{
    const char* path = sqlite3_db_filename(db, "main");
    return path ? path : "";
}

// The file now under the name; unknown when there is none (or no name: a
// database in memory).
Identity UnderName(const std::string& path)
{
    struct stat file {};
    if (path.empty() || stat(path.c_str(), &file) != 0)
        return {};
    return {file.st_dev, file.st_ino, true};
}

// The file the connection opened, as noted then; unknown for one not
// noted. The caller holds gLock.
Identity NotedFile(const sqlite3* db)
{
    for (const Opened& opened : gOpened)
        if (opened.Db == db)
            return opened.File;
    return {};
}

} // namespace

void SqliteNoteOpened(const void* owner, void* db)
{
    if (!db)
        return;
    auto* connection = static_cast<sqlite3*>(db);
    // Taken as the connection opens: SQLite has the file open by now, so
    // the name still names that file.
    const Identity file = UnderName(PathOf(connection));
    std::lock_guard guard(gLock);
    gOpened.push_back({owner, connection, file});
}

void SqliteNoteClosed(const void* owner)
{
    std::lock_guard guard(gLock);
    std::erase_if(gOpened, [owner](const Opened& opened) { return opened.Owner == owner; });
}

const void* SqliteWriteLockHolder(void* db, const void* except)
{
    if (!db)
        return nullptr;
    auto* connection = static_cast<sqlite3*>(db);
    std::lock_guard guard(gLock);
    const Identity file = NotedFile(connection);
    if (!file.Known)
        return nullptr;
    for (const Opened& other : gOpened)
        // A transaction that has written, or begun with BEGIN IMMEDIATE,
        // holds the file's write lock until it ends.
        if (other.Owner != except && other.Db != connection && other.File == file &&
            sqlite3_txn_state(other.Db, "main") == SQLITE_TXN_WRITE)
            return other.Owner;
    return nullptr;
}

SqliteFileAtPath SqliteFileUnderItsName(void* db)
{
    SqliteFileAtPath answer;
    if (!db)
        return answer;
    auto* connection = static_cast<sqlite3*>(db);
    answer.Path = PathOf(connection);
    Identity opened;
    {
        std::lock_guard guard(gLock);
        opened = NotedFile(connection);
    }
    if (answer.Path.empty() || !opened.Known)
        return answer;
    const Identity now = UnderName(answer.Path);
    answer.Now = !now.Known ? SqliteFileAtPath::State::Gone
                 : now == opened ? SqliteFileAtPath::State::Same
                                 : SqliteFileAtPath::State::Replaced;
    return answer;
}
