// The snapshot arena's cell encoding, tested directly: the length prefix at
// its byte boundaries, an empty cell against a missing one, a replaced row.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "data/Snapshot.h"

namespace {

// One row of cells around the length prefix's one-byte limit (127 bytes of
// text, 128 with the prefix's own +1) and beyond; each reads back whole, and
// the cells after it start where they should.
TEST(SnapshotCells, LengthsAroundTheOneBytePrefixReadBackWhole) {
  const size_t sizes[] = {0, 1, 126, 127, 128, 129, 16382, 16383, 16384, 100000};
  Snapshot snapshot;
  snapshot.names.resize(std::size(sizes) + 1);
  snapshot.BeginRow();
  std::vector<std::string> texts;
  for (size_t size : sizes) {
    texts.push_back(std::string(size, char('a' + texts.size())));
    snapshot.AppendCell(texts.back().data(), size);
  }
  snapshot.AppendCell("end", 3);
  for (size_t c = 0; c < texts.size(); ++c) {
    const Snapshot::Cell cell = snapshot.At(0, int(c));
    EXPECT_FALSE(cell.null) << sizes[c];
    EXPECT_EQ(cell.text, texts[c]) << sizes[c];
  }
  EXPECT_EQ(snapshot.At(0, int(texts.size())).text, "end");
  // The prefix takes one byte up to 126 bytes of text, two from 127 (size + 1
  // reaches 128) up to 16382, three from 16383.
  Snapshot lengths;
  const struct {
    size_t size, bytes;
  } prefixes[] = {{126, 127}, {127, 129}, {128, 130}, {16382, 16384}, {16383, 16386}};
  for (const auto& p : prefixes) {
    const size_t before = lengths.arena.size();
    lengths.AppendCell(std::string(p.size, 'x').data(), p.size);
    EXPECT_EQ(lengths.arena.size() - before, p.bytes) << p.size;
  }
}

TEST(SnapshotCells, EmptyTextIsAValueAndAMissingFieldIsNot) {
  Snapshot snapshot;
  snapshot.names = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  snapshot.BeginRow();
  snapshot.AppendCell(nullptr, 0);  // no value
  snapshot.AppendCell("", 0);       // the empty text
  snapshot.AppendCell("x", 1);
  const Snapshot::Cell none = snapshot.At(0, 0), empty = snapshot.At(0, 1);
  EXPECT_TRUE(none.null);
  EXPECT_TRUE(none.text.empty());
  EXPECT_FALSE(empty.null);
  EXPECT_TRUE(empty.text.empty());
  EXPECT_EQ(snapshot.At(0, 2).text, "x");
}

TEST(SnapshotCells, ReplacedRowReadsItsNewCellsAndLeavesTheOthers) {
  Snapshot snapshot;
  snapshot.names = {QStringLiteral("ID"), QStringLiteral("Name")};
  const char* rows[][2] = {{"1", "علی"}, {"2", "رضا"}, {"3", "حسن"}};
  for (const auto& row : rows) {
    snapshot.BeginRow();
    for (const char* cell : row) snapshot.AppendCell(cell, strlen(cell));
  }
  snapshot.ResetOrder();
  snapshot.ReplaceRow(1, {QByteArray("2"), std::nullopt});
  EXPECT_TRUE(snapshot.At(1, 1).null);
  snapshot.ReplaceRow(1, {QByteArray("2"), QByteArray(200, 'z')});
  EXPECT_EQ(snapshot.Rows(), 3u);
  EXPECT_EQ(snapshot.order, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(snapshot.At(0, 1).text, "علی");
  EXPECT_EQ(snapshot.At(1, 1).text, std::string(200, 'z'));
  EXPECT_EQ(snapshot.At(2, 0).text, "3");
  EXPECT_EQ(snapshot.At(2, 1).text, "حسن");
}

TEST(SnapshotSort, NumbersByValueTextsByCollationEmptyFirstTiesInReadOrder) {
  struct Case {
    const char* name;
    std::vector<const char*> values;
    std::vector<uint32_t> order;
  } cases[] = {
      {"plain numbers", {"10", "9", "", "2", "100", "9"}, {2, 3, 1, 5, 0, 4}},
      {"numbers and a text", {"10", "9", "x", "", "9"}, {3, 1, 4, 0, 2}},
      {"a number with a leading zero", {"10", "09", "8"}, {2, 1, 0}},
      {"persian names", {"رضا", "احمد", "", "رضا", "بهرام"}, {2, 1, 4, 0, 3}},
  };
  for (const Case& c : cases) {
    Snapshot snapshot;
    snapshot.names = {QStringLiteral("v")};
    for (const char* value : c.values) {
      snapshot.BeginRow();
      snapshot.AppendCell(*value ? value : nullptr, strlen(value));
    }
    snapshot.ResetOrder();
    snapshot.SortBy(0);
    EXPECT_EQ(snapshot.order, c.order) << c.name;
  }
}

}  // namespace
