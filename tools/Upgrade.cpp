// dorvanta-db upgrade DB | CONNINFO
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
      "  others wrote, the day's sheet's index on the date, and the caller ID's\n"
      "  indexes (the subscribers by telephone, the trips by subscriber). The\n"
      "  program itself never adds them; without the log, a desk reads its lists\n"
      "  whole; without the indexes, the day's sheet and the caller's window read\n"
      "  the whole tables. All is added in one transaction; a\n"
      "  file that has it all is left unchanged. The program may be running\n"
      "  meanwhile.\n"
      "usage: dorvanta-db upgrade CONNINFO\n"
      "  adds the caller ID's indexes to the PostgreSQL database CONNINFO when it\n"
      "  lacks them, in one transaction (the desks' writes wait while they are\n"
      "  built, about a second for a million trips); run it as the tables' owner.\n"
      "  Anything else that differs from what create makes is listed as check\n"
      "  lists it, and nothing is changed.\n";
  // The help test comes first, so that a request for help never reaches the server's branch. A
  // single argument that reads as a connection string is handed on with the same usage text, and
  // that function's result becomes this command's own.
  if (!Tool::AsksForHelp(arguments) && arguments.size() == 1 &&
      DatabaseConf::IsConnInfo(arguments[0]))
    return UpgradeOnServer(arguments, kUsage);
  // What is left here is a request for help, a wrong number of arguments or one file path:
  // `upgrade` alone and `upgrade A B` both end in the usage text.
  if (Tool::AsksForHelp(arguments) || arguments.size() != 1)
    return Tool::Usage(kUsage, Tool::AsksForHelp(arguments));
  QString error;
  QStringList added;
  // A failure returns before any line about an addition is printed.
  if (!Schema::UpgradeDatabase(arguments[0], &added, &error)) return Tool::Fail(error);
  for (const QString& what : added)
    Tool::Say(arguments[0] + QStringLiteral(": ") + what + QStringLiteral(" was added"));
  // An empty list after success means that nothing was lacking; that counts as success too, so 0
  // is returned either way.
  if (added.isEmpty())
    Tool::Say(arguments[0] + QStringLiteral(": already up to date; nothing was changed"));
  return 0;
}

}  // namespace Commands
