// How a record source reads: the query run at Refresh on a reading connection
// of its own, its rows read when first looked at; or, when only this process
// changed the file since the last read, just the changed rows read again.
#include <QTimer>
#include <QtDebug>
#include <algorithm>

#include "data/ChangeJournal.h"
#include "data/RecordSource.h"
#include "data/Snapshot.h"

namespace {

// Fewest changed rows read one by one rather than the whole query again.
constexpr size_t kFewChanges = 64;

// The row whose key is key, among rows kept in ascending order of key (as
// they stand, or as byKey lists them when it lists them); -1.
long long RowWithKey(const Snapshot& s, int keyColumn, long long key,
                     const std::vector<uint32_t>& byKey) {
  const auto rowAt = [&](size_t i) { return byKey.empty() ? uint32_t(i) : byKey[i]; };
  size_t low = 0, high = byKey.empty() ? s.Rows() : byKey.size();
  while (low < high) {
    const size_t middle = (low + high) / 2;
    const auto value = s.WholeNumberAt(rowAt(middle), keyColumn);
    if (!value) return -1;
    if (*value == key) return (long long)rowAt(middle);
    if (*value < key)
      low = middle + 1;
    else
      high = middle;
  }
  return -1;
}

}  // namespace

// A query run up to its first row (EngineRead): the read stays open, and its
// rows are those of the moment it was run.
struct RecordSource::HeldRead {
  std::unique_ptr<EngineRead> read;
};

RecordSource::RecordSource(Connection& connection, QObject* parent)
    : QObject(parent), connection_(connection), snapshot_(std::make_unique<Snapshot>()) {}

RecordSource::~RecordSource() = default;

bool RecordSource::Refresh() {
  ++generation_;
  sortedBy_.clear();
  const bool unread = held_ || letGo_ || readFailed_;  // no rows of the last read to keep
  std::vector<long long> changed;
  std::optional<uint64_t> point;
  const bool keep = !unread && CanReadChanges(&changed, &point);
  // Nothing changed and nothing to drop: the rows stay as they are shown.
  if (keep && changed.empty() && orderAsRead_ && pending_.empty() && newRows_.empty()) {
    read_.sequence = ChangeJournal::Instance().Now();
    read_.point = point;
    current_ = snapshot_->order.empty() ? -1 : 0;
    failure_ = DbFailure::None;
    emit CurrentChanged(current_);
    return true;
  }
  // The old rows go before the new ones are read, so that a long list is never
  // held twice. Nothing reads the snapshot from RowsAboutToReset until RowsReset.
  emit RowsAboutToReset();
  held_.reset();
  letGo_ = false;
  pending_.clear();
  newRows_.clear();
  bool ok = keep && ReadChanges(changed);
  if (ok)
    read_.point = point;
  else
    ok = ReadQuery();
  orderAsRead_ = true;
  readFailed_ = !ok;
  failure_ = ok ? DbFailure::None : DbFailure::Unavailable;
  emit RowsReset();
  emit CurrentChanged(current_);
  return ok;
}

// Inside a group of writes of the shared connection that already wrote the
// query's table, the rows are read through that connection, with the group's
// own writes, at once; and afresh at the next Refresh, as the group may still
// be rolled back. Otherwise the group changes nothing this read sees.
std::unique_ptr<EngineRead> RecordSource::OpenRead(bool* throughGroup) {
  Engine& engine = *connection_.GetEngine();
  ChangeJournal& journal = ChangeJournal::Instance();
  std::unique_ptr<EngineRead> read = engine.Read(query_, false);
  if (!read) return nullptr;
  const QString table = read->Table();
  *throughGroup =
      engine.InGroup() &&
      (table.isEmpty() ||
       !journal
            .ChangedSince(connection_.FileId(), journal.TableId(table), connection_.GroupStart(), 0)
            .has_value());
  if (*throughGroup) {
    read.reset();
    read = engine.Read(query_, true);
  }
  return read;
}

bool RecordSource::RefreshKeeping() {
  const bool unread = held_ || letGo_ || readFailed_;
  std::vector<long long> changed;
  std::optional<uint64_t> point;
  // Nothing changed and nothing to drop: the rows stay as they are shown,
  // in their order, with their current row.
  if (!unread && CanReadChanges(&changed, &point) && changed.empty() && pending_.empty() &&
      newRows_.empty()) {
    read_.sequence = ChangeJournal::Instance().Now();
    read_.point = point;
    return true;
  }
  const QString sortedBy = sortedBy_;
  const int position = CurrentRow();
  std::optional<long long> key;
  if (position >= 0 && read_.key >= 0) key = snapshot_->WholeNumberAt(CurrentPhysical(), read_.key);
  if (!Refresh()) return false;
  if (!sortedBy.isEmpty()) Sort(sortedBy);
  if (RecordCount() == 0) return true;
  if (key && Find(statements_.Key(), QString::number(*key))) return true;
  SetCurrentRow(std::clamp(position, 0, RecordCount() - 1));
  return true;
}

bool RecordSource::ReadQuery() {
  ++queryReads_;
  snapshot_ = std::make_unique<Snapshot>();
  read_ = ReadFrom();
  current_ = -1;
  if (!connection_.OpenText(connectionText_)) return false;
  ChangeJournal& journal = ChangeJournal::Instance();
  const std::optional<uint64_t> point = LookBeforeRead();
  const uint64_t sequence = journal.Now();
  Engine& engine = *connection_.GetEngine();
  const auto failed = [&] {
    snapshot_ = std::make_unique<Snapshot>();
    return false;
  };
  auto held = std::make_unique<HeldRead>();
  bool throughGroup = false;
  held->read = OpenRead(&throughGroup);
  if (!held->read) return failed();
  const QString table = held->read->Table();  // the one whose fields the query reads
  EngineRead& read = *held->read;
  Snapshot& s = *snapshot_;
  const int columns = read.Columns();
  for (int c = 0; c < columns; ++c) {
    s.names.push_back(read.Name(c));
    s.integer.push_back(read.Integer(c));
  }
  if (!read.Start(boundValues_)) return failed();

  const QString key = table.isEmpty() ? QString() : engine.KeyOf(table);
  statements_ = TableStatements(table, ColumnIndex(key) >= 0 ? key : QString());
  read_.ok = !throughGroup;
  read_.connectionText = connectionText_;
  read_.query = query_;
  read_.boundValues = boundValues_;
  read_.sequence = sequence;
  read_.point = point;
  read_.table = table.isEmpty() ? -1 : journal.TableId(table);
  read_.key = ColumnIndex(statements_.Key());
  if (read.HasRows()) {
    held_ = std::move(held);
    if (throughGroup)
      ReadHeldRows();
    else
      QTimer::singleShot(0, this, [this, generation = generation_] {
        if (generation_ == generation) LetGoUnread();
      });
  } else {
    s.ResetOrder();
  }
  return true;
}

bool RecordSource::RowsRead() const {
  Rows();
  return !readFailed_;
}

// The end of the step that ran the query, its rows unread: the read goes.
void RecordSource::LetGoUnread() {
  if (!held_) return;
  held_.reset();
  letGo_ = true;
}

// Before a read: what other desks committed until now is in its rows, so
// the engine looks anew (as ChangedElsewhere does); and the engine's change
// point, taken with that look (none inside a group): what other desks commit
// from now on is found after it, also what the read sees already (read again
// at no loss).
std::optional<uint64_t> RecordSource::LookBeforeRead() {
  Engine& engine = *connection_.GetEngine();
  if (!engine.InGroup()) return engine.ChangePoint();
  connection_.ChangedElsewhereSince(0);
  return std::nullopt;
}

// Runs the query again for rows let go unread, up to its first row.
bool RecordSource::ReadAgain() {
  letGo_ = false;
  ChangeJournal& journal = ChangeJournal::Instance();
  if (!connection_.OpenText(connectionText_)) return false;
  const std::optional<uint64_t> point = LookBeforeRead();
  const uint64_t sequence = journal.Now();
  bool throughGroup = false;
  auto held = std::make_unique<HeldRead>();
  held->read = OpenRead(&throughGroup);
  if (!held->read || held->read->Columns() != snapshot_->Columns() ||
      !held->read->Start(boundValues_))
    return false;
  read_.ok = read_.ok && !throughGroup;
  read_.sequence = sequence;
  read_.point = point;
  if (held->read->HasRows()) held_ = std::move(held);
  return true;
}

void RecordSource::ReadHeldRows() {
  // Rows let go unread are read now: those of this moment. Rows added since
  // the Refresh and written are among them once (ReadAgain).
  const bool again = letGo_;
  if (letGo_ && !ReadAgain()) {
    read_.ok = false;
    readFailed_ = true;
    failure_ = DbFailure::Unavailable;
    return;
  }
  if (!held_) return;
  std::unique_ptr<HeldRead> held = std::move(held_);
  Snapshot& s = *snapshot_;
  std::vector<uint32_t> added = std::move(s.order);  // rows added while unread
  s.order.clear();
  const size_t first = s.Rows();
  const int key = read_.key;
  const long long currentRow =
      current_ >= 0 && size_t(current_) < added.size() ? (long long)added[size_t(current_)] : -1;
  if (!held->read->ReadAll(s)) {
    s.Truncate(first);
    read_.ok = false;
    readFailed_ = true;
    failure_ = DbFailure::Unavailable;
  } else if (again && key >= 0 && !added.empty()) {
    std::set<long long> keys;
    for (size_t row = first; row < s.Rows(); ++row)
      if (const auto value = s.WholeNumberAt(uint32_t(row), key)) keys.insert(*value);
    std::erase_if(added, [&](uint32_t row) {
      const auto value = s.WholeNumberAt(row, key);
      return !newRows_.count(row) && value && keys.count(*value);
    });
  }
  held.reset();  // the reading connection and its page cache
  s.Trim();
  const size_t read = s.Rows() - first;
  // Rows that come in ascending order of key can later be found by key.
  bool ordered = added.empty() && key >= 0;
  long long last = 0;
  for (size_t row = first; ordered && row < s.Rows(); ++row) {
    const auto value = s.Number(uint32_t(row), key);
    ordered = value && (row == first || (long long)*value > last);
    if (value) last = (long long)*value;
  }
  s.order.reserve(read + added.size());
  for (size_t row = first; row < s.Rows(); ++row) s.order.push_back(uint32_t(row));
  // The rows of a table come in the order of their key, as the file keeps
  // them; a server keeps them in an order that every change moves. They are
  // shown in the order of their key all the same, and found by key through
  // that order.
  read_.byKey.clear();
  if (!ordered && key >= 0 &&
      !read_.query.contains(QLatin1String("ORDER BY"), Qt::CaseInsensitive)) {
    std::vector<std::pair<uint64_t, uint32_t>> byKey;
    byKey.reserve(read);
    for (const uint32_t row : s.order)
      if (const auto value = s.Number(row, key)) byKey.emplace_back(*value, row);
    if (byKey.size() == read) {
      std::stable_sort(byKey.begin(), byKey.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (size_t i = 0; i < read; ++i) s.order[i] = byKey[i].second;
      ordered = added.empty() &&
                std::adjacent_find(byKey.begin(), byKey.end(), [](const auto& a, const auto& b) {
                  return a.first == b.first;
                }) == byKey.end();
      if (ordered) {
        read_.byKey.assign(s.order.begin(), s.order.begin() + ptrdiff_t(read));
        last = byKey.empty() ? 0 : (long long)byKey.back().first;
      }
    }
  }
  s.order.insert(s.order.end(), added.begin(), added.end());
  if (currentRow >= 0) {
    // The added row stays current; read again, its copy among the query's rows.
    const auto currentKey = key >= 0 ? s.WholeNumberAt(uint32_t(currentRow), key) : std::nullopt;
    current_ = -1;
    for (size_t i = 0; i < s.order.size() && current_ < 0; ++i)
      if (s.order[i] == uint32_t(currentRow) ||
          (i < read && currentKey && s.WholeNumberAt(s.order[i], key) == currentKey))
        current_ = int(i);
  } else {
    current_ = read > 0 ? 0 : -1;
  }
  read_.keyOrdered = ordered;
  read_.lastKey = last;
  read_.arenaBytes = s.arena.size();
}

// The snapshot can be kept when it was read by the same query from the same
// file and, since then, few rows of the query's table changed (none, unless
// they can be found by key): those this process wrote (ChangeJournal), and
// those that other desks committed, as far as the engine can tell (without a
// change log, any commit from elsewhere has the query read again). *point is
// the engine's change point the kept rows then reach.
bool RecordSource::CanReadChanges(std::vector<long long>* changed, std::optional<uint64_t>* point) {
  const ReadFrom& r = read_;
  if (!r.ok || r.table < 0 || !connection_.IsOpen() || r.connectionText != connectionText_ ||
      r.query != query_ || r.boundValues != boundValues_)
    return false;
  Engine& engine = *connection_.GetEngine();
  if (engine.InGroup()) return false;  // inside a group
  const Snapshot& s = *snapshot_;
  // Rows written again take room anew: past twice the first read, read afresh.
  if (s.arena.size() > 2 * r.arenaBytes + (1 << 20)) return false;
  const size_t limit = r.keyOrdered ? std::max(kFewChanges, s.Rows() / 16) : 0;
  *point = r.point;
  std::vector<long long> elsewhere;
  if (connection_.ChangedElsewhereSince(r.sequence)) {
    if (!r.point) return false;
    *point = engine.ChangePoint();  // before the keys: a later commit is found next time
    auto keys = engine.ChangedSince(statements_.Table(), *r.point, limit);
    if (!*point || !keys) return false;
    elsewhere = std::move(*keys);
  }
  auto rows =
      ChangeJournal::Instance().ChangedSince(connection_.FileId(), r.table, r.sequence, limit);
  if (!rows) return false;
  if (!elsewhere.empty()) {
    rows->insert(rows->end(), elsewhere.begin(), elsewhere.end());
    std::sort(rows->begin(), rows->end());
    rows->erase(std::unique(rows->begin(), rows->end()), rows->end());
    if (rows->size() > limit) return false;
  }
  *changed = std::move(*rows);
  return true;
}

bool RecordSource::ChangedElsewhere() {
  return read_.ok && connection_.IsOpen() && connection_.ChangedElsewhereSince(read_.sequence);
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
  if (rows < s.Rows()) std::erase_if(read_.byKey, [&](uint32_t row) { return row >= rows; });
  s.Truncate(rows);
  if (!changed.empty()) {
    const int key = read_.key;
    const auto byKey =
        connection_.GetEngine()->Prepare("SELECT * FROM (" + query_.toUtf8() + ") AS q WHERE " +
                                         QuotedName(s.names[size_t(key)]) + "=?");
    if (!byKey || byKey->Columns() != s.Columns()) return false;
    const int keyParameter = int(boundValues_.size()) + 1;
    for (int i = 0; i < boundValues_.size(); ++i) byKey->BindText(i + 1, boundValues_[i]);
    const auto cells = [&] {
      std::vector<std::optional<QByteArray>> cells;
      for (int c = 0; c < s.Columns(); ++c) cells.push_back(byKey->Cell(c));
      return cells;
    };
    for (long long value : changed) {
      byKey->BindInt(keyParameter, value);
      const EngineStatement::Step step = byKey->Next();
      const long long row = RowWithKey(s, key, value, read_.byKey);
      if (step == EngineStatement::Step::Row && row >= 0) {
        s.ReplaceRow(uint32_t(row), cells());
        s.SetInside(uint32_t(row));
      } else if (step == EngineStatement::Step::Row && (s.Rows() == 0 || value > read_.lastKey)) {
        s.BeginRow();
        for (const auto& cell : cells())
          s.AppendCell(cell ? cell->constData() : nullptr, cell ? size_t(cell->size()) : 0);
        if (!read_.byKey.empty()) read_.byKey.push_back(uint32_t(s.Rows() - 1));
        read_.lastKey = value;
      } else if (step == EngineStatement::Step::Done) {
        if (row >= 0) s.SetOutside(uint32_t(row));
      } else {
        return false;  // a row to place among the others, or a failed read: read afresh
      }
      byKey->Reset();
    }
  }
  if (read_.byKey.empty()) {
    s.ResetOrder();
  } else {
    s.order.clear();
    for (const uint32_t row : read_.byKey)
      if (s.Inside(row)) s.order.push_back(row);
  }
  read_.sequence = sequence;
  current_ = s.order.empty() ? -1 : 0;
  return true;
}
