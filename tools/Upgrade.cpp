// dorvanta-db upgrade DB
#include "data/DatabaseConf.h"
#include "data/Schema.h"
#include "tools/Commands.h"
#include "tools/ToolSupport.h"

namespace Commands {

int Upgrade(const QStringList& arguments) {
  static const char kUsage[] =
      "usage: dorvanta-db upgrade DB\n"
      "  adds to the database file DB what a file made by this version's create has\n"
      "  and DB lacks: the change log, through which every desk sees soon what the\n"
      "  others wrote. The program itself never adds it; without it, a desk reads\n"
      "  its lists whole. A file that has it is left unchanged. The program may\n"
      "  be running meanwhile.\n"
      "usage: dorvanta-db upgrade CONNINFO\n"
      "  a PostgreSQL database has from create all that this version needs: its\n"
      "  tables are compared as check does, and nothing is changed.\n";
  if (!Tool::AsksForHelp(arguments) && arguments.size() == 1 &&
      DatabaseConf::IsConnInfo(arguments[0]))
    return UpgradeOnServer(arguments, kUsage);
  if (Tool::AsksForHelp(arguments) || arguments.size() != 1)
    return Tool::Usage(kUsage, Tool::AsksForHelp(arguments));
  QString error;
  bool added = false;
  if (!Schema::UpgradeDatabase(arguments[0], &added, &error)) return Tool::Fail(error);
  Tool::Say(added ? arguments[0] + QStringLiteral(": the change log was added")
                  : arguments[0] + QStringLiteral(": already up to date; nothing was changed"));
  return 0;
}

}  // namespace Commands
