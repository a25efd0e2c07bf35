// dorvanta-db: the administrator's tool for the program's database file, or
// its database on a PostgreSQL server: wherever a command takes a database, a
// connection string (DatabaseConf::IsConnInfo) names a server's.
// Each command lives in its own file under tools/; this file only dispatches.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/Commands.h"
#include "tools/Import.h"

namespace {

// import parses its own command line.
int RunImport(const QStringList& arguments) {
  // Import::Main takes its arguments in the C form, so they go back to the local 8-bit encoding
  // main read them from. bytes owns the text that argv points into and must live until Main
  // returns.
  std::vector<QByteArray> bytes;
  for (const QString& argument : arguments) bytes.push_back(argument.toLocal8Bit());
  std::vector<char*> argv;
  // The pointers are taken only once bytes is full, since a push_back may move its elements.
  for (QByteArray& b : bytes) argv.push_back(b.data());
  // The closing null is not counted: `import --salvage A B` gives a count of 3, with --salvage
  // itself, not a program name, in argv[0] and null in argv[3].
  argv.push_back(nullptr);
  return Import::Main(static_cast<int>(bytes.size()), argv.data());
}

struct Command {
  const char* name;
  int (*run)(const QStringList& arguments);
  const char* summary;
};

// main looks a command up here by name and Overview prints the summaries in this order, so one row
// makes a command both callable and listed.
const Command kCommands[] = {
    {"create", Commands::Create, "create PATH           a new, empty database file"},
    {"backup", Commands::Backup, "backup DB DEST        a checked copy of a database, also in use"},
    {"check", Commands::Check, "check DB              integrity and tables of a database"},
    {"restore", Commands::Restore, "restore BACKUP DB     put a backup in place of a database"},
    {"upgrade", Commands::Upgrade,
     "upgrade DB            add what a database made by an earlier version lacks"},
    {"copy", Commands::Copy, "copy SOURCE CONNINFO  a database file onto a PostgreSQL server"},
    {"import", RunImport,
     "import [--codepage NAME] [--salvage] LEGACY NEW\n"
     "                                    a new database from the earlier program's Jet file"},
};

// Help that was asked for goes to stdout with status 0; wrong use goes to stderr with status 2,
// which lets a script tell them apart.
int Overview(bool asked) {
  FILE* out = asked ? stdout : stderr;
  std::fputs("usage: dorvanta-db COMMAND ARGUMENTS...\n", out);
  for (const Command& command : kCommands) std::fprintf(out, "  dorvanta-db %s\n", command.summary);
  std::fputs(
      "DB is a database file, or a PostgreSQL database given by a connection string\n"
      "(CONNINFO: host=... dbname=..., service=... or postgresql://...).\n"
      "dorvanta-db COMMAND --help tells more about a command.\n",
      out);
  return asked ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Overview(false);
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return Overview(true);
  QStringList arguments;
  // The command's own arguments start at 2, after the program's name and the command's.
  for (int i = 2; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  // The name must match exactly, case included; the command's result becomes the exit status.
  for (const Command& command : kCommands)
    if (std::strcmp(argv[1], command.name) == 0) return command.run(arguments);
  std::fprintf(stderr, "dorvanta-db: unknown command %s\n", argv[1]);
  return Overview(false);
}
