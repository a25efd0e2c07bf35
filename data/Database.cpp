#include "data/Database.h"

#include <QtDebug>

#include "data/ChangeJournal.h"
#include "data/PgModule.h"
#include "data/SqliteEngine.h"

namespace {
const QString kServerText = QStringLiteral("Provider=PostgreSQL;Connection=");
}

namespace {
std::function<void(const QString&)>& OpeningHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}
}  // namespace

Connection::~Connection() = default;

void Connection::SetOpeningHook(std::function<void(const QString& name)> hook) {
  OpeningHook() = std::move(hook);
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

QString Connection::ServerConnectionText(const QString& conninfo) { return kServerText + conninfo; }

QString Connection::ConnInfoFromConnectionText(const QString& connectionText) {
  if (!connectionText.startsWith(kServerText, Qt::CaseInsensitive)) return {};
  return connectionText.mid(kServerText.size());
}

QString Connection::UnreachableServer() {
  // Never loads the server module: an agency on the file has not loaded it.
  const PgModule::Entries* module = PgModule::Loaded();
  return module ? module->unreachable() : QString();
}

void Connection::SetBusyTimeout(int milliseconds) { SqliteEngine::SetBusyTimeout(milliseconds); }
int Connection::BusyTimeout() { return SqliteEngine::BusyTimeout(); }

bool Connection::Open(const QString& path) {
  if (open_) return true;
  return OpenEngine(std::make_unique<SqliteEngine>(path));
}

bool Connection::OpenText(const QString& connectionText) {
  if (open_) return true;
  if (const QString conninfo = ConnInfoFromConnectionText(connectionText); !conninfo.isEmpty()) {
    // The server engine is in the server module, loaded now; without it
    // the connection stays closed (PgModule::Get said why on stderr).
    const PgModule::Entries* module = PgModule::Get(nullptr);
    return module && OpenEngine(module->makeEngine(conninfo));
  }
  return Open(PathFromConnectionText(connectionText));
}

bool Connection::OpenEngine(std::unique_ptr<Engine> engine) {
  path_ = engine->Name();
  if (const auto hook = OpeningHook()) hook(path_);  // a copy: the hook may end itself
  engine_ = std::move(engine);
  open_ = engine_->Open();
  return open_;
}

bool Connection::ChangedElsewhereSince(uint64_t since) {
  if (!open_) return true;
  return engine_->ElsewhereMark() > since;
}

bool Connection::Exec(const char* sql) { return open_ && engine_->Exec(sql); }

bool Connection::Rows(const QString& query, const QStringList& values,
                      std::vector<QStringList>* rows) {
  rows->clear();
  // Kept prepared: the caller's window runs the same query at every call.
  EngineStatement* statement =
      open_ ? engine_->KeptStatement(query.toUtf8(), int(values.size())) : nullptr;
  if (!statement) return Warn("query"), false;
  for (int i = 0; i < values.size(); ++i) statement->BindText(i + 1, values[i]);
  EngineStatement::Step step;
  while ((step = statement->Next()) == EngineStatement::Step::Row) {
    QStringList cells;
    for (int c = 0; c < statement->Columns(); ++c)
      cells << QString::fromUtf8(statement->Cell(c).value_or(QByteArray()));
    rows->push_back(cells);
  }
  if (step == EngineStatement::Step::Done) {
    statement->Reset();
    return true;
  }
  rows->clear();
  engine_->ForgetKept();
  Warn("query");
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
  if (!open_ || !engine_->Begin()) return false;
  inTransaction_ = true;
  groupStart_ = ChangeJournal::Instance().Now();
  groupFailed_ = false;
  undo_.clear();
  bool ok = body() && !groupFailed_;
  inTransaction_ = false;
  bool unknown = false;
  if (ok) {
    const Engine::Outcome outcome = engine_->Commit();
    ok = outcome == Engine::Outcome::Committed;
    // A COMMIT whose outcome is unknown: the record sources keep what was
    // written, to be read again rather than written once more.
    unknown = outcome == Engine::Outcome::Unknown;
  }
  outcomeUnknown_ = unknown;
  if (!ok) {
    if (engine_->InGroup()) engine_->Rollback();
    if (unknown)
      qWarning("database: the last group may or may not have been written (%s)", qPrintable(path_));
    else
      for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
  }
  undo_.clear();
  return ok;
}

QString Connection::LastError() const {
  return open_ ? engine_->LastError() : QStringLiteral("not open");
}

void Connection::Warn(const char* what) const {
  qWarning("database: %s: %s (%s)", what, qPrintable(LastError()), qPrintable(path_));
}
