#include "kernel/odbc/sqlite_write_locks.h"

#include <sqlite3.h>

#include <mutex>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

std::mutex gLock;
std::vector<std::pair<const void*, sqlite3*>> gOpened;

// The file of the connection's main database; false for one in memory.
bool FileOf(sqlite3* db, struct stat& file)
{
    const char* path = sqlite3_db_filename(db, "main");
    return path && *path && stat(path, &file) == 0;
}

} // namespace

void SqliteNoteOpened(const void* owner, void* db)
{
    if (!db)
        return;
    std::lock_guard guard(gLock);
    gOpened.emplace_back(owner, static_cast<sqlite3*>(db));
}

void SqliteNoteClosed(const void* owner)
{
    std::lock_guard guard(gLock);
    std::erase_if(gOpened, [owner](const auto& opened) { return opened.first == owner; });
}

const void* SqliteWriteLockHolder(void* db, const void* except)
{
    struct stat file {};
    if (!db || !FileOf(static_cast<sqlite3*>(db), file))
        return nullptr;
    std::lock_guard guard(gLock);
    for (const auto& [owner, other] : gOpened) {
        struct stat otherFile {};
        // A transaction that has written, or begun with BEGIN IMMEDIATE,
        // holds the file's write lock until it ends.
        if (owner != except && other != db && sqlite3_txn_state(other, "main") == SQLITE_TXN_WRITE &&
            FileOf(other, otherFile) && otherFile.st_dev == file.st_dev && otherFile.st_ino == file.st_ino)
            return owner;
    }
    return nullptr;
}
