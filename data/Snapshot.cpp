#include "data/Snapshot.h"

#include <QCollator>
#include <QLocale>
#include <charconv>
#include <cstring>
#include <numeric>
#include <unordered_map>

std::optional<long long> WholeNumber(std::string_view text) {
  long long value = 0;
  if (text.empty()) return std::nullopt;
  const char* first = text.data();
  if (*first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void Snapshot::AppendCell(const char* text, size_t size) {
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

void Snapshot::ReplaceRow(uint32_t row, const std::vector<std::optional<QByteArray>>& cells) {
  rowStart.Set(row, arena.size() | (rowStart[row] & kOutside));
  for (const auto& cell : cells)
    AppendCell(cell ? cell->constData() : nullptr, cell ? size_t(cell->size()) : 0);
}

Snapshot::Cell Snapshot::At(uint32_t row, int column) const {
  const char* p = arena.data() + (rowStart[row] & ~kOutside);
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

void Snapshot::ResetOrder() {
  order.clear();
  order.reserve(Rows());
  for (uint32_t row = 0; row < Rows(); ++row)
    if (Inside(row)) order.push_back(row);
}

void Snapshot::Trim() {
  arena.Trim();
  rowStart.Trim();
}

size_t Snapshot::Bytes() const {
  return arena.capacity() + rowStart.capacity() + order.capacity() * sizeof(uint32_t) +
         sizeof(*this);
}

namespace {

// A number in plain decimal digits, as a collator in numeric mode orders it:
// no sign, no leading zero, at most 18 digits.
std::optional<uint64_t> PlainNumber(std::string_view text) {
  if (text.empty() || text.size() > 18 || (text[0] == '0' && text.size() > 1)) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + uint64_t(c - '0');
  }
  return value;
}

}  // namespace

// Orders the present rows by a column of plain numbers in one counting pass
// over their values; false (nothing done) when a value is no plain number or
// the values are too large to count.
bool Snapshot::SortByNumber(int column, const std::vector<bool>& present) {
  constexpr uint64_t kLargestCounted = 1 << 22;
  uint64_t largest = 0;
  for (uint32_t row = 0; row < present.size(); ++row) {
    if (!present[row]) continue;
    const std::string_view text = At(row, column).text;
    if (text.empty()) continue;
    const auto number = PlainNumber(text);
    if (!number || *number > kLargestCounted) return false;
    largest = std::max(largest, *number);
  }
  // Slot 0 holds the empty values, slot v + 1 the value v.
  const auto slot = [&](uint32_t row) {
    const std::string_view text = At(row, column).text;
    return text.empty() ? size_t(0) : size_t(*PlainNumber(text)) + 1;
  };
  std::vector<uint32_t> start(size_t(largest) + 3, 0);
  for (uint32_t row = 0; row < present.size(); ++row)
    if (present[row]) ++start[slot(row) + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  for (uint32_t row = 0; row < present.size(); ++row)
    if (present[row]) order[start[slot(row)]++] = row;
  return true;
}

namespace {

// Places the rows by the rank of their value: a stable counting sort.
template <class Id>
void PlaceByRank(std::vector<uint32_t>& order, const std::vector<bool>& present,
                 const std::vector<Id>& idOf, const std::vector<uint32_t>& rank, uint32_t ranks) {
  std::vector<uint32_t> start(ranks + 2, 0);
  for (const Id id : idOf) ++start[rank[id] + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  size_t i = 0;
  for (uint32_t row = 0; row < present.size(); ++row)
    if (present[row]) order[start[rank[idOf[i++]]]++] = row;
}

}  // namespace

void Snapshot::SortBy(int column) {
  // The rows in the order they were read (AddNew rows last), so that ties
  // keep it.
  std::vector<bool> present(rowStart.size(), false);
  for (uint32_t row : order) present[row] = true;
  if (SortByNumber(column, present)) return;

  // Each distinct value once: number the distinct values, rank them by the
  // collator, then place the rows by rank.
  std::unordered_map<std::string_view, uint32_t> ids;
  std::vector<std::string_view> distinct{std::string_view()};  // id 0: empty
  const auto idOf = [&](uint32_t row) {
    const std::string_view text = At(row, column).text;
    if (text.empty()) return uint32_t(0);
    auto [it, added] = ids.try_emplace(text, uint32_t(distinct.size()));
    if (added) distinct.push_back(text);
    return it->second;
  };
  std::vector<uint16_t> smallIds;  // while there are few distinct values
  std::vector<uint32_t> largeIds;
  smallIds.reserve(order.size());
  for (uint32_t row = 0; row < present.size(); ++row) {
    if (!present[row]) continue;
    const uint32_t id = idOf(row);
    if (largeIds.empty() && id <= UINT16_MAX) {
      smallIds.push_back(uint16_t(id));
      continue;
    }
    if (largeIds.empty()) {
      largeIds.reserve(order.size());
      largeIds.assign(smallIds.begin(), smallIds.end());
      smallIds = {};
    }
    largeIds.push_back(id);
  }
  ids = {};

  std::vector<QString> texts(distinct.size());
  for (size_t d = 1; d < distinct.size(); ++d)
    texts[d] = QString::fromUtf8(distinct[d].data(), qsizetype(distinct[d].size()));
  std::vector<uint32_t> byValue(distinct.size() - 1);
  std::iota(byValue.begin(), byValue.end(), 1u);
  QCollator collator{QLocale(QLocale::Persian, QLocale::Iran)};
  collator.setNumericMode(true);
  std::sort(byValue.begin(), byValue.end(),
            [&](uint32_t a, uint32_t b) { return collator.compare(texts[a], texts[b]) < 0; });
  std::vector<uint32_t> rank(distinct.size(), 0);
  uint32_t next = 0;
  for (size_t i = 0; i < byValue.size(); ++i) {
    if (i == 0 || collator.compare(texts[byValue[i - 1]], texts[byValue[i]]) != 0) ++next;
    rank[byValue[i]] = next;
  }
  texts = {};
  if (largeIds.empty())
    PlaceByRank(order, present, smallIds, rank, next);
  else
    PlaceByRank(order, present, largeIds, rank, next);
}
