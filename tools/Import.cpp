#include "tools/Import.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <mdbtools.h>
#include <pthread.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdio.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "data/DatabaseConf.h"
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

// A Jet column type as Access names it.
std::string TypeName(int type) {
  switch (type) {
    case MDB_BOOL:
      return "Yes/No";
    case MDB_BYTE:
      return "Byte";
    case MDB_INT:
      return "Integer";
    case MDB_LONGINT:
      return "Long Integer";
    case MDB_MONEY:
      return "Currency";
    case MDB_FLOAT:
      return "Single";
    case MDB_DOUBLE:
      return "Double";
    case MDB_DATETIME:
      return "Date/Time";
    case MDB_BINARY:
      return "Binary";
    case MDB_TEXT:
      return "Text";
    case MDB_OLE:
      return "OLE Object";
    case MDB_MEMO:
      return "Memo";
    case MDB_REPID:
      return "Replication ID";
    case MDB_NUMERIC:
      return "Decimal";
  }
  return "unknown (" + std::to_string(type) + ")";
}

// The folder that path lies in, ending in a slash ("./" for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// The import's temporary file is the target's name behind a dot, then
// ".import-" and mkstemp's six letters; SQLite may keep these beside it.
constexpr const char* kSideFiles[] = {"", "-journal", "-wal", "-shm"};
constexpr char kTemporaryMark[] = ".import-";

// The length of the temporary file's own name within name (a name in the
// folder), or 0 when name is not one of the import's temporary files;
// *side tells which of kSideFiles follows it.
size_t TemporaryName(const std::string& name, size_t* side) {
  const size_t mark = name.rfind(kTemporaryMark);
  if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark == 0) return 0;
  const size_t end = mark + sizeof kTemporaryMark - 1 + 6;
  if (end > name.size()) return 0;
  for (size_t i = end - 6; i < end; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return 0;
  for (size_t i = 0; i < std::size(kSideFiles); ++i)
    if (name.compare(end, std::string::npos, kSideFiles[i]) == 0) return *side = i, end;
  return 0;
}

// The temporary files of imports into folder that were killed before they
// ended: removed, when they are what an import writes (empty, or an SQLite
// file) and no running import holds them (each holds its own locked while it
// runs). Returns the paths removed.
std::vector<std::string> RemoveStaleTemporaries(const std::string& folder) {
  std::vector<std::string> names, removed;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  const auto gone = [&](const std::string& path) {
    if (::unlink(path.c_str()) == 0) removed.push_back(path);
  };
  size_t side = 0;
  for (const std::string& name : names) {
    if (TemporaryName(name, &side) != name.size() || side != 0) continue;
    const std::string path = folder + name;
    struct stat found {};
    if (::lstat(path.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    char head[16] = {};
    // The lock is kept while the file is removed: an import that has just
    // made a file of this name and could not lock it takes another name.
    const bool stale =
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev &&
        (held.st_size == 0 || (::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) &&
                               std::memcmp(head, "SQLite format 3", 16) == 0));
    if (stale) gone(path);
    ::close(fd);
  }
  // What SQLite kept beside a file that is no longer there.
  for (const std::string& name : names) {
    const size_t own = TemporaryName(name, &side);
    struct stat info {};
    if (own == 0 || side == 0 || ::lstat((folder + name.substr(0, own)).c_str(), &info) == 0 ||
        ::lstat((folder + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      continue;
    gone(folder + name);
  }
  return removed;
}

// The temporary file of the import under way, for the handler of Ctrl-C,
// SIGTERM and SIGHUP, which removes it (and SQLite's files beside it) before
// the process ends as the signal says.
char gTemporary[std::size(kSideFiles)][PATH_MAX + 16];
volatile sig_atomic_t gTemporarySet = 0;

extern "C" void RemoveTemporaryAndStop(int signal) {
  if (gTemporarySet)
    for (const char* path : gTemporary) ::unlink(path);
  // The handler was reset on entry: the signal, blocked until the handler
  // returns, then ends the process.
  ::raise(signal);
}

// Installs the handler for the time of an import, where the signal is not
// ignored; puts back what was there.
class StopSignals {
 public:
  StopSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      struct sigaction stop {};
      stop.sa_handler = RemoveTemporaryAndStop;
      stop.sa_flags = SA_RESETHAND;
      sigemptyset(&stop.sa_mask);
      ::sigaction(kSignals[i], nullptr, &before_[i]);
      if (before_[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &stop, nullptr);
    }
  }
  ~StopSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &before_[i], nullptr);
  }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction before_[std::size(kSignals)]{};
};

// Holds the stop signals back while the temporary file and what the handler
// knows of it change together (made and named, or removed or renamed and
// forgotten): one that comes meanwhile is handled after.
class HoldStops {
 public:
  HoldStops() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, &before_);
  }
  ~HoldStops() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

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
    const HoldStops hold;
    gTemporarySet = 0;
    if (!path_.empty())
      for (const char* end : kSideFiles) ::unlink((path_ + end).c_str());
    if (fd_ >= 0) ::close(fd_);
  }
  bool Create(const std::string& target, std::string* error) {
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string pattern = FolderOf(target) + "." + base + kTemporaryMark + "XXXXXX";
    if (pattern.size() + 16 > sizeof gTemporary[0]) return *error = "its path is too long", false;
    // The file stays locked while the import runs, so that another import's
    // clean-up (RemoveStaleTemporaries) leaves it; one that this import made
    // and could not keep is left to that clean-up, and another name is taken.
    const HoldStops hold;
    for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
      std::string name = pattern;
      const int fd = ::mkostemp(name.data(), O_CLOEXEC);
      if (fd < 0)
        return *error = "cannot create a file beside " + target + ": " + std::strerror(errno),
               false;
      struct stat held {};
      struct stat named {};
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
          ::lstat(name.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
          held.st_dev == named.st_dev) {
        fd_ = fd;
        path_ = name;
      } else {
        ::close(fd);
      }
    }
    if (fd_ < 0) return *error = "cannot keep a file beside " + target, false;
    for (size_t i = 0; i < std::size(kSideFiles); ++i)
      std::snprintf(gTemporary[i], sizeof gTemporary[i], "%s%s", path_.c_str(), kSideFiles[i]);
    gTemporarySet = 1;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    // URI names, for the subscribers' database in memory (SubscriberDatabase);
    // the file's own name is made a path that cannot read as one.
    const std::string name = path_[0] == '/' ? path_ : "./" + path_;
    // Each connection of the import is used by one thread at a time: SQLite
    // need not lock it at every call (six a row).
    if (sqlite3_open_v2(name.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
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
  // than keeping them up while the rows go in. Those of the subscribers come
  // built, with their rows, from subscribers (in memory; see SubscriberDatabase):
  // SQLite copies a table and its indexes into an empty table of the same
  // shape entry by entry, without working out an index again.
  bool BuildIndexes(const std::string& subscribers, std::string* error) {
    return BuildIndexesOf(*this, error) &&
           Exec(("ATTACH '" + subscribers + "' AS Subscribers").c_str(), error) &&
           Exec("INSERT INTO main.Moshtarak SELECT * FROM Subscribers.Moshtarak", error) &&
           // After the rows too: the log is of the desks' changes, not of the import.
           Exec(Schema::kCreateChangeLog, error);
  }
  template <class Database>
  static bool BuildIndexesOf(Database& db, std::string* error) {
    // SQLite's sorter sorts in parallel only what does not fit its memory
    // (the cache's size): in pieces of 2 MB, four at once.
    return db.Exec("PRAGMA cache_size=-2048; PRAGMA threads=4", error) &&
           db.Exec(Schema::kCreateIndexes, error);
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
    if (!Exec("COMMIT", error) || !Exec("DETACH Subscribers", error) ||
        !Exec("PRAGMA journal_mode=WAL", error))
      return false;
    const int rc = sqlite3_close(db_);
    db_ = nullptr;
    if (rc != SQLITE_OK) return *error = "cannot close the new database", false;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!synced) return *error = std::string("cannot write it: ") + std::strerror(errno), false;
    {
      const HoldStops hold;
      if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        return *error = std::string("cannot put it in place: ") + std::strerror(errno), false;
      gTemporarySet = 0;
      path_.clear();
    }
    const int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) ::fsync(dir), ::close(dir);
    return true;
  }

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
  int fd_ = -1;  // path_, locked
};

// The subscribers while they are imported: a database in memory, named so
// that the new database's connection can attach it (a name of its own in
// this process); the subscribers' indexes (the telephone index is of an
// expression, dear to work out) are built there on a thread of their own
// while the services are copied.
class SubscriberDatabase {
 public:
  ~SubscriberDatabase() {
    if (indexing_.joinable()) indexing_.join();
    sqlite3_close(db_);
  }
  bool Create(std::string* error) {
    char name[64];
    std::snprintf(name, sizeof name, "file:/dorvanta-import-%p?vfs=memdb",
                  static_cast<void*>(this));
    name_ = name;
    if (sqlite3_open_v2(
            name, &db_,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
            nullptr) != SQLITE_OK)
      return *error = db_ ? sqlite3_errmsg(db_) : "out of memory", false;
    return Exec("BEGIN", error) && Exec(Schema::kCreateStatements, error);
  }
  // Builds the indexes and commits, on a thread of its own.
  void StartIndexing() {
    indexing_ = std::thread([this] {
      indexed_ = TemporaryDatabase::BuildIndexesOf(*this, &error_) && Exec("COMMIT", &error_);
    });
  }
  bool Indexed(std::string* error) {
    if (indexing_.joinable()) indexing_.join();
    if (!indexed_) *error = error_;
    return indexed_;
  }
  bool Exec(const char* sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    *error = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return false;
  }
  sqlite3* Handle() const { return db_; }
  const std::string& Name() const { return name_; }

 private:
  sqlite3* db_ = nullptr;
  std::string name_;
  std::thread indexing_;
  bool indexed_ = false;
  std::string error_;
};

// The columns of shape found by name in table, each of the type the program
// keeps in it: a whole number for the key, Yes/No for the flag, text or memo
// for the others (a column of another type would come over as its bytes).
// Extra columns are told.
bool MatchColumns(Source& source, std::vector<std::string>* warnings, std::string* error) {
  const auto& columns = source.table->Columns();
  const TableShape& shape = *source.shape;
  std::vector<bool> used(columns.size());
  for (const char* wanted : shape.columns) {
    int found = -1;
    for (size_t c = 0; c < columns.size() && found < 0; ++c)
      if (strcasecmp(columns[c].name.c_str(), wanted) == 0) found = int(c);
    if (found < 0)
      return *error = std::string("table ") + shape.name + " has no column " + wanted, false;
    used[size_t(found)] = true;
    source.columns.push_back(found);
    const int type = columns[size_t(found)].type;
    const bool key = wanted == shape.columns[0];
    const bool flag = shape.flag && std::strcmp(wanted, shape.flag) == 0;
    const char* expected = key    ? "a whole number (Byte, Integer or Long Integer)"
                           : flag ? "Yes/No"
                                  : "Text or Memo";
    const bool fits = key    ? IsWholeNumberType(type)
                      : flag ? type == MDB_BOOL
                             : type == MDB_TEXT || type == MDB_MEMO;
    if (!fits)
      return *error = std::string("table ") + shape.name + ": column " +
                      columns[size_t(found)].name + " is of type " + TypeName(type) +
                      ", where the import takes " + expected,
             false;
  }
  for (size_t c = 0; c < columns.size(); ++c)
    if (!used[c])
      warnings->push_back(std::string("column ") + shape.name + "." + columns[c].name +
                          " is not imported");
  return true;
}

// The threads that read a large table: libmdb takes about as long to read a
// row as SQLite to write it, and threads reading at once do not each go as fast.
int Readers() { return int(std::clamp(std::thread::hardware_concurrency(), 2u, 3u)); }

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

// The next key of the table is above every imported key and above the last
// value that the earlier file's autonumber gave (the field holds the last
// value given, not the next): a key once given, to a row deleted since, is
// never given again.
bool SetSequence(sqlite3* db, const char* table, long long autonumber, std::string* error) {
  if (autonumber <= 0) return true;
  const long long last = ScalarOf(db, "SELECT seq FROM sqlite_sequence WHERE name=?1", table);
  const char* sql = last < 0 ? "INSERT INTO sqlite_sequence (seq, name) VALUES (?1, ?2)"
                             : "UPDATE sqlite_sequence SET seq=max(seq, ?1) WHERE name=?2";
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_bind_int64(st, 1, autonumber);
    sqlite3_bind_text(st, 2, table, -1, SQLITE_STATIC);
    ok = sqlite3_step(st) == SQLITE_DONE;
  }
  sqlite3_finalize(st);
  if (!ok) *error = sqlite3_errmsg(db);
  return ok;
}

// For --salvage: where the rows of a table that were not read lay, told by
// the keys read on either side. The table's pages are walked in file order:
// a page its map names that is not its data page, and a slot holding a row
// that was not read, open a gap; the next row read closes it.
std::vector<std::string> Gaps(const Source& source) {
  std::map<std::pair<unsigned long, unsigned>, long long> keys;
  for (const RowRead& row : source.rows) keys[{row.place.page, row.place.slot}] = row.key;
  std::vector<unsigned long> pages = source.table->Pages();
  const std::vector<unsigned long>& stray = source.table->StrayPages();
  pages.insert(pages.end(), stray.begin(), stray.end());
  std::sort(pages.begin(), pages.end());
  std::vector<std::string> gaps, what;  // the gaps told; what the open one holds
  bool haveKey = false;
  long long before = 0;
  const auto close = [&](const std::string& after) {
    std::string where = haveKey && !after.empty()
                            ? "between keys " + std::to_string(before) + " and " + after
                        : haveKey ? "after key " + std::to_string(before) + " (the last read)"
                        : !after.empty() ? "before key " + after + " (the first read)"
                                         : "where no key was read";
    for (size_t i = 0; i < what.size(); ++i) where += (i ? ", " : ": ") + what[i];
    gaps.push_back(where);
    what.clear();
  };
  for (unsigned long page : pages) {
    if (std::binary_search(stray.begin(), stray.end(), page)) {
      what.push_back("page " + std::to_string(page) + " is not one of its data pages");
      continue;
    }
    int unread = 0;
    const auto tell = [&] {
      if (unread)
        what.push_back(std::to_string(unread) + (unread == 1 ? " row" : " rows") + " of page " +
                       std::to_string(page) + " unreadable");
      unread = 0;
    };
    for (unsigned slot : source.table->LiveSlots(page)) {
      const auto key = keys.find({page, slot});
      if (key == keys.end()) {
        ++unread;
        continue;
      }
      tell();
      if (!what.empty()) close(std::to_string(key->second));
      haveKey = true, before = key->second;
    }
    tell();
  }
  if (!what.empty()) close({});
  return gaps;
}

}  // namespace

int Run(const Options& options, FILE* out, FILE* err) {
  // SQLite counts the memory it holds under one lock that every allocation of
  // every thread takes; the import's threads (the subscribers' indexes, the
  // sorter's) allocate at once, and nothing in this process reads the count.
  // Only possible before SQLite's first use in the process (otherwise a no-op).
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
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
  for (const std::string& stale : RemoveStaleTemporaries(FolderOf(options.target)))
    std::fprintf(err,
                 "dorvanta-db: removed %s, left by an import that was stopped before it ended\n",
                 stale.c_str());

  Jet::File file;
  std::string error;
  if (!file.Open(legacy, options.codepage, &error)) return fail(legacy + ": " + error);

  // Everything is checked before anything is written; the warnings come once
  // it is known that the import goes ahead.
  std::vector<Source> sources;
  std::vector<std::string> warnings;
  for (const TableShape& shape : kTables) {
    Source source{&shape, file.OpenTable(shape.name, &error), {}, options.salvage, {}};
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

  const StopSignals stopSignals;
  TemporaryDatabase db;
  if (!db.Create(options.target, &error))
    return fail("cannot create " + options.target + ": " + error);
  SubscriberDatabase subscribers;
  if (!subscribers.Create(&error)) return fail("cannot create " + options.target + ": " + error);
  std::vector<long long> counts;
  for (Source& source : sources) {
    const char* name = source.shape->name;
    const bool apart = source.shape == &kTables[0];  // the subscribers
    sqlite3* into = apart ? subscribers.Handle() : db.Handle();
    long long written = 0;
    // A large table is read by several threads, each through its own handle.
    std::vector<std::unique_ptr<Jet::File>> again;
    std::vector<Source> others;
    for (int r = 1; r < (source.table->Pages().size() >= 256 ? Readers() : 1); ++r) {
      std::unique_ptr<Jet::File> handle = file.Again();
      std::unique_ptr<Jet::Table> table = handle ? handle->OpenTable(name, &error, false) : nullptr;
      if (!table) break;
      again.push_back(std::move(handle));
      others.push_back({source.shape, std::move(table), source.columns, source.record, {}});
    }
    if (!CopyRows(source, others, into, options, err, &written, &error))
      return fail(legacy + ": " + error + "; nothing was created");
    const long long stored = ScalarOf(into, std::string("SELECT count(*) FROM ") + name, nullptr);
    const long long declared = source.table->DeclaredRows(), live = source.table->LiveRows();
    if (written > live || stored != written)
      return fail(legacy + ": table " + name + ": its pages hold " + std::to_string(live) +
                  " rows, " + std::to_string(written) + " were read and " + std::to_string(stored) +
                  " stored; nothing was created");
    // Rows left behind: fewer read than the table definition counts (a data
    // page lost or given to another table) or than its pages hold.
    const long long expected = std::max(declared, live);
    if (written < expected && !options.salvage)
      return fail(legacy + ": table " + name +
                  (declared > written ? " says it has " + std::to_string(declared) + " rows"
                                      : ": its pages hold " + std::to_string(live) + " rows") +
                  "; " + std::to_string(written) +
                  " were read; nothing was created (--salvage imports the rows that can be read)");
    if (options.salvage) {
      const std::string table = "dorvanta-db: salvage: " + legacy + ": table " + name + ": ";
      if (written >= expected) {
        std::fprintf(err, "%sno row left behind\n", table.c_str());
      } else {
        std::fprintf(err, "%s%lld of %lld rows left behind\n", table.c_str(), expected - written,
                     expected);
        const std::vector<std::string> gaps = Gaps(source);
        for (const std::string& gap : gaps) std::fprintf(err, "%s%s\n", table.c_str(), gap.c_str());
        if (gaps.empty())
          std::fprintf(err,
                       "%sits pages show no gap: the rows left behind are marked deleted, or "
                       "its definition counts them wrong\n",
                       table.c_str());
      }
    }
    if (declared < written)
      std::fprintf(err,
                   "dorvanta-db: warning: %s: table %s says it has %lld rows; %lld were read\n",
                   legacy.c_str(), name, declared, written);
    if (!SetSequence(db.Handle(), name, source.table->Autonumber(), &error))
      return fail("cannot write " + options.target + ": " + error);
    counts.push_back(written);
    if (apart) subscribers.StartIndexing();
  }
  if (!subscribers.Indexed(&error) || !db.BuildIndexes(subscribers.Name(), &error))
    return fail("cannot write " + options.target + ": " + error);
  if (!db.Publish(options.target, &error))
    return fail("cannot create " + options.target + ": " + error);
  for (size_t i = 0; i < sources.size(); ++i)
    std::fprintf(out, "%s: %lld rows\n", sources[i].shape->name, counts[i]);
  std::fprintf(out, "created %s\n", options.target.c_str());
  return 0;
}

int Main(int argc, char** argv) {
  static const char kUsage[] =
      "usage: dorvanta-db import [--codepage NAME] [--salvage] LEGACY NEW\n"
      "  copies every subscriber, driver and service of the earlier program's Jet\n"
      "  file LEGACY into the new database NEW (refuses an existing NEW); Jet 3\n"
      "  texts are read in the code page NAME (default CP1256). A file whose pages\n"
      "  hold fewer rows than its tables count is refused; --salvage imports the\n"
      "  rows that can be read and tells, per table, how many were left behind and\n"
      "  the keys read around each gap. NEW may be a PostgreSQL database (a\n"
      "  connection string, see 'dorvanta-db copy --help'): empty, or holding the\n"
      "  empty tables of 'dorvanta-db create'; the rows go there as copy takes them.\n";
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
    else if (std::strcmp(argv[i], "--salvage") == 0)
      options.salvage = true;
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
  if (DatabaseConf::IsConnInfo(QString::fromLocal8Bit(options.target.c_str())))
    return ToServer(options);
  return Run(options, stdout, stderr);
}

}  // namespace Import
