#include "data/Database.h"

#include <sqlite3.h>

#include <QtDebug>
#include <algorithm>
#include <cstring>

#include "data/ChangeJournal.h"

#include "data/FileSystem.h"

namespace {
int busyTimeoutMs = 3000;
// Frames of the write-ahead log after which a commit checkpoints it (the
// engine's own default, which its own hook would apply).
constexpr int kCheckpointFrames = 1000;

// Every open connection of the process.
std::vector<Connection*>& OpenConnections() {
  static std::vector<Connection*> open;
  return open;
}
}  // namespace

Connection::~Connection() {
  if (!db_) return;
  auto& open = OpenConnections();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  sqlite3_finalize(versionQuery_);
  sqlite3_close_v2(db_);
}

QString Connection::PathFromConnectionText(const QString& connectionText) {
  const QString key = QStringLiteral("Data Source=");
  const int start = connectionText.indexOf(key, 0, Qt::CaseInsensitive);
  if (start < 0) return {};
  const int from = start + key.size();
  // The folder is the platform's own and may hold ';' or '\': the value ends
  // at the setting written after it, and only the backslash that joins the
  // file name to the folder is a separator.
  int end =
      connectionText.lastIndexOf(QLatin1String(";Persist Security Info"), -1, Qt::CaseInsensitive);
  if (end < from) end = connectionText.lastIndexOf(QLatin1Char(';'));
  if (end < from) end = int(connectionText.size());
  QString path = connectionText.mid(from, end - from).trimmed();
  if (const auto join = path.lastIndexOf(QLatin1Char('\\')); join >= 0)
    path[join] = QLatin1Char('/');
  return path;
}

void Connection::SetBusyTimeout(int milliseconds) { busyTimeoutMs = milliseconds; }
int Connection::BusyTimeout() { return busyTimeoutMs; }

bool Connection::Open(const QString& path) {
  if (db_) return true;
  path_ = path;
  if (path.isEmpty()) {
    qWarning("database: no file named by the connection text");
    return false;
  }
  // Opening it would already write (the shared-memory index of the log).
  if (const QString network = FileSystem::NetworkFileSystem(path); !network.isEmpty()) {
    qWarning("database: %s lies on a network filesystem (%s); it is opened only from a local disk",
             qPrintable(path), qPrintable(network));
    return false;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    qWarning("database: cannot open %s: %s", qPrintable(path),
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
  fileId_ = ChangeJournal::Instance().FileId(QString::fromUtf8(sqlite3_db_filename(db_, "main")));
  version_ = DataVersion();
  elsewhere_ = ChangeJournal::Instance().Now();
  sqlite3_update_hook(db_, &Connection::UpdateHook, this);
  sqlite3_commit_hook(db_, &Connection::CommitHook, this);
  sqlite3_wal_hook(db_, &Connection::WalHook, this);
  OpenConnections().push_back(this);
  return true;
}

long long Connection::DataVersion() {
  if (!versionQuery_ &&
      sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &versionQuery_, nullptr) != SQLITE_OK)
    return -1;
  const long long version =
      sqlite3_step(versionQuery_) == SQLITE_ROW ? sqlite3_column_int64(versionQuery_, 0) : -1;
  sqlite3_reset(versionQuery_);
  return version;
}

// The data version moves with every commit of another connection. Looked at
// while this process commits, the move is this process's own (fromHere);
// otherwise it came from elsewhere.
void Connection::Look(bool fromHere) {
  const long long version = DataVersion();
  if (version != version_ || version < 0) {
    if (!fromHere || version < 0) elsewhere_ = ChangeJournal::Instance().Mark();
    version_ = version;
  }
}

bool Connection::ChangedElsewhereSince(uint64_t since) {
  if (!db_) return true;
  Look(false);
  return elsewhere_ > since;
}

void Connection::UpdateHook(void* self, int, const char* database, const char* table,
                            long long rowid) {
  auto* connection = static_cast<Connection*>(self);
  if (std::strcmp(database, "main") != 0) return;
  ChangeJournal& journal = ChangeJournal::Instance();
  journal.Record(connection->fileId_, journal.TableId(QString::fromUtf8(table)), rowid);
}

// About to commit, holding the file's write lock: what the other connections
// see changed until now was committed elsewhere.
int Connection::CommitHook(void* self) {
  auto* committing = static_cast<Connection*>(self);
  for (Connection* other : OpenConnections())
    if (other != committing && other->fileId_ == committing->fileId_) other->Look(false);
  return 0;
}

// Just committed: the other connections' next change of data version is
// this commit. Also checkpoints the log as the engine's own hook would.
int Connection::WalHook(void* self, sqlite3* db, const char* name, int frames) {
  auto* committing = static_cast<Connection*>(self);
  for (Connection* other : OpenConnections())
    if (other != committing && other->fileId_ == committing->fileId_) other->Look(true);
  if (frames >= kCheckpointFrames)
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

bool Connection::Exec(const char* sql) {
  if (!db_) return false;
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  qWarning("database: %s: %s (%s)", sql, message ? message : "?", qPrintable(path_));
  sqlite3_free(message);
  return false;
}

void Connection::OnRollback(std::function<void()> undo) {
  if (inTransaction_) undo_.push_back(std::move(undo));
}

bool Connection::Transaction(const std::function<bool()>& body) {
  if (inTransaction_) {
    const bool ok = body();
    if (!ok) groupFailed_ = true;
    return ok;
  }
  if (!db_ || !Exec("BEGIN IMMEDIATE")) return false;
  inTransaction_ = true;
  groupStart_ = ChangeJournal::Instance().Now();
  groupFailed_ = false;
  undo_.clear();
  bool ok = body() && !groupFailed_;
  inTransaction_ = false;
  bool unknown = false;
  if (ok) {
    ok = Exec("COMMIT");
    // An I/O error that ended the transaction at COMMIT leaves its outcome
    // unknown: the record sources keep what was written, to be read again
    // rather than written once more.
    unknown = !ok && (sqlite3_errcode(db_) & 0xff) == SQLITE_IOERR && sqlite3_get_autocommit(db_);
  }
  outcomeUnknown_ = unknown;
  if (!ok) {
    if (!sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
    if (unknown)
      qWarning("database: the last group may or may not have been written (%s)", qPrintable(path_));
    else
      for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
  }
  undo_.clear();
  return ok;
}

QString Connection::LastError() const {
  return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("not open");
}

void Connection::Warn(const char* what) const {
  qWarning("database: %s: %s (%s)", what, qPrintable(LastError()), qPrintable(path_));
}

Statement::Statement(sqlite3* db, const QByteArray& sql) {
  if (db &&
      sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

int Statement::Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

void Statement::BindText(int index, const QString& value) {
  const QByteArray utf8 = value.toUtf8();
  sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void Statement::BindInt(int index, long long value) { sqlite3_bind_int64(stmt_, index, value); }
