#pragma once
// What the data layer asks of a database engine. A Connection holds one
// Engine (SqliteEngine for the db.mdb file, PgEngine for a server); the record
// sources speak to it only through the three classes below, so that neither
// they nor the screens learn which engine they run on.
//
// Every statement marks its bound values with "?", numbered from 1; an engine
// that spells them otherwise turns them into its own marks. Every value that
// selects or writes rows is bound, never spliced into the text.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Snapshot;

// A prepared statement: bind, run with Next (then step through its rows), and
// Reset to run it again with other values (the bound values stay).
class EngineStatement {
 public:
  enum class Step { Row, Done, Error };
  virtual ~EngineStatement() = default;
  virtual void BindText(int index, const QString& value) = 0;
  virtual void BindInt(int index, long long value) = 0;
  // Runs the statement at the first call, then moves to its next row.
  virtual Step Next() = 0;
  virtual void Reset() = 0;
  virtual int Columns() const = 0;
  // A cell of the present row as text; none for an empty field (NULL). A
  // Boolean reads "1" or "0", a number its decimal digits.
  virtual std::optional<QByteArray> Cell(int column) const = 0;
  // Rows that the statement, run to its end, inserted, changed or deleted.
  virtual long long Changes() const = 0;
};

// A query run for a record source's Refresh: prepared (its columns known),
// then run to its first row by Start, its rows taken by ReadAll when someone
// first looks at them. The rows are those of the moment of Start.
class EngineRead {
 public:
  virtual ~EngineRead() = default;
  virtual int Columns() const = 0;
  virtual QString Name(int column) const = 0;
  // The column holds whole numbers (declared an integer): kept and compared as
  // numbers.
  virtual bool Integer(int column) const = 0;
  // The table the query's first column comes from; empty when none.
  virtual QString Table() const = 0;
  // Runs the query up to its first row, bound[i] bound to its (i+1)th "?"
  // (a "?" without a value is no value). False, with the engine's message on
  // standard error, when it fails.
  virtual bool Start(const QStringList& bound) = 0;
  virtual bool HasRows() const = 0;
  // Appends every row, from the first, to the snapshot (whose names and
  // integer marks are set). False when the read failed part-way (message on
  // standard error); the rows appended until then stay for the caller to drop.
  virtual bool ReadAll(Snapshot& snapshot) = 0;
};

class Engine {
 public:
  enum class Outcome { Committed, Failed, Unknown };
  virtual ~Engine() = default;

  // Reaches the database named when the engine was made; never creates it.
  virtual bool Open() = 0;
  // The database as the program names it: a file's path, a server's text.
  virtual const QString& Name() const = 0;
  // The change journal's number of the database (ChangeJournal::FileId).
  virtual int JournalId() const = 0;
  // The engine's last message (for standard error; never shown to the user).
  virtual QString LastError() const = 0;

  // Runs one statement without results and without values; the message goes
  // to standard error on failure.
  virtual bool Exec(const char* sql) = 0;
  // A prepared statement; null (message on standard error) when it fails.
  virtual std::unique_ptr<EngineStatement> Prepare(const QByteArray& sql) = 0;
  // The statement of sql prepared at its first call and kept by the engine,
  // reset, for the next calls with the same text and as many values (the
  // last few texts asked for are kept); null when it cannot be prepared. Valid
  // until the next call or ForgetKept. Whoever binds binds every "?" again.
  EngineStatement* KeptStatement(const QByteArray& sql, int values) {
    QByteArray key = sql + '\0' + QByteArray::number(values);
    for (size_t i = 0; i < kept_.size(); ++i)
      if (kept_[i].first == key) {
        std::rotate(kept_.begin(), kept_.begin() + std::ptrdiff_t(i),
                    kept_.begin() + std::ptrdiff_t(i) + 1);
        kept_.front().second->Reset();
        return kept_.front().second.get();
      }
    std::unique_ptr<EngineStatement> statement = Prepare(sql);
    if (!statement) return nullptr;
    if (kept_.size() == kKept) kept_.pop_back();
    kept_.emplace(kept_.begin(), std::move(key), std::move(statement));
    return kept_.front().second.get();
  }
  // Drops the kept statements (before the connection they were prepared on
  // goes, and after a kept statement failed: the next call prepares anew).
  void ForgetKept() { kept_.clear(); }
  // A query for a Refresh, prepared; null (message on standard error) when it
  // fails. Through the group: on this connection, seeing the running group's
  // writes; otherwise on a reading connection of its own, seeing commits only.
  virtual std::unique_ptr<EngineRead> Read(const QString& query, bool throughGroup) = 0;
  // The key of a table (its integer primary key) as the table names it; the
  // empty text when it has none or cannot be read.
  virtual QString KeyOf(const QString& table) = 0;
  // A record source wrote the row with this key of the table (engines whose
  // own hook reports rows to the change journal need not).
  virtual void Wrote(const QString& table, long long key) = 0;

  // A group of writes: Begin, then Commit, or Rollback after a failure. An
  // outcome Unknown is a COMMIT whose answer was lost: the engine could not
  // learn whether it was written.
  virtual bool Begin() = 0;
  virtual Outcome Commit() = 0;
  virtual void Rollback() = 0;
  // A group is open on the engine's connection.
  virtual bool InGroup() const = 0;

  // The journal's mark of the last commit seen that came from elsewhere (not
  // from this process), looking anew: a commit from elsewhere that may have
  // reached the database gives a new mark (ChangeJournal::Mark).
  virtual uint64_t ElsewhereMark() = 0;

  // What commits from elsewhere changed, for a reader that keeps its rows: a
  // point in the database's own count of changes (the change log's sequence
  // in the SQLite file, the notices heard from a server), taken before a
  // read; and later the keys of the rows of a table changed after such a
  // point, ascending, each once. None when the engine cannot tell (no change
  // log, one that no longer reaches back that far, more than limit rows):
  // the reader then reads everything. Taking a point looks anew, as
  // ElsewhereMark does, at the same moment.
  virtual std::optional<uint64_t> ChangePoint() {
    ElsewhereMark();
    return std::nullopt;
  }
  virtual std::optional<std::vector<long long>> ChangedSince(const QString& /*table*/,
                                                             uint64_t /*point*/, size_t /*limit*/) {
    return std::nullopt;
  }

 private:
  static constexpr size_t kKept = 4;
  std::vector<std::pair<QByteArray, std::unique_ptr<EngineStatement>>> kept_;
};
