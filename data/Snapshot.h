#pragma once
// The rows of a record source's last Refresh, held in one compact byte arena.
//
// Every cell of a row lies in the arena one after another, each as a length
// prefix (a varint of size + 1, or 0 for an empty field) followed by its UTF-8
// bytes; a row is found by its start in the arena. A column declared integer
// holds a whole number spelt plainly (digits, no sign, no leading zero, at
// most the largest 64-bit integer) as the prefix alone, a varint of 2 v + 1,
// and reads back as those digits; any other text of such a column is a prefix
// of 2 (size + 1) and its bytes (0 for an empty field). A row given new cells
// (ReplaceRow) has them appended anew and its start moved; the old bytes stay
// unused until the next Refresh. The present order is a permutation of the
// rows still in the snapshot.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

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
  void Truncate(size_t n) { size_ = std::min(size_, n); }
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

// A whole number in its decimal digits ("007" and "+7" are 7); none for any
// other text.
std::optional<long long> WholeNumber(std::string_view text);

// Where each row starts in the arena: the low 32 bits of the offset, four
// bytes a row, and once any row needs it (an arena past 4 GB, a row outside
// the query's rows) a byte a row with its next 7 bits and the outside mark.
class RowStarts {
 public:
  static constexpr uint64_t kOutside = uint64_t(1) << 63;
  size_t size() const { return low_.size(); }
  size_t capacity() const { return low_.capacity() * 4 + high_.capacity(); }  // in bytes
  uint64_t operator[](size_t row) const {
    const uint8_t high = high_.size() ? high_[row] : 0;
    return low_[row] | (uint64_t(high & 0x7f) << 32) | (high & 0x80 ? kOutside : 0);
  }
  void Set(size_t row, uint64_t start) {
    low_[row] = uint32_t(start);
    const uint8_t high = Encoded(start);
    if (high && !high_.size()) AddHighBytes(low_.size());
    if (high_.size()) high_[row] = high;
  }
  void push_back(uint64_t start) {
    low_.push_back(uint32_t(start));
    const uint8_t high = Encoded(start);
    if (high_.size() || high) {
      if (!high_.size()) AddHighBytes(low_.size() - 1);
      high_.push_back(high);
    }
  }
  void Truncate(size_t n) {
    low_.Truncate(n);
    high_.Truncate(n);
  }
  void Trim() {
    low_.Trim();
    high_.Trim();
  }

 private:
  // The high bytes of the first rows, all zero so far.
  void AddHighBytes(size_t rows) {
    if (rows == 0) return;
    std::memset(high_.Reserve(rows), 0, rows);
    high_.Commit(rows);
  }
  static uint8_t Encoded(uint64_t start) {
    if ((start & ~kOutside) >> 39) throw std::bad_alloc();  // 512 GB of text
    return uint8_t((start >> 32) & 0x7f) | (start & kOutside ? 0x80 : 0);
  }
  Buffer<uint32_t> low_;
  Buffer<uint8_t> high_;
};

class Snapshot {
 public:
  // A cell's text, and whether it is an empty field. The digits of a number
  // held in binary are spelt into the cell itself (a copy spells its own).
  struct Cell {
    std::string_view text;
    bool null = true;
    Cell() = default;
    Cell(std::string_view text, bool null) : text(text), null(null) {}
    explicit Cell(uint64_t number);
    Cell(const Cell& other) { *this = other; }
    Cell& operator=(const Cell& other);
    // The text lies in the cell, not in the arena.
    bool Spelt() const { return spelt_; }

   private:
    bool spelt_ = false;
    char digits_[20];
  };

  // A row start with this bit is not one of the query's rows (an added row,
  // or a row gone from the table since it was read); it keeps its cells.
  static constexpr uint64_t kOutside = RowStarts::kOutside;

  std::vector<QString> names;
  // Declared as an integer (keys): compared as numbers. Set before the first row.
  std::vector<bool> integer;
  Buffer<char> arena;
  RowStarts rowStart;
  std::vector<uint32_t> order;

  int Columns() const { return int(names.size()); }
  size_t Rows() const { return rowStart.size(); }

  // Starts a row; its cells follow by AppendCell or AppendNumber, one per
  // column.
  void BeginRow() {
    if (rowStart.size() == 0) NoteWholeColumns();
    rowStart.push_back(arena.size());
    column_ = 0;
  }
  // text is null for an empty field (no value); an empty text is a value.
  void AppendCell(const char* text, size_t size);
  // A whole number, as its decimal digits would be appended.
  void AppendNumber(long long value);
  bool Inside(uint32_t row) const { return !(rowStart[row] & kOutside); }
  void SetOutside(uint32_t row) { rowStart.Set(row, rowStart[row] | kOutside); }
  void SetInside(uint32_t row) { rowStart.Set(row, rowStart[row] & ~kOutside); }
  // Forgets the rows from row on (their cells stay unused in the arena).
  void Truncate(size_t rows) { rowStart.Truncate(rows); }
  // Gives a row new cells (appended; the old ones stay unused); it stays
  // inside or outside the query's rows. A cell without value is an empty field.
  void ReplaceRow(uint32_t row, const std::vector<std::optional<QByteArray>>& cells);
  // The cell of a row (by its place in the arena, not in the present order).
  Cell At(uint32_t row, int column) const {
    const char* p = CellStart(row, column);
    const bool whole = Whole(size_t(column));
    const uint64_t prefix = TakeVarint(p);
    if (whole && prefix & 1) return Cell(prefix >> 1);
    return {std::string_view(p, TextSize(whole, prefix)), prefix == 0};
  }
  // The value of a cell held as a number (a plain whole number in a column
  // declared integer); none for any other cell.
  std::optional<uint64_t> Number(uint32_t row, int column) const {
    if (!Whole(size_t(column))) return std::nullopt;
    const char* p = CellStart(row, column);
    const uint64_t prefix = TakeVarint(p);
    if (!(prefix & 1)) return std::nullopt;
    return prefix >> 1;
  }
  // The cell's whole number, held as one or spelt in its text ("007" is 7).
  std::optional<long long> WholeNumberAt(uint32_t row, int column) const;
  // The present order is the query's rows in the order they were read.
  void ResetOrder();
  // Orders the present rows ascending by a column, stably (ties keep the order
  // in which they were read): Persian collation with numeric mode, empty first.
  void SortBy(int column);
  // Gives the arena and the row starts back what they hold beyond their size.
  void Trim();
  // Everything the snapshot holds, in bytes.
  size_t Bytes() const;

 private:
  // The columns whose plain numbers are held as numbers: those of the first
  // 64 declared integer when the first row begins.
  void NoteWholeColumns() {
    wholeColumns_ = 0;
    for (size_t c = 0; c < std::min<size_t>(integer.size(), 64); ++c)
      if (integer[c]) wholeColumns_ |= uint64_t(1) << c;
  }
  bool Whole(size_t column) const { return column < 64 && (wholeColumns_ >> column & 1); }
  static uint64_t TakeVarint(const char*& p) {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = uint8_t(*p++);
      value |= uint64_t(byte & 0x7f) << shift;
      if (!(byte & 0x80)) return value;
    }
  }
  // The bytes of text that follow a cell's prefix.
  static size_t TextSize(bool whole, uint64_t prefix) {
    const uint64_t some = prefix != 0;
    return whole ? (prefix & 1 ? 0 : (prefix >> 1) - some) : prefix - some;
  }
  // Where the cell's prefix lies in the arena.
  const char* CellStart(uint32_t row, int column) const {
    const char* p = arena.data() + (rowStart[row] & ~kOutside);
    for (int c = 0; c < column; ++c) {
      const uint64_t prefix = TakeVarint(p);
      p += TextSize(Whole(size_t(c)), prefix);
    }
    return p;
  }
  bool SortByNumber(int column, const std::vector<bool>& present);
  size_t column_ = 0;  // of the next cell appended
  uint64_t wholeColumns_ = 0;
};
