/*
 * Shows a query's rows as a list with one current row, and writes edits of that row back to the
 * table the query reads from. The snapshot gives each row a fixed physical number, and its order
 * list maps shown positions to those numbers; unwritten changes and new rows are kept by physical
 * number, so sorting or removing other rows does not disturb them. Edits wait beside the snapshot
 * until an update writes them, reads the row back and drops them. Writes and deletes also leave a
 * callback with the connection that restores the shown state if their group is rolled back.
 */
#include "data/RecordSource.h"

#include <QPointer>
#include <QtDebug>
#include <algorithm>
#include <optional>
#include <string_view>

#include "data/Snapshot.h"
#include "data/TableStatements.h"

namespace {

// Without the leading :: the call would find only this function, which hides the global one taking
// a string_view. The bytes are held in a local because the view does not own them.
std::optional<long long> WholeNumber(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return ::WholeNumber(std::string_view(utf8.constData(), size_t(utf8.size())));
}

// Does not look at cell.null; a caller that must tell a null from an empty text tests that itself,
// as Find does.
QString TextOf(const Snapshot::Cell& cell) {
  return QString::fromUtf8(cell.text.data(), qsizetype(cell.text.size()));
}

}  // namespace

void RecordSource::SetConnectionString(const QString& connectionText) {
  connectionText_ = connectionText;
}

// Drops the values of the query before, which would otherwise be bound to a text they do not
// belong to. Nothing is read here.
void RecordSource::SetRecordSource(const QString& query) {
  query_ = query;
  boundValues_.clear();
}

void RecordSource::SetRecordSource(const QString& query, const QString& boundValue) {
  SetRecordSource(query, QStringList{boundValue});
}

void RecordSource::SetRecordSource(const QString& query, const QStringList& boundValues) {
  query_ = query;
  boundValues_ = boundValues;
}

// Gives false so that a caller can record the reason and return in one statement. Reading methods
// are const and fail too, hence a const method that sets failure_.
bool RecordSource::Fail(DbFailure failure) const {
  failure_ = failure;
  return false;
}

bool RecordSource::WriteFail(const char* what) {
  connection_.Warn(what);
  connection_.NoteFailure();
  return Fail(DbFailure::WriteFailed);
}

// Counts the shown order, not the rows the snapshot stores: an added row counts before it is
// written, and a removed one no longer does although its cells are still there.
int RecordSource::RecordCount() const {
  Rows();
  return int(snapshot_->order.size());
}

int RecordSource::CurrentRow() const {
  Rows();
  return current_;
}

// Needs current_ >= 0, which callers test first; -1 would become a huge index. With order {4, 0,
// 2} and current_ 1, the physical number is 0.
uint32_t RecordSource::CurrentPhysical() const { return snapshot_->order[size_t(current_)]; }

bool RecordSource::SetCurrentRow(int row) {
  Rows();
  // -1 is accepted and means no current row. A row out of range leaves the current one as it was.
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
  Rows();
  if (newRows_.empty()) return -1;
  // Searched from the end, where AddNew puts its rows; a Sort may have moved them since. Of
  // several new rows the lowest shown one is given.
  for (int row = int(snapshot_->order.size()) - 1; row >= 0; --row)
    if (newRows_.count(snapshot_->order[size_t(row)])) return row;
  return -1;
}

std::vector<int> RecordSource::ChangedRows() const {
  std::vector<int> rows;
  // Leaves before RecordCount, so that asking about changes does not make the query's rows be read
  // when there are none.
  if (pending_.empty() && newRows_.empty()) return rows;
  for (int row = 0; row < RecordCount(); ++row) {
    const uint32_t physical = snapshot_->order[size_t(row)];
    if (pending_.count(physical) || newRows_.count(physical)) rows.push_back(row);
  }
  return rows;
}

bool RecordSource::IsNewRow() const {
  // While the query's rows are held unread, no current row stands for the first.
  return current_ >= 0 && newRows_.count(CurrentPhysical()) > 0;
}

int RecordSource::ColumnIndex(const QString& name) const {
  const auto& names = snapshot_->names;
  // The first match wins when a query gives two columns the same name.
  for (size_t c = 0; c < names.size(); ++c)
    if (names[c].compare(name, Qt::CaseInsensitive) == 0) return int(c);
  return -1;
}

int RecordSource::ColumnCount() const { return snapshot_->Columns(); }

QString RecordSource::ColumnName(int column) const {
  return column >= 0 && column < ColumnCount() ? snapshot_->names[size_t(column)] : QString();
}

QString RecordSource::FieldAt(int row, int column) const {
  // Rows() may be passed over only for the added row itself; a look at another row needs the
  // query's rows.
  if (!CurrentIsAddedUnread() || row != current_) Rows();
  if (row < 0 || row >= int(snapshot_->order.size()) || column < 0 || column >= ColumnCount())
    return {};
  const uint32_t physical = snapshot_->order[size_t(row)];
  // An unwritten change hides the snapshot's cell, so callers see the row as it would be written;
  // FieldAsRead is the way to the value beneath.
  if (!pending_.empty())
    if (auto p = pending_.find(physical); p != pending_.end())
      if (auto v = p->second.find(column); v != p->second.end()) return v->second;
  return TextOf(snapshot_->At(physical, column));
}

bool RecordSource::ReadField(const QString& name, QString* value) const {
  // Cleared first, so that Field, which ignores the result, gives an empty text on failure. A
  // success leaves failure_ as it was.
  value->clear();
  if (!CurrentIsAddedUnread()) Rows();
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
  // "True" and "2" are true; "0", an empty text and "yes" are false. The "1" and "0" that SetField
  // stores for a bool both read back correctly.
  if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  const auto number = WholeNumber(value);
  return number && *number != 0;
}

QString RecordSource::FieldAsRead(const QString& name) const {
  if (!CurrentIsAddedUnread()) Rows();
  const int column = ColumnIndex(name);
  if (current_ < 0 || column < 0) return {};
  return TextOf(snapshot_->At(CurrentPhysical(), column));
}

int RecordSource::CheckedColumn(const QString& name) {
  if (!CurrentIsAddedUnread()) Rows();
  // The comma keeps the int result: Fail records the reason, and its false, which would read as
  // column 0, is thrown away.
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
  // Kept even when the value equals the one already there, so the column will be part of the next
  // UPDATE.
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
  // Taken before BeginRow adds the row. Numbers start at 0, so after five stored rows the new one
  // is 5. RemoveRow leaves rowStart alone, so a removed row's number is not given out again.
  const auto row = uint32_t(s.rowStart.size());
  s.BeginRow();
  for (int c = 0; c < s.Columns(); ++c) s.AppendCell(nullptr, 0);
  s.SetOutside(row);  // not one of the query's rows, also once written
  orderAsRead_ = false;
  s.order.push_back(row);
  newRows_.insert(row);
  current_ = int(s.order.size()) - 1;
  failure_ = DbFailure::None;
  emit RowsReset();
  emit CurrentChanged(current_);
  return true;
}

// The table written by Update and Delete, the one the query reads its fields
// from, and its key (its INTEGER PRIMARY KEY).
bool RecordSource::ResolveTable() {
  // The key is asked of the engine once and then kept in statements_. GetEngine() is used below
  // without a test, so callers check IsOpen() first.
  if (!statements_.Key().isEmpty()) return true;
  const QString& table = statements_.Table();
  const QString key = table.isEmpty() ? QString() : connection_.GetEngine()->KeyOf(table);
  // The key must also be among the query's columns, because Write and Remove take a row's key from
  // the snapshot. A query that leaves it out can be read but not written.
  if (key.isEmpty() || ColumnIndex(key) < 0) {
    qWarning("record source: no key of table %s in %s", qPrintable(table), qPrintable(query_));
    return false;
  }
  statements_ = TableStatements(table, key);
  return true;
}

// Reads the row with the key back from the table into the snapshot, so that
// the database's defaults and conversions show.
bool RecordSource::ReadBack(uint32_t row, long long key) {
  Snapshot& s = *snapshot_;
  // Selecting by the snapshot's own names, in their order, makes cell c of the answer belong to
  // column c.
  const auto read = connection_.GetEngine()->Prepare(statements_.SelectByKey(s.names));
  if (read) read->BindInt(1, key);
  // A row that is no longer there fails here too. The snapshot is untouched until a row has
  // arrived, so Write can still build the row from the old cells.
  if (!read || read->Next() != EngineStatement::Step::Row) {
    connection_.Warn("read back");
    return false;
  }
  std::vector<std::optional<QByteArray>> cells;
  for (int c = 0; c < s.Columns(); ++c) cells.push_back(read->Cell(c));
  s.ReplaceRow(row, cells);
  return true;
}

bool RecordSource::Update() { return Write(nullptr); }

// The write goes through only if the field still holds value in the database; otherwise the
// failure is Changed and the edits stay pending. A row never written yet has nothing to compare,
// so the requirement is not used for it.
bool RecordSource::UpdateIf(const QString& field, const QString& value) {
  const Requirement required{field, value};
  return Write(&required);
}

bool RecordSource::UpdateIf(const QString& field, bool value) {
  return UpdateIf(field, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool RecordSource::DeleteIf(const QString& field, const QString& value) {
  const Requirement required{field, value};
  return Remove(&required);
}

bool RecordSource::DeleteIf(const QString& field, bool value) {
  return DeleteIf(field, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool RecordSource::GuardOf(const Requirement* required,
                           std::vector<TableStatements::Required>* guard) {
  if (!required) return true;
  const int column = ColumnIndex(required->field);
  if (column < 0) {
    qWarning("record source: no field %s in %s", qPrintable(required->field), qPrintable(query_));
    return Fail(DbFailure::NotFound);
  }
  // Only whether the value is empty goes into the statement's text. An empty one has no "?" of its
  // own, so Write and Remove bind the value only when it is not empty.
  guard->push_back({snapshot_->names[size_t(column)], required->value.isEmpty()});
  return true;
}

bool RecordSource::Write(const Requirement* required) {
  if (!CurrentIsAddedUnread()) Rows();
  if (current_ < 0) return Fail(DbFailure::NoCurrentRow);
  if (!connection_.IsOpen() || !ResolveTable()) return WriteFail("update");
  Snapshot& s = *snapshot_;
  const uint32_t row = CurrentPhysical();
  const bool isNew = newRows_.count(row) > 0;
  const auto pendingIt = pending_.find(row);
  // A copy, because the pending entry is erased at the end while the rollback callback still needs
  // the changes.
  const std::map<int, QString> changes =
      pendingIt == pending_.end() ? std::map<int, QString>{} : pendingIt->second;
  const int keyIndex = ColumnIndex(statements_.Key());
  std::optional<long long> key;
  std::vector<TableStatements::Required> guard;
  if (!isNew) {
    // From the snapshot, not from pending_: the statement must find the row under the key the
    // database knows, even if the key column was edited.
    key = s.WholeNumberAt(row, keyIndex);
    if (!key) return WriteFail("update: row without key");
    if (!GuardOf(required, &guard)) return false;
    // Nothing to write counts as success, without asking the server, so the requirement is not
    // checked either. A new row goes on: it is inserted even with no field set.
    if (changes.empty()) return failure_ = DbFailure::None, true;
  }
  std::vector<QString> columns;
  for (const auto& change : changes) columns.push_back(s.names[size_t(change.first)]);
  const QByteArray sql = isNew ? statements_.Insert(columns) : statements_.Update(columns, guard);
  {
    Engine& engine = *connection_.GetEngine();
    const auto write = engine.Prepare(sql);
    if (!write) return WriteFail("update");
    // The map's order fixes both the column list and the binding. With columns 2 and 5 changed
    // under a filled requirement, parameters 1 and 2 are the values, 3 the key and 4 the required
    // value; an INSERT has only the first two.
    int index = 1;
    for (const auto& change : changes) write->BindText(index++, change.second);
    if (key) write->BindInt(index++, *key);
    if (!guard.empty() && !guard.front().empty) write->BindText(index, required->value);
    const EngineStatement::Step step = write->Next();
    if (isNew) {
      // The new row's key, given back by the INSERT.
      const auto given = step == EngineStatement::Step::Row ? write->Cell(0) : std::nullopt;
      bool number = false;
      // The 0 is only a filler: number stays false when no key came back, and the write then fails
      // before the key is used.
      key = given ? given->toLongLong(&number) : 0;
      if (!number || write->Next() != EngineStatement::Step::Done) return WriteFail("update");
    } else if (step != EngineStatement::Step::Done) {
      return WriteFail("update");
    } else if (!guard.empty() && write->Changes() != 1) {
      // No row matched: the field holds something else or the row is gone, and the count cannot
      // tell which. NoteFailure is not called, unlike for a row missing without a requirement.
      qWarning(
          "record source: row %lld of %s was changed or deleted since it was read; not written",
          *key, qPrintable(statements_.Table()));
      return Fail(DbFailure::Changed);
    } else if (write->Changes() != 1) {
      qWarning("record source: row %lld of %s is no longer there", *key,
               qPrintable(statements_.Table()));
      connection_.NoteFailure();
      return Fail(DbFailure::WriteFailed);
    }
    engine.Wrote(statements_.Table(), *key);
  }

  // Written: the record source now shows the row as the database holds it. A
  // group that is rolled back later puts the row, its changes and its mark back.
  QPointer<RecordSource> self(this);
  // Registered before the row is replaced, so that start is still where the old cells begin;
  // pointing rowStart back there brings them back.
  connection_.OnRollback(
      [self, generation = generation_, row, start = s.rowStart[row], changes, isNew] {
        // The source may be destroyed before the rollback, or its generation may have moved on;
        // the row number then must not be used.
        if (!self || self->generation_ != generation) return;
        emit self->RowsAboutToReset();
        self->snapshot_->rowStart.Set(row, start);
        if (!changes.empty()) self->pending_[row] = changes;
        if (isNew) self->newRows_.insert(row);
        emit self->RowsReset();
        emit self->CurrentChanged(self->current_);
      });
  if (!ReadBack(row, *key)) {  // the row as written, then
    std::vector<std::optional<QByteArray>> cells;
    for (int c = 0; c < s.Columns(); ++c) {
      // Used when the row could not be read back; the write itself still succeeds. A change comes
      // first, then the key the INSERT gave, then the old cell. The texts are copied because the
      // view points into the snapshot that ReplaceRow is about to alter.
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

// The row must be the current one: order is erased by position, the rest by physical number. The
// next row slides into the place. Removing the last of three moves current_ from 2 to 1, and
// removing the only row leaves -1.
void RecordSource::RemoveRow(uint32_t row) {
  emit RowsAboutToReset();
  orderAsRead_ = false;
  auto& order = snapshot_->order;
  order.erase(order.begin() + current_);
  pending_.erase(row);
  newRows_.erase(row);
  if (current_ >= RecordCount()) current_ = RecordCount() - 1;
  emit RowsReset();
  emit CurrentChanged(current_);
}

bool RecordSource::Transaction(const std::function<bool()>& body) {
  // Opened here because a group may be started before this source has read anything.
  connection_.OpenText(connectionText_);
  return connection_.Transaction(body);
}

bool RecordSource::Delete() { return Remove(nullptr); }

bool RecordSource::Remove(const Requirement* required) {
  Rows();
  if (current_ < 0) return Fail(DbFailure::NoCurrentRow);
  const uint32_t row = CurrentPhysical();
  if (newRows_.count(row)) {  // never written: only the snapshot has it
    RemoveRow(row);
    return failure_ = DbFailure::None, true;
  }
  if (!connection_.IsOpen() || !ResolveTable()) return WriteFail("delete");
  const auto key = snapshot_->WholeNumberAt(row, ColumnIndex(statements_.Key()));
  if (!key) return WriteFail("delete: row without key");
  std::vector<TableStatements::Required> guard;
  if (!GuardOf(required, &guard)) return false;
  Engine& engine = *connection_.GetEngine();
  const auto remove = engine.Prepare(statements_.Delete(guard));
  if (remove) remove->BindInt(1, *key);
  // Parameter 1 is the key and 2 the required value.
  if (remove && !guard.empty() && !guard.front().empty) remove->BindText(2, required->value);
  if (!remove || remove->Next() != EngineStatement::Step::Done) return WriteFail("delete");
  if (!guard.empty() && remove->Changes() != 1) {
    qWarning("record source: row %lld of %s was changed or deleted since it was read; kept", *key,
             qPrintable(statements_.Table()));
    return Fail(DbFailure::Changed);
  }
  // Gone already (another desk deleted it): nothing was deleted here, and
  // nothing may be written on the strength of it.
  if (remove->Changes() != 1) {
    qWarning("record source: row %lld of %s is no longer there", *key,
             qPrintable(statements_.Table()));
    connection_.NoteFailure();
    return Fail(DbFailure::WriteFailed);
  }
  engine.Wrote(statements_.Table(), *key);

  QPointer<RecordSource> self(this);
  // Looked up before RemoveRow erases it. The cells stay in the snapshot, so the old order and
  // position are enough to show the row again.
  auto pending = pending_.find(row);
  connection_.OnRollback(
      [self, generation = generation_, row, position = current_, order = snapshot_->order,
       changes = pending == pending_.end() ? std::map<int, QString>{} : pending->second] {
        if (!self || self->generation_ != generation) return;
        emit self->RowsAboutToReset();
        self->snapshot_->order = order;
        self->orderAsRead_ = false;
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
  Rows();
  const int column = ColumnIndex(field);
  if (column < 0) return Fail(DbFailure::NotFound);
  const Snapshot& s = *snapshot_;
  const bool integer = s.integer[size_t(column)];
  const std::optional<long long> number = integer ? WholeNumber(value) : std::nullopt;
  const long long wantedNumber = number.value_or(0);
  // A number is looked for in its plain spelling; a cell spelt otherwise
  // ("007", "+7") is read as a number.
  const QByteArray wanted = number ? QByteArray::number(*number) : value.toUtf8();
  const std::string_view text(wanted.constData(), size_t(wanted.size()));
  const auto matches = [&](std::string_view cell) {
    if (cell == text) return true;
    if (!number || cell.empty()) return false;
    // Only these beginnings can spell the same number differently, so a cell such as "71" is
    // turned down without being parsed. With -7 wanted, "-07" passes this test and matches as a
    // number.
    const bool otherSpelling =
        cell[0] == '0' || cell[0] == '+' || (cell.size() > 1 && cell[0] == '-' && cell[1] == '0');
    if (!otherSpelling) return false;
    const auto spelt = WholeNumber(cell);
    return spelt && *spelt == wantedNumber;
  };
  int found = -1;
  // A text that is no number cannot be in an integer column, so the search is skipped and ends as
  // not found.
  if (!integer || number) {
    const int rows = int(s.order.size());
    // Starts at the current row itself and does not wrap: to find the next match, the caller first
    // moves one row on. Unwritten changes are not searched.
    for (int row = std::max(current_, 0); row < rows; ++row) {
      const uint32_t physical = s.order[size_t(row)];
      if (integer)
        if (const auto held = s.Number(physical, column)) {  // a number in its plain spelling
          if (number && (long long)*held == wantedNumber) {
            found = row;
            break;
          }
          continue;
        }
      const Snapshot::Cell cell = s.At(physical, column);
      // Looking for an empty text finds empty cells but not null ones.
      if (!cell.null && matches(cell.text)) {
        found = row;
        break;
      }
    }
  }
  // A failed search leaves no current row, rather than the one it started from.
  current_ = found;
  emit CurrentChanged(current_);
  if (found < 0) return Fail(DbFailure::NoCurrentRow);
  failure_ = DbFailure::None;
  return true;
}

bool RecordSource::Sort(const QString& field) {
  Rows();
  const int column = ColumnIndex(field);
  if (column < 0) return Fail(DbFailure::NotFound);
  Snapshot& s = *snapshot_;
  // Kept by physical number, since positions change. With order {0, 1, 2} and row 0 current, a
  // sort to {2, 0, 1} makes current_ 1. Only snapshot cells are compared, so unwritten changes do
  // not affect the place.
  const int currentRow = current_ >= 0 ? int(CurrentPhysical()) : -1;
  emit RowsAboutToReset();
  s.SortBy(column);
  orderAsRead_ = false;
  sortedBy_ = field;
  current_ = -1;
  if (currentRow >= 0)
    current_ =
        int(std::find(s.order.begin(), s.order.end(), uint32_t(currentRow)) - s.order.begin());
  failure_ = DbFailure::None;
  emit RowsReset();
  emit CurrentChanged(current_);
  return true;
}

size_t RecordSource::SnapshotBytes() const {
  Rows();
  // Capacity rather than size, because the reserved memory is held too.
  return snapshot_->Bytes() + read_.byKey.capacity() * sizeof(uint32_t);
}
