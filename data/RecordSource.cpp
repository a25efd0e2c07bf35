#include "data/RecordSource.h"

#include <sqlite3.h>

#include <QCollator>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QtDebug>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

// A growing array of plain values. It grows with realloc, which moves large
// blocks by remapping them rather than copying, and is trimmed to its size.
template <class T>
class Buffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { std::free(data_); }

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

  // Room for n more values; returns where they go (size grows by Commit).
  T* Reserve(size_t n) {
    if (size_ + n > capacity_) Resize(std::max(size_ + n, capacity_ + capacity_ / 2 + 1024));
    return data_ + size_;
  }
  void Commit(size_t n) { size_ += n; }
  void push_back(T value) {
    *Reserve(1) = value;
    ++size_;
  }
  void Trim() {
    if (size_ < capacity_) Resize(size_);
  }

 private:
  void Resize(size_t capacity) {
    if (capacity == 0) return;
    T* data = static_cast<T*>(std::realloc(data_, capacity * sizeof(T)));
    if (!data) throw std::bad_alloc();
    data_ = data;
    capacity_ = capacity;
  }
  T* data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
};

// The rows of the last Refresh. Every cell of a row lies in one byte arena,
// one after another, each as a length prefix (a varint of size + 1, or 0 for
// an empty field) followed by its UTF-8 bytes; a row is found by its start in
// the arena. Rows written by Update are appended anew and their start moved.
// The present order is a permutation of the rows still in the snapshot.
class Snapshot {
 public:
  struct Cell {
    std::string_view text;
    bool null = true;
  };

  std::vector<QString> names;
  std::vector<bool> integer;  // declared as an integer (keys): compared as numbers
  Buffer<char> arena;
  Buffer<uint64_t> rowStart;
  std::vector<uint32_t> order;

  int Columns() const { return int(names.size()); }
  size_t Rows() const { return rowStart.size(); }

  void BeginRow() { rowStart.push_back(arena.size()); }
  // text is null for an empty field.
  void AppendCell(const char* text, size_t size) {
    char* p = arena.Reserve(size + 10);
    char* const start = p;
    uint64_t prefix = text ? size + 1 : 0;
    for (; prefix >= 0x80; prefix >>= 7) *p++ = char(prefix | 0x80);
    *p++ = char(prefix);
    if (text) {
      std::memcpy(p, text, size);
      p += size;
    }
    arena.Commit(size_t(p - start));
  }

  // Gives a row new cells (appended; the old ones stay unused).
  void ReplaceRow(uint32_t row, const std::vector<std::optional<QByteArray>>& cells) {
    rowStart[row] = arena.size();
    for (const auto& cell : cells)
      AppendCell(cell ? cell->constData() : nullptr, cell ? size_t(cell->size()) : 0);
  }

  Cell At(uint32_t row, int column) const {
    const char* p = arena.data() + rowStart[row];
    for (int c = 0;; ++c) {
      uint64_t prefix = 0;
      for (int shift = 0;; shift += 7) {
        const auto byte = uint8_t(*p++);
        prefix |= uint64_t(byte & 0x7f) << shift;
        if (!(byte & 0x80)) break;
      }
      const size_t size = prefix ? prefix - 1 : 0;
      if (c == column) return {std::string_view(p, size), prefix == 0};
      p += size;
    }
  }

  size_t Bytes() const {
    return arena.capacity() + rowStart.capacity() * sizeof(uint64_t) +
           order.capacity() * sizeof(uint32_t) + sizeof(*this);
  }
};

namespace {

QCollator PersianCollator() {
  QCollator collator{QLocale(QLocale::Persian, QLocale::Iran)};
  collator.setNumericMode(true);
  return collator;
}

std::optional<long long> WholeNumber(std::string_view text) {
  long long value = 0;
  if (text.empty()) return std::nullopt;
  const char* first = text.data();
  if (*first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<long long> WholeNumber(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return WholeNumber(std::string_view(utf8.constData(), size_t(utf8.size())));
}

QByteArray Quoted(const QString& name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return '"' + quoted.toUtf8() + '"';
}

QString TextOf(const Snapshot::Cell& cell) {
  return QString::fromUtf8(cell.text.data(), qsizetype(cell.text.size()));
}

// The table of "... FROM Name ...".
QString TableOf(const QString& query) {
  static const QRegularExpression from(QStringLiteral("\\bFROM\\s+\\[?(\\w+)\\]?"),
                                       QRegularExpression::CaseInsensitiveOption);
  return from.match(query).captured(1);
}

struct ColumnInfo {
  QString name, type;
  bool key = false;
};

std::vector<ColumnInfo> TableInfo(sqlite3* db, const QString& table) {
  std::vector<ColumnInfo> columns;
  Statement info(db, "PRAGMA table_info(" + Quoted(table) + ")");
  while (info.Step() == SQLITE_ROW) {
    const auto text = [&](int c) {
      return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.Get(), c)));
    };
    columns.push_back({text(1), text(2), sqlite3_column_int(info.Get(), 5) == 1});
  }
  return columns;
}

bool IsIntegerType(const QString& declared) {
  return declared.contains(QLatin1String("INT"), Qt::CaseInsensitive);
}

}  // namespace

RecordSource::RecordSource(Connection& connection, QObject* parent)
    : QObject(parent), connection_(connection), snapshot_(std::make_unique<Snapshot>()) {}

RecordSource::~RecordSource() = default;

void RecordSource::SetConnectionString(const QString& connectionText) {
  connectionText_ = connectionText;
}

void RecordSource::SetRecordSource(const QString& query) {
  query_ = query;
  boundValue_.clear();
  hasBoundValue_ = false;
}

void RecordSource::SetRecordSource(const QString& query, const QString& boundValue) {
  query_ = query;
  boundValue_ = boundValue;
  hasBoundValue_ = true;
}

bool RecordSource::Fail(DbFailure failure) const {
  failure_ = failure;
  return false;
}

bool RecordSource::WriteFail(const char* what) {
  connection_.Warn(what);
  connection_.NoteFailure();
  return Fail(DbFailure::WriteFailed);
}

bool RecordSource::Refresh() {
  // The old rows go before the new ones are read, so that a long list is never
  // held twice. Nothing reads the snapshot from RowsAboutToReset until RowsReset.
  emit RowsAboutToReset();
  ++generation_;
  snapshot_ = std::make_unique<Snapshot>();
  auto fresh = std::make_unique<Snapshot>();
  const bool ok = [&] {
    if (!connection_.Open(Connection::PathFromConnectionText(connectionText_))) return false;
    sqlite3* db = connection_.Handle();
    Statement query(db, query_.toUtf8());
    if (!query.Prepared()) {
      connection_.Warn("query");
      return false;
    }
    sqlite3_stmt* st = query.Get();
    if (hasBoundValue_) {
      // The value is compared with the column on the left of "=?": as a
      // number with an integer column (a text that is no number matches no
      // row), as a text otherwise.
      static const QRegularExpression compared(QStringLiteral("(\\w+)\\s*=\\s*\\?"));
      const QString column = compared.match(query_).captured(1);
      bool integer = false;
      for (const ColumnInfo& info : TableInfo(db, TableOf(query_)))
        if (info.name.compare(column, Qt::CaseInsensitive) == 0) integer = IsIntegerType(info.type);
      if (!integer)
        query.BindText(1, boundValue_);
      else if (const auto number = WholeNumber(boundValue_))
        query.BindInt(1, *number);
      else
        sqlite3_bind_null(st, 1);
    }
    const int columns = sqlite3_column_count(st);
    for (int c = 0; c < columns; ++c) {
      fresh->names.push_back(QString::fromUtf8(sqlite3_column_name(st, c)));
      const char* declared = sqlite3_column_decltype(st, c);
      fresh->integer.push_back(declared && IsIntegerType(QString::fromUtf8(declared)));
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      fresh->BeginRow();
      for (int c = 0; c < columns; ++c) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        fresh->AppendCell(text, size_t(sqlite3_column_bytes(st, c)));
      }
    }
    if (rc != SQLITE_DONE) {
      connection_.Warn("query");
      return false;
    }
    return true;
  }();
  if (!ok) fresh = std::make_unique<Snapshot>();
  fresh->arena.Trim();
  fresh->rowStart.Trim();
  fresh->order.resize(fresh->Rows());
  std::iota(fresh->order.begin(), fresh->order.end(), 0u);
  snapshot_ = std::move(fresh);
  pending_.clear();
  newRows_.clear();
  table_ = TableOf(query_);
  keyColumn_.clear();
  current_ = snapshot_->order.empty() ? -1 : 0;
  failure_ = ok ? DbFailure::None : DbFailure::Unavailable;
  emit RowsReset();
  emit CurrentChanged(current_);
  return ok;
}

int RecordSource::RecordCount() const { return int(snapshot_->order.size()); }

int RecordSource::CurrentRow() const { return current_; }

uint32_t RecordSource::CurrentPhysical() const { return snapshot_->order[size_t(current_)]; }

bool RecordSource::SetCurrentRow(int row) {
  if (row < -1 || row >= RecordCount()) return Fail(DbFailure::NoCurrentRow);
  if (row != current_) {
    current_ = row;
    emit CurrentChanged(current_);
  }
  return true;
}

bool RecordSource::MoveLast() {
  if (RecordCount() == 0) return Fail(DbFailure::NoCurrentRow);
  return SetCurrentRow(RecordCount() - 1);
}

int RecordSource::NewRow() const {
  if (newRows_.empty()) return -1;
  for (int row = int(snapshot_->order.size()) - 1; row >= 0; --row)
    if (newRows_.count(snapshot_->order[size_t(row)])) return row;
  return -1;
}

bool RecordSource::IsNewRow() const {
  return current_ >= 0 && newRows_.count(CurrentPhysical()) > 0;
}

int RecordSource::ColumnIndex(const QString& name) const {
  const auto& names = snapshot_->names;
  for (size_t c = 0; c < names.size(); ++c)
    if (names[c].compare(name, Qt::CaseInsensitive) == 0) return int(c);
  return -1;
}

int RecordSource::ColumnCount() const { return snapshot_->Columns(); }

QString RecordSource::ColumnName(int column) const {
  return column >= 0 && column < ColumnCount() ? snapshot_->names[size_t(column)] : QString();
}

QString RecordSource::FieldAt(int row, int column) const {
  if (row < 0 || row >= RecordCount() || column < 0 || column >= ColumnCount()) return {};
  const uint32_t physical = snapshot_->order[size_t(row)];
  if (!pending_.empty())
    if (auto p = pending_.find(physical); p != pending_.end())
      if (auto v = p->second.find(column); v != p->second.end()) return v->second;
  return TextOf(snapshot_->At(physical, column));
}

bool RecordSource::ReadField(const QString& name, QString* value) const {
  value->clear();
  if (current_ < 0) return Fail(DbFailure::NoCurrentRow);
  const int column = ColumnIndex(name);
  if (column < 0) {
    qWarning("record source: no field %s in %s", qPrintable(name), qPrintable(query_));
    return Fail(DbFailure::NotFound);
  }
  *value = FieldAt(current_, column);
  return true;
}

QString RecordSource::Field(const QString& name) const {
  QString value;
  ReadField(name, &value);
  return value;
}

bool RecordSource::FieldBool(const QString& name) const {
  const QString value = Field(name);
  if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  const auto number = WholeNumber(value);
  return number && *number != 0;
}

int RecordSource::CheckedColumn(const QString& name) {
  if (current_ < 0) return Fail(DbFailure::NoCurrentRow), -1;
  const int column = ColumnIndex(name);
  if (column < 0) {
    qWarning("record source: no field %s in %s", qPrintable(name), qPrintable(query_));
    Fail(DbFailure::NotFound);
  }
  return column;
}

bool RecordSource::SetField(const QString& name, const QString& value) {
  const int column = CheckedColumn(name);
  if (column < 0) return false;
  pending_[CurrentPhysical()][column] = value;
  failure_ = DbFailure::None;
  emit CurrentChanged(current_);
  return true;
}

bool RecordSource::SetField(const QString& name, bool value) {
  return SetField(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool RecordSource::AddNew() {
  if (ColumnCount() == 0) return Fail(DbFailure::Unavailable);
  emit RowsAboutToReset();
  Snapshot& s = *snapshot_;
  const auto row = uint32_t(s.rowStart.size());
  s.BeginRow();
  for (int c = 0; c < s.Columns(); ++c) s.AppendCell(nullptr, 0);
  s.order.push_back(row);
  newRows_.insert(row);
  current_ = RecordCount() - 1;
  failure_ = DbFailure::None;
  emit RowsReset();
  emit CurrentChanged(current_);
  return true;
}

// The table written by Update and Delete, and its key (its INTEGER PRIMARY KEY).
bool RecordSource::ResolveTable() {
  if (!keyColumn_.isEmpty()) return true;
  for (const ColumnInfo& info : TableInfo(connection_.Handle(), table_))
    if (info.key) keyColumn_ = info.name;
  if (keyColumn_.isEmpty() || ColumnIndex(keyColumn_) < 0) {
    qWarning("record source: no key of table %s in %s", qPrintable(table_), qPrintable(query_));
    keyColumn_.clear();
    return false;
  }
  return true;
}

// Reads the row with the key back from the table into the snapshot, so that
// the database's defaults and conversions show.
bool RecordSource::ReadBack(uint32_t row, long long key) {
  Snapshot& s = *snapshot_;
  QByteArray sql = "SELECT ";
  for (int c = 0; c < s.Columns(); ++c) sql += (c ? "," : "") + Quoted(s.names[size_t(c)]);
  sql += " FROM " + Quoted(table_) + " WHERE " + Quoted(keyColumn_) + "=?";
  Statement read(connection_.Handle(), sql);
  read.BindInt(1, key);
  if (read.Step() != SQLITE_ROW) {
    connection_.Warn("read back");
    return false;
  }
  std::vector<std::optional<QByteArray>> cells;
  for (int c = 0; c < s.Columns(); ++c) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(read.Get(), c));
    if (text)
      cells.emplace_back(QByteArray(text, sqlite3_column_bytes(read.Get(), c)));
    else
      cells.emplace_back();
  }
  s.ReplaceRow(row, cells);
  return true;
}

bool RecordSource::Update() {
  if (current_ < 0) return Fail(DbFailure::NoCurrentRow);
  if (!connection_.IsOpen() || !ResolveTable()) return WriteFail("update");
  Snapshot& s = *snapshot_;
  const uint32_t row = CurrentPhysical();
  const bool isNew = newRows_.count(row) > 0;
  const auto pendingIt = pending_.find(row);
  const std::map<int, QString> changes =
      pendingIt == pending_.end() ? std::map<int, QString>{} : pendingIt->second;
  const int keyIndex = ColumnIndex(keyColumn_);
  std::optional<long long> key;
  if (!isNew) {
    key = WholeNumber(s.At(row, keyIndex).text);
    if (!key) return WriteFail("update: row without key");
    if (changes.empty()) return failure_ = DbFailure::None, true;
  }

  QByteArray sql;
  if (isNew && changes.empty()) {
    sql = "INSERT INTO " + Quoted(table_) + " DEFAULT VALUES";
  } else if (isNew) {
    QByteArray names, marks;
    for (const auto& [column, value] : changes) {
      names += (names.isEmpty() ? "" : ",") + Quoted(s.names[size_t(column)]);
      marks += marks.isEmpty() ? "?" : ",?";
    }
    sql = "INSERT INTO " + Quoted(table_) + " (" + names + ") VALUES (" + marks + ")";
  } else {
    QByteArray sets;
    for (const auto& change : changes)
      sets += (sets.isEmpty() ? "" : ",") + Quoted(s.names[size_t(change.first)]) + "=?";
    sql = "UPDATE " + Quoted(table_) + " SET " + sets + " WHERE " + Quoted(keyColumn_) + "=?";
  }
  {
    Statement write(connection_.Handle(), sql);
    if (!write.Prepared()) return WriteFail("update");
    int index = 1;
    for (const auto& change : changes) write.BindText(index++, change.second);
    if (key) write.BindInt(index, *key);
    if (write.Step() != SQLITE_DONE) return WriteFail("update");
    if (!isNew && sqlite3_changes(connection_.Handle()) != 1) {
      qWarning("record source: row %lld of %s is no longer there", *key, qPrintable(table_));
      connection_.NoteFailure();
      return Fail(DbFailure::WriteFailed);
    }
    if (isNew) key = sqlite3_last_insert_rowid(connection_.Handle());
  }

  // Written: the record source now shows the row as the database holds it. A
  // group that is rolled back later puts the row, its changes and its mark back.
  QPointer<RecordSource> self(this);
  connection_.OnRollback(
      [self, generation = generation_, row, start = s.rowStart[row], changes, isNew] {
        if (!self || self->generation_ != generation) return;
        emit self->RowsAboutToReset();
        self->snapshot_->rowStart[row] = start;
        if (!changes.empty()) self->pending_[row] = changes;
        if (isNew) self->newRows_.insert(row);
        emit self->RowsReset();
        emit self->CurrentChanged(self->current_);
      });
  if (!ReadBack(row, *key)) {  // the row as written, then
    std::vector<std::optional<QByteArray>> cells;
    for (int c = 0; c < s.Columns(); ++c) {
      const Snapshot::Cell cell = s.At(row, c);
      if (const auto change = changes.find(c); change != changes.end())
        cells.emplace_back(change->second.toUtf8());
      else if (c == keyIndex)
        cells.emplace_back(QByteArray::number(*key));
      else if (!cell.null)
        cells.emplace_back(QByteArray(cell.text.data(), qsizetype(cell.text.size())));
      else
        cells.emplace_back();
    }
    s.ReplaceRow(row, cells);
  }
  pending_.erase(row);
  newRows_.erase(row);
  failure_ = DbFailure::None;
  emit CurrentChanged(current_);
  return true;
}

void RecordSource::RemoveRow(uint32_t row) {
  emit RowsAboutToReset();
  auto& order = snapshot_->order;
  order.erase(order.begin() + current_);
  pending_.erase(row);
  newRows_.erase(row);
  if (current_ >= RecordCount()) current_ = RecordCount() - 1;
  emit RowsReset();
  emit CurrentChanged(current_);
}

bool RecordSource::Transaction(const std::function<bool()>& body) {
  connection_.Open(Connection::PathFromConnectionText(connectionText_));
  return connection_.Transaction(body);
}

bool RecordSource::Delete() {
  if (current_ < 0) return Fail(DbFailure::NoCurrentRow);
  const uint32_t row = CurrentPhysical();
  if (newRows_.count(row)) {  // never written: only the snapshot has it
    RemoveRow(row);
    return failure_ = DbFailure::None, true;
  }
  if (!connection_.IsOpen() || !ResolveTable()) return WriteFail("delete");
  const auto key = WholeNumber(snapshot_->At(row, ColumnIndex(keyColumn_)).text);
  if (!key) return WriteFail("delete: row without key");
  Statement remove(connection_.Handle(),
                   "DELETE FROM " + Quoted(table_) + " WHERE " + Quoted(keyColumn_) + "=?");
  remove.BindInt(1, *key);
  if (remove.Step() != SQLITE_DONE) return WriteFail("delete");

  QPointer<RecordSource> self(this);
  auto pending = pending_.find(row);
  connection_.OnRollback(
      [self, generation = generation_, row, position = current_, order = snapshot_->order,
       changes = pending == pending_.end() ? std::map<int, QString>{} : pending->second] {
        if (!self || self->generation_ != generation) return;
        emit self->RowsAboutToReset();
        self->snapshot_->order = order;
        self->current_ = position;
        if (!changes.empty()) self->pending_[row] = changes;
        emit self->RowsReset();
        emit self->CurrentChanged(self->current_);
      });
  RemoveRow(row);
  failure_ = DbFailure::None;
  return true;
}

bool RecordSource::Find(const QString& field, const QString& value) {
  const int column = ColumnIndex(field);
  if (column < 0) return Fail(DbFailure::NotFound);
  const Snapshot& s = *snapshot_;
  const bool integer = s.integer[size_t(column)];
  const auto number = integer ? WholeNumber(value) : std::nullopt;
  // A number is looked for in its plain spelling; a cell spelt otherwise
  // ("007", "+7") is read as a number.
  const QByteArray wanted = number ? QByteArray::number(*number) : value.toUtf8();
  const std::string_view text(wanted.constData(), size_t(wanted.size()));
  const auto matches = [&](std::string_view cell) {
    if (cell == text) return true;
    if (!number || cell.empty()) return false;
    const bool otherSpelling =
        cell[0] == '0' || cell[0] == '+' || (cell.size() > 1 && cell[0] == '-' && cell[1] == '0');
    return otherSpelling && WholeNumber(cell) == number;
  };
  int found = -1;
  if (!integer || number) {
    for (int row = std::max(current_, 0); row < RecordCount(); ++row) {
      const Snapshot::Cell cell = s.At(s.order[size_t(row)], column);
      if (!cell.null && matches(cell.text)) {
        found = row;
        break;
      }
    }
  }
  current_ = found;
  emit CurrentChanged(current_);
  if (found < 0) return Fail(DbFailure::NoCurrentRow);
  failure_ = DbFailure::None;
  return true;
}

bool RecordSource::Sort(const QString& field) {
  const int column = ColumnIndex(field);
  if (column < 0) return Fail(DbFailure::NotFound);
  Snapshot& s = *snapshot_;
  // The rows in the query's order (AddNew rows last), so that ties keep it.
  std::vector<char> present(s.rowStart.size(), 0);
  for (uint32_t row : s.order) present[row] = 1;
  std::vector<uint32_t> rows;
  rows.reserve(s.order.size());
  for (uint32_t row = 0; row < present.size(); ++row)
    if (present[row]) rows.push_back(row);

  // Each distinct value once: collate the distinct values, rank them, then
  // place the rows by rank (a stable counting sort).
  std::unordered_map<std::string_view, uint32_t> ids;
  std::vector<std::string_view> distinct{std::string_view()};  // id 0: empty
  std::vector<uint32_t> idOf(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Snapshot::Cell cell = s.At(rows[i], column);
    if (cell.text.empty()) continue;  // idOf[i] == 0
    auto [it, added] = ids.try_emplace(cell.text, uint32_t(distinct.size()));
    if (added) distinct.push_back(cell.text);
    idOf[i] = it->second;
  }
  std::vector<QString> texts(distinct.size());
  for (size_t d = 1; d < distinct.size(); ++d)
    texts[d] = QString::fromUtf8(distinct[d].data(), qsizetype(distinct[d].size()));
  std::vector<uint32_t> byValue(distinct.size() - 1);
  std::iota(byValue.begin(), byValue.end(), 1u);
  const QCollator collator = PersianCollator();
  std::sort(byValue.begin(), byValue.end(),
            [&](uint32_t a, uint32_t b) { return collator.compare(texts[a], texts[b]) < 0; });
  std::vector<uint32_t> rank(distinct.size(), 0);
  uint32_t next = 0;
  for (size_t i = 0; i < byValue.size(); ++i) {
    if (i == 0 || collator.compare(texts[byValue[i - 1]], texts[byValue[i]]) != 0) ++next;
    rank[byValue[i]] = next;
  }
  std::vector<uint32_t> start(next + 2, 0);
  for (uint32_t id : idOf) ++start[rank[id] + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  const int currentRow = current_ >= 0 ? int(CurrentPhysical()) : -1;
  emit RowsAboutToReset();
  for (size_t i = 0; i < rows.size(); ++i) s.order[start[rank[idOf[i]]]++] = rows[i];
  current_ = -1;
  if (currentRow >= 0)
    current_ =
        int(std::find(s.order.begin(), s.order.end(), uint32_t(currentRow)) - s.order.begin());
  failure_ = DbFailure::None;
  emit RowsReset();
  emit CurrentChanged(current_);
  return true;
}

size_t RecordSource::SnapshotBytes() const { return snapshot_->Bytes(); }
