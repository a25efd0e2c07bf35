// dorvanta-db backup DB DEST
#include <sys/stat.h>
#include <unistd.h>

#include "tools/Commands.h"
#include "tools/ToolSupport.h"

namespace Commands {

int Backup(const QStringList& arguments) {
  static const char kUsage[] =
      "usage: dorvanta-db backup DB DEST\n"
      "  writes a consistent copy of the database file DB to the new file DEST,\n"
      "  also while the program is using DB (SQLite's online backup: the program\n"
      "  goes on working meanwhile), and runs the integrity check on the copy.\n"
      "  Refuses an existing DEST. DEST appears only once the copy is complete\n"
      "  and checked; on any failure nothing is left behind. DEST is one\n"
      "  self-contained file (rollback journal, no log beside it), readable also\n"
      "  from read-only storage.\n";
  if (Tool::AsksForHelp(arguments) || arguments.size() != 2)
    return Tool::Usage(kUsage, Tool::AsksForHelp(arguments));
  const QString& db = arguments[0];
  const QString& destination = arguments[1];
  if (Tool::Exists(destination))
    return Tool::Fail(destination + QStringLiteral(" already exists; nothing was written"));

  QString error;
  const QString temporary = Tool::CopyToTemporary(db, destination, Tool::CopyFor::Backup, &error);
  if (temporary.isEmpty()) return Tool::Fail(error + QStringLiteral("; nothing was written"));
  // The copy is as readable as the database itself (mkstemp made it private).
  struct stat source {};
  if (::stat(Tool::Native(db).constData(), &source) == 0) {
    if (::chown(Tool::Native(temporary).constData(), -1, source.st_gid) != 0) {
      // Not in the database's group: the copy keeps the administrator's group.
    }
    ::chmod(Tool::Native(temporary).constData(), source.st_mode & 0660);
  }
  if (!Tool::PlaceNew(temporary, destination, &error)) return Tool::Fail(error);
  Tool::Say(QStringLiteral("%1 backed up to %2 (integrity check ok)").arg(db, destination));
  return 0;
}

}  // namespace Commands
