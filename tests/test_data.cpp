// The data layer over real database files in a temporary folder: the
// connection, the schema tool and the record source's operations.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "data/Database.h"
#include "data/Queries.h"
#include "data/RecordSource.h"
#include "data/Schema.h"
#include "tests/support/DataFixture.h"
#include "tests/support/DeskChild.h"
#include "tests/support/TestSupport.h"

namespace {

// The path starts after Data Source= and ends at the next setting, but a semicolon inside the
// folder must not end it: for /a;b\db.mdb;Mode=Read the answer is /a;b/db.mdb. Only the last
// backslash is the joint between folder and file and becomes a slash, so /tmp/x\y\db.mdb gives
// /tmp/x\y/db.mdb. A text without a data source gives an empty path.
TEST(ConnectionText, NamesTheFileJoinedToItsFolderByABackslash) {
  struct Case {
    const char* name;
    QString text;
    QString path;
  } cases[] = {
      {"jet text",
       QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/dv\\db.mdb;Persist "
                      "Security Info=False"),
       QStringLiteral("/opt/dv/db.mdb")},
      {"last part", QStringLiteral("Provider=x;Data Source=/a b/c\\db.mdb"),
       QStringLiteral("/a b/c/db.mdb")},
      {"no data source", QStringLiteral("Provider=x;Persist Security Info=False"), QString()},
      {"semicolon in the folder",
       QStringLiteral("Provider=x;Data Source=/tmp/a;b\\db.mdb;Persist Security Info=False"),
       QStringLiteral("/tmp/a;b/db.mdb")},
      {"backslash in the folder",
       QStringLiteral("Provider=x;Data Source=/tmp/x\\y\\db.mdb;Persist Security Info=False"),
       QStringLiteral("/tmp/x\\y/db.mdb")},
      {"both, other letter case",
       QStringLiteral("Provider=x;Data Source=/t;m\\p\\db.mdb;persist security info=False"),
       QStringLiteral("/t;m\\p/db.mdb")},
      {"another setting last", QStringLiteral("Provider=x;Data Source=/a;b\\db.mdb;Mode=Read"),
       QStringLiteral("/a;b/db.mdb")},
  };
  // EXPECT rather than ASSERT, so that one wrong case does not hide those after it; the case's
  // name tells which one failed.
  for (const Case& c : cases)
    EXPECT_EQ(Connection::PathFromConnectionText(c.text), c.path) << c.name;
}

// On Linux a backslash is an ordinary character in a file name, so a;b\c is one folder directly
// under dir_. The database is made through its plain path and then opened through the connection
// text, so both ways must arrive at the same file.
TEST_F(DataTest, DatabaseInAFolderWithSemicolonAndBackslashOpens) {
  const QString folder = dir_.filePath(QStringLiteral("a;b\\c"));
  ASSERT_TRUE(QDir().mkpath(folder));
  QString error;
  ASSERT_TRUE(Schema::CreateDatabase(folder + QStringLiteral("/db.mdb"), &error))
      << error.toStdString();
  // The row is put in by the plain path, past source_: reading it back below shows that the
  // connection text led to this very file and not to another one.
  Sql(folder + QStringLiteral("/db.mdb"), QStringLiteral("INSERT INTO Driver (Name) VALUES ('a')"));
  source_.SetConnectionString(
      QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1\\db.mdb;Persist "
                     "Security Info=False")
          .arg(folder));
  source_.SetRecordSource(Queries::Drivers);
  ASSERT_TRUE(source_.Refresh());
  EXPECT_EQ(source_.Field(QStringLiteral("Name")), QStringLiteral("a"));
}

// Write-ahead mode is stored in the database file, so asking for it here shows what creation left
// behind.
TEST_F(DataTest, EmptyDatabaseHasTheThreeTablesInWalMode) {
  EXPECT_EQ(Exec(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
  // ChangeLog stands beside the three tables of records. The filter leaves out the tables SQLite
  // keeps for itself, whose names begin with sqlite_.
  EXPECT_EQ(Exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT "
                                "LIKE 'sqlite_%' ORDER BY name")),
            QStringLiteral("ChangeLog\nDriver\nMoshtarak\nService"));
  // The query loaded last, Services, stays in source_ and is the one the column checks below look
  // at.
  for (const QString& query : {Queries::Subscribers, Queries::Drivers, Queries::Services}) {
    Load(source_, query);
    EXPECT_EQ(source_.RecordCount(), 0);
  }
  // The columns are known even though the query gave no row, so a list can show its headings over
  // an empty table.
  EXPECT_EQ(source_.ColumnCount(), 6);
  EXPECT_EQ(source_.ColumnName(0), QStringLiteral("ServiceID"));
}

// The file already there is no database at all, so the refusal must come from its existing, not
// from its contents. Reading the bytes back shows it was neither emptied nor overwritten, and the
// error has to name the path so that the user knows which file is meant.
TEST_F(DataTest, CreateRefusesAnExistingFileAndLeavesItUnchanged) {
  const QString other = dir_.filePath(QStringLiteral("other.mdb"));
  QFile file(other);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("keep me");
  file.close();
  QString error;
  EXPECT_FALSE(Schema::CreateDatabase(other, &error));
  EXPECT_TRUE(error.contains(other)) << error.toStdString();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("keep me"));
}

// The order of the cases matters: the first makes fresh.mdb and the second needs it to be there.
// Exit code 1 means that the work was refused, 2 that the arguments were wrong, and then standard
// error holds the usage text.
TEST_F(DataTest, ToolCreatesRefusesAndExplainsItsArguments) {
  const QString tool = QStringLiteral(DV_TOOL);  // the build's dorvanta-db
  ASSERT_TRUE(QFile::exists(tool)) << DV_TOOL;
  const QString fresh = dir_.filePath(QStringLiteral("fresh.mdb"));
  struct Case {
    const char* name;
    QStringList arguments;
    int exitCode;
    QString stderrHas;
  } cases[] = {
      {"creates", {QStringLiteral("create"), fresh}, 0, QString()},
      {"refuses the file it made", {QStringLiteral("create"), fresh}, 1, fresh},
      {"no arguments", {}, 2, QStringLiteral("usage")},
      {"unknown verb", {QStringLiteral("export"), fresh}, 2, QStringLiteral("usage")},
      {"extra argument", {QStringLiteral("create"), fresh, fresh}, 2, QStringLiteral("usage")},
  };
  for (const Case& c : cases) {
    QProcess process;
    process.start(tool, c.arguments);
    // Its end, however long a busy machine takes (ctest's time-out is the bound).
    ASSERT_TRUE(process.waitForFinished(-1))
        << c.name << ": " << process.errorString().toStdString();
    // The exit code means something only after a normal exit, so a crash of the tool has to stop
    // the test before the code is compared.
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << c.name;
    EXPECT_EQ(process.exitCode(), c.exitCode) << c.name;
    // An empty stderrHas is contained in any output, so the case that creates the file is judged
    // by its exit code alone.
    EXPECT_TRUE(QString::fromLocal8Bit(process.readAllStandardError()).contains(c.stderrHas))
        << c.name;
  }
  // The file must still be a working database after the refused second create; the count also
  // proves that the Driver table exists and is empty.
  EXPECT_EQ(Sql(fresh, QStringLiteral("SELECT count(*) FROM Driver")), QStringLiteral("0"));
}

// The record source's promises on both engines.
DV_ON_BOTH_ENGINES(EngineTest);

// With no rows the current row is -1, and whatever needs a current row answers false instead of
// touching row 0.
TEST_P(EngineTest, QueryWithoutRowsHasNoCurrentRow) {
  Load(source_, Queries::Subscribers);
  EXPECT_EQ(source_.RecordCount(), 0);
  EXPECT_EQ(source_.CurrentRow(), -1);
  // The variable starts with a value so that the check can tell a cleared result from an untouched
  // one: a failed ReadField must empty it, or a caller would show the text of an earlier row.
  QString value = QStringLiteral("stale");
  EXPECT_FALSE(source_.ReadField(QStringLiteral("Name"), &value));
  EXPECT_EQ(value, QString());
  EXPECT_EQ(source_.LastFailure(), DbFailure::NoCurrentRow);
  EXPECT_FALSE(source_.SetField(QStringLiteral("Name"), QStringLiteral("x")));
  EXPECT_FALSE(source_.Update());
  EXPECT_FALSE(source_.Delete());
  EXPECT_FALSE(source_.MoveLast());
}

// A new row counts in RecordCount before it is written, 2 + 1 = 3, but lives only in the snapshot.
// Refresh throws it away together with unwritten field changes and goes back to row 0.
TEST_P(EngineTest, RefreshDropsTheNewRowAndPendingChangesWithoutWriting) {
  AddSubscribers({QStringLiteral("احمد"), QStringLiteral("بیژن")});
  Load(source_, Queries::Subscribers);

  ASSERT_TRUE(source_.AddNew());
  EXPECT_TRUE(source_.IsNewRow());
  EXPECT_EQ(source_.RecordCount(), 3);
  EXPECT_TRUE(source_.SetField(QStringLiteral("Name"), QStringLiteral("تازه")));
  ASSERT_TRUE(source_.Refresh());
  EXPECT_EQ(source_.RecordCount(), 2);
  EXPECT_EQ(source_.CurrentRow(), 0);
  EXPECT_FALSE(source_.IsNewRow());

  // Field gives the pending value as soon as it is set, before any Update; after the Refresh the
  // stored name is back, and the query at the end shows that neither change reached the table.
  ASSERT_TRUE(source_.SetField(QStringLiteral("Name"), QStringLiteral("عوض")));
  EXPECT_EQ(source_.Field(QStringLiteral("Name")), QStringLiteral("عوض"));
  ASSERT_TRUE(source_.Refresh());
  EXPECT_EQ(source_.Field(QStringLiteral("Name")), QStringLiteral("احمد"));
  EXPECT_EQ(Exec(QStringLiteral("SELECT Name FROM Moshtarak ORDER BY ID")),
            QStringLiteral("احمد\nبیژن"));
}

// A pending value is kept with the row it was set on, not with the current position. Tel of row 0
// becomes 999, row 1 still reads 021, and on the way back 999 is there again. Update then writes
// the row that is current at that moment, row 0.
TEST_P(EngineTest, PendingChangesBelongToTheirRowWhileTheCurrentRowMoves) {
  AddSubscribers({QStringLiteral("a"), QStringLiteral("b")});
  Load(source_, Queries::Subscribers);
  source_.SetField(QStringLiteral("Tel"), QStringLiteral("999"));
  source_.SetCurrentRow(1);
  EXPECT_EQ(source_.Field(QStringLiteral("Tel")), QStringLiteral("021"));
  source_.SetCurrentRow(0);
  EXPECT_EQ(source_.Field(QStringLiteral("Tel")), QStringLiteral("999"));
  ASSERT_TRUE(source_.Update());
  EXPECT_EQ(Exec(QStringLiteral("SELECT Tel FROM Moshtarak ORDER BY ID")),
            QStringLiteral("999\n021"));
}

// Only Name and Date are set, yet after Update the row also shows what the database filled in: the
// key 1 and the default 0 of Vaziyat. Without that read-back, a later Update or Delete of the row
// would have no key to go by. Car has no value and reads empty.
TEST_P(EngineTest, UpdateOfANewRowShowsItsKeyAndDefaults) {
  Load(source_, Queries::Drivers);
  ASSERT_TRUE(source_.AddNew());
  source_.SetField(QStringLiteral("Name"), QStringLiteral("رضا"));
  source_.SetField(QStringLiteral("Date"), QStringLiteral("1405/10/01"));
  ASSERT_TRUE(source_.Update());
  EXPECT_FALSE(source_.IsNewRow());
  EXPECT_EQ(source_.Field(QStringLiteral("ID")), QStringLiteral("1"));
  EXPECT_EQ(source_.Field(QStringLiteral("Vaziyat")), QStringLiteral("0"));
  EXPECT_FALSE(source_.FieldBool(QStringLiteral("Vaziyat")));
  EXPECT_EQ(source_.Field(QStringLiteral("Car")), QString());

  // Listed at once among the free drivers.
  Connection other;
  // This record source has a connection of its own, so it can find the driver only if Update has
  // committed the row.
  RecordSource free(other);
  Load(free, Queries::FreeDrivers);
  EXPECT_EQ(Column(free, QStringLiteral("Name")), QStringList{QStringLiteral("رضا")});

  // Once Vaziyat is true the driver must drop out of the free drivers, but free holds its old
  // snapshot until its own Refresh.
  ASSERT_TRUE(source_.SetField(QStringLiteral("Vaziyat"), true));
  ASSERT_TRUE(source_.Update());
  EXPECT_TRUE(source_.FieldBool(QStringLiteral("Vaziyat")));
  ASSERT_TRUE(free.Refresh());
  EXPECT_EQ(free.RecordCount(), 0);
}

// Keys 1 and 2 exist, so the new row gets 3. After it is deleted the highest key left is 2, yet
// the next row must get 4: a plain SQLite row id would be the highest plus one, 3 again, and
// anything that still refers to the deleted row would then point to a stranger.
TEST_P(EngineTest, NewRowIsTheLastAfterRefreshAndItsKeyIsNeverReused) {
  AddSubscribers({QStringLiteral("a"), QStringLiteral("b")});
  Load(source_, Queries::Subscribers);
  ASSERT_TRUE(source_.AddNew());
  source_.SetField(QStringLiteral("Name"), QStringLiteral("c"));
  ASSERT_TRUE(source_.Update());
  ASSERT_TRUE(source_.Refresh());
  ASSERT_TRUE(source_.MoveLast());
  EXPECT_EQ(source_.Field(QStringLiteral("ID")), QStringLiteral("3"));
  EXPECT_EQ(source_.Field(QStringLiteral("Name")), QStringLiteral("c"));

  ASSERT_TRUE(source_.Delete());
  EXPECT_EQ(source_.RecordCount(), 2);
  EXPECT_EQ(Exec(QStringLiteral("SELECT count(*) FROM Moshtarak")), QStringLiteral("2"));
  ASSERT_TRUE(source_.AddNew());
  source_.SetField(QStringLiteral("Name"), QStringLiteral("d"));
  ASSERT_TRUE(source_.Update());
  EXPECT_EQ(source_.Field(QStringLiteral("ID")), QStringLiteral("4"));
}

// Exec puts a bar between columns, a line break between rows, and the word NULL for a missing
// value. That lets the one comparison prove two things: rows 1 and 3 keep their NULL address, and
// Tel of row 2, which was not set, keeps 021.
TEST_P(EngineTest, UpdateChangesOnlyTheCurrentRow) {
  AddSubscribers({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  Load(source_, Queries::Subscribers);
  source_.SetCurrentRow(1);
  source_.SetField(QStringLiteral("Name"), QStringLiteral("B"));
  source_.SetField(QStringLiteral("Address"), QStringLiteral("تهران"));
  ASSERT_TRUE(source_.Update());
  EXPECT_EQ(source_.CurrentRow(), 1);
  EXPECT_EQ(Exec(QStringLiteral("SELECT ID, Name, Tel, Address FROM Moshtarak ORDER BY ID")),
            QStringLiteral("1|a|021|NULL\n2|B|021|تهران\n3|c|021|NULL"));
}

// The names c, a, b get the keys 1, 2, 3. Sorted by name, row 1 is b with key 3, so position and
// key differ and a delete by position would hit the wrong record. The snapshot then lists a, c and
// the table, in key order, c, a.
TEST_P(EngineTest, DeleteRemovesTheCurrentRowFromDatabaseAndSnapshot) {
  AddSubscribers({QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")});
  Load(source_, Queries::Subscribers);
  ASSERT_TRUE(source_.Sort(QStringLiteral("Name")));  // a b c
  ASSERT_TRUE(source_.SetCurrentRow(1));
  ASSERT_TRUE(source_.Delete());
  EXPECT_EQ(Column(source_, QStringLiteral("Name")),
            (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
  EXPECT_EQ(Exec(QStringLiteral("SELECT Name FROM Moshtarak ORDER BY ID")), QStringLiteral("c\na"));

  // A row that was never written leaves the database alone.
  ASSERT_TRUE(source_.AddNew());
  ASSERT_TRUE(source_.Delete());
  EXPECT_EQ(source_.RecordCount(), 2);
  EXPECT_EQ(Exec(QStringLiteral("SELECT count(*) FROM Moshtarak")), QStringLiteral("2"));

  // Sorted rows are written by their own key.
  ASSERT_TRUE(source_.SetCurrentRow(0));
  source_.SetField(QStringLiteral("Tel"), QStringLiteral("1"));
  ASSERT_TRUE(source_.Update());
  EXPECT_EQ(Exec(QStringLiteral("SELECT Name FROM Moshtarak WHERE Tel='1'")), QStringLiteral("a"));
}

// SetRecordSource only notes the query and its bound value. The rows on show stay as they were,
// still 2, until Refresh runs the new query and leaves the single row with key 2.
TEST_P(EngineTest, NewQueryTakesEffectAtTheNextRefresh) {
  AddSubscribers({QStringLiteral("a"), QStringLiteral("b")});
  Load(source_, Queries::Subscribers);
  source_.SetRecordSource(Queries::SubscriberById, QStringLiteral("2"));
  EXPECT_EQ(source_.RecordCount(), 2);
  ASSERT_TRUE(source_.Refresh());
  EXPECT_EQ(source_.RecordCount(), 1);
  EXPECT_EQ(source_.Field(QStringLiteral("Name")), QStringLiteral("b"));
}

// A record source is a snapshot: neither RecordCount nor Find looks into the database, so a row
// committed over another connection cannot be found before Refresh.
TEST_P(EngineTest, RowsWrittenElsewhereShowOnlyAfterRefresh) {
  AddSubscribers({QStringLiteral("a")});
  Load(source_, Queries::Subscribers);
  Connection other;
  RecordSource writer(other);
  Load(writer, Queries::Subscribers);
  ASSERT_TRUE(writer.AddNew());
  writer.SetField(QStringLiteral("Name"), QStringLiteral("b"));
  ASSERT_TRUE(writer.Update());

  EXPECT_EQ(source_.RecordCount(), 1);
  EXPECT_FALSE(source_.Find(QStringLiteral("Name"), QStringLiteral("b")));
  // The failed Find left no current row; Refresh both brings in the new row and sets a current row
  // again.
  ASSERT_TRUE(source_.Refresh());
  EXPECT_EQ(Column(source_, QStringLiteral("Name")),
            (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_P(EngineTest, FindComparesWholeValuesForwardFromTheCurrentRow) {
  AddSubscribers({QStringLiteral("علی"), QStringLiteral("علی رضا"), QStringLiteral("رضا"),
                  QStringLiteral("علی"), QStringLiteral("")});
  // The five rows x get the keys 6 to 10, so key 7 is row 6 counted from 0, and 11 is just above
  // the last key. They also give the search for a capital X something it must not match.
  for (int i = 0; i < 5; ++i) Exec(QStringLiteral("INSERT INTO Moshtarak (Name) VALUES ('x')"));
  struct Case {
    const char* name;
    int from;
    const char* field;
    QString value;
    int found;  // row, or -1
  } cases[] = {
      {"current row first", 0, "Name", QStringLiteral("علی"), 0},
      {"forward from the current row", 1, "Name", QStringLiteral("علی"), 3},
      {"no match after it", 4, "Name", QStringLiteral("علی"), -1},
      {"whole value only", 0, "Name", QStringLiteral("رض"), -1},
      {"empty value", 0, "Name", QString(), 4},
      {"letter case counts", 0, "Name", QStringLiteral("X"), -1},
      {"key as a number", 0, "ID", QStringLiteral("7"), 6},
      {"leading zeros", 0, "ID", QStringLiteral("007"), 6},
      {"key above the last", 0, "ID", QStringLiteral("11"), -1},
      {"key that is no number", 0, "ID", QStringLiteral("7a"), -1},
      {"key as a text", 0, "ID", QStringLiteral("' OR 1=1 --"), -1},
  };
  Load(source_, Queries::Subscribers);
  for (const Case& c : cases) {
    // A search that found nothing leaves the current row at -1, so each case begins with a fresh
    // read and then its own starting row.
    ASSERT_TRUE(source_.Refresh());
    ASSERT_TRUE(source_.SetCurrentRow(c.from));
    EXPECT_EQ(source_.Find(QString::fromLatin1(c.field), c.value), c.found >= 0) << c.name;
    EXPECT_EQ(source_.CurrentRow(), c.found) << c.name;
    // After a failed search, reading must fail as well. If the earlier row stayed current, a
    // caller that overlooked the false would go on with the wrong record.
    if (c.found < 0) {
      QString value;
      EXPECT_FALSE(source_.ReadField(QStringLiteral("Name"), &value)) << c.name;
      EXPECT_EQ(source_.Field(QStringLiteral("ID")), QString()) << c.name;
    }
  }
}

// How the bound value is compared depends on the query. For a key it is a number, so 002 selects
// row 2 and a text that is no number selects nothing. For a name it is text, so the drivers 007
// and 7 stay two different people.
TEST_P(EngineTest, BoundValueSelectsByNumberOrByWholeText) {
  AddSubscribers({QStringLiteral("a"), QStringLiteral("b")});
  Exec(QStringLiteral("INSERT INTO Driver (Name) VALUES ('007'), ('7')"));
  struct Case {
    const char* name;
    QString query, value;
    QStringList ids;
  } cases[] = {
      {"key", Queries::SubscriberById, QStringLiteral("2"), {QStringLiteral("2")}},
      {"key with leading zeros",
       Queries::SubscriberById,
       QStringLiteral("002"),
       {QStringLiteral("2")}},
      {"key that is no number", Queries::SubscriberById, QStringLiteral("2 OR 1=1"), {}},
      {"empty key", Queries::SubscriberById, QString(), {}},
      {"name digits as text", Queries::DriversByName, QStringLiteral("007"), {QStringLiteral("1")}},
      {"other name digits", Queries::DriversByName, QStringLiteral("7"), {QStringLiteral("2")}},
  };
  for (const Case& c : cases) {
    RecordSource source(connection_);
    Load(source, c.query, c.value);
    QStringList ids;
    for (int row = 0; row < source.RecordCount(); ++row) ids << source.FieldAt(row, 0);
    EXPECT_EQ(ids, c.ids) << c.name;
  }
}

// The day's sheet's groups come in the file's order on both engines: no
// value first, then by character code (Latin before Persian letters, capitals
// before small ones, a zero-width non-joiner after the letters), even on a
// server whose database was made in the Persian locale, whose order differs
// in each of these. The rows are written out of order, so that neither
// engine finds them in order.
TEST_P(EngineTest, TheDaysGroupsComeInTheFilesOrderWhateverTheServersLocale) {
  // PostgreSQL allows a locale other than the template's only when the new database is copied from
  // template0, hence the first words of these options.
  Fresh(QStringLiteral("TEMPLATE template0 LOCALE_PROVIDER icu ICU_LOCALE 'fa-IR' LOCALE 'C'"));
  const QString day = QStringLiteral("1405/10/01");
  const QStringList trips = {
      QStringLiteral("('گلی', '07:00', '08:00')"),
      QStringLiteral("('ali', '9:05', '10:00')"),
      QStringLiteral("('لادن', '10:00', NULL)"),
      QStringLiteral("('گلی', '07:00', NULL)"),
      QStringLiteral("(NULL, '11:00', '')"),
      QStringLiteral("('علی\u200Cرضا', '08:00', '')"),
      QStringLiteral("('Bahram', '9:05', '10:00')"),
      QStringLiteral("('گلی', '07:00', '')"),
      QStringLiteral("('علیرضا', '08:00', '')"),
      QStringLiteral("('لادن', '9:05', NULL)"),
      QStringLiteral("('گلی', '07:00', '')"),
      QStringLiteral("('ali', '10:00', '10:30')"),
  };
  // Each trip lacks its date: the closing bracket is cut off and the day added, so ('ali', '9:05',
  // '10:00') becomes ('ali', '9:05', '10:00', '1405/10/01'). Beside each one goes a trip of the
  // following day, which the query must leave out.
  for (const QString& trip : trips)
    Exec(QStringLiteral("INSERT INTO Service (DriverName, GetTime, BackTime, ServiceDate) "
                        "VALUES %1; INSERT INTO Service (DriverName, ServiceDate) VALUES ('x', "
                        "'1405/10/02')")
             .arg(trip.chopped(1) + QStringLiteral(", '") + day + QStringLiteral("')")));
  Load(source_, Queries::ServicesOfDay, day);
  QStringList groups;
  // A group is written as its columns joined by bars, the number of trips last. The four trips of
  // گلی at 07:00 make three groups: NULL once, the empty text twice, 08:00 once, in that order.
  // Times are ordered as text as well, so 10:00 comes before 9:05.
  for (int row = 0; row < source_.RecordCount(); ++row) {
    QStringList fields;
    for (int c = 0; c < source_.ColumnCount(); ++c) fields << source_.FieldAt(row, c);
    groups << fields.join(u'|');
  }
  // No value and the empty text read alike; the counts tell the groups apart.
  EXPECT_EQ(groups,
            QStringList({QStringLiteral("|11:00||1"), QStringLiteral("Bahram|9:05|10:00|1"),
                         QStringLiteral("ali|10:00|10:30|1"), QStringLiteral("ali|9:05|10:00|1"),
                         QStringLiteral("علیرضا|08:00||1"), QStringLiteral("علی\u200Cرضا|08:00||1"),
                         QStringLiteral("لادن|10:00||1"), QStringLiteral("لادن|9:05||1"),
                         QStringLiteral("گلی|07:00||1"), QStringLiteral("گلی|07:00||2"),
                         QStringLiteral("گلی|07:00|08:00|1")}));
}

// The last name holds a tab, a line break and the characters \N, which PostgreSQL's COPY text
// format reads as NULL. Every name has to come back exactly as it was set, whichever way the
// engine's values travel.
TEST_P(EngineTest, SqlCharactersInNamesAreOrdinaryData) {
  const QStringList names = {QStringLiteral("O'Brien"),
                             QStringLiteral("say \"hi\""),
                             QStringLiteral("1; DROP TABLE Driver"),
                             QStringLiteral("100%_"),
                             QStringLiteral("نادر' OR '1'='1"),
                             QStringLiteral("tab\there\\N\nline")};
  Load(source_, Queries::Drivers);
  for (const QString& name : names) {
    ASSERT_TRUE(source_.AddNew());
    source_.SetField(QStringLiteral("Name"), name);
    ASSERT_TRUE(source_.Update()) << name.toStdString();
  }
  ASSERT_TRUE(source_.Refresh());
  EXPECT_EQ(Column(source_, QStringLiteral("Name")), names);
  for (const QString& name : names) {
    // Find searches forward only, so each round goes back to the first row first.
    ASSERT_TRUE(source_.Refresh());
    EXPECT_TRUE(source_.Find(QStringLiteral("Name"), name)) << name.toStdString();
    EXPECT_EQ(source_.Field(QStringLiteral("Name")), name);

    RecordSource lookup(connection_);
    Load(lookup, Queries::DriversByName, name);
    EXPECT_EQ(lookup.RecordCount(), 1) << name.toStdString();
    EXPECT_EQ(lookup.Field(QStringLiteral("Name")), name);
  }
  // One row for each name, in a table that is still there: none of the names was run as a
  // statement.
  EXPECT_EQ(Exec(QStringLiteral("SELECT count(*) FROM Driver")), QString::number(names.size()));
}

// Two drivers may share a name, and the lookup then gives both with the lower key first. Update
// goes by the key of the current row and not by the name looked up, so only driver 1 becomes busy.
TEST_P(EngineTest, LookupOfASharedDriverNameTakesTheFirst) {
  Exec(QStringLiteral("INSERT INTO Driver (Name, Car) VALUES ('حسن', 'پیکان'), ('حسن', 'پراید')"));
  Load(source_, Queries::DriversByName, QStringLiteral("حسن"));
  ASSERT_EQ(source_.RecordCount(), 2);
  EXPECT_EQ(source_.Field(QStringLiteral("ID")), QStringLiteral("1"));
  ASSERT_TRUE(source_.SetField(QStringLiteral("Vaziyat"), true));
  ASSERT_TRUE(source_.Update());
  EXPECT_EQ(Exec(QStringLiteral("SELECT ID, Vaziyat FROM Driver ORDER BY ID")),
            QStringLiteral("1|1\n2|0"));
}

// The rows are written in the order of this table, so their ServiceID runs from 1 to 10 and the
// expected lists below can be checked against it by hand.
TEST_P(EngineTest, SortUsesPersianOrderNumbersAndEmptyFirstAndRefreshUndoesIt) {
  struct Row {
    QString code, driver, time;
  };
  const Row rows[] = {
      {QStringLiteral("10"), QStringLiteral("گودرز"), QStringLiteral("10:00")},
      {QStringLiteral("9"), QStringLiteral("پرویز"), QStringLiteral("9:05")},
      {QStringLiteral("100"), QStringLiteral("زهره"), QString()},
      {QStringLiteral("2"), QStringLiteral("چنگیز"), QStringLiteral("23:59")},
      {QString(), QStringLiteral("ژاله"), QStringLiteral("00:10")},
      {QStringLiteral("9"), QStringLiteral("بهرام"), QStringLiteral("9:05")},
      {QStringLiteral("11"), QStringLiteral("جواد"), QStringLiteral("9:5")},
      {QStringLiteral("12"), QString(), QStringLiteral("12:00")},
      {QStringLiteral("13"), QStringLiteral("کاوه"), QStringLiteral("12:00")},
      {QStringLiteral("14"), QStringLiteral("پرویز"), QStringLiteral("1:00")},
  };
  Load(source_, Queries::Services);
  for (const Row& row : rows) {
    ASSERT_TRUE(source_.AddNew());
    // An empty code or driver is not set at all, so those fields keep what the database gives a
    // row without them; such rows must come first in the sort.
    if (!row.code.isEmpty()) source_.SetField(QStringLiteral("MoshtarakCode"), row.code);
    if (!row.driver.isEmpty()) source_.SetField(QStringLiteral("DriverName"), row.driver);
    source_.SetField(QStringLiteral("GetTime"), row.time);
    ASSERT_TRUE(source_.Update());
  }
  ASSERT_TRUE(source_.Refresh());
  // MoshtarakCode must sort as a number: service 5 without a code, then 2, 9, 9, 10, 11, 12, 13,
  // 14, 100, which are the services 5 4 2 6 1 7 8 9 10 3. Compared as text, 10 and 100 would come
  // before 2.
  struct Case {
    const char* field;
    QStringList serviceIds;
  } cases[] = {
      // empty, then ب پ پ ج چ ز ژ ک گ (ties keep the query's order)
      {"DriverName", QString("8 6 2 10 7 4 3 5 9 1").split(' ')},
      // empty first, then 1:00 < 9:05 = 9:05 < 9:5 < 10:00 < 12:00 ...
      {"GetTime", QString("3 5 10 2 6 7 1 8 9 4").split(' ')},
      {"MoshtarakCode", QString("5 4 2 6 1 7 8 9 10 3").split(' ')},
  };
  // The sorts follow one another without a Refresh between them, yet ties go back to the query's
  // order, not to the order on show: sorting by driver puts service 6 before 2, and sorting by
  // time then lists 2 before 6, both at 9:05.
  for (const Case& c : cases) {
    // The current row must follow its record, not its position. In the first case row 2 is service
    // 3, which the sort moves to another place, and it has to be current still.
    ASSERT_TRUE(source_.SetCurrentRow(2));
    const QString current = source_.Field(QStringLiteral("ServiceID"));
    ASSERT_TRUE(source_.Sort(QString::fromLatin1(c.field)));
    EXPECT_EQ(Column(source_, QStringLiteral("ServiceID")), c.serviceIds) << c.field;
    EXPECT_EQ(source_.Field(QStringLiteral("ServiceID")), current) << c.field;
  }
  // Sorting changes only the snapshot, so a new read brings back the order of the query.
  ASSERT_TRUE(source_.Refresh());
  EXPECT_EQ(Column(source_, QStringLiteral("ServiceID")),
            QString("1 2 3 4 5 6 7 8 9 10").split(' '));
  EXPECT_FALSE(source_.Sort(QStringLiteral("NoSuchField")));
  EXPECT_EQ(source_.LastFailure(), DbFailure::NotFound);
}

// A wrong field name has its own failure, NotFound, so that a caller can tell it from a field that
// is merely empty. Letter case does not count in names: name reads the column Name.
TEST_P(EngineTest, UnknownFieldReadsEmptyAndIsReported) {
  AddSubscribers({QStringLiteral("a")});
  Load(source_, Queries::Subscribers);
  QString value;
  EXPECT_FALSE(source_.ReadField(QStringLiteral("Phone"), &value));
  EXPECT_EQ(source_.LastFailure(), DbFailure::NotFound);
  EXPECT_FALSE(source_.SetField(QStringLiteral("Phone"), QStringLiteral("1")));
  EXPECT_EQ(source_.Field(QStringLiteral("name")), QStringLiteral("a"));  // any letter case
}

// A guarded write changes the row only while its field still holds the value
// given, tested by the write itself; otherwise it writes nothing, keeps the
// record source as it was, and leaves the group to its caller.
TEST_P(EngineTest, GuardedWritesHappenOnlyWhileTheFieldHoldsItsValue) {
  // An empty required value means that the field must have no value, and both NULL and the empty
  // text satisfy it; a required text is met only by the same text.
  struct Case {
    const char* name;
    const char* stored;  // BackTime of the row when it is written (SQL)
    QString required;
    bool written;
  } cases[] = {
      {"NULL is empty", "NULL", QString(), true},
      {"the empty text is empty", "''", QString(), true},
      {"a value is not empty", "'09:30'", QString(), false},
      {"the same value", "'09:30'", QStringLiteral("09:30"), true},
      {"another value", "'09:31'", QStringLiteral("09:30"), false},
      {"NULL is no value", "NULL", QStringLiteral("09:30"), false},
  };
  // Deleting and updating go through the same cases, since both writes have to apply the guard in
  // the same way.
  for (bool remove : {false, true}) {
    for (const Case& c : cases) {
      const std::string name = std::string(remove ? "delete, " : "update, ") + c.name;
      Fresh();
      Exec(
          QStringLiteral("INSERT INTO Service (DriverName) VALUES ('a'); INSERT INTO Service "
                         "(DriverName) VALUES ('b')"));
      Connection desk;  // of this database
      // This source_ hides the fixture's member of the same name, so the rest of the loop works on
      // desk, the connection opened after Fresh made this round's database.
      RecordSource source_(desk);
      Load(source_, Queries::Services);
      // Row 1 is b, the row that is changed behind this snapshot's back next. The snapshot still
      // holds the old BackTime, so only a guard tested in the database itself can give the
      // expected answers.
      ASSERT_TRUE(source_.SetCurrentRow(1));
      // Another desk writes the row after it was read.
      Exec(QStringLiteral("UPDATE Service SET BackTime=%1 WHERE DriverName='b'").arg(c.stored));
      bool wrote = false;
      // Transaction answers for the group and wrote for the guarded write. They are kept apart
      // because a guard that does not hold is no failure of the group: the function returns true
      // and the group commits either way.
      const bool group = source_.Transaction([&] {
        if (remove) {
          wrote = source_.DeleteIf(QStringLiteral("BackTime"), c.required);
        } else {
          source_.SetField(QStringLiteral("DriverName"), QStringLiteral("c"));
          wrote = source_.UpdateIf(QStringLiteral("BackTime"), c.required);
        }
        return true;  // the group commits whatever the guard found
      });
      EXPECT_TRUE(group) << name;
      EXPECT_EQ(wrote, c.written) << name;
      // Changed tells a caller that someone else altered the row, so it can ask for a new read
      // instead of reporting a database error.
      EXPECT_EQ(source_.LastFailure(), c.written ? DbFailure::None : DbFailure::Changed) << name;
      const QString left = Exec(QStringLiteral("SELECT DriverName FROM Service ORDER BY ServiceID"))
                               .replace('\n', ',');
      EXPECT_EQ(left, !c.written ? QStringLiteral("a,b")
                      : remove   ? QStringLiteral("a")
                                 : QStringLiteral("a,c"))
          << name;
      // After a refused write the row and its pending change are still there to try again. For the
      // update, Field gives the pending c while FieldAsRead gives b as it was read; the refused
      // delete had no change pending, so both give b.
      if (!c.written) {  // still listed, with its pending change
        EXPECT_EQ(source_.RecordCount(), 2) << name;
        EXPECT_EQ(source_.Field(QStringLiteral("DriverName")),
                  remove ? QStringLiteral("b") : QStringLiteral("c"))
            << name;
        EXPECT_EQ(source_.FieldAsRead(QStringLiteral("DriverName")), QStringLiteral("b")) << name;
      }
    }
  }
}

// A driver is sent only while still free, on either engine: the Boolean is
// required as read, 0.
TEST_P(EngineTest, ADriverIsMarkedBusyOnlyWhileStillFree) {
  // In the second round the driver becomes busy after the list was read, so the snapshot says 0
  // and the database 1.
  for (bool sentMeanwhile : {false, true}) {
    Fresh();
    Exec(QStringLiteral("INSERT INTO Driver (Name, Vaziyat) VALUES ('a', false)"));
    Connection desk;
    RecordSource drivers(desk);
    Load(drivers, Queries::Drivers);
    if (sentMeanwhile) Exec(QStringLiteral("UPDATE Driver SET Vaziyat=true"));
    ASSERT_TRUE(drivers.SetField(QStringLiteral("Vaziyat"), true));
    // Here the function returns the guard's own answer, so Transaction is true only if this desk
    // was the one to mark the driver.
    const bool sent =
        drivers.Transaction([&] { return drivers.UpdateIf(QStringLiteral("Vaziyat"), false); });
    EXPECT_EQ(sent, !sentMeanwhile);
    EXPECT_EQ(drivers.LastFailure(), sentMeanwhile ? DbFailure::Changed : DbFailure::None);
    // The value is 1 in both rounds, once written by this desk and once by the other, so sent and
    // LastFailure are what tell the two apart.
    EXPECT_EQ(Exec(QStringLiteral("SELECT Vaziyat FROM Driver")), QStringLiteral("1"));
  }
}

// A row that is gone is never written, whatever is required of it.
TEST_F(DataTest, AGuardedWriteOfARowThatIsGoneWritesNothing) {
  // The row is deleted after the load, so it remains in the snapshot with ServiceID 1. The guard
  // would hold there, but the write finds no row, and that is reported as Changed, just like a
  // different value.
  Exec(QStringLiteral("INSERT INTO Service (DriverName) VALUES ('a')"));
  Load(source_, Queries::Services);
  Exec(QStringLiteral("DELETE FROM Service"));
  EXPECT_FALSE(source_.DeleteIf(QStringLiteral("ServiceID"), QStringLiteral("1")));
  EXPECT_EQ(source_.LastFailure(), DbFailure::Changed);
  // The unknown field is what gets reported here, although the row is gone too.
  EXPECT_FALSE(source_.UpdateIf(QStringLiteral("NoSuchField"), QString()));
  EXPECT_EQ(source_.LastFailure(), DbFailure::NotFound);
}

// The trips as list holds them are those of a fresh read, on a connection
// of its own.
void ExpectAsReadAfresh(DataTest& test, const RecordSource& list, const std::string& what) {
  // A new connection has nothing kept from earlier reads, so its rows are the measure for the
  // list. Whole columns are compared in order, which catches a row in the wrong place as well as a
  // wrong value.
  Connection other;
  RecordSource fresh(other);
  test.Load(fresh, Queries::Services);
  for (const char* field : {"ServiceID", "DriverName", "GetTime", "BackTime"})
    EXPECT_EQ(DataTest::Column(list, QString::fromLatin1(field)),
              DataTest::Column(fresh, QString::fromLatin1(field)))
        << what << " " << field;
}

// What another desk commits reaches a kept list through the file's change
// log: a Refresh then shows exactly what a fresh read shows, reading only the
// rows that changed; a commit to another table leaves the rows as they are.
TEST_F(DataTest, ARefreshAfterAnotherDesksCommitShowsWhatAFreshReadShows) {
  // The expected reset is the one RowsAboutToReset announces. A commit to Driver must not cause
  // it, or a list of trips would be rebuilt for something it does not show.
  struct Case {
    const char* name;
    QStringList command;  // the other desk's, after the rows 1, 2, 3
    bool reset;           // the list's rows are read again
  } cases[] = {
      {"a trip added", {"add", "service", "DriverName=d", "GetTime=09:00"}, true},
      {"a trip changed", {"set", "service", "2", "BackTime=10:15"}, true},
      {"a trip deleted", {"delete", "service", "1"}, true},
      {"a driver added", {"add", "driver", "Name=x"}, false},
  };
  // Without the change log nothing tells which rows changed, so the list is read again whatever
  // was committed, a driver included.
  for (bool logged : {true, false}) {
    for (const Case& c : cases) {
      const std::string name = std::string(logged ? "" : "no change log, ") + c.name;
      Fresh();
      if (!logged) DropChangeLog();
      Exec(QStringLiteral("INSERT INTO Service (DriverName) VALUES ('a'), ('b'), ('c')"));
      Connection desk;  // of this file
      RecordSource list(desk);
      Load(list, Queries::Services);
      ASSERT_EQ(list.RecordCount(), 3) << name;
      EXPECT_FALSE(list.ChangedElsewhere()) << name;
      const QString answer = DeskChild::Run(path_, c.command);
      ASSERT_FALSE(answer.contains(QStringLiteral("failed"))) << answer.toStdString();
      // ChangedElsewhere says that something was committed, not that it concerns this list: it is
      // true for the added driver too, and Refresh then finds out whether the rows are affected.
      EXPECT_TRUE(list.ChangedElsewhere()) << name;
      // The spy is made after Load, so it counts only what the Refresh below does.
      QSignalSpy resets(&list, &RecordSource::RowsAboutToReset);
      ASSERT_TRUE(list.Refresh()) << name;
      // The condition groups as (c.reset or not logged): an added driver gives 0 resets with the
      // log and 1 without it.
      EXPECT_EQ(resets.count(), c.reset || !logged ? 1 : 0) << name;
      EXPECT_FALSE(list.ChangedElsewhere()) << name;
      ExpectAsReadAfresh(*this, list, name);
    }
  }
}

// The same on either engine, the other desk a connection of its own: what
// it commits is read by key (the server's notices carry the key), a commit
// to another table reads nothing. Also when the server gives the rows in
// another order than their key's (a row written again moves to the end of
// its table).
TEST_P(EngineTest, AKeptListReadsJustTheRowsAnotherDeskChanged) {
  struct Case {
    const char* name;
    const char* sql;
    bool reset;
  } cases[] = {
      {"a trip added", "INSERT INTO Service (DriverName, GetTime) VALUES ('d', '09:00')", true},
      {"a trip changed", "UPDATE Service SET BackTime='10:15' WHERE DriverName='b'", true},
      {"a trip deleted", "DELETE FROM Service WHERE DriverName='a'", true},
      {"a driver added", "INSERT INTO Driver (Name) VALUES ('x')", false},
  };
  for (bool moved : {false, true}) {
    for (const Case& c : cases) {
      const std::string name = std::string(moved ? "moved, " : "") + c.name;
      Fresh();
      // The trips are inserted one statement at a time, so a, b, c get their keys in that order.
      for (const char* driver : {"a", "b", "c"})
        Exec(QStringLiteral("INSERT INTO Service (DriverName) VALUES ('%1')").arg(driver));
      if (moved) Exec(QStringLiteral("UPDATE Service SET GetTime='08:00' WHERE DriverName='a'"));
      Connection desk;
      RecordSource list(desk);
      Load(list, Queries::Services);
      ASSERT_EQ(list.RecordCount(), 3) << name;
      Exec(QString::fromLatin1(c.sql));
      EXPECT_TRUE(list.ChangedElsewhere()) << name;
      QSignalSpy resets(&list, &RecordSource::RowsAboutToReset);
      // QueryReads counts the runs of the list's whole query. If it stays the same across Refresh
      // while a reset was announced, the changed rows were fetched by key and merged into the rows
      // already held.
      const uint64_t reads = list.QueryReads();
      ASSERT_TRUE(list.Refresh()) << name;
      EXPECT_EQ(resets.count(), c.reset ? 1 : 0) << name;
      EXPECT_EQ(list.QueryReads(), reads) << name;
      // And again, every row of the last read changed, the one it added too.
      for (const char* sql : {"", "UPDATE Service SET BackTime='11:00'"}) {
        // The empty entry runs nothing and only compares the list after the first Refresh. The
        // second changes all the trips at once, so rows merged in by that first Refresh must be
        // tracked as well as those of the original load.
        if (*sql) {
          Exec(QString::fromLatin1(sql));
          ASSERT_TRUE(list.Refresh()) << name;
          EXPECT_EQ(list.QueryReads(), reads) << name;
        }
        ExpectAsReadAfresh(*this, list, name + " " + sql);
      }
    }
  }
}

// A list read after another desk's commit holds that commit: it is not a
// change since, though the desk's connection was open before it.
TEST_P(EngineTest, AListReadAfterAnotherDesksCommitHoldsIt) {
  // Both lists share one connection, but each remembers for itself how far it has read. After b is
  // committed, second has read past that point and first has not, so the same question gets two
  // different answers.
  Exec(QStringLiteral("INSERT INTO Service (DriverName) VALUES ('a')"));
  Connection desk;
  RecordSource first(desk);
  Load(first, Queries::Services);
  Exec(QStringLiteral("INSERT INTO Service (DriverName) VALUES ('b')"));
  RecordSource second(desk);
  Load(second, Queries::Services);
  EXPECT_EQ(second.RecordCount(), 2);
  EXPECT_FALSE(second.ChangedElsewhere());
  EXPECT_TRUE(first.ChangedElsewhere());
}

// A log trimmed past the point a list read up to cannot say what changed:
// the list is read whole.
TEST_F(DataTest, AChangeLogTrimmedPastTheLastReadHasTheListReadWhole) {
  Exec(QStringLiteral("INSERT INTO Service (DriverName) VALUES ('a')"));
  RecordSource list(connection_);
  Load(list, Queries::Services);
  // The change to the trip comes first and is followed by 70000 new drivers, so it is the oldest
  // change since the list was read and the first to fall out of the log.
  Exec(
      QStringLiteral("UPDATE Service SET DriverName='b'; WITH RECURSIVE n(i) AS (SELECT 1 UNION "
                     "ALL SELECT i + 1 FROM n WHERE i < 70000) INSERT INTO Driver (Name) SELECT "
                     "i FROM n"));
  QSignalSpy resets(&list, &RecordSource::RowsAboutToReset);
  ASSERT_TRUE(list.Refresh());
  EXPECT_EQ(resets.count(), 1);
  // The new name shows that the change was not lost with its log entry; a list that trusted the
  // shortened log would still read a.
  EXPECT_EQ(list.Field(QStringLiteral("DriverName")), QStringLiteral("b"));
}

}  // namespace
