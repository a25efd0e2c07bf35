// dorvanta-db: the program's database file outside the program.
//   dorvanta-db create PATH
//   dorvanta-db import [--codepage NAME] LEGACY NEW
#include <QString>
#include <cstdio>
#include <cstring>

#include "data/Schema.h"
#include "tools/Import.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: dorvanta-db create PATH\n"
               "  creates a new, empty database file at PATH (refuses an existing file)\n"
               "       dorvanta-db import [--codepage NAME] LEGACY NEW\n"
               "  creates NEW from the earlier program's Jet database file LEGACY\n");
  return 2;
}

int Create(int argc, char** argv) {
  if (argc != 1) return Usage();
  QString error;
  if (!Schema::CreateDatabase(QString::fromLocal8Bit(argv[0]), &error)) {
    std::fprintf(stderr, "dorvanta-db: %s\n", error.toLocal8Bit().constData());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  if (std::strcmp(argv[1], "create") == 0) return Create(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "import") == 0) return Import::Main(argc - 2, argv + 2);
  return Usage();
}
