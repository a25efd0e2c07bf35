#pragma once
// dorvanta-db import: the earlier program's Jet database file into a new
// database of the program's own (the tables of dorvanta-db create).
#include <cstdio>
#include <string>

namespace Import {

struct Options {
  std::string legacy;               // the Jet file, only read
  std::string target;               // the new database, created only on success
  std::string codepage = "CP1256";  // Jet 3 texts (Windows Arabic)
  bool progress = false;            // rows done of rows total, per table
  // Imports the rows that can be read of a damaged file, telling per table
  // the rows left behind and where; without it, a table of which rows are
  // left behind fails the import.
  bool salvage = false;
};

// Runs the import; messages go to err (errors, warnings, progress) and out
// (the count per table). Returns the exit status: 0 done, 1 failed (nothing
// created).
int Run(const Options& options, FILE* out, FILE* err);

// The import into a PostgreSQL server: options.target is its connection
// string (tools/ImportToServer.cpp).
int ToServer(const Options& options);

// The command line after "import": [--codepage NAME] [--salvage] LEGACY NEW.
int Main(int argc, char** argv);

}  // namespace Import
