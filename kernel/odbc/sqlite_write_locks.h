#pragma once
// The SQLite connections open in this process, by the file each has open,
// so that a wait for a file's write lock can tell whether this very
// process holds it: the program waits on one thread, so a lock of its own
// never ends while it waits for it.
//
//   SqliteNoteOpened(this, db);   // as a connection opens (db: sqlite3*)
//   if (const void* holder = SqliteWriteLockHolder(db, this)) ...
//   SqliteNoteClosed(this);       // as it closes

// `owner` holds SQLite's connection `db` open; a null `db` notes nothing.
void SqliteNoteOpened(const void* owner, void* db);
void SqliteNoteClosed(const void* owner);
// The owner of another connection noted open that holds the write lock of
// the file `db` has open (its main database, however its path is
// spelt); null when none does, or for a database without a file.
const void* SqliteWriteLockHolder(void* db, const void* except);
