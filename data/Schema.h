#pragma once
// The three tables of the program's database file.
#include <QString>

namespace Schema {

// The CREATE TABLE statements: Moshtarak, Driver, Service.
extern const char* const kCreateStatements;
// The indexes (the service date's, for the day's sheet). CreateDatabase makes
// them with the tables; a file filled in bulk (the import) gets them after its
// rows, built once over all of them. A file without them is sound, only slower.
extern const char* const kCreateIndexes;

// Creates a new database file at path with the three tables, in WAL mode.
// Refuses an existing path (error names it) and leaves it unchanged, and
// refuses a path on a network filesystem (FileSystem::NetworkFileSystem).
bool CreateDatabase(const QString& path, QString* error);

}  // namespace Schema
