#include "data/SqliteEngine.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QtDebug>
#include <algorithm>
#include <cstring>
#include <utility>

#include "data/ChangeJournal.h"
#include "data/FileSystem.h"
#include "data/Snapshot.h"
#include "data/TableStatements.h"

namespace {
int busyTimeoutMs = 3000;
// Frames of the write-ahead log after which a commit checkpoints it (the
// engine's own default, which its own hook would apply).
constexpr int kCheckpointFrames = 1000;
// Bytes of log kept after a checkpoint: twice what it reaches between two.
constexpr long long kLogSizeLimit = 8 << 20;

// Copies the log into the file as far as the reads of it allow; true when
// all of it was.
bool Checkpoint(sqlite3* db, const char* name) {
  int log = 0, copied = 0;
  return sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, &log, &copied) ==
             SQLITE_OK &&
         copied >= log;
}

// Every open connection of the process.
std::vector<SqliteEngine*>& OpenConnections() {
  static std::vector<SqliteEngine*> open;
  return open;
}

bool IsIntegerType(const char* declared) {
  return declared && QByteArray(declared).toUpper().contains("INT");
}

class SqliteStatement final : public EngineStatement {
 public:
  SqliteStatement(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
  ~SqliteStatement() override { sqlite3_finalize(st_); }
  void BindText(int index, const QString& value) override {
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(st_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
  }
  void BindInt(int index, long long value) override { sqlite3_bind_int64(st_, index, value); }
  Step Next() override {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return Step::Row;
    if (rc == SQLITE_DONE) {
      changes_ = sqlite3_changes(db_);
      return Step::Done;
    }
    return Step::Error;
  }
  void Reset() override { sqlite3_reset(st_); }
  int Columns() const override { return sqlite3_column_count(st_); }
  std::optional<QByteArray> Cell(int column) const override {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
    if (!text) return std::nullopt;
    return QByteArray(text, sqlite3_column_bytes(st_, column));
  }
  long long Changes() const override { return changes_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_;
  long long changes_ = 0;
};

// The number that a statement of one number gives, prepared once into kept
// and reset for the next time; -1 when it cannot be read.
long long KeptNumber(sqlite3* db, sqlite3_stmt*& kept, const char* sql) {
  if (!kept && sqlite3_prepare_v2(db, sql, -1, &kept, nullptr) != SQLITE_OK) {
    sqlite3_finalize(kept);
    kept = nullptr;
    return -1;
  }
  const long long number = sqlite3_step(kept) == SQLITE_ROW ? sqlite3_column_int64(kept, 0) : -1;
  sqlite3_reset(kept);
  return number;
}

// A reading connection of the file, and the file and schema it was opened
// on: kept between reads, it serves the next one only while both are still
// the file's (the file may be replaced, its tables changed by another desk).
struct Reader {
  sqlite3* db = nullptr;  // on a failed open, its message
  bool opened = false;
  sqlite3_stmt* schemaQuery = nullptr;
  dev_t device = 0;
  ino_t inode = 0;
  // The file's schema version before the connection prepared its first
  // statement: the schema it holds is that one or a later one; -1 when the
  // connection is not to be kept.
  long long schema = -1;
  bool holding = false;  // HoldSchemaVersion's read is open
  // The last read's statement, reset, for a read of the same query.
  sqlite3_stmt* kept = nullptr;
  QByteArray keptSql;

  Reader() = default;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    sqlite3_finalize(kept);
    sqlite3_finalize(schemaQuery);
    sqlite3_close_v2(db);
  }

  // The statement of sql: the one kept when it is that query's, else newly
  // prepared (null, the message in db, when it cannot be).
  sqlite3_stmt* Statement(const QByteArray& sql) {
    if (kept && keptSql == sql) return std::exchange(kept, nullptr);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
      sqlite3_finalize(statement);
      return nullptr;
    }
    return statement;
  }
  // Keeps a read's statement, reset, for the next read of its query.
  void Keep(sqlite3_stmt* statement, const QByteArray& sql) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    sqlite3_finalize(std::exchange(kept, statement));
    keptSql = sql;
  }

  // The file's schema version now (a read of its header); -1 when unread.
  long long SchemaVersion() { return KeptNumber(db, schemaQuery, "PRAGMA schema_version"); }
  // The same, its read left open until EndHold: the next statement's first
  // step reads in it, one read of the file for both.
  long long HoldSchemaVersion() {
    if (!schemaQuery &&
        sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &schemaQuery, nullptr) != SQLITE_OK) {
      sqlite3_finalize(std::exchange(schemaQuery, nullptr));
      return -1;
    }
    holding = true;
    return sqlite3_step(schemaQuery) == SQLITE_ROW ? sqlite3_column_int64(schemaQuery, 0) : -1;
  }
  void EndHold() {
    if (std::exchange(holding, false)) sqlite3_reset(schemaQuery);
  }

  // The path names the file the connection was opened on.
  bool Reads(const QByteArray& path) const {
    struct stat file;
    return stat(path.constData(), &file) == 0 && file.st_dev == device && file.st_ino == inode;
  }

  // Opens a reading connection of the file at path, never creating it.
  static std::unique_ptr<Reader> Open(const QByteArray& path) {
    auto reader = std::make_unique<Reader>();
    reader->opened =
        sqlite3_open_v2(path.constData(), &reader->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) == SQLITE_OK;
    if (!reader->opened) return reader;
    sqlite3_extended_result_codes(reader->db, 1);
    // A read from first row to last gains nothing from a large page cache.
    sqlite3_exec(reader->db, "PRAGMA cache_size=-256", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(reader->db, SqliteEngine::BusyTimeout());
    struct stat file;
    if (stat(path.constData(), &file) == 0) {
      reader->device = file.st_dev;
      reader->inode = file.st_ino;
      reader->schema = reader->SchemaVersion();
    }
    return reader;
  }
};

}  // namespace

struct SqliteSpareReader {
  std::unique_ptr<Reader> reader;

  // The connection kept, when it still reads the file at path with the schema
  // it holds; else none (and the one kept is closed).
  std::unique_ptr<Reader> Take(const QByteArray& path) {
    std::unique_ptr<Reader> taken = std::move(reader);
    if (!taken || !taken->Reads(path) || taken->HoldSchemaVersion() != taken->schema)
      return nullptr;
    sqlite3_busy_timeout(taken->db, SqliteEngine::BusyTimeout());
    return taken;
  }
};

namespace {

// A query run and stepped to its first row, on a reading connection (the
// engine's spare one, else one of its own), or through the group on the
// engine's: the read stays open, and its rows are those of the moment it was
// run. When it ends, its reading connection, with its schema and its
// statement but without its pages, becomes the engine's spare one unless the
// engine already has one.
class SqliteRead final : public EngineRead {
 public:
  ~SqliteRead() override {
    if (own_) own_->EndHold();
    if (own_ && own_->schema >= 0 && st_) sqlite3_reset(st_);  // its read ends
    if (own_ && own_->schema >= 0 && sqlite3_get_autocommit(own_->db))
      if (const auto spare = spare_.lock(); spare && !spare->reader) {
        if (st_) own_->Keep(std::exchange(st_, nullptr), sql_);
        // Its pages go: the next read reads the file itself, as a new
        // connection would (a sector gone bad since is found at once).
        sqlite3_db_release_memory(own_->db);
        spare->reader = std::move(own_);
      }
    sqlite3_finalize(st_);
  }
  bool Prepare(sqlite3* shared, const std::shared_ptr<SqliteSpareReader>& spare,
               const QString& path, const QString& query) {
    path_ = path.toUtf8();
    sql_ = query.toUtf8();
    if (shared) {
      db_ = shared;
      if (sqlite3_prepare_v2(db_, sql_.constData(), int(sql_.size()), &st_, nullptr) != SQLITE_OK)
        return Failed();
    } else {
      spare_ = spare;
      own_ = spare->Take(path_);
      if (!own_) own_ = Reader::Open(path_);
      db_ = own_->db;
      if (!own_->opened) return Failed();
      st_ = own_->Statement(sql_);
    }
    return st_ || Failed();
  }
  int Columns() const override { return sqlite3_column_count(st_); }
  QString Name(int column) const override {
    return QString::fromUtf8(sqlite3_column_name(st_, column));
  }
  bool Integer(int column) const override {
    return IsIntegerType(sqlite3_column_decltype(st_, column));
  }
  QString Table() const override {
    if (sqlite3_column_count(st_) > 0)
      if (const char* name = sqlite3_column_table_name(st_, 0)) return QString::fromUtf8(name);
    return {};
  }
  bool Start(const QStringList& bound) override {
    // The values are bound as texts: the engine compares each by the declared
    // type of the column it meets, as a number with an integer column ("007"
    // selects 7, a text that is no number selects nothing), as a text otherwise.
    for (int i = 0; i < bound.size(); ++i) {
      const QByteArray value = bound[i].toUtf8();
      sqlite3_bind_text(st_, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    rc_ = sqlite3_step(st_);
    if (own_) own_->EndHold();  // the query's read goes on
    return rc_ == SQLITE_ROW || rc_ == SQLITE_DONE || Failed();
  }
  bool HasRows() const override { return rc_ == SQLITE_ROW; }
  bool ReadAll(Snapshot& s) override {
    const int columns = s.Columns();
    // An integer of a column declared integer is kept as a number, never spelt.
    const std::vector<char> whole(s.integer.begin(), s.integer.end());
    int rc = rc_;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st_)) {
      s.BeginRow();
      for (int c = 0; c < columns; ++c) {
        if (whole[size_t(c)] && sqlite3_column_type(st_, c) == SQLITE_INTEGER) {
          s.AppendNumber(sqlite3_column_int64(st_, c));
          continue;
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
        s.AppendCell(text, size_t(sqlite3_column_bytes(st_, c)));
      }
    }
    rc_ = rc;
    return rc == SQLITE_DONE || Failed();
  }

 private:
  bool Failed() {
    qWarning("database: query: %s (%s)", db_ ? sqlite3_errmsg(db_) : "cannot open",
             path_.constData());
    return false;
  }
  sqlite3* db_ = nullptr;
  std::unique_ptr<Reader> own_;  // the reading connection, unless through the group
  std::weak_ptr<SqliteSpareReader> spare_;
  sqlite3_stmt* st_ = nullptr;
  QByteArray path_;
  QByteArray sql_;
  int rc_ = SQLITE_DONE;  // of the last step
};

}  // namespace

SqliteEngine::SqliteEngine(const QString& path)
    : path_(path), spare_(std::make_shared<SqliteSpareReader>()) {}

void SqliteEngine::SetBusyTimeout(int milliseconds) { busyTimeoutMs = milliseconds; }
int SqliteEngine::BusyTimeout() { return busyTimeoutMs; }

SqliteEngine::~SqliteEngine() {
  spare_.reset();  // before the engine's own connection, the file's last
  ForgetKept();
  if (!db_) return;
  auto& open = OpenConnections();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  for (sqlite3_stmt* statement : {versionQuery_, logEndQuery_, schemaQuery_})
    sqlite3_finalize(statement);
  sqlite3_close_v2(db_);
}

bool SqliteEngine::Open() {
  if (db_) return true;
  if (path_.isEmpty()) {
    qWarning("database: no file named by the connection text");
    return false;
  }
  // Opening it would already write (the shared-memory index of the log).
  if (const QString network = FileSystem::NetworkFileSystem(path_); !network.isEmpty()) {
    qWarning("database: %s lies on a network filesystem (%s); it is opened only from a local disk",
             qPrintable(path_), qPrintable(network));
    return false;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path_.toUtf8().constData(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    qWarning("database: cannot open %s: %s", qPrintable(path_),
             db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return false;
  }
  db_ = db;
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busyTimeoutMs);
  // The file keeps its WAL mode from its creation; the settings below are the
  // connection's own. A file that is no database fails here and at its first
  // query, which reports it.
  Exec("PRAGMA synchronous=FULL");
  // A log that grew while a read held it back (another desk's, say) is cut
  // back to this size once a checkpoint has folded it into the file.
  Exec(("PRAGMA journal_size_limit=" + QByteArray::number(kLogSizeLimit)).constData());
  fileId_ = ChangeJournal::Instance().FileId(QString::fromUtf8(sqlite3_db_filename(db_, "main")));
  version_ = DataVersion();
  elsewhere_ = ChangeJournal::Instance().Now();
  sqlite3_update_hook(db_, &SqliteEngine::UpdateHook, this);
  sqlite3_commit_hook(db_, &SqliteEngine::CommitHook, this);
  sqlite3_wal_hook(db_, &SqliteEngine::WalHook, this);
  OpenConnections().push_back(this);
  return true;
}

long long SqliteEngine::DataVersion() {
  return KeptNumber(db_, versionQuery_, "PRAGMA data_version");
}

// The data version moves with every commit of another connection, once for
// any number of them. Looked at right after a commit of this process that
// was proven the only one (fromHere), the move is this process's own;
// otherwise it may have come from elsewhere.
void SqliteEngine::Look(bool fromHere) {
  const long long version = DataVersion();
  if (version != version_ || version < 0) {
    if (!fromHere || version < 0) elsewhere_ = ChangeJournal::Instance().Mark();
    version_ = version;
  }
}

uint64_t SqliteEngine::ElsewhereMark() {
  Look(false);
  return elsewhere_;
}

// A change point is the change log's last sequence number, with the file's
// schema version above it: a point taken before a change of the tables tells
// nothing of the rows after it.
namespace {
constexpr int kSequenceBits = 40;
constexpr uint64_t kSequenceMask = (uint64_t(1) << kSequenceBits) - 1;
}  // namespace

std::optional<uint64_t> SqliteEngine::ChangePoint() {
  if (!db_ || !sqlite3_get_autocommit(db_)) {
    Look(false);
    return std::nullopt;
  }
  // One read: the schema version, the log's end and the data version of one
  // moment, the later reads while the first statement still holds its read
  // open. Prepared once, for every read's point (the first fails without the
  // log).
  sqlite3_stmt* last = Kept(logEndQuery_, "SELECT max(Seq) FROM ChangeLog");
  sqlite3_stmt* schema = Kept(schemaQuery_, "PRAGMA schema_version");
  std::optional<uint64_t> point;
  if (last && schema && sqlite3_step(last) == SQLITE_ROW && sqlite3_step(schema) == SQLITE_ROW) {
    const uint64_t sequence = uint64_t(sqlite3_column_int64(last, 0));
    const uint64_t version = uint64_t(sqlite3_column_int64(schema, 0));
    if (sequence <= kSequenceMask) point = (version << kSequenceBits) | sequence;
  }
  Look(false);
  if (schema) sqlite3_reset(schema);
  if (last) sqlite3_reset(last);
  return point;
}

sqlite3_stmt* SqliteEngine::Kept(sqlite3_stmt*& statement, const char* sql) {
  if (!statement && sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  return statement;
}

std::optional<std::vector<long long>> SqliteEngine::ChangedSince(const QString& table,
                                                                 uint64_t point, size_t limit) {
  const std::optional<uint64_t> now = ChangePoint();
  // The tables changed since: read everything.
  if (!now || (*now >> kSequenceBits) != (point >> kSequenceBits)) return std::nullopt;
  if (!Exec("BEGIN")) return std::nullopt;
  // One read: the log is not trimmed between its oldest row and its keys.
  const uint64_t since = point & kSequenceMask;
  std::optional<std::vector<long long>> keys;
  const auto oldest = Prepare("SELECT min(Seq) FROM ChangeLog");
  if (oldest && oldest->Next() == EngineStatement::Step::Row) {
    const std::optional<QByteArray> first = oldest->Cell(0);
    // The rows after the point are all kept (none were trimmed), or none came.
    if (!first || first->toULongLong() <= since + 1) {
      const auto changed = Prepare(
          "SELECT DISTINCT RowKey FROM ChangeLog WHERE Seq > ? AND TableName = ? COLLATE NOCASE "
          "ORDER BY RowKey LIMIT ?");
      if (changed) {
        changed->BindInt(1, (long long)since);
        changed->BindText(2, table);
        changed->BindInt(3, (long long)limit + 1);
        std::vector<long long> rows;
        EngineStatement::Step step;
        while ((step = changed->Next()) == EngineStatement::Step::Row)
          rows.push_back(changed->Cell(0).value_or("0").toLongLong());
        if (step == EngineStatement::Step::Done && rows.size() <= limit) keys = std::move(rows);
      }
    }
  }
  Exec("COMMIT");
  return keys;
}

void SqliteEngine::UpdateHook(void* self, int, const char* database, const char* table,
                              long long rowid) {
  auto* connection = static_cast<SqliteEngine*>(self);
  if (std::strcmp(database, "main") != 0) return;
  ChangeJournal& journal = ChangeJournal::Instance();
  journal.Record(connection->fileId_, journal.TableId(QString::fromUtf8(table)), rowid);
}

// About to commit, holding the file's write lock: what the other connections
// see changed until now was committed elsewhere.
int SqliteEngine::CommitHook(void* self) {
  auto* committing = static_cast<SqliteEngine*>(self);
  for (SqliteEngine* other : OpenConnections())
    if (other != committing && other->fileId_ == committing->fileId_) other->Look(false);
  return 0;
}

// Just committed, the write lock given up: another process may already have
// committed behind it. The other connections' change of data version is this
// commit only as far as Commit then proves that nobody else committed; a
// commit outside a group (no proof) counts as one from elsewhere. Also
// checkpoints the log as the engine's own hook would.
int SqliteEngine::WalHook(void* self, sqlite3* db, const char* name, int frames) {
  auto* committing = static_cast<SqliteEngine*>(self);
  for (SqliteEngine* other : OpenConnections())
    if (other != committing && other->fileId_ == committing->fileId_)
      other->Look(committing->committingGroup_);
  if (frames >= kCheckpointFrames) committing->checkpointDue_ = !Checkpoint(db, name);
  return SQLITE_OK;
}

bool SqliteEngine::Exec(const char* sql) {
  if (!db_) return false;
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  qWarning("database: %s: %s (%s)", sql, message ? message : "?", qPrintable(path_));
  sqlite3_free(message);
  return false;
}

std::unique_ptr<EngineStatement> SqliteEngine::Prepare(const QByteArray& sql) {
  sqlite3_stmt* st = nullptr;
  if (!db_ ||
      sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK || !st) {
    sqlite3_finalize(st);
    return nullptr;
  }
  return std::make_unique<SqliteStatement>(db_, st);
}

std::unique_ptr<EngineRead> SqliteEngine::Read(const QString& query, bool throughGroup) {
  auto read = std::make_unique<SqliteRead>();
  if (!read->Prepare(throughGroup ? db_ : nullptr, spare_, path_, query)) return nullptr;
  return read;
}

// A table's key changes only with the tables: each is read once for the
// schema version it was read at.
QString SqliteEngine::KeyOf(const QString& table) {
  const long long version = KeptNumber(db_, schemaQuery_, "PRAGMA schema_version");
  if (version >= 0 && version == keysVersion_)
    if (const auto kept = keys_.find(table); kept != keys_.end()) return kept->second;
  if (version != keysVersion_) keys_.clear();
  keysVersion_ = version;
  QString key;
  const auto info = Prepare("PRAGMA table_info(" + QuotedName(table) + ")");
  while (info && info->Next() == EngineStatement::Step::Row)
    if (info->Cell(5).value_or("0") == "1")
      key = QString::fromUtf8(info->Cell(1).value_or(QByteArray()));
  if (info && version >= 0) keys_[table] = key;
  return key;
}

// Holding the write lock from here to COMMIT: nothing else commits in
// between, and the connection's own data version, as it stands now, is the
// one its own commit leaves unchanged.
bool SqliteEngine::Begin() {
  // A checkpoint that a read held back (a read of this very group, say, that
  // its record source let go after the commit) is tried again first: the log
  // starts over at the next write only when it was folded in whole.
  if (checkpointDue_) checkpointDue_ = !Checkpoint(db_, "main");
  if (!Exec("BEGIN IMMEDIATE")) return false;
  Look(false);
  return true;
}

Engine::Outcome SqliteEngine::Commit() {
  committingGroup_ = true;
  const bool committed = Exec("COMMIT");
  committingGroup_ = false;
  if (committed) {
    // The write lock was given up inside COMMIT, before the other connections
    // took the new data version for this commit (WalHook). A commit made by
    // another process since moves this connection's own data version, which
    // its own commit does not: then what they took may be that commit too.
    const long long before = version_;
    Look(false);
    if (version_ != before)
      for (SqliteEngine* other : OpenConnections())
        if (other != this && other->fileId_ == fileId_) other->elsewhere_ = elsewhere_;
    return Outcome::Committed;
  }
  // An I/O error that ended the transaction at COMMIT leaves its outcome
  // unknown.
  return (sqlite3_errcode(db_) & 0xff) == SQLITE_IOERR && sqlite3_get_autocommit(db_)
             ? Outcome::Unknown
             : Outcome::Failed;
}

void SqliteEngine::Rollback() { Exec("ROLLBACK"); }

bool SqliteEngine::InGroup() const { return db_ && !sqlite3_get_autocommit(db_); }

QString SqliteEngine::LastError() const {
  return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("not open");
}
