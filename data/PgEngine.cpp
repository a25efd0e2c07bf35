#include "data/PgEngine.h"

#include <libpq-fe.h>

#include <QThread>
#include <QtDebug>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "data/ChangeJournal.h"
#include "data/Snapshot.h"

namespace {

int timeoutSeconds = 5;

// The server's numbers of the types the engine reads itself.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kName = 19,
              kBpchar = 1042, kVarchar = 1043;

bool IsInteger(Oid type) { return type == kInt8 || type == kInt2 || type == kInt4; }
// The types read from COPY's text as they are (a Boolean as 1 or 0).
bool IsPlain(Oid type) {
  return IsInteger(type) || type == kBool || type == kText || type == kName || type == kBpchar ||
         type == kVarchar;
}

// The backends of this process's own connections: their notices are of
// changes the journal holds already.
std::set<int>& OwnBackends() {
  static std::set<int> own;
  return own;
}

// "?" marks as the server's $1, $2 ... (outside quoted texts and names).
QByteArray Numbered(const QByteArray& sql, int* count) {
  QByteArray out;
  out.reserve(sql.size() + 8);
  char quote = 0;
  int n = 0;
  for (const char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?') {
      out += '$' + QByteArray::number(++n);
      continue;
    }
    out += c;
  }
  if (count) *count = n;
  return out;
}

// A value bound to a parameter of an integer type: whole numbers in their
// plain digits; the empty text is no value. Another text compared in a query
// selects nothing, as on the file (no value equals nothing); written, the
// server refuses it.
std::optional<QByteArray> ParameterValue(const QByteArray& text, Oid type, bool query) {
  if (!IsInteger(type)) return text;
  if (text.isEmpty()) return std::nullopt;
  if (const auto number = WholeNumber(std::string_view(text.constData(), size_t(text.size()))))
    return QByteArray::number(*number);
  if (query) return std::nullopt;
  return text;
}

bool IsQuery(const QByteArray& sql) {
  return sql.trimmed().left(6).compare("SELECT", Qt::CaseInsensitive) == 0;
}

class Result {
 public:
  explicit Result(PGresult* result = nullptr) : result_(result) {}
  ~Result() { PQclear(result_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  void Reset(PGresult* result) {
    PQclear(result_);
    result_ = result;
  }
  PGresult* get() const { return result_; }
  ExecStatusType Status() const { return PQresultStatus(result_); }
  bool Ok() const { return Status() == PGRES_COMMAND_OK || Status() == PGRES_TUPLES_OK; }

 private:
  PGresult* result_;
};

// A cell of a result in text form: a Boolean as 1 or 0.
std::optional<QByteArray> CellOf(PGresult* result, int row, int column) {
  if (PQgetisnull(result, row, column)) return std::nullopt;
  const char* text = PQgetvalue(result, row, column);
  if (PQftype(result, column) == kBool) return QByteArray(text[0] == 't' ? "1" : "0");
  return QByteArray(text, PQgetlength(result, row, column));
}

void AppendResult(PGresult* result, Snapshot& s) {
  const int rows = PQntuples(result), columns = PQnfields(result);
  std::vector<char> flag(static_cast<size_t>(columns));
  for (int c = 0; c < columns; ++c) flag[size_t(c)] = PQftype(result, c) == kBool;
  for (int row = 0; row < rows; ++row) {
    s.BeginRow();
    for (int c = 0; c < columns; ++c) {
      if (PQgetisnull(result, row, c)) {
        s.AppendCell(nullptr, 0);
      } else if (flag[size_t(c)]) {
        s.AppendCell(PQgetvalue(result, row, c)[0] == 't' ? "1" : "0", 1);
      } else {
        s.AppendCell(PQgetvalue(result, row, c), size_t(PQgetlength(result, row, c)));
      }
    }
  }
}

class PgStatement final : public EngineStatement {
 public:
  PgStatement(PgEngine& engine, const QByteArray& sql) : engine_(engine) {
    sql_ = Numbered(sql, &count_);
    query_ = IsQuery(sql);
    values_.resize(size_t(count_));
    text_.resize(size_t(count_));
  }
  void BindText(int index, const QString& value) override { Bind(index, value.toUtf8(), true); }
  void BindInt(int index, long long value) override {
    Bind(index, QByteArray::number(value), false);
  }
  Step Next() override {
    if (!ran_) {
      ran_ = true;
      row_ = 0;
      if (!Run()) return Step::Error;
    } else {
      ++row_;
    }
    return row_ < PQntuples(result_.get()) ? Step::Row : Step::Done;
  }
  void Reset() override {
    ran_ = false;
    result_.Reset(nullptr);
  }
  // Those of the rows read when run (a statement kept while the tables
  // changed may read other columns than it was prepared with).
  int Columns() const override { return result_.get() ? PQnfields(result_.get()) : columns_; }
  std::optional<QByteArray> Cell(int column) const override {
    return CellOf(result_.get(), row_, column);
  }
  long long Changes() const override { return std::atoll(PQcmdTuples(result_.get())); }

  // Prepared on the server: its columns and the types of its parameters.
  bool Describe() {
    PGconn* conn = engine_.Usable();
    if (!conn) return false;
    Result prepared(PQprepare(conn, "", sql_.constData(), count_, nullptr));
    if (!prepared.Ok()) return engine_.Note(conn, "prepare"), false;
    Result described(PQdescribePrepared(conn, ""));
    if (!described.Ok()) return engine_.Note(conn, "prepare"), false;
    columns_ = PQnfields(described.get());
    types_.resize(size_t(count_));
    for (int i = 0; i < count_; ++i) types_[size_t(i)] = PQparamtype(described.get(), i);
    return true;
  }

 private:
  void Bind(int index, const QByteArray& value, bool text) {
    if (index < 1 || index > count_) return;
    values_[size_t(index - 1)] = value;
    text_[size_t(index - 1)] = text;
  }
  bool Run() {
    PGconn* conn = engine_.Usable();
    if (!conn) return false;
    std::vector<std::optional<QByteArray>> values(static_cast<size_t>(count_));
    std::vector<const char*> pointers(static_cast<size_t>(count_));
    for (size_t i = 0; i < size_t(count_); ++i) {
      values[i] = values_[i];
      if (values[i] && text_[i]) values[i] = ParameterValue(*values[i], types_[i], query_);
      pointers[i] = values[i] ? values[i]->constData() : nullptr;
    }
    result_.Reset(PQexecParams(conn, sql_.constData(), count_, types_.data(), pointers.data(),
                               nullptr, nullptr, 0));
    if (!result_.Ok()) {
      engine_.Note(conn, "statement");
      return false;
    }
    return true;
  }

  PgEngine& engine_;
  QByteArray sql_;
  bool query_ = false;
  int count_ = 0, columns_ = 0;
  std::vector<std::optional<QByteArray>> values_;
  std::vector<char> text_;
  std::vector<Oid> types_;
  Result result_;
  bool ran_ = false;
  int row_ = 0;
};

// A Refresh's read. On a reading connection: the query prepared there; Start
// takes a REPEATABLE READ snapshot and asks whether the query has rows;
// ReadAll reads them in that snapshot through COPY and ends it. A
// query with a bound value, or one read through the group, is run whole at
// Start.
class PgRead final : public EngineRead {
 public:
  PgRead(PgEngine& engine, const QString& query, bool throughGroup)
      : engine_(engine), shared_(throughGroup) {
    sql_ = Numbered(query.toUtf8(), &count_);
  }
  ~PgRead() override {
    if (open_) Result(PQexec(conn_, "ROLLBACK"));
    GiveBack();
  }
  bool Prepare() {
    conn_ = shared_ ? engine_.Usable() : engine_.TakeReader();
    if (!conn_) return false;
    Result prepared(PQprepare(conn_, "", sql_.constData(), count_, nullptr));
    Result described(prepared.Ok() ? PQdescribePrepared(conn_, "") : nullptr);
    if (!described.Ok()) return engine_.Note(conn_, "query"), false;
    PGresult* d = described.get();
    for (int c = 0; c < PQnfields(d); ++c) {
      names_.push_back(QString::fromUtf8(PQfname(d, c)));
      types_.push_back(PQftype(d, c));
      plain_ = plain_ && IsPlain(PQftype(d, c));
    }
    for (int p = 0; p < count_; ++p) parameters_.push_back(PQparamtype(d, p));
    if (!names_.empty() && PQftable(d, 0) != InvalidOid)
      table_ = engine_.TableOf(PQftable(d, 0), conn_);
    return true;
  }
  int Columns() const override { return int(names_.size()); }
  QString Name(int column) const override { return names_[size_t(column)]; }
  bool Integer(int column) const override { return IsInteger(types_[size_t(column)]); }
  QString Table() const override { return table_; }
  bool Start(const QStringList& bound) override {
    if (shared_ || count_ > 0 || !plain_) {
      const size_t count = size_t(count_);
      std::vector<std::optional<QByteArray>> texts(count);
      std::vector<const char*> pointers(count, nullptr);
      for (size_t p = 0; p < count && p < size_t(bound.size()); ++p) {
        texts[p] = ParameterValue(bound[qsizetype(p)].toUtf8(), parameters_[p], true);
        if (texts[p]) pointers[p] = texts[p]->constData();
      }
      result_.Reset(PQexecParams(conn_, sql_.constData(), count_,
                                 count_ ? parameters_.data() : nullptr,
                                 count_ ? pointers.data() : nullptr, nullptr, nullptr, 0));
      if (result_.Status() != PGRES_TUPLES_OK) return engine_.Note(conn_, "query"), false;
      hasRows_ = PQntuples(result_.get()) > 0;
      GiveBack();
      return true;
    }
    Result exists(PQexec(conn_,
                         "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY; SELECT EXISTS "
                         "(SELECT 1 FROM (" +
                             sql_ + ") AS q)"));
    open_ = PQtransactionStatus(conn_) != PQTRANS_IDLE;
    if (exists.Status() != PGRES_TUPLES_OK) return engine_.Note(conn_, "query"), false;
    hasRows_ = PQgetvalue(exists.get(), 0, 0)[0] == 't';
    return true;
  }
  bool HasRows() const override { return hasRows_; }
  bool ReadAll(Snapshot& s) override {
    if (result_.get()) {
      AppendResult(result_.get(), s);
      result_.Reset(nullptr);
      return true;
    }
    const bool ok = Copy(s);
    if (ok) {
      Result committed(PQexec(conn_, "COMMIT"));
      open_ = false;
    }
    GiveBack();
    return ok;
  }

 private:
  // The rows through COPY in text form (the fewest bytes from the server):
  // a line a row, fields split by tabs, \N no value, backslash escapes.
  bool Copy(Snapshot& s) {
    Result copy(PQexec(conn_, "COPY (" + sql_ + ") TO STDOUT"));
    if (copy.Status() != PGRES_COPY_OUT) return engine_.Note(conn_, "query"), false;
    const int columns = int(types_.size());
    std::vector<char> flag(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) flag[size_t(c)] = types_[size_t(c)] == kBool;
    bool ok = true;
    QByteArray unescaped;
    char* buffer = nullptr;
    int size;
    while ((size = PQgetCopyData(conn_, &buffer, 0)) > 0) {
      const char* p = buffer;
      const char* end = buffer + size;
      if (end > p && end[-1] == '\n') --end;
      s.BeginRow();
      for (int c = 0; c < columns; ++c) {
        const char* tab = static_cast<const char*>(std::memchr(p, '\t', size_t(end - p)));
        const char* stop = tab ? tab : end;
        if ((tab == nullptr) != (c == columns - 1)) ok = false;
        const size_t length = size_t(stop - p);
        if (length == 2 && p[0] == '\\' && p[1] == 'N') {
          s.AppendCell(nullptr, 0);
        } else if (flag[size_t(c)]) {
          s.AppendCell(length && *p == 't' ? "1" : "0", 1);
        } else if (!std::memchr(p, '\\', length)) {
          s.AppendCell(p, length);
        } else {
          Unescape(p, length, &unescaped);
          s.AppendCell(unescaped.constData(), size_t(unescaped.size()));
        }
        p = tab ? tab + 1 : end;
      }
      PQfreemem(buffer);
      buffer = nullptr;
    }
    // The end of the copy: its result, and nothing after it.
    while (PGresult* last = PQgetResult(conn_)) {
      Result result(last);
      if (result.Status() != PGRES_COMMAND_OK) ok = false;
    }
    if (size == -2 || !ok) {
      engine_.Note(conn_, "query");
      return false;
    }
    return true;
  }
  static void Unescape(const char* p, size_t length, QByteArray* out) {
    out->clear();
    for (size_t i = 0; i < length; ++i) {
      if (p[i] != '\\' || i + 1 == length) {
        *out += p[i];
        continue;
      }
      const char c = p[++i];
      switch (c) {
        case 'b':
          *out += '\b';
          break;
        case 'f':
          *out += '\f';
          break;
        case 'n':
          *out += '\n';
          break;
        case 'r':
          *out += '\r';
          break;
        case 't':
          *out += '\t';
          break;
        case 'v':
          *out += '\v';
          break;
        default:
          if (c >= '0' && c <= '7') {  // up to three octal digits
            int value = c - '0';
            for (int k = 0; k < 2 && i + 1 < length && p[i + 1] >= '0' && p[i + 1] <= '7'; ++k)
              value = value * 8 + (p[++i] - '0');
            *out += char(value);
          } else if (c == 'x' && i + 1 < length && std::isxdigit(uchar(p[i + 1]))) {
            int value = 0;
            for (int k = 0; k < 2 && i + 1 < length && std::isxdigit(uchar(p[i + 1])); ++k)
              value = value * 16 + QByteArray(1, p[++i]).toInt(nullptr, 16);
            *out += char(value);
          } else {
            *out += c;
          }
      }
    }
  }
  void GiveBack() {
    if (conn_ && !shared_) engine_.GiveBack(conn_);
    conn_ = nullptr;
  }

  PgEngine& engine_;
  bool shared_;
  QByteArray sql_;
  int count_ = 0;
  PGconn* conn_ = nullptr;
  std::vector<QString> names_;
  std::vector<Oid> types_;
  bool plain_ = true;
  std::vector<Oid> parameters_;  // the types of the "?", in order
  QString table_;
  Result result_;
  bool open_ = false;
  bool hasRows_ = false;
};

}  // namespace

void PgEngine::SetTimeout(int seconds) { timeoutSeconds = seconds; }

namespace {
QString& UnreachableServer() {
  static QString conninfo;
  return conninfo;
}
}  // namespace

const QString& PgEngine::Unreachable() { return UnreachableServer(); }

PgEngine::PgEngine(const QString& conninfo) : conninfo_(conninfo) {}

namespace {
// Connections kept open for the next engine of the same server (every screen
// has a connection of its own, and a new one would cost a new server process):
// main connections (listening, idle) and reading connections, the most
// recent few of the whole process.
struct KeptConnection {
  QString conninfo;
  bool main;
  PGconn* conn;
};
constexpr size_t kKept = 6;
std::vector<KeptConnection>& KeptConnections() {
  // Closed when the program ends.
  static struct Kept {
    std::vector<KeptConnection> list;
    ~Kept() {
      for (const KeptConnection& kept : list) PQfinish(kept.conn);
    }
  } kept;
  return kept.list;
}
bool Idle(PGconn* conn) {
  return PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_IDLE;
}
void Close(PGconn* conn) {
  OwnBackends().erase(PQbackendPID(conn));
  PQfinish(conn);
}
// Keeps an idle connection, or closes it.
void Keep(const QString& conninfo, bool main, PGconn* conn) {
  if (!Idle(conn)) return Close(conn);
  auto& kept = KeptConnections();
  kept.push_back({conninfo, main, conn});
  if (kept.size() > kKept) {
    Close(kept.front().conn);
    kept.erase(kept.begin());
  }
}
// A kept connection, still open (the server may have closed it meanwhile).
PGconn* Kept(const QString& conninfo, bool main) {
  auto& kept = KeptConnections();
  for (size_t i = kept.size(); i-- > 0;) {
    if (kept[i].conninfo != conninfo || kept[i].main != main) continue;
    PGconn* conn = kept[i].conn;
    kept.erase(kept.begin() + std::ptrdiff_t(i));
    if (PQconsumeInput(conn) && Idle(conn)) return conn;
    Close(conn);
  }
  return nullptr;
}
// Closes the kept connections of a server (lost with it).
void Forget(const QString& conninfo) {
  auto& kept = KeptConnections();
  for (size_t i = kept.size(); i-- > 0;)
    if (kept[i].conninfo == conninfo) {
      Close(kept[i].conn);
      kept.erase(kept.begin() + std::ptrdiff_t(i));
    }
}
}  // namespace

PgEngine::~PgEngine() {
  // Kept without listening: notices nobody reads would pile up on the server.
  if (conn_ && Idle(conn_)) Result(PQexec(conn_, "UNLISTEN *"));
  if (conn_) Keep(conninfo_, true, conn_);
  conn_ = nullptr;
}

PGconn* PgEngine::Connect() {
  const QByteArray timeout = QByteArray::number(timeoutSeconds);
  const QByteArray options = "-c statement_timeout=" + QByteArray::number(timeoutSeconds * 1000);
  const QByteArray userTimeout = QByteArray::number(timeoutSeconds * 1000);
  const QByteArray conninfo = conninfo_.toUtf8();
  // The desk's settings first: what the connection text says wins.
  const char* keys[] = {"connect_timeout",
                        "keepalives",
                        "keepalives_idle",
                        "keepalives_interval",
                        "keepalives_count",
                        "tcp_user_timeout",
                        "options",
                        "application_name",
                        "client_encoding",
                        "dbname",
                        nullptr};
  const char* values[] = {timeout.constData(),
                          "1",
                          "2",
                          "1",
                          "3",
                          userTimeout.constData(),
                          options.constData(),
                          "dorvanta",
                          "UTF8",
                          conninfo.constData(),
                          nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (PQstatus(conn) != CONNECTION_OK) {
    Note(conn, "connect");
    PQfinish(conn);
    UnreachableServer() = conninfo_;
    return nullptr;
  }
  UnreachableServer().clear();
  return conn;
}

bool PgEngine::Listen() {
  Result listen(PQexec(conn_, "LISTEN dorvanta_changes"));
  if (!listen.Ok()) {
    Note(conn_, "listen");
    return false;
  }
  pid_ = PQbackendPID(conn_);
  OwnBackends().insert(pid_);
  return true;
}

void PgEngine::Drop() {
  if (!conn_) return;
  // The notices of commits until a new connection listens are not heard.
  lostUpTo_ = ++heard_;
  notices_.clear();
  OwnBackends().erase(pid_);
  PQfinish(conn_);
  conn_ = nullptr;
}

bool PgEngine::Open() {
  if (conn_) return true;
  fileId_ = ChangeJournal::Instance().FileId(QStringLiteral("postgresql:") + conninfo_);
  conn_ = Kept(conninfo_, true);
  if (!conn_) conn_ = Connect();
  if (!conn_ || !Listen()) {
    Drop();
    return false;
  }
  elsewhere_ = ChangeJournal::Instance().Now();
  return true;
}

PGconn* PgEngine::Usable() {
  if (conn_ && PQstatus(conn_) == CONNECTION_OK) {
    // In a group, nothing is read; otherwise a server that closed the
    // connection (stopped, restarted) shows here, before anything is sent.
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) return conn_;
    if (PQconsumeInput(conn_) && PQstatus(conn_) == CONNECTION_OK) return conn_;
  }
  // Lost, with every notice not yet read: what the rows are is read again.
  Drop();
  Forget(conninfo_);
  elsewhere_ = ChangeJournal::Instance().Mark();
  conn_ = Connect();
  if (conn_ && !Listen()) Drop();
  return conn_;
}

PGconn* PgEngine::TakeReader() {
  if (PGconn* reader = Kept(conninfo_, false)) return reader;
  return Connect();
}

void PgEngine::GiveBack(PGconn* reader) { Keep(conninfo_, false, reader); }

void PgEngine::Note(PGconn* conn, const char* what) {
  Note(conn ? QString::fromUtf8(PQerrorMessage(conn)) : QStringLiteral("cannot connect"), what);
  // The connection went with the server: whether it can be reached again
  // shows at once (and the next action finds it connected).
  if (conn && conn == conn_ && PQstatus(conn) == CONNECTION_BAD) Usable();
}

void PgEngine::Note(const QString& message, const char* what) {
  error_ = message.trimmed();
  qWarning("database: %s: %s", what, qPrintable(error_));
}

QString PgEngine::TableOf(unsigned oid, PGconn* conn) {
  if (const auto known = tables_.find(oid); known != tables_.end()) return known->second;
  const QByteArray number = QByteArray::number(oid);
  const char* value = number.constData();
  Result name(PQexecParams(conn, "SELECT relname FROM pg_class WHERE oid = $1::oid", 1, nullptr,
                           &value, nullptr, nullptr, 0));
  if (name.Status() != PGRES_TUPLES_OK || PQntuples(name.get()) != 1) return {};
  return tables_[oid] = QString::fromUtf8(PQgetvalue(name.get(), 0, 0));
}

bool PgEngine::Exec(const char* sql) {
  PGconn* conn = Usable();
  if (!conn) return false;
  Result result(PQexec(conn, sql));
  if (result.Ok()) return true;
  Note(conn, sql);
  return false;
}

std::unique_ptr<EngineStatement> PgEngine::Prepare(const QByteArray& sql) {
  auto statement = std::make_unique<PgStatement>(*this, sql);
  if (!statement->Describe()) return nullptr;
  return statement;
}

std::unique_ptr<EngineRead> PgEngine::Read(const QString& query, bool throughGroup) {
  auto read = std::make_unique<PgRead>(*this, query, throughGroup);
  if (!read->Prepare()) return nullptr;
  return read;
}

QString PgEngine::KeyOf(const QString& table) {
  if (const auto known = keys_.find(table); known != keys_.end()) return known->second;
  const auto key = Prepare(
      "SELECT a.attname FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid "
      "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = i.indkey[0] "
      "WHERE c.relname = ? AND pg_table_is_visible(c.oid) AND i.indisprimary AND i.indnatts = 1");
  if (!key) return {};
  key->BindText(1, table);
  if (key->Next() != EngineStatement::Step::Row) return {};
  return keys_[table] = QString::fromUtf8(key->Cell(0).value_or(QByteArray()));
}

void PgEngine::Wrote(const QString& table, long long key) {
  ChangeJournal& journal = ChangeJournal::Instance();
  journal.Record(fileId_, journal.TableId(table), key);
}

bool PgEngine::Begin() {
  PGconn* conn = Usable();
  if (!conn) return false;
  txid_ = -1;
  Result begun(PQexec(conn, "BEGIN; SELECT txid_current()"));
  if (begun.Status() != PGRES_TUPLES_OK) {
    Note(conn, "begin");
    if (PQtransactionStatus(conn) != PQTRANS_IDLE) Result(PQexec(conn, "ROLLBACK"));
    return false;
  }
  txid_ = std::atoll(PQgetvalue(begun.get(), 0, 0));
  return true;
}

Engine::Outcome PgEngine::Commit() {
  Result commit(PQexec(conn_, "COMMIT"));
  // A COMMIT of a transaction that failed is answered ROLLBACK.
  if (commit.Status() == PGRES_COMMAND_OK)
    return std::strcmp(PQcmdStatus(commit.get()), "COMMIT") == 0 ? Outcome::Committed
                                                                 : Outcome::Failed;
  Note(QString::fromUtf8(PQerrorMessage(conn_)), "commit");
  if (PQstatus(conn_) == CONNECTION_OK) return Outcome::Failed;
  // The answer was lost with the connection: ask the server, once it is
  // back, what became of the transaction.
  Drop();
  if (!Usable()) return Outcome::Unknown;
  const QByteArray txid = QByteArray::number(txid_);
  const char* value = txid.constData();
  // The desk's old connection may not have ended on the server yet: its
  // transaction is still in progress until it does.
  QByteArray answer;
  for (int attempt = 0; attempt < 30; ++attempt) {
    Result status(PQexecParams(conn_, "SELECT txid_status($1::bigint)", 1, nullptr, &value, nullptr,
                               nullptr, 0));
    if (status.Status() != PGRES_TUPLES_OK || PQgetisnull(status.get(), 0, 0))
      return Outcome::Unknown;
    answer = PQgetvalue(status.get(), 0, 0);
    if (answer != "in progress") break;
    QThread::msleep(100);
  }
  qWarning("database: the group whose commit went unanswered was %s", answer.constData());
  if (answer == "committed") return Outcome::Committed;
  if (answer == "aborted") return Outcome::Failed;
  return Outcome::Unknown;
}

void PgEngine::Rollback() {
  if (conn_) Result(PQexec(conn_, "ROLLBACK"));
}

bool PgEngine::InGroup() const {
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) return false;
  const PGTransactionStatusType status = PQtransactionStatus(conn_);
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

void PgEngine::Consume() {
  PQconsumeInput(conn_);
  while (PGnotify* notice = PQnotifies(conn_)) {
    if (!OwnBackends().count(notice->be_pid)) elsewhere_ = ChangeJournal::Instance().Mark();
    // "Table:key": kept for the readers that ask which rows changed.
    const QString payload = QString::fromUtf8(notice->extra);
    const qsizetype colon = payload.lastIndexOf(QLatin1Char(':'));
    bool number = false;
    const long long key = colon > 0 ? payload.mid(colon + 1).toLongLong(&number) : 0;
    ++heard_;
    if (number)
      notices_.push_back({heard_, payload.left(colon), key});
    else
      lostUpTo_ = heard_;
    if (notices_.size() > 65536) {
      lostUpTo_ = std::max(lostUpTo_, notices_[32767].number);
      notices_.erase(notices_.begin(), notices_.begin() + 32768);
    }
    PQfreemem(notice);
  }
}

std::optional<uint64_t> PgEngine::ChangePoint() {
  if (InGroup()) return std::nullopt;
  ElsewhereMark();  // hears what was committed until now
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) return std::nullopt;
  return heard_;
}

std::optional<std::vector<long long>> PgEngine::ChangedSince(const QString& table, uint64_t point,
                                                             size_t limit) {
  if (!ChangePoint() || point < lostUpTo_) return std::nullopt;
  std::vector<long long> keys;
  for (const Notice& notice : notices_)
    if (notice.number > point && notice.table.compare(table, Qt::CaseInsensitive) == 0)
      keys.push_back(notice.key);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (keys.size() > limit) return std::nullopt;
  return keys;
}

uint64_t PgEngine::ElsewhereMark() {
  PGconn* conn = Usable();
  if (!conn) return elsewhere_ = ChangeJournal::Instance().Mark();
  // One exchange with the server: what was committed elsewhere before it
  // has sent its notices ahead of the answer.
  if (!InGroup()) Result(PQexec(conn, ""));
  Consume();
  if (PQstatus(conn) != CONNECTION_OK) elsewhere_ = ChangeJournal::Instance().Mark();
  return elsewhere_;
}
