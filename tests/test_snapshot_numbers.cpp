// A column declared integer keeps its plainly spelt whole numbers as numbers:
// every cell still reads back as the very text it was given, numbers and
// texts alike, and sorts and finds as before.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "data/Snapshot.h"
#include "tests/support/DataFixture.h"

namespace {

// A snapshot of two columns, the first declared integer.
struct NumberColumn : Snapshot {
  NumberColumn() {
    names = {QStringLiteral("n"), QStringLiteral("after")};
    integer = {true, false};
  }
};

TEST(SnapshotNumbers, EveryCellOfAnIntegerColumnReadsBackAsItWasGiven) {
  struct Case {
    const char* text;                // nullptr: an empty field
    size_t bytes;                    // taken in the arena
    std::optional<uint64_t> number;  // held as a number
  } cases[] = {
      {"0", 1, 0},
      {"63", 1, 63},  // 2 v + 1 = 127, the largest one-byte prefix
      {"64", 2, 64},
      {"1000000", 3, 1000000},
      {"9223372036854775807", 10, INT64_MAX},
      {"9223372036854775808", 20, std::nullopt},  // past the largest integer: a text
      {"123456789012345678901234", 25, std::nullopt},
      {"-1", 3, std::nullopt},
      {"-9223372036854775808", 21, std::nullopt},
      {"007", 4, std::nullopt},
      {"00", 3, std::nullopt},
      {"+7", 3, std::nullopt},
      {"7 ", 3, std::nullopt},
      {"1.5", 4, std::nullopt},
      {"علی", 7, std::nullopt},
      {"", 1, std::nullopt},
      {nullptr, 1, std::nullopt},
  };
  NumberColumn snapshot;
  for (const Case& c : cases) {
    snapshot.BeginRow();
    const size_t before = snapshot.arena.size();
    snapshot.AppendCell(c.text, c.text ? strlen(c.text) : 0);
    EXPECT_EQ(snapshot.arena.size() - before, c.bytes) << (c.text ? c.text : "(null)");
    snapshot.AppendCell("end", 3);
  }
  for (uint32_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    const char* name = c.text ? c.text : "(null)";
    const Snapshot::Cell cell = snapshot.At(row, 0);
    EXPECT_EQ(cell.null, c.text == nullptr) << name;
    EXPECT_EQ(cell.text, c.text ? c.text : "") << name;
    EXPECT_EQ(snapshot.Number(row, 0), c.number) << name;
    EXPECT_EQ(snapshot.At(row, 1).text, "end") << name;  // the next cell starts where it should
  }
  // "007" is still the number 7 where a number is wanted.
  EXPECT_EQ(snapshot.WholeNumberAt(9, 0), 7);
  EXPECT_EQ(snapshot.WholeNumberAt(4, 0), INT64_MAX);
}

TEST(SnapshotNumbers, NumbersAppendedReadAsTheirDigitsInEveryColumn) {
  const long long values[] = {0, 5, INT64_MAX, -1, INT64_MIN};
  NumberColumn snapshot;
  for (long long value : values) {
    snapshot.BeginRow();
    snapshot.AppendNumber(value);
    snapshot.AppendNumber(value);  // into the text column
  }
  for (uint32_t row = 0; row < std::size(values); ++row) {
    const std::string digits = std::to_string(values[row]);
    EXPECT_EQ(snapshot.At(row, 0).text, digits);
    EXPECT_FALSE(snapshot.At(row, 0).null);
    EXPECT_EQ(snapshot.At(row, 1).text, digits);
    EXPECT_EQ(snapshot.Number(row, 1), std::nullopt) << digits;  // a text column holds texts
  }
}

TEST(SnapshotNumbers, ACopiedCellKeepsItsOwnDigits) {
  NumberColumn snapshot;
  for (const char* text : {"123", "45"}) {
    snapshot.BeginRow();
    snapshot.AppendCell(text, strlen(text));
    snapshot.AppendCell("x", 1);
  }
  Snapshot::Cell first = snapshot.At(0, 0);
  const Snapshot::Cell copy = first;
  first = snapshot.At(1, 0);
  Snapshot::Cell assigned;
  assigned = copy;
  EXPECT_EQ(copy.text, "123");
  EXPECT_EQ(assigned.text, "123");
  EXPECT_EQ(first.text, "45");
  EXPECT_EQ(snapshot.At(1, 1).text, "x");
}

TEST(SnapshotNumbers, ReplacedRowOfAnIntegerColumnReadsItsNewTexts) {
  NumberColumn snapshot;
  snapshot.BeginRow();
  snapshot.AppendCell("1", 1);
  snapshot.AppendCell("a", 1);
  snapshot.ResetOrder();
  snapshot.ReplaceRow(0, {QByteArray("007"), QByteArray("b")});
  EXPECT_EQ(snapshot.At(0, 0).text, "007");
  EXPECT_EQ(snapshot.At(0, 1).text, "b");
  snapshot.ReplaceRow(0, {QByteArray("42"), std::nullopt});
  EXPECT_EQ(snapshot.Number(0, 0), 42u);
  EXPECT_TRUE(snapshot.At(0, 1).null);
}

// The same values sort into the same order whether their column holds them
// as numbers or as texts.
TEST(SnapshotNumbers, AnIntegerColumnSortsAsItsTextsWould) {
  const std::vector<std::vector<const char*>> cases = {
      {"10", "9", "", "2", "100", "9", "0"},                  // counted
      {"10", "9", "x", "", "9", "007"},                       // collated, numbers spelt
      {"5000000", "10", "", "99999999999", "10", "4194304"},  // too large to count
      {"9223372036854775807", "-3", "3", "", "9223372036854775807"},
  };
  for (const auto& values : cases) {
    std::vector<uint32_t> orders[2];
    for (const bool integer : {false, true}) {
      Snapshot snapshot;
      snapshot.names = {QStringLiteral("v")};
      snapshot.integer = {integer};
      for (const char* value : values) {
        snapshot.BeginRow();
        snapshot.AppendCell(*value ? value : nullptr, strlen(value));
      }
      snapshot.ResetOrder();
      snapshot.SortBy(0);
      orders[integer] = snapshot.order;
    }
    EXPECT_EQ(orders[true], orders[false]) << values[0];
  }
}

// Through a record source over an integer column holding numbers and texts:
// each reads as the engine spells it, is found by its number and sorts as
// the same texts in a text column do.
TEST_F(DataTest, AnIntegerColumnReadsFindsAndSortsAsItsTexts) {
  Exec(QStringLiteral(
      "CREATE TABLE Numbers (ID INTEGER PRIMARY KEY, N INTEGER, T TEXT);"
      "INSERT INTO Numbers (N) VALUES (0), (-5), (9223372036854775807), (-9223372036854775808), "
      "('abc'), (NULL), (''), (1.5), ('007'), (64), ('8a');"
      "UPDATE Numbers SET T = CAST(N AS TEXT);"));
  const QStringList texts = {QStringLiteral("0"),
                             QStringLiteral("-5"),
                             QStringLiteral("9223372036854775807"),
                             QStringLiteral("-9223372036854775808"),
                             QStringLiteral("abc"),
                             QString(),
                             QString(),
                             QStringLiteral("1.5"),
                             QStringLiteral("7"),  // the column's affinity made it a number
                             QStringLiteral("64"),
                             QStringLiteral("8a")};
  Load(source_, QStringLiteral("SELECT * FROM Numbers"));
  EXPECT_EQ(Column(source_, QStringLiteral("N")), texts);
  EXPECT_EQ(Column(source_, QStringLiteral("T")), texts);

  const struct {
    QString value;
    int found;
  } finds[] = {{QStringLiteral("0"), 0},    {QStringLiteral("-5"), 1},
               {QStringLiteral("007"), 8},  {QStringLiteral("64"), 9},
               {QStringLiteral("+64"), 9},  {QStringLiteral("9223372036854775807"), 2},
               {QStringLiteral("abc"), -1}, {QStringLiteral("65"), -1}};
  for (const auto& f : finds) {
    ASSERT_TRUE(source_.SetCurrentRow(0));
    EXPECT_EQ(source_.Find(QStringLiteral("N"), f.value), f.found >= 0) << f.value.toStdString();
    EXPECT_EQ(source_.CurrentRow(), f.found) << f.value.toStdString();
  }

  ASSERT_TRUE(source_.Sort(QStringLiteral("N")));
  const QStringList byNumber = Column(source_, QStringLiteral("ID"));
  ASSERT_TRUE(source_.Sort(QStringLiteral("T")));
  EXPECT_EQ(byNumber, Column(source_, QStringLiteral("ID")));

  // A row written through the record source is found by its key, held as a
  // number, and reads back as written.
  ASSERT_TRUE(source_.Refresh());
  ASSERT_TRUE(source_.SetCurrentRow(9));
  ASSERT_TRUE(source_.SetField(QStringLiteral("N"), QStringLiteral("0064")));
  ASSERT_TRUE(source_.Update());
  EXPECT_EQ(source_.Field(QStringLiteral("N")), QStringLiteral("64"));
  EXPECT_EQ(Exec(QStringLiteral("SELECT typeof(N) || N FROM Numbers WHERE ID = 10")),
            QStringLiteral("integer64"));
}

}  // namespace
