#pragma once
// The SQLite connections open in this process, by the file each has open,
// so that a wait for a file's write lock can tell whether this very
// process holds it: the program waits on one thread, so a lock of its own
// never ends while it waits for it.
//
// A file is known by its identity (device and inode) taken as its
// connection opens, not by its path when asked: a file moved while open is
// still the one its connections hold, and a file put under the same name
// in its place is another file.
//
//   SqliteNoteOpened(this, db);   // as a connection opens (db: sqlite3*)
//   if (const void* holder = SqliteWriteLockHolder(db, this)) ...
//   SqliteNoteClosed(this);       // as it closes
#include <string>

// `owner` holds SQLite's connection `db` open; a null `db` notes nothing.
void SqliteNoteOpened(const void* owner, void* db);
void SqliteNoteClosed(const void* owner);
// The owner of another connection noted open that holds the write lock of
// the file `db` has open (its main database, however its path is spelt
// now or then); null when none does, or for a database without a file.
const void* SqliteWriteLockHolder(void* db, const void* except);

// What stands now under the name of the file that `db` opened: that file
// (Same), another one put in its place (Replaced), nothing (Gone: moved or
// deleted); Unknown for a database without a file, or one not noted open.
struct SqliteFileAtPath {
    enum class State { Same, Replaced, Gone, Unknown };
    State Now = State::Unknown;
    // The name the file was opened under.
    std::string Path;
};
SqliteFileAtPath SqliteFileUnderItsName(void* db);
