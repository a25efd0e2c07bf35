// How a record source reads: the query run at Refresh on a reading connection
// of its own, its rows read when first looked at; or, when only this process
// changed the file since the last read, just the changed rows read again.
#include <sqlite3.h>

#include <QtDebug>

#include "data/ChangeJournal.h"
#include "data/RecordSource.h"
#include "data/Snapshot.h"

namespace {

bool IsIntegerType(const char* declared) {
  return declared && QByteArray(declared).toUpper().contains("INT");
}

// Fewest changed rows read one by one rather than the whole query again.
constexpr size_t kFewChanges = 64;

// The cells of the statement's present row.
std::vector<std::optional<QByteArray>> CellsOf(sqlite3_stmt* st, int columns) {
  std::vector<std::optional<QByteArray>> cells;
  for (int c = 0; c < columns; ++c) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    if (text)
      cells.emplace_back(QByteArray(text, sqlite3_column_bytes(st, c)));
    else
      cells.emplace_back();
  }
  return cells;
}

// The row whose key is key, among rows kept in ascending order of key; -1.
long long RowWithKey(const Snapshot& s, int keyColumn, long long key) {
  size_t low = 0, high = s.Rows();
  while (low < high) {
    const size_t middle = (low + high) / 2;
    const auto value = s.WholeNumberAt(uint32_t(middle), keyColumn);
    if (!value) return -1;
    if (*value == key) return (long long)middle;
    if (*value < key)
      low = middle + 1;
    else
      high = middle;
  }
  return -1;
}

}  // namespace

// A query run and stepped to its first row, on a connection of its own: the
// read stays open, and its rows are those of the moment it was run.
struct RecordSource::HeldRead {
  sqlite3* db = nullptr;
  bool ownConnection = true;
  sqlite3_stmt* st = nullptr;
  int rc = SQLITE_DONE;  // of the step that gave the first row
  ~HeldRead() {
    sqlite3_finalize(st);
    if (ownConnection) sqlite3_close_v2(db);
  }
};

RecordSource::RecordSource(Connection& connection, QObject* parent)
    : QObject(parent), connection_(connection), snapshot_(std::make_unique<Snapshot>()) {}

RecordSource::~RecordSource() = default;

bool RecordSource::Refresh() {
  ++generation_;
  const bool unread = held_ != nullptr;  // no rows of the last read to keep
  std::vector<long long> changed;
  const bool keep = !unread && CanReadChanges(&changed);
  // Nothing changed and nothing to drop: the rows stay as they are shown.
  if (keep && changed.empty() && orderAsRead_ && pending_.empty() && newRows_.empty()) {
    read_.sequence = ChangeJournal::Instance().Now();
    current_ = snapshot_->order.empty() ? -1 : 0;
    failure_ = DbFailure::None;
    emit CurrentChanged(current_);
    return true;
  }
  // The old rows go before the new ones are read, so that a long list is never
  // held twice. Nothing reads the snapshot from RowsAboutToReset until RowsReset.
  emit RowsAboutToReset();
  held_.reset();
  pending_.clear();
  newRows_.clear();
  const bool ok = (keep && ReadChanges(changed)) || ReadQuery();
  orderAsRead_ = true;
  failure_ = ok ? DbFailure::None : DbFailure::Unavailable;
  emit RowsReset();
  emit CurrentChanged(current_);
  return ok;
}

bool RecordSource::ReadQuery() {
  snapshot_ = std::make_unique<Snapshot>();
  read_ = ReadFrom();
  current_ = -1;
  if (!connection_.Open(Connection::PathFromConnectionText(connectionText_))) return false;
  ChangeJournal& journal = ChangeJournal::Instance();
  connection_.ChangedElsewhereSince(0);  // what changed until now is in these rows
  const uint64_t sequence = journal.Now();
  const QByteArray path = connection_.Path().toUtf8();
  // Inside a group of writes of the shared connection that already wrote the
  // query's table, the rows are read through that connection, with the
  // group's own writes, at once; and afresh at the next Refresh, as the group
  // may still be rolled back. Otherwise the group changes nothing this read
  // sees.
  const bool inGroup = !sqlite3_get_autocommit(connection_.Handle());
  auto held = std::make_unique<HeldRead>();
  const auto failed = [&](const char* what) {
    qWarning("database: %s: %s (%s)", what, held->db ? sqlite3_errmsg(held->db) : "cannot open",
             path.constData());
    snapshot_ = std::make_unique<Snapshot>();
    return false;
  };
  if (sqlite3_open_v2(path.constData(), &held->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    return failed("query");
  sqlite3_extended_result_codes(held->db, 1);
  // A read from first row to last gains nothing from a large page cache.
  sqlite3_exec(held->db, "PRAGMA cache_size=-256", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(held->db, Connection::BusyTimeout());
  const QByteArray sql = query_.toUtf8();
  const auto prepare = [&] {
    return sqlite3_prepare_v2(held->db, sql.constData(), int(sql.size()), &held->st, nullptr) ==
               SQLITE_OK &&
           held->st;
  };
  if (!prepare()) return failed("query");
  QString table;  // the one whose fields the query reads
  if (sqlite3_column_count(held->st) > 0)
    if (const char* name = sqlite3_column_table_name(held->st, 0)) table = QString::fromUtf8(name);
  const bool throughGroup =
      inGroup &&
      (table.isEmpty() ||
       !journal
            .ChangedSince(connection_.FileId(), journal.TableId(table), connection_.GroupStart(), 0)
            .has_value());
  if (throughGroup) {
    sqlite3_finalize(held->st);
    held->st = nullptr;
    sqlite3_close_v2(held->db);
    held->db = connection_.Handle();
    held->ownConnection = false;
    if (!prepare()) return failed("query");
  }
  sqlite3_stmt* st = held->st;
  // The value is bound as a text: the engine compares it by the declared
  // type of the column it meets, as a number with an integer column ("007"
  // selects 7, a text that is no number selects nothing), as a text otherwise.
  if (hasBoundValue_) {
    const QByteArray value = boundValue_.toUtf8();
    sqlite3_bind_text(st, 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
  }
  Snapshot& s = *snapshot_;
  const int columns = sqlite3_column_count(st);
  for (int c = 0; c < columns; ++c) {
    s.names.push_back(QString::fromUtf8(sqlite3_column_name(st, c)));
    s.integer.push_back(IsIntegerType(sqlite3_column_decltype(st, c)));
  }
  held->rc = sqlite3_step(st);
  if (held->rc != SQLITE_ROW && held->rc != SQLITE_DONE) return failed("query");

  const QString key =
      table.isEmpty() ? QString() : TableStatements::KeyOf(connection_.Handle(), table);
  statements_ = TableStatements(table, ColumnIndex(key) >= 0 ? key : QString());
  read_.ok = !throughGroup;
  read_.connectionText = connectionText_;
  read_.query = query_;
  read_.boundValue = boundValue_;
  read_.hasBoundValue = hasBoundValue_;
  read_.sequence = sequence;
  read_.table = table.isEmpty() ? -1 : journal.TableId(table);
  read_.key = ColumnIndex(statements_.Key());
  if (held->rc == SQLITE_ROW) {
    held_ = std::move(held);
    if (throughGroup) ReadHeldRows();
  } else {
    s.ResetOrder();
  }
  return true;
}

void RecordSource::ReadHeldRows() {
  if (!held_) return;
  std::unique_ptr<HeldRead> held = std::move(held_);
  Snapshot& s = *snapshot_;
  std::vector<uint32_t> added = std::move(s.order);  // rows added while unread
  s.order.clear();
  const size_t first = s.Rows();
  const int columns = s.Columns(), key = read_.key;
  // Rows that come in ascending order of key can later be found by key.
  bool ordered = added.empty() && key >= 0;
  long long last = 0;
  int rc = held->rc;
  // An integer of a column declared integer is kept as a number, never spelt.
  const std::vector<char> whole(s.integer.begin(), s.integer.end());
  for (; rc == SQLITE_ROW; rc = sqlite3_step(held->st)) {
    s.BeginRow();
    for (int c = 0; c < columns; ++c) {
      if (whole[size_t(c)] && sqlite3_column_type(held->st, c) == SQLITE_INTEGER) {
        s.AppendNumber(sqlite3_column_int64(held->st, c));
        continue;
      }
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(held->st, c));
      s.AppendCell(text, size_t(sqlite3_column_bytes(held->st, c)));
    }
    if (ordered) {
      const long long value = sqlite3_column_int64(held->st, key);
      ordered = sqlite3_column_type(held->st, key) == SQLITE_INTEGER &&
                (s.Rows() == first + 1 || value > last);
      last = value;
    }
  }
  if (rc != SQLITE_DONE) {
    qWarning("database: query: %s (%s)", sqlite3_errmsg(held->db), qPrintable(connection_.Path()));
    s.Truncate(first);
    read_.ok = false;
    failure_ = DbFailure::Unavailable;
  }
  held.reset();  // the reading connection and its page cache
  s.Trim();
  const size_t read = s.Rows() - first;
  s.order.reserve(read + added.size());
  for (size_t row = first; row < s.Rows(); ++row) s.order.push_back(uint32_t(row));
  s.order.insert(s.order.end(), added.begin(), added.end());
  if (current_ >= 0)
    current_ += int(read);
  else
    current_ = read > 0 ? 0 : -1;
  read_.keyOrdered = ordered;
  read_.lastKey = last;
  read_.arenaBytes = s.arena.size();
}

// The snapshot can be kept when it was read by the same query from the same
// file and, since then, only this process wrote the file, and few rows of the
// query's table (none, unless they can be found by key).
bool RecordSource::CanReadChanges(std::vector<long long>* changed) {
  const ReadFrom& r = read_;
  if (!r.ok || r.table < 0 || !connection_.IsOpen() || r.connectionText != connectionText_ ||
      r.query != query_ || r.hasBoundValue != hasBoundValue_ || r.boundValue != boundValue_)
    return false;
  if (!sqlite3_get_autocommit(connection_.Handle())) return false;  // inside a group
  if (connection_.ChangedElsewhereSince(r.sequence)) return false;
  const Snapshot& s = *snapshot_;
  // Rows written again take room anew: past twice the first read, read afresh.
  if (s.arena.size() > 2 * r.arenaBytes + (1 << 20)) return false;
  const size_t limit = r.keyOrdered ? std::max(kFewChanges, s.Rows() / 16) : 0;
  auto rows =
      ChangeJournal::Instance().ChangedSince(connection_.FileId(), r.table, r.sequence, limit);
  if (!rows) return false;
  *changed = std::move(*rows);
  return true;
}

// Reads the changed rows again through the query itself, by key: a row that
// the query now returns takes its new cells (or comes at the end, after the
// last key read), a row it no longer returns goes.
bool RecordSource::ReadChanges(const std::vector<long long>& changed) {
  Snapshot& s = *snapshot_;
  ChangeJournal& journal = ChangeJournal::Instance();
  const uint64_t sequence = journal.Now();
  // The rows added since the last read (the last rows) are not the query's.
  size_t rows = s.Rows();
  while (rows > 0 && !s.Inside(uint32_t(rows - 1))) --rows;
  s.Truncate(rows);
  if (!changed.empty()) {
    const int key = read_.key;
    Statement byKey(connection_.Handle(), "SELECT * FROM (" + query_.toUtf8() + ") WHERE " +
                                              QuotedName(s.names[size_t(key)]) + "=?");
    sqlite3_stmt* st = byKey.Get();
    if (!st || sqlite3_column_count(st) != s.Columns()) return false;
    const int keyParameter = sqlite3_bind_parameter_count(st);
    if (hasBoundValue_) byKey.BindText(1, boundValue_);
    for (long long value : changed) {
      sqlite3_bind_int64(st, keyParameter, value);
      const int rc = sqlite3_step(st);
      const long long row = RowWithKey(s, key, value);
      if (rc == SQLITE_ROW && row >= 0) {
        s.ReplaceRow(uint32_t(row), CellsOf(st, s.Columns()));
        s.SetInside(uint32_t(row));
      } else if (rc == SQLITE_ROW && (s.Rows() == 0 || value > read_.lastKey)) {
        s.BeginRow();
        for (const auto& cell : CellsOf(st, s.Columns()))
          s.AppendCell(cell ? cell->constData() : nullptr, cell ? size_t(cell->size()) : 0);
        read_.lastKey = value;
      } else if (rc == SQLITE_DONE) {
        if (row >= 0) s.SetOutside(uint32_t(row));
      } else {
        return false;  // a row to place among the others, or a failed read: read afresh
      }
      sqlite3_reset(st);
    }
  }
  s.ResetOrder();
  read_.sequence = sequence;
  current_ = s.order.empty() ? -1 : 0;
  return true;
}
