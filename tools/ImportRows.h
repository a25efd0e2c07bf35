#pragma once
// The rows of one table on their way from the Jet file to the new database:
// read on their own thread(s), written many rows a statement.
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/Import.h"
#include "tools/JetReader.h"

namespace Import {

// The three tables as the program's database has them, key first.
struct TableShape {
  const char* name;
  std::vector<const char*> columns;
  const char* flag;  // the Yes/No column, stored as 0 or 1
};

// A row read: where it lay in the Jet file, and its key.
struct RowRead {
  Jet::Table::Place place;
  long long key;
};

// A table of the Jet file, with the Jet column of each column of its shape.
struct Source {
  const TableShape* shape;
  std::unique_ptr<Jet::Table> table;
  std::vector<int> columns;  // the Jet column of each shape column
  bool record = false;       // keep the place and key of every row read, in rows
  std::vector<RowRead> rows;
};

// Copies every row of source into the new database, many rows a statement;
// returns the rows written (and, when source.record, their places in
// source.rows, those of the other readers included). Other readers (of the
// same table, each through its own libmdb handle), when given, share the
// table's pages with source's, in chunks taken in turn.
bool CopyRows(Source& source, std::vector<Source>& others, sqlite3* db, const Options& options,
              FILE* err, long long* written, std::string* error);

}  // namespace Import
