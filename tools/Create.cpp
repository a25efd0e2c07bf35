// dorvanta-db create PATH | CONNINFO
#include "data/DatabaseConf.h"
#include "data/Schema.h"
#include "tools/Commands.h"
#include "tools/ToolSupport.h"

namespace Commands {

// Creates an empty database, with the form of the first argument choosing where. A connection
// string passes the whole argument list to CreateOnServer, and anything else is a path for
// Schema::CreateDatabase.
int Create(const QStringList& arguments) {
  static const char kUsage[] =
      "usage: dorvanta-db create PATH\n"
      "  creates a new, empty database file at PATH with the program's three tables\n"
      "  (refuses an existing file and leaves it unchanged)\n"
      "usage: dorvanta-db create CONNINFO [--desks ROLE]\n"
      "  creates the program's three tables, their index and their change notices\n"
      "  in the PostgreSQL database CONNINFO, a connection string (host=...\n"
      "  dbname=..., service=... or postgresql://...; never a password: libpq's\n"
      "  ~/.pgpass gives it), in one transaction. Refuses a database that has the\n"
      "  tables. The role ROLE (default dorvanta_desks) gets exactly the rights\n"
      "  the program needs: SELECT, INSERT, UPDATE and DELETE on the three tables,\n"
      "  USAGE on their key sequences; when it does not exist it is created as a\n"
      "  group role that cannot log in, of which each desk's login role is made\n"
      "  a member.\n";
  // This comes before the count check because the server form also takes --desks ROLE. The test
  // for an empty list must precede arguments[0].
  if (!Tool::AsksForHelp(arguments) && !arguments.isEmpty() &&
      DatabaseConf::IsConnInfo(arguments[0]))
    return CreateOnServer(arguments, kUsage);
  // The file form takes exactly one argument: two paths get the usage text, not two databases.
  if (Tool::AsksForHelp(arguments) || arguments.size() != 1)
    return Tool::Usage(kUsage, Tool::AsksForHelp(arguments));
  QString error;
  if (!Schema::CreateDatabase(arguments[0], &error)) return Tool::Fail(error);
  return 0;
}

}  // namespace Commands
