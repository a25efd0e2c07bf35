#pragma once
// What this process changed in its database files, row by row, in the order
// it happened: every connection of the program reports each row it inserts,
// changes or deletes (the engine's update hook), so that a record source can
// learn at its Refresh which rows of its table changed since its last read
// and read just those again.
//
// Every change and every mark has a sequence number, growing. The journal
// keeps the most recent changes only; who asks about an older point than it
// reaches back to is told it does not know.
#include <QString>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class ChangeJournal {
 public:
  static ChangeJournal& Instance();

  // A number for a database file (by its full path) and for a table name
  // (letter case aside), the same for the whole run.
  int FileId(const QString& path);
  int TableId(const QString& table);

  // The sequence number of the latest change or mark.
  uint64_t Now() const { return sequence_; }
  void Record(int file, int table, long long rowid);
  // A new sequence number with no row: what changed at it is not known (a
  // commit made outside this process).
  uint64_t Mark() { return ++sequence_; }

  // The keys of the rows of a table changed after sequence number since,
  // ascending and each once; none when the journal no longer reaches back
  // that far or more than limit rows changed.
  std::optional<std::vector<long long>> ChangedSince(int file, int table, uint64_t since,
                                                     size_t limit) const;

 private:
  struct Change {
    uint64_t sequence;
    int file, table;
    long long rowid;
  };
  std::deque<Change> changes_;
  uint64_t sequence_ = 0;
  uint64_t forgotten_ = 0;  // the changes up to this one are no longer kept
  std::vector<QString> files_, tables_;
};
