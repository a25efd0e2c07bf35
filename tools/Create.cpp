// dorvanta-db create PATH
#include "data/Schema.h"
#include "tools/Commands.h"
#include "tools/ToolSupport.h"

namespace Commands {

int Create(const QStringList& arguments) {
  static const char kUsage[] =
      "usage: dorvanta-db create PATH\n"
      "  creates a new, empty database file at PATH with the program's three tables\n"
      "  (refuses an existing file and leaves it unchanged)\n";
  if (Tool::AsksForHelp(arguments) || arguments.size() != 1)
    return Tool::Usage(kUsage, Tool::AsksForHelp(arguments));
  QString error;
  if (!Schema::CreateDatabase(arguments[0], &error)) return Tool::Fail(error);
  return 0;
}

}  // namespace Commands
