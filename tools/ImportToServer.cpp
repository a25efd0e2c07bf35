// dorvanta-db import LEGACY CONNINFO: the earlier program's Jet file onto a
// PostgreSQL server, through a database file of the program's own made in a
// private temporary folder and copied as 'dorvanta-db copy' copies one.
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>

#include "tools/Commands.h"
#include "tools/Import.h"
#include "tools/ServerSupport.h"
#include "tools/ToolSupport.h"

namespace Import {

int ToServer(const Options& options) {
  const QString conninfo = QString::fromLocal8Bit(options.target.c_str());
  QString error;
  // A password is refused before the Jet file is read.
  if (!Tool::CheckConnInfo(conninfo, &error))
    return Tool::Fail(error + QStringLiteral("; nothing was imported"));
  QTemporaryDir folder;
  if (!folder.isValid())
    return Tool::Fail(QStringLiteral("cannot make a temporary folder: ") + folder.errorString());
  Options local = options;
  local.target = QFile::encodeName(folder.filePath(QStringLiteral("db.mdb"))).toStdString();
  // The file's own messages (its name, its counts) would mislead: copy says them.
  FILE* quiet = std::fopen("/dev/null", "w");
  const int status = Run(local, quiet ? quiet : stdout, stderr);
  if (quiet) std::fclose(quiet);
  if (status != 0) return status;
  return Commands::CopyToServer(folder.filePath(QStringLiteral("db.mdb")), conninfo,
                                QString::fromLatin1(Tool::kDesksRole),
                                QString::fromLocal8Bit(options.legacy.c_str()));
}

}  // namespace Import
