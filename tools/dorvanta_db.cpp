// dorvanta-db: creates the program's empty database.
//   dorvanta-db create PATH
#include <QString>
#include <cstdio>
#include <cstring>

#include "data/Schema.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "create") != 0) {
    std::fprintf(stderr,
                 "usage: dorvanta-db create PATH\n"
                 "  creates a new, empty database file at PATH (refuses an existing file)\n");
    return 2;
  }
  QString error;
  if (!Schema::CreateDatabase(QString::fromLocal8Bit(argv[2]), &error)) {
    std::fprintf(stderr, "dorvanta-db: %s\n", error.toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
