// What a record source sees of rows that other connections write while it
// keeps its rows: on every way Refresh reads (the whole query, the changed rows
// only, nothing when nothing changed, the rows read only when looked at),
// nothing written elsewhere shows before the next Refresh, and after it the
// rows are those a fresh read gives.
#include <gtest/gtest.h>

#include <QFile>
#include <QObject>
#include <QStringList>
#include <cstring>
#include <functional>
#include <string>

#include "data/Database.h"
#include "data/Queries.h"
#include "data/RecordSource.h"
#include "data/Snapshot.h"
#include "tests/support/DataFixture.h"

namespace {

// Every row in the present order, its fields joined by '|'.
QStringList AllRows(const RecordSource& source) {
  QStringList rows;
  for (int row = 0; row < source.RecordCount(); ++row) {
    QStringList fields;
    for (int c = 0; c < source.ColumnCount(); ++c) fields << source.FieldAt(row, c);
    rows << fields.join(QLatin1Char('|'));
  }
  return rows;
}

class ReadTest : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    Exec(QStringLiteral(
        "INSERT INTO Driver (Name, Vaziyat) VALUES ('a', FALSE), ('b', FALSE), ('c', TRUE), ('d', "
        "FALSE);"
        "INSERT INTO Service (MoshtarakCode, DriverName, GetTime) VALUES ('1', 'a', '08:00'), "
        "('2', 'b', '09:00'), ('3', 'c', '10:00'), ('4', 'a', '11:00'), ('5', 'd', '12:00')"));
  }
  // What a record source of its own, over a connection of its own, reads now.
  QStringList FreshRead(const QString& query) {
    Connection connection;
    RecordSource source(connection);
    Load(source, query);
    return AllRows(source);
  }
  // A record source on a connection of its own (another screen's) that
  // changes field of the row with the key to value (-1: adds a row).
  void OtherScreenWrites(const QString& query, int key, const char* field, const QString& value) {
    Connection connection;
    RecordSource source(connection);
    Load(source, query);
    if (key < 0)
      ASSERT_TRUE(source.AddNew());
    else
      ASSERT_TRUE(source.Find(source.ColumnName(0), QString::number(key)));
    ASSERT_TRUE(source.SetField(QString::fromLatin1(field), value));
    ASSERT_TRUE(source.Update());
  }
};

DV_ON_BOTH_ENGINES(ReadTest);

TEST_P(ReadTest, RowsWrittenByOtherConnectionsShowOnlyAtTheNextRefreshOnEveryWayOfReading) {
  using Write = std::function<void(ReadTest&, RecordSource & reader)>;
  const QString services = Queries::Services, freeDrivers = Queries::FreeDrivers;
  struct Case {
    const char* name;
    QString query;
    Write write;
  } cases[] = {
      {"another screen changes a row", services,
       [](ReadTest& t, RecordSource&) {
         t.OtherScreenWrites(Queries::Services, 2, "DriverName", QStringLiteral("x"));
       }},
      {"another screen adds a row", services,
       [](ReadTest& t, RecordSource&) {
         t.OtherScreenWrites(Queries::Services, -1, "DriverName", QStringLiteral("new"));
       }},
      {"another screen deletes a row", services,
       [](ReadTest& t, RecordSource&) {
         Connection connection;
         RecordSource source(connection);
         t.Load(source, Queries::Services);
         ASSERT_TRUE(source.SetCurrentRow(1));
         ASSERT_TRUE(source.Delete());
       }},
      {"another screen writes another table", services,
       [](ReadTest& t, RecordSource&) {
         t.OtherScreenWrites(Queries::Drivers, 1, "Name", QStringLiteral("z"));
       }},
      {"a program outside this one changes a row", services,
       [](ReadTest& t, RecordSource&) {
         t.Exec(QStringLiteral("UPDATE Service SET GetTime='07:07' WHERE ServiceID=4"));
       }},
      {"a program outside this one adds and deletes", services,
       [](ReadTest& t, RecordSource&) {
         t.Exec(
             QStringLiteral("DELETE FROM Service WHERE ServiceID=1;"
                            "INSERT INTO Service (DriverName) VALUES ('outside')"));
       }},
      {"the same screen's other record source writes", services,
       [](ReadTest& t, RecordSource& reader) {
         RecordSource sibling(reader.SharedConnection());
         t.Load(sibling, Queries::ServiceById, QStringLiteral("5"));
         ASSERT_TRUE(sibling.SetField(QStringLiteral("BackTime"), QStringLiteral("13:00")));
         ASSERT_TRUE(sibling.Update());
       }},
      {"a driver leaves the free list", freeDrivers,
       [](ReadTest& t, RecordSource&) {
         t.OtherScreenWrites(Queries::Drivers, 2, "Vaziyat", QStringLiteral("1"));
       }},
      {"a driver joins the free list", freeDrivers,
       [](ReadTest& t, RecordSource&) {
         t.OtherScreenWrites(Queries::Drivers, 3, "Vaziyat", QStringLiteral("0"));
       }},
      {"nothing is written", services, [](ReadTest&, RecordSource&) {}},
  };
  for (const bool lookFirst : {true, false}) {
    for (const Case& c : cases) {
      Fresh();
      SetUp();
      const std::string name = std::string(c.name) + (lookFirst ? ", rows looked at" : ", unread");
      Connection connection;
      RecordSource reader(connection);
      Load(reader, c.query);
      // Twice: the second time the rows are those the first Refresh kept.
      for (int round = 0; round < 2; ++round) {
        if (lookFirst) {
          ASSERT_GT(reader.RecordCount(), 0) << name;
          reader.Sort(QStringLiteral("Name"));
          reader.Sort(QStringLiteral("DriverName"));
        }
        const QStringList before = FreshRead(c.query);
        c.write(*this, reader);
        if (HasFatalFailure()) return;
        EXPECT_EQ(AllRows(reader).size(), before.size()) << name << " " << round;
        if (!lookFirst) {
          EXPECT_EQ(AllRows(reader), before) << name << " " << round;
        }
        // An unwritten row and a typed value go at the Refresh.
        ASSERT_TRUE(reader.AddNew());
        reader.SetField(reader.ColumnName(1), QStringLiteral("typed"));
        ASSERT_TRUE(reader.Refresh()) << name;
        EXPECT_EQ(AllRows(reader), FreshRead(c.query)) << name << " " << round;
        EXPECT_EQ(reader.CurrentRow(), reader.RecordCount() > 0 ? 0 : -1) << name;
      }
    }
  }
}

TEST_P(ReadTest, RowsLookedAtLateAreThoseOfTheRefresh) {
  Connection connection;
  RecordSource reader(connection);
  Load(reader, Queries::Services);
  const QStringList atRefresh = FreshRead(Queries::Services);
  OtherScreenWrites(Queries::Services, 1, "DriverName", QStringLiteral("later"));
  Exec(QStringLiteral("DELETE FROM Service WHERE ServiceID=2"));
  EXPECT_EQ(reader.Field(QStringLiteral("DriverName")), QStringLiteral("a"));
  EXPECT_EQ(AllRows(reader), atRefresh);
}

TEST_P(ReadTest, RowAddedAndWrittenBeforeTheRowsAreReadIsTheLastWithItsKey) {
  RecordSource writer(connection_);
  Load(writer, Queries::Services);
  OtherScreenWrites(Queries::Services, -1, "DriverName", QStringLiteral("elsewhere"));
  ASSERT_TRUE(writer.AddNew());
  EXPECT_TRUE(writer.IsNewRow());
  ASSERT_TRUE(writer.SetField(QStringLiteral("DriverName"), QStringLiteral("mine")));
  ASSERT_TRUE(writer.Update());
  EXPECT_FALSE(writer.IsNewRow());
  EXPECT_EQ(writer.Field(QStringLiteral("ServiceID")), QStringLiteral("7"));
  // The rows of the Refresh, then the written row, which stays current.
  EXPECT_EQ(writer.RecordCount(), 6);
  EXPECT_EQ(writer.CurrentRow(), 5);
  EXPECT_EQ(writer.Field(QStringLiteral("DriverName")), QStringLiteral("mine"));
  EXPECT_EQ(writer.FieldAt(0, 2), QStringLiteral("a"));
  ASSERT_TRUE(writer.Refresh());
  EXPECT_EQ(writer.RecordCount(), 7);
  ASSERT_TRUE(writer.MoveLast());
  EXPECT_EQ(writer.Field(QStringLiteral("DriverName")), QStringLiteral("mine"));
}

// A Refresh with nothing changed keeps the rows shown (no reset of a grid over
// them) and makes the first row current; a row written elsewhere afterwards
// shows only at the next Refresh.
TEST_P(ReadTest, RefreshWithNothingChangedKeepsTheRowsUntilSomethingIsWritten) {
  Connection connection;
  RecordSource reader(connection);
  Load(reader, Queries::Services);
  const QStringList rows = AllRows(reader);
  int resets = 0;
  QObject::connect(&reader, &RecordSource::RowsReset, [&] { ++resets; });
  ASSERT_TRUE(reader.SetCurrentRow(3));
  ASSERT_TRUE(reader.Refresh());
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(reader.CurrentRow(), 0);
  EXPECT_EQ(AllRows(reader), rows);
  OtherScreenWrites(Queries::Services, 4, "GetTime", QStringLiteral("23:59"));
  EXPECT_EQ(AllRows(reader), rows);
  ASSERT_TRUE(reader.Refresh());
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(AllRows(reader), FreshRead(Queries::Services));
  EXPECT_NE(AllRows(reader), rows);
}

// Inside a group of writes the rows read are those of the group, its own
// writes included; after it, committed or rolled back, the next Refresh reads
// what the file holds.
TEST_P(ReadTest, RowsReadInsideAGroupShowItsWritesAndAreReadAgainAfterIt) {
  for (const bool commit : {false, true}) {
    RecordSource writer(connection_), reader(connection_);
    Load(reader, Queries::ServiceById, QStringLiteral("1"));
    Load(writer, Queries::ServiceById, QStringLiteral("2"));
    const QString before = writer.Field(QStringLiteral("DriverName"));
    const QString written = before + QStringLiteral("+");
    writer.Transaction([&] {
      EXPECT_TRUE(writer.SetField(QStringLiteral("DriverName"), written));
      EXPECT_TRUE(writer.Update());
      reader.SetRecordSource(Queries::Services);
      EXPECT_TRUE(reader.Refresh());
      EXPECT_EQ(reader.FieldAt(1, reader.ColumnIndex(QStringLiteral("DriverName"))), written)
          << commit;
      return commit;
    });
    ASSERT_TRUE(reader.Refresh());
    EXPECT_EQ(AllRows(reader), FreshRead(Queries::Services)) << commit;
    EXPECT_EQ(reader.FieldAt(1, reader.ColumnIndex(QStringLiteral("DriverName"))),
              commit ? written : before);
  }
}

// Each bound value takes its own "?", in order, on every way Refresh reads:
// whole, and the rows another screen changed read again by key.
TEST_P(ReadTest, SeveralBoundValuesEachTakeTheirOwnMark) {
  const QString query =
      QStringLiteral("SELECT * FROM Service WHERE DriverName=? AND GetTime<>? ORDER BY ServiceID");
  source_.SetConnectionString(ConnStr());
  source_.SetRecordSource(query, QStringList{QStringLiteral("a"), QStringLiteral("08:00")});
  ASSERT_TRUE(source_.Refresh());
  EXPECT_EQ(Column(source_, QStringLiteral("ServiceID")), QStringList({"4"}));
  OtherScreenWrites(Queries::Services, 1, "GetTime", QStringLiteral("07:00"));
  OtherScreenWrites(Queries::Services, 4, "GetTime", QStringLiteral("08:00"));
  ASSERT_TRUE(source_.Refresh());
  EXPECT_EQ(Column(source_, QStringLiteral("ServiceID")), QStringList({"1"}));
}

// A few rows read on the connection itself, with their values; a query that
// fails, or a connection not open, reads none.
TEST_P(ReadTest, ConnectionRowsAreTheRowsOfTheMomentWithTheirValues) {
  std::vector<QStringList> rows{{QStringLiteral("stale")}};
  EXPECT_FALSE(connection_.Rows(QStringLiteral("SELECT 1"), {}, &rows));
  EXPECT_TRUE(rows.empty());
  Load(source_, Queries::Drivers);
  const QString query = QStringLiteral(
      "SELECT ServiceID, DriverName, BackTime FROM Service WHERE DriverName=? AND GetTime>? "
      "ORDER BY ServiceID DESC");
  ASSERT_TRUE(connection_.Rows(query, {QStringLiteral("a"), QStringLiteral("08:00")}, &rows));
  EXPECT_EQ(rows, std::vector<QStringList>({{"4", "a", ""}}));
  OtherScreenWrites(Queries::Services, 1, "GetTime", QStringLiteral("09:30"));
  ASSERT_TRUE(connection_.Rows(query, {QStringLiteral("a"), QStringLiteral("08:00")}, &rows));
  EXPECT_EQ(rows, std::vector<QStringList>({{"4", "a", ""}, {"1", "a", ""}}));
  EXPECT_FALSE(connection_.Rows(QStringLiteral("SELECT x FROM Nowhere"), {}, &rows));
  EXPECT_TRUE(rows.empty());
}

// Rows keeps its query prepared from one call to the next: the tables as they
// are at each call are read (a column added in between is there), a query
// that fails because its table went is prepared anew once the table is back.
TEST_P(ReadTest, ConnectionRowsKeptPreparedReadTheTablesAsTheyAreAtEachCall) {
  Load(source_, Queries::Drivers);
  const QString query = QStringLiteral("SELECT * FROM Service WHERE ServiceID=?");
  std::vector<QStringList> rows;
  ASSERT_TRUE(connection_.Rows(query, {QStringLiteral("4")}, &rows));
  ASSERT_EQ(rows.size(), 1u);
  const qsizetype columns = rows[0].size();
  ASSERT_TRUE(connection_.Exec("ALTER TABLE Service ADD COLUMN Note TEXT DEFAULT 'n'"));
  ASSERT_TRUE(connection_.Rows(query, {QStringLiteral("4")}, &rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].size(), columns + 1);
  EXPECT_EQ(rows[0].back(), QStringLiteral("n"));
  ASSERT_TRUE(connection_.Exec("ALTER TABLE Service RENAME TO Gone"));
  EXPECT_FALSE(connection_.Rows(query, {QStringLiteral("4")}, &rows));
  ASSERT_TRUE(connection_.Exec("ALTER TABLE Gone RENAME TO Service"));
  ASSERT_TRUE(connection_.Rows(query, {QStringLiteral("1")}, &rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first(), QStringLiteral("1"));
}

// The reading connection that one read leaves is kept for the next: a read
// after a change of the tables elsewhere has their new columns, and one after
// the file was removed fails as the first read of a missing file does.
TEST_F(DataTest, AReadAfterTheTablesOrTheFileChangedElsewhereSeesTheChange) {
  struct Case {
    const char* name;
    const char* change;  // on a connection of its own; null: the file removed
    const char* names;   // the columns read after it; null: the read fails
    const char* row;     // the first row read after it
  } cases[] = {
      {"a column added", "ALTER TABLE Moshtarak ADD COLUMN Note TEXT DEFAULT 'n'",
       "ID|Name|Tel|Address|Note", "1|a|021||n"},
      {"a column dropped", "ALTER TABLE Moshtarak DROP COLUMN Name", "ID|Tel|Address", "1|021|"},
      {"a table dropped and made anew",
       "DROP TABLE Moshtarak; CREATE TABLE Moshtarak (ID INTEGER PRIMARY KEY, Tel TEXT, "
       "Name TEXT); INSERT INTO Moshtarak VALUES (1, '099', 'z')",
       "ID|Tel|Name", "1|099|z"},
      {"the file removed", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    AddSubscribers({QStringLiteral("a"), QStringLiteral("b")});
    Connection connection;
    RecordSource source(connection);
    // Two reads, each to its last row: the second on the first one's connection.
    for (const QString& query : {QStringLiteral("SELECT * FROM Moshtarak"),
                                 QStringLiteral("SELECT * FROM Moshtarak ORDER BY ID")}) {
      Load(source, query);
      ASSERT_TRUE(source.RowsRead());
    }
    if (c.change) {
      Exec(QString::fromLatin1(c.change));
    } else {
      for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path_ + QLatin1String(suffix));
    }
    source.SetRecordSource(QStringLiteral("SELECT * FROM Moshtarak"));
    const bool read = source.Refresh() && source.RowsRead();
    EXPECT_EQ(read, c.names != nullptr);
    if (!read) continue;
    QStringList names, first;
    for (int column = 0; column < source.ColumnCount(); ++column) {
      names << source.ColumnName(column);
      first << source.FieldAt(0, column);
    }
    EXPECT_EQ(names.join(u'|').toStdString(), c.names);
    EXPECT_EQ(first.join(u'|').toStdString(), c.row);
  }
}

}  // namespace
