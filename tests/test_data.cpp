// The data layer over real database files in a temporary folder: the
// connection, the record source's operations and failures, the schema tool and
// the bound controls.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "data/Binding.h"
#include "data/Database.h"
#include "data/Queries.h"
#include "data/RecordSource.h"
#include "data/Schema.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs SQL through a connection of its own; returns the rows of the last
// statement, columns joined by '|', rows by '\n'.
QString Sql(const QString& path, const QString& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  QStringList rows;
  char* message = nullptr;
  const int rc = sqlite3_exec(
      db, sql.toUtf8().constData(),
      [](void* out, int n, char** values, char**) {
        QStringList row;
        for (int i = 0; i < n; ++i) row << QString::fromUtf8(values[i] ? values[i] : "NULL");
        static_cast<QStringList*>(out)->append(row.join(QLatin1Char('|')));
        return 0;
      },
      &rows, &message);
  EXPECT_EQ(rc, SQLITE_OK) << sql.toStdString() << ": " << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
  return rows.join(QLatin1Char('\n'));
}

class DataTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("db.mdb"));
    Fresh();
  }
  // A new empty database in place of the old one (for tables of cases).
  void Fresh() {
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path_ + QLatin1String(suffix));
    QString error;
    ASSERT_TRUE(Schema::CreateDatabase(path_, &error)) << error.toStdString();
  }

  // The connection text as start-up writes it: the folder joined with a backslash.
  QString ConnStr() const {
    return QStringLiteral(
               "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1\\db.mdb;Persist "
               "Security Info=False")
        .arg(dir_.path());
  }
  QString Exec(const QString& sql) const { return Sql(path_, sql); }

  // Points a record source at the database and runs the query.
  void Load(RecordSource& source, const QString& query) {
    source.SetConnectionString(ConnStr());
    source.SetRecordSource(query);
    ASSERT_TRUE(source.Refresh());
  }
  void Load(RecordSource& source, const QString& query, const QString& value) {
    source.SetConnectionString(ConnStr());
    source.SetRecordSource(query, value);
    ASSERT_TRUE(source.Refresh());
  }

  void AddSubscribers(const QStringList& names) {
    for (const QString& name : names) {
      QString quoted = name;
      quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
      Exec(QStringLiteral("INSERT INTO Moshtarak (Name, Tel) VALUES ('%1', '021')").arg(quoted));
    }
  }

  // The values of one field in the record source's present order.
  static QStringList Column(const RecordSource& source, const QString& field) {
    QStringList values;
    for (int row = 0; row < source.RecordCount(); ++row)
      values << source.FieldAt(row, source.ColumnIndex(field));
    return values;
  }

  QTemporaryDir dir_;
  QString path_;
  Connection connection_;
  RecordSource source_{connection_};
};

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
  for (const Case& c : cases)
    EXPECT_EQ(Connection::PathFromConnectionText(c.text), c.path) << c.name;
}

TEST_F(DataTest, DatabaseInAFolderWithSemicolonAndBackslashOpens) {
  const QString folder = dir_.filePath(QStringLiteral("a;b\\c"));
  ASSERT_TRUE(QDir().mkpath(folder));
  QString error;
  ASSERT_TRUE(Schema::CreateDatabase(folder + QStringLiteral("/db.mdb"), &error))
      << error.toStdString();
  Sql(folder + QStringLiteral("/db.mdb"), QStringLiteral("INSERT INTO Driver (Name) VALUES ('a')"));
  source_.SetConnectionString(
      QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1\\db.mdb;Persist "
                     "Security Info=False")
          .arg(folder));
  source_.SetRecordSource(Queries::Drivers);
  ASSERT_TRUE(source_.Refresh());
  EXPECT_EQ(source_.Field(QStringLiteral("Name")), QStringLiteral("a"));
}

TEST_F(DataTest, EmptyDatabaseHasTheThreeTablesInWalMode) {
  EXPECT_EQ(Exec(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
  EXPECT_EQ(Exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT "
                                "LIKE 'sqlite_%' ORDER BY name")),
            QStringLiteral("Driver\nMoshtarak\nService"));
  for (const QString& query : {Queries::Subscribers, Queries::Drivers, Queries::Services}) {
    Load(source_, query);
    EXPECT_EQ(source_.RecordCount(), 0);
  }
  EXPECT_EQ(source_.ColumnCount(), 6);
  EXPECT_EQ(source_.ColumnName(0), QStringLiteral("ServiceID"));
}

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

// The tool lies beside the tests' build folder.
QString ToolPath() {
  const QString dir = QCoreApplication::applicationDirPath();
  for (const QString& candidate :
       {dir + QStringLiteral("/dorvanta-db"), dir + QStringLiteral("/../dorvanta-db")})
    if (QFile::exists(candidate)) return candidate;
  return {};
}

TEST_F(DataTest, ToolCreatesRefusesAndExplainsItsArguments) {
  const QString tool = ToolPath();
  if (tool.isEmpty()) GTEST_SKIP() << "dorvanta-db not built";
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
      {"unknown verb", {QStringLiteral("import"), fresh}, 2, QStringLiteral("usage")},
      {"extra argument", {QStringLiteral("create"), fresh, fresh}, 2, QStringLiteral("usage")},
  };
  for (const Case& c : cases) {
    QProcess process;
    process.start(tool, c.arguments);
    ASSERT_TRUE(process.waitForFinished()) << c.name;
    EXPECT_EQ(process.exitCode(), c.exitCode) << c.name;
    EXPECT_TRUE(QString::fromLocal8Bit(process.readAllStandardError()).contains(c.stderrHas))
        << c.name;
  }
  EXPECT_EQ(Sql(fresh, QStringLiteral("SELECT count(*) FROM Driver")), QStringLiteral("0"));
}

TEST_F(DataTest, QueryWithoutRowsHasNoCurrentRow) {
  Load(source_, Queries::Subscribers);
  EXPECT_EQ(source_.RecordCount(), 0);
  EXPECT_EQ(source_.CurrentRow(), -1);
  QString value = QStringLiteral("stale");
  EXPECT_FALSE(source_.ReadField(QStringLiteral("Name"), &value));
  EXPECT_EQ(value, QString());
  EXPECT_EQ(source_.LastFailure(), DbFailure::NoCurrentRow);
  EXPECT_FALSE(source_.SetField(QStringLiteral("Name"), QStringLiteral("x")));
  EXPECT_FALSE(source_.Update());
  EXPECT_FALSE(source_.Delete());
  EXPECT_FALSE(source_.MoveLast());
}

TEST_F(DataTest, RefreshDropsTheNewRowAndPendingChangesWithoutWriting) {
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

  ASSERT_TRUE(source_.SetField(QStringLiteral("Name"), QStringLiteral("عوض")));
  EXPECT_EQ(source_.Field(QStringLiteral("Name")), QStringLiteral("عوض"));
  ASSERT_TRUE(source_.Refresh());
  EXPECT_EQ(source_.Field(QStringLiteral("Name")), QStringLiteral("احمد"));
  EXPECT_EQ(Exec(QStringLiteral("SELECT Name FROM Moshtarak ORDER BY ID")),
            QStringLiteral("احمد\nبیژن"));
}

TEST_F(DataTest, PendingChangesBelongToTheirRowWhileTheCurrentRowMoves) {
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

TEST_F(DataTest, UpdateOfANewRowShowsItsKeyAndDefaults) {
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
  RecordSource free(other);
  Load(free, Queries::FreeDrivers);
  EXPECT_EQ(Column(free, QStringLiteral("Name")), QStringList{QStringLiteral("رضا")});

  ASSERT_TRUE(source_.SetField(QStringLiteral("Vaziyat"), true));
  ASSERT_TRUE(source_.Update());
  EXPECT_TRUE(source_.FieldBool(QStringLiteral("Vaziyat")));
  ASSERT_TRUE(free.Refresh());
  EXPECT_EQ(free.RecordCount(), 0);
}

TEST_F(DataTest, NewRowIsTheLastAfterRefreshAndItsKeyIsNeverReused) {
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

TEST_F(DataTest, UpdateChangesOnlyTheCurrentRow) {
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

TEST_F(DataTest, DeleteRemovesTheCurrentRowFromDatabaseAndSnapshot) {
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

TEST_F(DataTest, NewQueryTakesEffectAtTheNextRefresh) {
  AddSubscribers({QStringLiteral("a"), QStringLiteral("b")});
  Load(source_, Queries::Subscribers);
  source_.SetRecordSource(Queries::SubscriberById, QStringLiteral("2"));
  EXPECT_EQ(source_.RecordCount(), 2);
  ASSERT_TRUE(source_.Refresh());
  EXPECT_EQ(source_.RecordCount(), 1);
  EXPECT_EQ(source_.Field(QStringLiteral("Name")), QStringLiteral("b"));
}

TEST_F(DataTest, RowsWrittenElsewhereShowOnlyAfterRefresh) {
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
  ASSERT_TRUE(source_.Refresh());
  EXPECT_EQ(Column(source_, QStringLiteral("Name")),
            (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(DataTest, FindComparesWholeValuesForwardFromTheCurrentRow) {
  AddSubscribers({QStringLiteral("علی"), QStringLiteral("علی رضا"), QStringLiteral("رضا"),
                  QStringLiteral("علی"), QStringLiteral("")});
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
    ASSERT_TRUE(source_.Refresh());
    ASSERT_TRUE(source_.SetCurrentRow(c.from));
    EXPECT_EQ(source_.Find(QString::fromLatin1(c.field), c.value), c.found >= 0) << c.name;
    EXPECT_EQ(source_.CurrentRow(), c.found) << c.name;
    if (c.found < 0) {
      QString value;
      EXPECT_FALSE(source_.ReadField(QStringLiteral("Name"), &value)) << c.name;
      EXPECT_EQ(source_.Field(QStringLiteral("ID")), QString()) << c.name;
    }
  }
}

TEST_F(DataTest, BoundValueSelectsByNumberOrByWholeText) {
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

TEST_F(DataTest, SqlCharactersInNamesAreOrdinaryData) {
  const QStringList names = {QStringLiteral("O'Brien"), QStringLiteral("say \"hi\""),
                             QStringLiteral("a; DROP TABLE Driver; --"), QStringLiteral("100%_"),
                             QStringLiteral("نادر' OR '1'='1")};
  Load(source_, Queries::Drivers);
  for (const QString& name : names) {
    ASSERT_TRUE(source_.AddNew());
    source_.SetField(QStringLiteral("Name"), name);
    ASSERT_TRUE(source_.Update()) << name.toStdString();
  }
  ASSERT_TRUE(source_.Refresh());
  EXPECT_EQ(Column(source_, QStringLiteral("Name")), names);
  for (const QString& name : names) {
    ASSERT_TRUE(source_.Refresh());
    EXPECT_TRUE(source_.Find(QStringLiteral("Name"), name)) << name.toStdString();
    EXPECT_EQ(source_.Field(QStringLiteral("Name")), name);

    RecordSource lookup(connection_);
    Load(lookup, Queries::DriversByName, name);
    EXPECT_EQ(lookup.RecordCount(), 1) << name.toStdString();
    EXPECT_EQ(lookup.Field(QStringLiteral("Name")), name);
  }
  EXPECT_EQ(Exec(QStringLiteral("SELECT count(*) FROM Driver")), QStringLiteral("5"));
}

TEST_F(DataTest, LookupOfASharedDriverNameTakesTheFirst) {
  Exec(QStringLiteral("INSERT INTO Driver (Name, Car) VALUES ('حسن', 'پیکان'), ('حسن', 'پراید')"));
  Load(source_, Queries::DriversByName, QStringLiteral("حسن"));
  ASSERT_EQ(source_.RecordCount(), 2);
  EXPECT_EQ(source_.Field(QStringLiteral("ID")), QStringLiteral("1"));
  ASSERT_TRUE(source_.SetField(QStringLiteral("Vaziyat"), true));
  ASSERT_TRUE(source_.Update());
  EXPECT_EQ(Exec(QStringLiteral("SELECT ID, Vaziyat FROM Driver ORDER BY ID")),
            QStringLiteral("1|1\n2|0"));
}

TEST_F(DataTest, SortUsesPersianOrderNumbersAndEmptyFirstAndRefreshUndoesIt) {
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
    if (!row.code.isEmpty()) source_.SetField(QStringLiteral("MoshtarakCode"), row.code);
    if (!row.driver.isEmpty()) source_.SetField(QStringLiteral("DriverName"), row.driver);
    source_.SetField(QStringLiteral("GetTime"), row.time);
    ASSERT_TRUE(source_.Update());
  }
  ASSERT_TRUE(source_.Refresh());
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
  for (const Case& c : cases) {
    ASSERT_TRUE(source_.SetCurrentRow(2));
    const QString current = source_.Field(QStringLiteral("ServiceID"));
    ASSERT_TRUE(source_.Sort(QString::fromLatin1(c.field)));
    EXPECT_EQ(Column(source_, QStringLiteral("ServiceID")), c.serviceIds) << c.field;
    EXPECT_EQ(source_.Field(QStringLiteral("ServiceID")), current) << c.field;
  }
  ASSERT_TRUE(source_.Refresh());
  EXPECT_EQ(Column(source_, QStringLiteral("ServiceID")),
            QString("1 2 3 4 5 6 7 8 9 10").split(' '));
  EXPECT_FALSE(source_.Sort(QStringLiteral("NoSuchField")));
  EXPECT_EQ(source_.LastFailure(), DbFailure::NotFound);
}

TEST_F(DataTest, UnknownFieldReadsEmptyAndIsReported) {
  AddSubscribers({QStringLiteral("a")});
  Load(source_, Queries::Subscribers);
  QString value;
  EXPECT_FALSE(source_.ReadField(QStringLiteral("Phone"), &value));
  EXPECT_EQ(source_.LastFailure(), DbFailure::NotFound);
  EXPECT_FALSE(source_.SetField(QStringLiteral("Phone"), QStringLiteral("1")));
  EXPECT_EQ(source_.Field(QStringLiteral("name")), QStringLiteral("a"));  // any letter case
}

TEST_F(DataTest, UnreadableDatabaseFailsRefreshAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(DataTest&)> arrange;
    QString query;
  } cases[] = {
      {"file missing", [](DataTest& t) { QFile::remove(t.path_); }, Queries::Subscribers},
      {"not a database",
       [](DataTest& t) {
         QFile::remove(t.path_);
         QFile file(t.path_);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write(QByteArray(4096, 'x'));
       },
       Queries::Subscribers},
      {"table missing", [](DataTest& t) { t.Exec(QStringLiteral("DROP TABLE Service")); },
       Queries::Services},
      {"field missing",
       [](DataTest& t) { t.Exec(QStringLiteral("ALTER TABLE Driver DROP COLUMN Vaziyat")); },
       Queries::FreeDrivers},
  };
  for (const Case& c : cases) {
    Fresh();
    c.arrange(*this);
    QFile file(path_);
    const bool existed = file.exists();
    const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();

    Connection connection;
    RecordSource source(connection);
    source.SetConnectionString(ConnStr());
    source.SetRecordSource(c.query);
    EXPECT_FALSE(source.Refresh()) << c.name;
    EXPECT_EQ(source.LastFailure(), DbFailure::Unavailable) << c.name;
    EXPECT_EQ(source.RecordCount(), 0) << c.name;
    EXPECT_FALSE(source.AddNew()) << c.name;
    EXPECT_EQ(QFile::exists(path_), existed) << c.name;
    if (existed) {
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_EQ(file.readAll(), before) << c.name;
      file.close();
    }
  }
}

// Holds the database's write lock from another process until destroyed.
class LockHolder {
 public:
  explicit LockHolder(const QString& path) {
    if (pipe(ready_) != 0 || pipe(release_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      sqlite3* db = nullptr;
      sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
      const char ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
      if (write(ready_[1], &ok, 1) != 1) _exit(1);
      char byte;
      if (read(release_[0], &byte, 1) < 0) _exit(1);
      _exit(0);
    }
    char ok = 0;
    locked_ = read(ready_[0], &ok, 1) == 1 && ok;
  }
  ~LockHolder() {
    if (write(release_[1], "x", 1) != 1) kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    for (int fd : {ready_[0], ready_[1], release_[0], release_[1]}) close(fd);
  }
  bool Locked() const { return locked_; }

 private:
  int ready_[2] = {-1, -1}, release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool locked_ = false;
};

TEST_F(DataTest, RefusedWritesLeaveTheRecordSourceAndTheDatabaseAsTheyWere) {
  const int busyTimeout = Connection::BusyTimeout();
  Connection::SetBusyTimeout(100);
  struct Fault {
    const char* name;
    std::function<std::shared_ptr<void>(DataTest&, Connection&)> arrange;
  } faults[] = {
      {"read-only",
       [](DataTest&, Connection& connection) {
         EXPECT_TRUE(connection.Exec("PRAGMA query_only=1"));
         return std::shared_ptr<void>();
       }},
      {"locked by another process",
       [](DataTest& t, Connection&) {
         auto lock = std::make_shared<LockHolder>(t.path_);
         EXPECT_TRUE(lock->Locked());
         return std::static_pointer_cast<void>(lock);
       }},
      {"refused by the database",
       [](DataTest& t, Connection&) {
         for (const char* event : {"INSERT", "UPDATE", "DELETE"})
           t.Exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON Driver BEGIN SELECT "
                                 "RAISE(ABORT, 'refused'); END")
                      .arg(QLatin1String(event)));
         return std::shared_ptr<void>();
       }},
  };
  for (const Fault& fault : faults) {
    Fresh();
    Exec(QStringLiteral("INSERT INTO Driver (Name) VALUES ('a'), ('b')"));
    Connection connection;
    RecordSource source(connection);
    Load(source, Queries::Drivers);
    auto held = fault.arrange(*this, connection);

    ASSERT_TRUE(source.SetCurrentRow(1));
    source.SetField(QStringLiteral("Name"), QStringLiteral("B"));
    EXPECT_FALSE(source.Update()) << fault.name << ": change";
    EXPECT_EQ(source.LastFailure(), DbFailure::WriteFailed) << fault.name;
    EXPECT_EQ(source.Field(QStringLiteral("Name")), QStringLiteral("B")) << fault.name;

    EXPECT_FALSE(source.Delete()) << fault.name << ": delete";
    EXPECT_EQ(source.RecordCount(), 2) << fault.name;
    EXPECT_EQ(source.CurrentRow(), 1) << fault.name;

    ASSERT_TRUE(source.AddNew());
    source.SetField(QStringLiteral("Name"), QStringLiteral("c"));
    EXPECT_FALSE(source.Update()) << fault.name << ": insert";
    EXPECT_EQ(source.LastFailure(), DbFailure::WriteFailed) << fault.name;
    EXPECT_TRUE(source.IsNewRow()) << fault.name;
    EXPECT_EQ(source.Field(QStringLiteral("Name")), QStringLiteral("c")) << fault.name;
    EXPECT_EQ(source.RecordCount(), 3) << fault.name;

    held.reset();
    EXPECT_EQ(Exec(QStringLiteral("SELECT ID, Name, Vaziyat FROM Driver ORDER BY ID")),
              QStringLiteral("1|a|0\n2|b|0"))
        << fault.name;
  }
  Connection::SetBusyTimeout(busyTimeout);
}

TEST_F(DataTest, PairedWritesCommitTogetherOrNotAtAll) {
  Exec(QStringLiteral("INSERT INTO Driver (Name) VALUES ('حسن')"));
  Load(source_, Queries::Services);
  RecordSource drivers(connection_);
  Load(drivers, Queries::DriversByName, QStringLiteral("حسن"));
  const auto openService = [&](const QString& driver) {
    return connection_.Transaction([&] {
      drivers.SetField(QStringLiteral("Vaziyat"), true);
      drivers.Update();  // a failure here is seen by the group
      source_.AddNew();
      source_.SetField(QStringLiteral("DriverName"), driver);
      source_.SetField(QStringLiteral("GetTime"), QStringLiteral("10:00"));
      source_.Update();
      return true;
    });
  };
  Exec(
      QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Service WHEN "
                     "NEW.DriverName='x' BEGIN SELECT RAISE(ABORT, 'refused'); END"));

  EXPECT_FALSE(openService(QStringLiteral("x")));
  EXPECT_FALSE(connection_.InTransaction());
  EXPECT_EQ(Exec(QStringLiteral("SELECT Vaziyat FROM Driver")), QStringLiteral("0"));
  EXPECT_EQ(Exec(QStringLiteral("SELECT count(*) FROM Service")), QStringLiteral("0"));
  // Both record sources are as before the group: the user's values wait.
  EXPECT_TRUE(source_.IsNewRow());
  EXPECT_EQ(source_.Field(QStringLiteral("DriverName")), QStringLiteral("x"));
  EXPECT_EQ(drivers.Field(QStringLiteral("Vaziyat")), QStringLiteral("1"));

  ASSERT_TRUE(source_.Refresh());
  ASSERT_TRUE(drivers.Refresh());
  EXPECT_TRUE(openService(QStringLiteral("حسن")));
  EXPECT_EQ(Exec(QStringLiteral("SELECT Vaziyat FROM Driver")), QStringLiteral("1"));
  EXPECT_EQ(Exec(QStringLiteral("SELECT ServiceID, DriverName, GetTime FROM Service")),
            QStringLiteral("1|حسن|10:00"));

  // A group whose body gives up writes nothing either.
  ASSERT_TRUE(drivers.SetField(QStringLiteral("Vaziyat"), false));
  EXPECT_FALSE(connection_.Transaction([&] { return drivers.Update() && false; }));
  EXPECT_EQ(Exec(QStringLiteral("SELECT Vaziyat FROM Driver")), QStringLiteral("1"));
}

TEST_F(DataTest, RollbackAfterARefreshInsideTheGroupKeepsTheFreshRows) {
  struct Case {
    const char* name;
    std::function<bool(RecordSource&)> write;
  } cases[] = {
      {"update",
       [](RecordSource& s) {
         return s.SetField(QStringLiteral("Name"), QStringLiteral("x")) && s.Update();
       }},
      {"delete", [](RecordSource& s) { return s.Delete(); }},
  };
  for (const Case& c : cases) {
    Fresh();
    AddSubscribers({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    Connection connection;
    RecordSource source(connection);
    Load(source, Queries::Subscribers);
    ASSERT_TRUE(source.MoveLast());
    EXPECT_FALSE(connection.Transaction([&] {
      EXPECT_TRUE(c.write(source)) << c.name;
      source.SetRecordSource(Queries::SubscriberById, QStringLiteral("1"));
      EXPECT_TRUE(source.Refresh()) << c.name;
      return false;
    })) << c.name;
    EXPECT_EQ(source.RecordCount(), 1) << c.name;
    EXPECT_EQ(source.CurrentRow(), 0) << c.name;
    EXPECT_EQ(source.Field(QStringLiteral("Name")), QStringLiteral("a")) << c.name;
    EXPECT_EQ(Exec(QStringLiteral("SELECT Name FROM Moshtarak ORDER BY ID")),
              QStringLiteral("a\nb\nc"))
        << c.name;
  }
}

TEST_F(DataTest, GroupWaitingForALockHeldElsewhereWritesNothing) {
  const int busyTimeout = Connection::BusyTimeout();
  Connection::SetBusyTimeout(100);
  Load(source_, Queries::Subscribers);
  {
    LockHolder lock(path_);
    ASSERT_TRUE(lock.Locked());
    bool ran = false;
    EXPECT_FALSE(connection_.Transaction([&] { return ran = true; }));
    EXPECT_FALSE(ran);
  }
  EXPECT_TRUE(connection_.Transaction([] { return true; }));
  Connection::SetBusyTimeout(busyTimeout);
}

// Bound controls, as the user works them.
class BindingTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    AddSubscribers({QStringLiteral("آرش"), QStringLiteral("بابک"), QStringLiteral("O'Neil")});
    Load(source_, Queries::Subscribers);
  }
};

TEST_F(BindingTest, TextBoxShowsTheCurrentRowAndRecordsWhatIsTyped) {
  QLineEdit box;
  BindTextBox(&box, source_, QStringLiteral("Name"));
  EXPECT_EQ(box.text(), QStringLiteral("آرش"));
  Type(&box, QStringLiteral("ی"));
  EXPECT_EQ(source_.Field(QStringLiteral("Name")), QStringLiteral("آرشی"));
  source_.MoveLast();
  EXPECT_EQ(box.text(), QStringLiteral("O'Neil"));
  box.setText(QStringLiteral("set by the screen"));
  EXPECT_EQ(source_.Field(QStringLiteral("Name")), QStringLiteral("set by the screen"));
  ASSERT_TRUE(source_.Update());
  EXPECT_EQ(Exec(QStringLiteral("SELECT Name FROM Moshtarak WHERE ID=3")),
            QStringLiteral("set by the screen"));

  ASSERT_TRUE(source_.Refresh());  // drops the typed letter of the first row
  EXPECT_EQ(box.text(), QStringLiteral("آرش"));
  EXPECT_FALSE(source_.Find(QStringLiteral("Name"), QStringLiteral("نیست")));
  EXPECT_EQ(box.text(), QString());
}

TEST_F(BindingTest, CheckBoxIsTickedWhenTheFieldIsTrue) {
  Exec(QStringLiteral("INSERT INTO Driver (Name, Vaziyat) VALUES ('a', 0), ('b', 1)"));
  RecordSource drivers(connection_);
  Load(drivers, Queries::Drivers);
  QCheckBox box;
  BindCheckBox(&box, drivers, QStringLiteral("Vaziyat"));
  EXPECT_FALSE(box.isChecked());
  drivers.MoveLast();
  EXPECT_TRUE(box.isChecked());
  EXPECT_TRUE(drivers.Find(QStringLiteral("Name"), QStringLiteral("b")));
  drivers.SetCurrentRow(0);
  EXPECT_FALSE(box.isChecked());
}

TEST_F(BindingTest, GridLineAndCurrentRowFollowEachOther) {
  RecordGrid grid(source_, {{QStringLiteral("کد"), QStringLiteral("ID"), 600},
                            {QStringLiteral("نام"), QStringLiteral("Name"), 1500}});
  QLineEdit box;
  BindTextBox(&box, source_, QStringLiteral("Name"));
  grid.resize(300, 200);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  EXPECT_EQ(grid.columnWidth(1), 100);
  EXPECT_EQ(grid.model()->rowCount(), 3);
  EXPECT_EQ(grid.model()->index(2, 1).data().toString(), QStringLiteral("O'Neil"));
  EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("نام"));

  const auto selectedRows = [&] {
    QList<int> rows;
    for (const QModelIndex& index : grid.selectionModel()->selectedRows()) rows << index.row();
    return rows;
  };
  EXPECT_EQ(selectedRows(), QList<int>{0});

  ClickCell(grid, 1, 1);
  EXPECT_EQ(source_.CurrentRow(), 1);
  EXPECT_EQ(box.text(), QStringLiteral("بابک"));
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(source_.CurrentRow(), 2);

  ASSERT_TRUE(source_.Refresh());
  ASSERT_TRUE(source_.Find(QStringLiteral("Name"), QStringLiteral("O'Neil")));
  EXPECT_EQ(selectedRows(), QList<int>{2});
  EXPECT_FALSE(source_.Find(QStringLiteral("Name"), QStringLiteral("کسی")));
  EXPECT_EQ(selectedRows(), QList<int>{});

  source_.SetCurrentRow(0);
  QSignalSpy activated(&grid, &RecordGrid::RowActivated);
  QTest::keyClick(&grid, Qt::Key_Return);
  EXPECT_EQ(activated.count(), 1);
  DoubleClickCell(grid, 1, 0);
  EXPECT_EQ(activated.count(), 2);
  EXPECT_EQ(source_.CurrentRow(), 1);
}

// A grid's model resets around every change of the rows: the views see the
// rows they showed until the reset begins, and the new ones once it ends.
TEST_F(BindingTest, GridModelResetsAroundEveryChangeOfTheRows) {
  RecordGrid grid(source_, {{QStringLiteral("کد"), QStringLiteral("ID"), 600},
                            {QStringLiteral("نام"), QStringLiteral("Name"), 1500}});
  const auto rows = [&] {
    return QString::number(source_.RecordCount()) + QLatin1Char(':') +
           Column(source_, QStringLiteral("Name")).join(QLatin1Char(','));
  };
  QString step, emitted, shown = rows();
  QObject::connect(&source_, &RecordSource::RowsAboutToReset, [&] { emitted += 'a'; });
  QObject::connect(&source_, &RecordSource::RowsReset, [&] { emitted += 'r'; });
  QObject::connect(grid.model(), &QAbstractItemModel::modelAboutToBeReset,
                   [&] { EXPECT_EQ(rows(), shown) << step.toStdString(); });
  QObject::connect(grid.model(), &QAbstractItemModel::modelReset, [&] { shown = rows(); });
  QObject::connect(grid.model(), &QAbstractItemModel::dataChanged, [&] { shown = rows(); });

  struct Case {
    const char* name;
    std::function<void()> change;
    const char* emitted;  // a: RowsAboutToReset, r: RowsReset
  } cases[] = {
      {"refresh",
       [&] {
         AddSubscribers({QStringLiteral("پویا")});
         EXPECT_TRUE(source_.Refresh());
       },
       "ar"},
      {"sort", [&] { EXPECT_TRUE(source_.Sort(QStringLiteral("Name"))); }, "ar"},
      {"add new", [&] { EXPECT_TRUE(source_.AddNew()); }, "ar"},
      {"delete the new row", [&] { EXPECT_TRUE(source_.Delete()); }, "ar"},
      {"delete",
       [&] {
         source_.SetCurrentRow(0);
         EXPECT_TRUE(source_.Delete());
       },
       "ar"},
      {"update rolled back",
       [&] {
         EXPECT_FALSE(connection_.Transaction([&] {
           source_.SetField(QStringLiteral("Name"), QStringLiteral("x"));
           return source_.Update() && false;
         }));
       },
       "ar"},
      {"delete rolled back",
       [&] { EXPECT_FALSE(connection_.Transaction([&] { return source_.Delete() && false; })); },
       "arar"},
      {"refresh inside a group rolled back",
       [&] {
         EXPECT_FALSE(connection_.Transaction([&] {
           source_.SetField(QStringLiteral("Name"), QStringLiteral("x"));
           return source_.Update() && source_.Refresh() && false;
         }));
       },
       "ar"},
      {"refresh failing",
       [&] {
         source_.SetRecordSource(QStringLiteral("SELECT * FROM NoSuchTable"));
         EXPECT_FALSE(source_.Refresh());
       },
       "ar"},
      {"add new without columns", [&] { EXPECT_FALSE(source_.AddNew()); }, ""},
  };
  for (const Case& c : cases) {
    step = QLatin1String(c.name);
    emitted.clear();
    c.change();
    EXPECT_EQ(emitted, QLatin1String(c.emitted)) << c.name;
    EXPECT_EQ(shown, rows()) << c.name;
    EXPECT_EQ(grid.model()->rowCount(), source_.RecordCount()) << c.name;
  }
}

TEST_F(BindingTest, ComboListsTheNamesAndKeepsAWrittenText) {
  Exec(QStringLiteral("INSERT INTO Driver (Name) VALUES ('رضا'), ('مهدی')"));
  RecordSource drivers(connection_);
  Load(drivers, Queries::FreeDrivers);
  RecordCombo combo(drivers, QStringLiteral("Name"));
  combo.SetText(QStringLiteral("انتخاب کنید"));
  ASSERT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.itemText(0), QStringLiteral("رضا"));
  EXPECT_EQ(combo.itemText(1), QStringLiteral("مهدی"));
  EXPECT_EQ(combo.Text(), QStringLiteral("انتخاب کنید"));

  combo.setCurrentIndex(1);
  EXPECT_EQ(combo.Text(), QStringLiteral("مهدی"));
  combo.SetText(QStringLiteral("کسی که نیست"));
  EXPECT_EQ(combo.Text(), QStringLiteral("کسی که نیست"));
  // A written text longer than the box shows from its beginning.
  EXPECT_EQ(combo.lineEdit()->cursorPosition(), 0);

  Exec(QStringLiteral("INSERT INTO Driver (Name) VALUES ('نوید')"));
  ASSERT_TRUE(drivers.Refresh());
  EXPECT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.Text(), QStringLiteral("کسی که نیست"));

  combo.lineEdit()->clear();
  Type(combo.lineEdit(), QStringLiteral("رضا"));
  EXPECT_EQ(combo.Text(), QStringLiteral("رضا"));
}

}  // namespace
