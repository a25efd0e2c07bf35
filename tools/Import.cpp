#include "tools/Import.h"

#include <errno.h>
#include <fcntl.h>
#include <mdbtools.h>
#include <sqlite3.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "data/FileSystem.h"
#include "data/Schema.h"
#include "tools/ImportRows.h"
#include "tools/JetReader.h"

namespace Import {

namespace {

const TableShape kTables[] = {
    {"Moshtarak", {"ID", "Name", "Tel", "Address"}, nullptr},
    {"Driver", {"ID", "Name", "HomeTel", "Mobile", "Address", "Car", "Date", "Vaziyat"}, "Vaziyat"},
    {"Service",
     {"ServiceID", "MoshtarakCode", "DriverName", "ServiceDate", "GetTime", "BackTime"},
     nullptr},
};

bool IsWholeNumberType(int type) {
  return type == MDB_BYTE || type == MDB_INT || type == MDB_LONGINT;
}

class Failure {
 public:
  explicit Failure(FILE* err) : err_(err) {}
  int operator()(const std::string& message) const {
    std::fprintf(err_, "dorvanta-db: %s\n", message.c_str());
    return 1;
  }

 private:
  FILE* err_;
};

// The new database while it is being written: a temporary file beside the
// target, removed unless Publish renamed it into place.
class TemporaryDatabase {
 public:
  ~TemporaryDatabase() {
    if (db_) sqlite3_close(db_);
    if (!path_.empty())
      for (const char* end : {"", "-journal", "-wal", "-shm"}) ::unlink((path_ + end).c_str());
  }
  bool Create(const std::string& target, std::string* error) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string name = folder + (slash == std::string::npos ? "/." : ".") + base + ".import-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
      return *error = "cannot create a file beside " + target + ": " + std::strerror(errno), false;
    path_ = name;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      return *error = Message(), false;
    // Nothing of the file is kept when the import fails, so its journal need
    // not reach the disk while it is written (it is kept in memory, for a
    // statement that fails); it gets the program's WAL journal at the end.
    return Exec(
               "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144; "
               "BEGIN",
               error) &&
           Exec(Schema::kCreateStatements, error);
  }
  // The indexes are built once over all the rows (a sorted build): faster
  // than keeping them up while the rows go in.
  bool BuildIndexes(std::string* error) {
    // SQLite's sorter sorts in parallel only what does not fit its memory.
    return Exec("PRAGMA cache_size=-4096; PRAGMA threads=4", error) &&
           Exec(Schema::kCreateIndexes, error) &&
           // After the rows too: the log is of the desks' changes, not of the import.
           Exec(Schema::kCreateChangeLog, error);
  }
  bool Exec(const char* sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    *error = message ? message : Message();
    sqlite3_free(message);
    return false;
  }
  std::string Message() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }
  sqlite3* Handle() const { return db_; }
  // Commits, switches to WAL, closes, syncs and renames the file to target;
  // refuses to replace a file that appeared there meanwhile.
  bool Publish(const std::string& target, std::string* error) {
    if (!Exec("COMMIT", error) || !Exec("PRAGMA journal_mode=WAL", error)) return false;
    const int rc = sqlite3_close(db_);
    db_ = nullptr;
    if (rc != SQLITE_OK) return *error = "cannot close the new database", false;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!synced) return *error = std::string("cannot write it: ") + std::strerror(errno), false;
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
      return *error = std::string("cannot put it in place: ") + std::strerror(errno), false;
    path_.clear();
    const size_t slash = target.rfind('/');
    const int dir = ::open(slash == std::string::npos ? "." : target.substr(0, slash + 1).c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) ::fsync(dir), ::close(dir);
    return true;
  }

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
};

// The columns of shape found by name in table; extra columns are told.
bool MatchColumns(Source& source, std::vector<std::string>* warnings, std::string* error) {
  const auto& columns = source.table->Columns();
  std::vector<bool> used(columns.size());
  for (const char* wanted : source.shape->columns) {
    int found = -1;
    for (size_t c = 0; c < columns.size() && found < 0; ++c)
      if (strcasecmp(columns[c].name.c_str(), wanted) == 0) found = int(c);
    if (found < 0)
      return *error = std::string("table ") + source.shape->name + " has no column " + wanted,
             false;
    used[size_t(found)] = true;
    source.columns.push_back(found);
  }
  const int key = columns[size_t(source.columns[0])].type;
  if (!IsWholeNumberType(key))
    return *error = std::string("column ") + source.shape->name + "." + source.shape->columns[0] +
                    " is not a whole number",
           false;
  for (size_t c = 0; c < columns.size(); ++c)
    if (!used[c])
      warnings->push_back(std::string("column ") + source.shape->name + "." + columns[c].name +
                          " is not imported");
  return true;
}

long long ScalarOf(sqlite3* db, const std::string& sql, const char* text) {
  sqlite3_stmt* st = nullptr;
  long long value = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    if (text) sqlite3_bind_text(st, 1, text, -1, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_int64(st, 0);
  }
  sqlite3_finalize(st);
  return value;
}

// The next key of the table is above every imported key and at least the
// earlier file's own next autonumber value: a key once given is never reused.
bool SetSequence(sqlite3* db, const char* table, long long autonumber, std::string* error) {
  if (autonumber <= 1) return true;
  const long long last = ScalarOf(db, "SELECT seq FROM sqlite_sequence WHERE name=?1", table);
  const char* sql = last < 0 ? "INSERT INTO sqlite_sequence (seq, name) VALUES (?1, ?2)"
                             : "UPDATE sqlite_sequence SET seq=max(seq, ?1) WHERE name=?2";
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_bind_int64(st, 1, autonumber - 1);
    sqlite3_bind_text(st, 2, table, -1, SQLITE_STATIC);
    ok = sqlite3_step(st) == SQLITE_DONE;
  }
  sqlite3_finalize(st);
  if (!ok) *error = sqlite3_errmsg(db);
  return ok;
}

}  // namespace

int Run(const Options& options, FILE* out, FILE* err) {
  const Failure fail(err);
  const std::string& legacy = options.legacy;
  struct stat info {};
  if (::lstat(options.target.c_str(), &info) == 0)
    return fail(options.target + " already exists; nothing was changed");
  // As for dorvanta-db create: the program refuses a database on a network share.
  const QString network = FileSystem::NetworkFileSystem(QString::fromLocal8Bit(options.target));
  if (!network.isEmpty())
    return fail(options.target + " lies on a network filesystem (" + network.toStdString() +
                "); put the database on a local disk; nothing was created");

  Jet::File file;
  std::string error;
  if (!file.Open(legacy, options.codepage, &error)) return fail(legacy + ": " + error);

  // Everything is checked before anything is written; the warnings come once
  // it is known that the import goes ahead.
  std::vector<Source> sources;
  std::vector<std::string> warnings;
  for (const TableShape& shape : kTables) {
    Source source{&shape, file.OpenTable(shape.name, &error), {}};
    if (!source.table || !MatchColumns(source, &warnings, &error))
      return fail(legacy + ": " + error);
    sources.push_back(std::move(source));
  }
  for (const std::string& name : file.TableNames()) {
    bool known = false;
    for (const TableShape& shape : kTables)
      known = known || strcasecmp(shape.name, name.c_str()) == 0;
    if (!known) warnings.push_back("table " + name + " is not imported");
  }
  for (const std::string& warning : warnings)
    std::fprintf(err, "dorvanta-db: warning: %s: %s\n", legacy.c_str(), warning.c_str());

  TemporaryDatabase db;
  if (!db.Create(options.target, &error))
    return fail("cannot create " + options.target + ": " + error);
  std::vector<long long> counts;
  for (Source& source : sources) {
    const char* name = source.shape->name;
    long long written = 0;
    // A large table is read by two threads, each through its own handle.
    std::unique_ptr<Jet::File> again;
    Source second{source.shape, nullptr, source.columns};
    if (source.table->Pages().size() >= 256 && (again = file.Again()))
      second.table = again->OpenTable(name, &error, false);
    if (!CopyRows(source, second.table ? &second : nullptr, db.Handle(), options, err, &written,
                  &error))
      return fail(legacy + ": " + error + "; nothing was created");
    const long long stored =
        ScalarOf(db.Handle(), std::string("SELECT count(*) FROM ") + name, nullptr);
    if (written != source.table->LiveRows() || stored != written)
      return fail(legacy + ": table " + name + ": its pages hold " +
                  std::to_string(source.table->LiveRows()) + " rows, " + std::to_string(written) +
                  " were read and " + std::to_string(stored) + " stored; nothing was created");
    if (source.table->DeclaredRows() != written)
      std::fprintf(err,
                   "dorvanta-db: warning: %s: table %s says it has %lld rows; %lld were read\n",
                   legacy.c_str(), name, source.table->DeclaredRows(), written);
    if (!SetSequence(db.Handle(), name, source.table->Autonumber(), &error))
      return fail("cannot write " + options.target + ": " + error);
    counts.push_back(written);
  }
  if (!db.BuildIndexes(&error)) return fail("cannot write " + options.target + ": " + error);
  if (!db.Publish(options.target, &error))
    return fail("cannot create " + options.target + ": " + error);
  for (size_t i = 0; i < sources.size(); ++i)
    std::fprintf(out, "%s: %lld rows\n", sources[i].shape->name, counts[i]);
  std::fprintf(out, "created %s\n", options.target.c_str());
  return 0;
}

int Main(int argc, char** argv) {
  static const char kUsage[] =
      "usage: dorvanta-db import [--codepage NAME] LEGACY NEW\n"
      "  copies every subscriber, driver and service of the earlier program's Jet\n"
      "  file LEGACY into the new database NEW (refuses an existing NEW); Jet 3\n"
      "  texts are read in the code page NAME (default CP1256)\n";
  // As for the other commands: --help anywhere asks for the usage text.
  for (int i = 0; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  Options options;
  std::vector<std::string> paths;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--codepage") == 0 && i + 1 < argc)
      options.codepage = argv[++i];
    else if (std::strncmp(argv[i], "--codepage=", 11) == 0)
      options.codepage = argv[i] + 11;
    else
      paths.emplace_back(argv[i]);
  }
  if (paths.size() != 2 || options.codepage.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  options.legacy = paths[0];
  options.target = paths[1];
  options.progress = ::isatty(STDERR_FILENO);
  return Run(options, stdout, stderr);
}

}  // namespace Import
