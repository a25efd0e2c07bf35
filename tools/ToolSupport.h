#pragma once
// What the commands of dorvanta-db share: messages, opening a database that
// must exist, the integrity check, the online copy into a new file, and
// putting a finished file in place without ever leaving half of it there.
#include <QString>
#include <QStringList>

struct sqlite3;

namespace Tool {

// "dorvanta-db: message" on standard error; returns 1, the failure status.
int Fail(const QString& message);
// A line on standard output.
void Say(const QString& message);
// Usage text for a command: to standard output for --help (status 0), to
// standard error for wrong arguments (status 2).
int Usage(const char* text, bool asked);
bool AsksForHelp(const QStringList& arguments);

QByteArray Native(const QString& path);
// True when something (a file, a folder, a link, even a dangling one) is at path.
bool Exists(const QString& path);

// Opens an existing database file, never creating it; nullptr with *error set
// otherwise. The caller closes it with sqlite3_close.
sqlite3* OpenExisting(const QString& path, QString* error);

// Opens an existing database file to read it only. A file that no connection
// has open (no log, no shared-memory index, no journal beside it: a backup,
// or a database at rest) is opened read-only and immutable, so that nothing
// is created beside it and it reads from read-only storage; otherwise as
// OpenExisting does, with its log. *alone tells which.
sqlite3* OpenToRead(const QString& path, QString* error, bool* alone = nullptr);
// The file alone, read-only and immutable: whatever its log holds is left
// out.
sqlite3* OpenAlone(const QString& path, QString* error);

// The file's size against its header: a whole number of pages of the page
// size the header names and, when db reads the file alone (no connection
// elsewhere, no log), exactly as many pages as the database has. False with
// *problem set when the file was cut short or has bytes past its last page.
bool FileWhole(const QString& path, sqlite3* db, bool alone, QString* problem);

// Row count and highest row number of every table, one line a table: what a
// file holds, compared before and after its log is folded into it.
QString Contents(sqlite3* db);

// PRAGMA integrity_check: true when it says "ok"; otherwise *problems holds
// what it found (or why it could not run).
bool IntegrityHolds(sqlite3* db, QString* problems);

// What a copy is for: a backup, one self-contained file in rollback-journal
// mode (readable from read-only storage), its source a database in use; or
// a restore, a database in WAL mode as the program uses it, its source a
// backup at rest.
enum class CopyFor { Backup, Restore };

// Copies the database at source into a new temporary file in target's folder
// through SQLite's online backup API (writers on the source go on meanwhile),
// then runs the integrity check on the copy. Returns the temporary file's
// path, or "" with *error set (and no file left behind).
QString CopyToTemporary(const QString& source, const QString& target, CopyFor use, QString* error);

// Gives the finished temporary file the name target, failing when something
// is at target already; the temporary file is gone either way, and target is
// on disk (file and folder synced) when this returns true.
bool PlaceNew(const QString& temporary, const QString& target, QString* error);

// fsync of a file or folder.
bool Sync(const QString& path);
QString FolderOf(const QString& path);

}  // namespace Tool
