#pragma once
// The record source through which a screen reads and writes one query's rows.
//
// It holds a connection text, a query (with its bound values where it has
// them), a snapshot of the rows of the last Refresh kept in memory in a compact
// form, a current row (or none), pending changes and the new-row mark, and the
// sort order. Every operation reports failure by returning false (LastFailure
// tells why); a failed field read gives the empty text.
//
// Pending changes belong to their row until that row's Update or the next
// Refresh; moving the current row keeps them.
//
// How Refresh reads: it runs the query on a reading connection of its own and
// keeps that read open until something looks at the rows, so that a record
// source that is only written (AddNew, Update) never reads them; the rows seen
// are those of the moment of the Refresh. No read outlives the step that asked
// for it: when the program goes back to waiting for the user with the rows
// still unread, the read is let go (an open read would keep the engine from
// folding its log into the file), and the first look after runs the query
// again, seeing the rows of that moment. A read that fails at any row is a
// failed read (RowsRead). When the snapshot it holds was read by the same
// query and, since then, few rows of its table changed, as told by this
// process's own writes (ChangeJournal) and by the engine for other desks'
// commits (the file's change log), it keeps the snapshot and reads again just
// those rows; with no change, none. Without a change log, a commit from
// elsewhere has it read the query again.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "data/Database.h"
#include "data/TableStatements.h"

class Snapshot;

class RecordSource : public QObject {
  Q_OBJECT
 public:
  // All record sources of one screen share that screen's connection.
  explicit RecordSource(Connection& connection, QObject* parent = nullptr);
  ~RecordSource() override;

  void SetConnectionString(const QString& connectionText);
  const QString& ConnectionString() const { return connectionText_; }
  // Takes effect at the next Refresh. The bound values, one for each "?" in
  // order, are compared exactly (a number column with a number: "007" selects
  // 7; a text that is not a number selects nothing).
  void SetRecordSource(const QString& query);
  void SetRecordSource(const QString& query, const QString& boundValue);
  void SetRecordSource(const QString& query, const QStringList& boundValues);

  // Opens the database when needed, runs the query, replaces the snapshot,
  // makes the first row current (none without rows), drops pending changes and
  // the new-row mark, forgets the sort. On failure the snapshot is emptied.
  bool Refresh();
  // Reads the rows of the last Refresh now when they are not read yet. True
  // when every row was read; false when the Refresh failed or its read failed
  // at any row, when the query's rows are none and LastFailure tells why. A
  // list shown, or rows that a write relies on ("no such row" included), are
  // trusted only after it.
  bool RowsRead() const;

  int RecordCount() const;
  // The current row as an index into the snapshot's present order, or -1.
  int CurrentRow() const;
  bool HasCurrentRow() const { return CurrentRow() >= 0; }
  // Makes row (in the present order) current; -1 makes no row current.
  bool SetCurrentRow(int row);
  bool MoveLast();
  bool IsNewRow() const;  // the current row is an unwritten new row
  // An unwritten new row in the present order (the last one added), or -1.
  int NewRow() const;
  // The rows, in the present order, that Update would write: those with
  // pending changes and the unwritten new rows.
  std::vector<int> ChangedRows() const;

  // Field of the current row, as text (pending change included); the empty
  // text when the field is empty or the read fails. Numbers read as their
  // decimal digits; a Boolean field (Vaziyat) reads as "1" or "0".
  QString Field(const QString& name) const;
  bool ReadField(const QString& name, QString* value) const;
  // A Boolean field of the current row: true for a non-zero number or "True"
  // (any letter case); false otherwise and when the read fails.
  bool FieldBool(const QString& name) const;
  // Field of the current row as read, without its pending change.
  QString FieldAsRead(const QString& name) const;
  // Field of any row in the present order (for grids and lists).
  QString FieldAt(int row, int column) const;
  int ColumnIndex(const QString& name) const;  // -1 when the snapshot lacks it
  int ColumnCount() const;
  QString ColumnName(int column) const;

  // Records a pending change of the current row, written by the next Update.
  bool SetField(const QString& name, const QString& value);
  // Booleans are written as 1 / 0.
  bool SetField(const QString& name, bool value);
  // (A text literal is a text, not a Boolean.)
  bool SetField(const QString& name, const char* value) {
    return SetField(name, QString::fromUtf8(value));
  }

  bool AddNew();
  // Writes the current row: a new row is inserted and reads back its key, an
  // existing row is changed by its key. On failure nothing in the record
  // source changes (pending changes and the new-row mark stay).
  bool Update();
  // Deletes the current row from the database and from the snapshot.
  bool Delete();
  // Update and Delete of an existing row that write only when, at that very
  // moment, the row's field still holds value (the empty text: the field is
  // empty or NULL): the test is part of the write, so that what another desk
  // wrote since the row was read is never overwritten unseen. When the field
  // holds something else, or the row is gone, nothing is written and they
  // return false with LastFailure() Changed; the record source keeps its
  // rows and pending changes, and the group goes on (the caller judges: a
  // body that returns false fails it whole). Booleans are 1 / 0.
  bool UpdateIf(const QString& field, const QString& value);
  bool UpdateIf(const QString& field, bool value);
  bool DeleteIf(const QString& field, const QString& value);
  bool DeleteIf(const QString& field, bool value);
  // Runs body, the writes of one user action through this and the screen's
  // other record sources, as one group on the shared connection (opened from
  // this record source's connection text when needed): it commits whole or
  // changes nothing (Connection::Transaction).
  bool Transaction(const std::function<bool()>& body);
  // Forward from the current row, the current row included (from the first
  // row when none is current); whole-value comparison, as numbers for an
  // integer column ("007" finds 7, a text that is not a number finds nothing).
  // No match leaves no row current.
  bool Find(const QString& field, const QString& value);
  // Ascending, stable (ties keep the query's order), Persian collation with
  // numeric mode, empty first. The current row stays current.
  bool Sort(const QString& field);

  // Another desk (or program) committed to the database since the last
  // Refresh, as the engine can tell at once without reading (a commit that
  // changed other tables counts too); false before a successful read. A
  // Refresh then reads just the rows that changed when the engine can tell
  // which (Engine::ChangedSince), else the query again.
  bool ChangedElsewhere();
  // Reads again what changed, as the dispatcher looking at the list should
  // not notice: the order of the last Sort is kept (applied again), and the
  // row that was current stays current (found again by its key; when it is
  // gone, the row now at its place). With nothing changed, nothing happens
  // at all. Pending changes and unwritten rows are dropped, as by Refresh.
  bool RefreshKeeping();

  DbFailure LastFailure() const { return failure_; }
  Connection& SharedConnection() const { return connection_; }
  // Bytes held by the snapshot (for the benchmarks).
  size_t SnapshotBytes() const;
  // How many times a Refresh ran the query (rather than reading just what
  // changed, or nothing).
  uint64_t QueryReads() const { return queryReads_; }

 signals:
  // The whole snapshot is about to change; RowsReset follows, once.
  void RowsAboutToReset();
  // The whole snapshot changed (Refresh, Sort, Delete, AddNew).
  void RowsReset();
  // The current row moved, or its values changed (Update, SetField).
  void CurrentChanged(int row);

 private:
  struct HeldRead;
  // Reading (RecordSourceRead.cpp).
  bool ReadQuery();
  bool ReadChanges(const std::vector<long long>& changed);
  bool CanReadChanges(std::vector<long long>* changed, std::optional<uint64_t>* point);
  std::unique_ptr<EngineRead> OpenRead(bool* throughGroup);
  std::optional<uint64_t> LookBeforeRead();
  void ReadHeldRows();
  void LetGoUnread();
  bool ReadAgain();
  // Reads the rows held by the Refresh when something needs them; const, as
  // the rows seen do not change by it.
  void Rows() const {
    if (held_ || letGo_) const_cast<RecordSource*>(this)->ReadHeldRows();
  }
  // The current row is an added row while the query's rows are not read yet.
  bool CurrentIsAddedUnread() const { return held_ && current_ >= 0; }

  bool Fail(DbFailure failure) const;
  bool WriteFail(const char* what);
  // Update and Delete, requiring a field's value when required names one.
  struct Requirement {
    QString field, value;
  };
  bool Write(const Requirement* required);
  bool Remove(const Requirement* required);
  bool GuardOf(const Requirement* required, std::vector<TableStatements::Required>* guard);
  bool ResolveTable();
  bool ReadBack(uint32_t row, long long key);
  int CheckedColumn(const QString& name);
  uint32_t CurrentPhysical() const;
  void RemoveRow(uint32_t row);

  Connection& connection_;
  QString connectionText_;
  QString query_;
  QStringList boundValues_;
  std::unique_ptr<Snapshot> snapshot_;
  int current_ = -1;                                    // position in the present order
  std::map<uint32_t, std::map<int, QString>> pending_;  // by row of the snapshot
  std::set<uint32_t> newRows_;
  TableStatements statements_;  // the table read, once its key is known
  // Counts the Refreshes: a rollback step of an older snapshot does nothing.
  uint64_t generation_ = 0;
  uint64_t queryReads_ = 0;
  // The query run by the last Refresh, its rows not yet read; while it is
  // held, the present order holds the added rows only, and no current row
  // (-1) stands for the query's first row.
  std::unique_ptr<HeldRead> held_;
  // The held read was let go unread at the end of its step: the first look
  // runs the query again.
  bool letGo_ = false;
  // The read of the last Refresh failed (at its start or at a later row).
  bool readFailed_ = false;
  // The present order is the query's rows as read (no sort, no row added or
  // deleted since).
  bool orderAsRead_ = false;
  // The field of the last Sort since the last Refresh; empty for none.
  QString sortedBy_;
  // What the snapshot was read from, and the journal's sequence number then.
  struct ReadFrom {
    bool ok = false;
    QString connectionText, query;
    QStringList boundValues;
    uint64_t sequence = 0;
    int table = -1;           // the journal's number of the table
    int key = -1;             // column of the table's key
    bool keyOrdered = false;  // the query's rows come in ascending order of key
    // The engine's change point before the rows were read (Engine::ChangePoint);
    // none when it cannot tell what other desks change.
    std::optional<uint64_t> point;
    long long lastKey = 0;
    size_t arenaBytes = 0;
    // The rows in ascending order of key, when they were not read in it
    // (keyOrdered all the same); empty when they were.
    std::vector<uint32_t> byKey;
  } read_;
  mutable DbFailure failure_ = DbFailure::None;
};
