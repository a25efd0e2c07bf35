#pragma once
// The three tables of the program's database file.
#include <QString>
#include <QStringList>

namespace Schema {

// The CREATE TABLE statements: Moshtarak, Driver, Service.
extern const char* const kCreateStatements;
// The indexes (the service date's, for the day's sheet). CreateDatabase makes
// them with the tables; a file filled in bulk (the import) gets them after its
// rows, built once over all of them. A file without them is sound, only slower.
extern const char* const kCreateIndexes;
// The same indexes one by one (the service date's, the telephones as the
// caller ID compares them, the trips by subscriber), which a file made
// before them lacks (UpgradeDatabase adds them).
struct Index {
  const char* name;
  const char* create;  // the CREATE INDEX statement
};
extern const Index kIndexes[3];

// The change log: every row inserted, changed or deleted in the three tables
// is written into ChangeLog (Seq, TableName, RowKey) by the tables' own
// triggers, whichever program or desk wrote it, so that a desk can learn
// which rows other desks changed since it last read (the rows after the Seq
// it read up to). The log keeps its most recent rows only (65,536 rows,
// trimmed as it grows); a reader whose Seq is older than the oldest row kept
// reads everything again. A file made before it has none, and is sound all
// the same: its readers read everything (UpgradeDatabase adds it).
extern const char* const kCreateChangeLog;
// The names of the change log's table and triggers start with this.
extern const char* const kChangeLogPrefix;

// Creates a new database file at path with the three tables, in WAL mode.
// Refuses an existing path (error names it) and leaves it unchanged, and
// refuses a path on a network filesystem (FileSystem::NetworkFileSystem).
bool CreateDatabase(const QString& path, QString* error);

// Adds to an existing database file, in one transaction, what a file made
// by CreateDatabase has and it lacks: the change log and the caller ID's
// indexes. *added names what was added ("the change log", "the index
// SubscriberTelIndex" ...; none: the file had them all). Refuses a file
// without the program's tables, changing nothing.
bool UpgradeDatabase(const QString& path, QStringList* added, QString* error);

}  // namespace Schema
