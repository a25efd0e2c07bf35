#include "data/Snapshot.h"

#include <sys/mman.h>
#include <QCollator>
#include <QLocale>

#include <charconv>
#include <cstring>
#include <deque>
#include <numeric>
#include <string>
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

namespace {

char* PutVarint(char* p, uint64_t value) {
  for (; value >= 0x80; value >>= 7) *p++ = char(value | 0x80);
  *p++ = char(value);
  return p;
}

// A whole number spelt plainly, as a number column holds it: "0", or digits
// with no leading zero, at most the largest 64-bit integer.
std::optional<uint64_t> PlainWhole(const char* text, size_t size) {
  if (size == 0 || size > 19 || (text[0] == '0' && size > 1)) return std::nullopt;
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + uint64_t(text[i] - '0');
  }
  if (value > uint64_t(INT64_MAX)) return std::nullopt;
  return value;
}

}  // namespace

Snapshot::Cell::Cell(uint64_t number) : null(false), spelt_(true) {
  const auto result = std::to_chars(digits_, digits_ + sizeof digits_, number);
  text = std::string_view(digits_, size_t(result.ptr - digits_));
}

Snapshot::Cell& Snapshot::Cell::operator=(const Cell& other) {
  if (this == &other) return *this;
  null = other.null;
  spelt_ = other.spelt_;
  if (spelt_) {
    std::memcpy(digits_, other.digits_, sizeof digits_);
    text = std::string_view(digits_ + (other.text.data() - other.digits_), other.text.size());
  } else {
    text = other.text;
  }
  return *this;
}

void Snapshot::AppendCell(const char* text, size_t size) {
  const bool whole = Whole(column_++);
  if (whole && text)
    if (const auto number = PlainWhole(text, size)) {
      char* const start = arena.Reserve(10);
      arena.Commit(size_t(PutVarint(start, *number * 2 + 1) - start));
      return;
    }
  char* p = arena.Reserve(size + 10);
  char* const start = p;
  p = PutVarint(p, (text ? size + 1 : 0) << (whole ? 1 : 0));
  if (text) {
    std::memcpy(p, text, size);
    p += size;
  }
  arena.Commit(size_t(p - start));
}

void Snapshot::AppendNumber(long long value) {
  if (value >= 0 && Whole(column_)) {
    ++column_;
    char* const start = arena.Reserve(10);
    arena.Commit(size_t(PutVarint(start, uint64_t(value) * 2 + 1) - start));
    return;
  }
  char digits[20];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  AppendCell(digits, size_t(result.ptr - digits));
}

void Snapshot::ReplaceRow(uint32_t row, const std::vector<std::optional<QByteArray>>& cells) {
  rowStart.Set(row, arena.size() | (rowStart[row] & kOutside));
  column_ = 0;
  for (const auto& cell : cells)
    AppendCell(cell ? cell->constData() : nullptr, cell ? size_t(cell->size()) : 0);
}

std::optional<long long> Snapshot::WholeNumberAt(uint32_t row, int column) const {
  if (const auto number = Number(row, column)) return (long long)*number;
  return WholeNumber(At(row, column).text);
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

// Room for a sort's working values, zeroed. It is mapped from the system and
// given back whole when the sort ends: a heap would keep the pages of a
// million rows' values once they are freed.
template <class T>
class Scratch {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  explicit Scratch(size_t size) : size_(size), bytes_(std::max<size_t>(size * sizeof(T), 1)) {
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<T*>(p);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { munmap(data_, bytes_); }
  size_t size() const { return size_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  T& operator[](size_t i) { return data_[i]; }

 private:
  T* data_ = nullptr;
  size_t size_, bytes_;
};

}  // namespace

// Orders the present rows by a column of plain numbers in one counting pass
// over their values; false (nothing done) when a value is no plain number or
// the values are too large to count.
bool Snapshot::SortByNumber(int column, const std::vector<bool>& present) {
  constexpr uint64_t kLargestCounted = 1 << 22;
  // Slot 0 holds the empty values, slot v + 1 the value v; none for a value
  // that is no plain number.
  const bool whole = Whole(size_t(column));
  const auto slot = [&](uint32_t row) -> std::optional<uint64_t> {
    if (whole)
      if (const auto number = Number(row, column)) return *number + 1;
    const std::string_view text = At(row, column).text;
    if (text.empty()) return 0;
    const auto number = PlainNumber(text);
    if (!number) return std::nullopt;
    return *number + 1;
  };
  uint64_t largest = 0;
  for (uint32_t row = 0; row < present.size(); ++row) {
    if (!present[row]) continue;
    const auto number = slot(row);
    if (!number || *number > kLargestCounted + 1) return false;
    largest = std::max(largest, *number);
  }
  Scratch<uint32_t> start(size_t(largest) + 2);
  for (uint32_t row = 0; row < present.size(); ++row)
    if (present[row]) ++start[size_t(*slot(row)) + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  for (uint32_t row = 0; row < present.size(); ++row)
    if (present[row]) order[start[size_t(*slot(row))]++] = row;
  return true;
}

namespace {

// Places the rows by the rank of their value: a stable counting sort.
template <class Id>
void PlaceByRank(std::vector<uint32_t>& order, const std::vector<bool>& present, Scratch<Id>& idOf,
                 const std::vector<uint32_t>& rank, uint32_t ranks) {
  Scratch<uint32_t> start(ranks + 2);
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
  // The numbers of an integer column held as numbers, by value, with their
  // digits kept for as long as the sort needs them.
  std::unordered_map<uint64_t, uint32_t> numberIds;
  std::deque<std::string> digits;
  const bool whole = Whole(size_t(column));
  const auto idOf = [&](uint32_t row) {
    if (whole)
      if (const auto number = Number(row, column)) {
        auto [it, added] = numberIds.try_emplace(*number, uint32_t(distinct.size()));
        if (added) distinct.push_back(digits.emplace_back(Cell(*number).text));
        return it->second;
      }
    const std::string_view text = At(row, column).text;  // in the arena
    if (text.empty()) return uint32_t(0);
    auto [it, added] = ids.try_emplace(text, uint32_t(distinct.size()));
    if (added) distinct.push_back(text);
    return it->second;
  };
  // 16-bit ids while there are few distinct values.
  std::optional<Scratch<uint16_t>> smallIds(std::in_place, order.size());
  std::optional<Scratch<uint32_t>> largeIds;
  size_t i = 0;
  for (uint32_t row = 0; row < present.size(); ++row) {
    if (!present[row]) continue;
    const uint32_t id = idOf(row);
    if (!largeIds && id > UINT16_MAX) {
      largeIds.emplace(order.size());
      std::copy(smallIds->begin(), smallIds->begin() + i, largeIds->begin());
      smallIds.reset();
    }
    if (largeIds)
      (*largeIds)[i++] = id;
    else
      (*smallIds)[i++] = uint16_t(id);
  }
  ids = {};
  numberIds = {};

  std::vector<QString> texts(distinct.size());
  for (size_t d = 1; d < distinct.size(); ++d)
    texts[d] = QString::fromUtf8(distinct[d].data(), qsizetype(distinct[d].size()));
  digits = {};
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
  if (largeIds)
    PlaceByRank(order, present, *largeIds, rank, next);
  else
    PlaceByRank(order, present, *smallIds, rank, next);
}
