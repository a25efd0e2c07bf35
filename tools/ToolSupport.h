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

// PRAGMA integrity_check: true when it says "ok"; otherwise *problems holds
// what it found (or why it could not run).
bool IntegrityHolds(sqlite3* db, QString* problems);

// Copies the database at source into a new temporary file in target's folder
// through SQLite's online backup API (writers on the source go on meanwhile),
// then runs the integrity check on the copy. Returns the temporary file's
// path, or "" with *error set (and no file left behind).
QString CopyToTemporary(const QString& source, const QString& target, QString* error);

// Gives the finished temporary file the name target, failing when something
// is at target already; the temporary file is gone either way, and target is
// on disk (file and folder synced) when this returns true.
bool PlaceNew(const QString& temporary, const QString& target, QString* error);

// fsync of a file or folder.
bool Sync(const QString& path);
QString FolderOf(const QString& path);

}  // namespace Tool
