#pragma once
// The commands of dorvanta-db, one file each under tools/; each takes the
// arguments after its name and returns the process's exit status: 0 done,
// 1 failed (a message on standard error said why), 2 wrong arguments.
#include <QString>
#include <QStringList>

namespace Commands {

int Create(const QStringList& arguments);
int Backup(const QStringList& arguments);
int Check(const QStringList& arguments);
int Restore(const QStringList& arguments);
int Upgrade(const QStringList& arguments);
int Copy(const QStringList& arguments);

// The same commands on a PostgreSQL server, when their database argument is
// a connection string (DatabaseConf::IsConnInfo); usage is the command's text.
int CreateOnServer(const QStringList& arguments, const char* usage);
int CheckOnServer(const QStringList& arguments, const char* usage);
int BackupOfServer(const QStringList& arguments, const char* usage);
int RestoreToServer(const QStringList& arguments, const char* usage);
int UpgradeOnServer(const QStringList& arguments, const char* usage);

// Copies the database file source into the server database conninfo (empty,
// or holding the program's empty tables); role gets the desks' rights when
// the tables are made. The exit status; messages on standard error.
// shownAs names the source in the messages instead of its path.
int CopyToServer(const QString& source, const QString& conninfo, const QString& role,
                 const QString& shownAs = QString());

// The integrity check and the schema compared with what create makes; the
// problems found, or why the file could not be read, in *problems.
bool DatabaseSound(const QString& path, QStringList* problems);

}  // namespace Commands
