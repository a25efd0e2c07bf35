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

// The integrity check and the schema compared with what create makes; the
// problems found, or why the file could not be read, in *problems.
bool DatabaseSound(const QString& path, QStringList* problems);

}  // namespace Commands
