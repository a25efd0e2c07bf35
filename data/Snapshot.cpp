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
  rowStart[row] = arena.size() | (rowStart[row] & kOutside);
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
  return arena.capacity() + rowStart.capacity() * sizeof(uint64_t) +
         order.capacity() * sizeof(uint32_t) + sizeof(*this);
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

void Snapshot::SortBy(int column) {
  // The rows in the order they were read (AddNew rows last), so that ties
  // keep it; each one's value by its number among the distinct values.
  std::vector<bool> present(rowStart.size(), false);
  for (uint32_t row : order) present[row] = true;
  std::unordered_map<std::string_view, uint32_t> ids;
  std::vector<std::string_view> distinct{std::string_view()};  // id 0: empty
  std::vector<uint32_t> idOf;
  idOf.reserve(order.size());
  for (uint32_t row = 0; row < present.size(); ++row) {
    if (!present[row]) continue;
    const std::string_view text = At(row, column).text;
    if (text.empty()) {
      idOf.push_back(0);
      continue;
    }
    auto [it, added] = ids.try_emplace(text, uint32_t(distinct.size()));
    if (added) distinct.push_back(text);
    idOf.push_back(it->second);
  }
  ids = {};

  // Rank the distinct values: as numbers when all are plain numbers (the
  // collator's numeric order, without collating), else by the collator.
  std::vector<uint32_t> rank(distinct.size(), 0);
  std::vector<uint32_t> byValue(distinct.size() - 1);
  std::iota(byValue.begin(), byValue.end(), 1u);
  uint32_t next = 0;
  std::vector<uint64_t> numbers(distinct.size(), 0);
  bool plain = true;
  for (size_t d = 1; d < distinct.size() && plain; ++d) {
    const auto number = PlainNumber(distinct[d]);
    plain = bool(number);
    numbers[d] = number.value_or(0);
  }
  if (plain) {
    std::sort(byValue.begin(), byValue.end(),
              [&](uint32_t a, uint32_t b) { return numbers[a] < numbers[b]; });
    for (size_t i = 0; i < byValue.size(); ++i) rank[byValue[i]] = ++next;
  } else {
    std::vector<QString> texts(distinct.size());
    for (size_t d = 1; d < distinct.size(); ++d)
      texts[d] = QString::fromUtf8(distinct[d].data(), qsizetype(distinct[d].size()));
    QCollator collator{QLocale(QLocale::Persian, QLocale::Iran)};
    collator.setNumericMode(true);
    std::sort(byValue.begin(), byValue.end(),
              [&](uint32_t a, uint32_t b) { return collator.compare(texts[a], texts[b]) < 0; });
    for (size_t i = 0; i < byValue.size(); ++i) {
      if (i == 0 || collator.compare(texts[byValue[i - 1]], texts[byValue[i]]) != 0) ++next;
      rank[byValue[i]] = next;
    }
  }
  numbers = {};
  // Place the rows by rank: a stable counting sort.
  std::vector<uint32_t> start(next + 2, 0);
  for (uint32_t id : idOf) ++start[rank[id] + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  size_t i = 0;
  for (uint32_t row = 0; row < present.size(); ++row)
    if (present[row]) order[start[rank[idOf[i++]]]++] = row;
}
