#include "data/ChangeJournal.h"

#include <algorithm>

namespace {
// Enough for every change between two reads of a screen's list; older ones
// go, and a record source that read before them reads its query again.
constexpr size_t kKept = 1 << 18;
}  // namespace

ChangeJournal& ChangeJournal::Instance() {
  static ChangeJournal journal;
  return journal;
}

int ChangeJournal::FileId(const QString& path) {
  const auto it = std::find(files_.begin(), files_.end(), path);
  if (it != files_.end()) return int(it - files_.begin());
  files_.push_back(path);
  return int(files_.size()) - 1;
}

int ChangeJournal::TableId(const QString& table) {
  for (size_t i = 0; i < tables_.size(); ++i)
    if (tables_[i].compare(table, Qt::CaseInsensitive) == 0) return int(i);
  tables_.push_back(table);
  return int(tables_.size()) - 1;
}

void ChangeJournal::Record(int file, int table, long long rowid) {
  changes_.push_back({++sequence_, file, table, rowid});
  if (changes_.size() > kKept) {
    const size_t drop = kKept / 2;
    forgotten_ = changes_[drop - 1].sequence;
    changes_.erase(changes_.begin(), changes_.begin() + long(drop));
  }
}

std::optional<std::vector<long long>> ChangeJournal::ChangedSince(int file, int table,
                                                                  uint64_t since,
                                                                  size_t limit) const {
  if (since < forgotten_) return std::nullopt;
  std::vector<long long> rows;
  // The changes after since are the last ones: walk back to it.
  for (auto it = changes_.rbegin(); it != changes_.rend() && it->sequence > since; ++it) {
    if (it->file != file || it->table != table) continue;
    rows.push_back(it->rowid);
    if (rows.size() > limit * 4) {  // many writes of the same rows are one each
      std::sort(rows.begin(), rows.end());
      rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
      if (rows.size() > limit) return std::nullopt;
    }
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.size() > limit) return std::nullopt;
  return rows;
}
