// dorvanta-db on a PostgreSQL server: create, check, copy, backup, restore,
// each run as the administrator runs it, against the test's own server.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/ToolRun.h"
#include "tests/support/PgServer.h"
#include "tests/support/Sql.h"

namespace {

class ServerTools : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Running()); }
  QString Path(const QString& name) const { return dir.filePath(name); }
  QString Rows(const QString& conninfo, const QString& sql) { return server.Exec(conninfo, sql); }
  // Whatever the current schema holds: its relations and functions.
  QString Objects(const QString& conninfo) {
    return server.Exec(conninfo,
                       "SELECT relname FROM pg_class WHERE relnamespace = 'public'::regnamespace "
                       "UNION ALL SELECT proname FROM pg_proc WHERE pronamespace = "
                       "'public'::regnamespace ORDER BY 1");
  }
  // A database file made by create, filled by sql.
  QString File(const QString& name, const QString& sql) {
    const QString path = Path(name);
    EXPECT_EQ(Tool({"create", path}).code, 0);
    SqliteFile(path).Exec(sql);
    return path;
  }
  // The file's rows as the server prints them (true/false as t/f, NULL as "").
  QString FileRows(const QString& path, const QString& sql) { return SqliteFile(path).Rows(sql); }

  PgServer& server = PgServer::Shared();
  QTemporaryDir dir;
};

// Texts a copy must carry over byte for byte: COPY's own escapes, Persian,
// blanks kept, the empty text apart from NULL, times as the earlier program's
// clock wrote them.
const char kAwkwardRows[] =
    "INSERT INTO Moshtarak (Name, Tel, Address) VALUES "
    "('مریم احمدی', ' 0912 ', 'خیابان\tآزادی\\nپلاک ۱'), ('a\\b\\\\c', '', NULL),"
    "('line' || char(10) || 'two' || char(13), 'x', 'y');"
    "INSERT INTO Driver (Name, Date, Vaziyat) VALUES ('رضا', '1388/10/04', 1), ('Ali', '', 0);"
    "INSERT INTO Service (MoshtarakCode, DriverName, ServiceDate, GetTime, BackTime) VALUES "
    "('1', 'رضا', '1403/01/02', '09:05', NULL), ('2', 'Ali', '1403/01/02', '09:05:33 ق.ظ', "
    "'۱۱:۳۰:۰۸ ق.ظ'),"
    "('3', 'Ali', '1403/01/03', '12:00', '');"
    // The highest service key given was 3; deleted, it still counts.
    "DELETE FROM Service WHERE ServiceID = 3;";

const char* const kCompared[] = {
    "SELECT ID, Name, Tel, Address FROM Moshtarak ORDER BY ID",
    "SELECT ID, Name, HomeTel, Mobile, Address, Car, Date, Vaziyat FROM Driver ORDER BY ID",
    "SELECT ServiceID, MoshtarakCode, DriverName, ServiceDate, GetTime, BackTime FROM Service "
    "ORDER BY ServiceID",
};

QString ServerFlags(QString rows) {
  return rows.replace(QRegularExpression("\\|t(\n|$)"), "|1\\1")
      .replace(QRegularExpression("\\|f(\n|$)"), "|0\\1");
}

TEST_F(ServerTools, CreateMakesWhatCheckPassesAndRefusesASecondTime) {
  const QString db = server.NewDatabase();
  const Outcome created = Tool({"create", db, "--desks", "agency desks"});
  ASSERT_EQ(created.code, 0) << created;
  EXPECT_TRUE(created.out.contains("created the role agency desks")) << created;
  const Outcome checked = Tool({"check", db, "--desks=agency desks"});
  EXPECT_EQ(checked.code, 0) << checked;
  // The default role was not made: check says so.
  const Outcome other = Tool({"check", db});
  EXPECT_EQ(other.code, 1);
  EXPECT_TRUE(other.err.contains("the role dorvanta_desks does not exist")) << other;

  server.Exec(db, "INSERT INTO Moshtarak (Name) VALUES ('x')");
  const QString before = Objects(db);
  const Outcome again = Tool({"create", db, "--desks", "second_desks"});
  EXPECT_EQ(again.code, 1);
  EXPECT_TRUE(again.err.contains("has the program's tables already")) << again;
  EXPECT_TRUE(again.err.contains("nothing was created")) << again;
  EXPECT_EQ(Objects(db), before);
  EXPECT_EQ(Rows(db, "SELECT Name FROM Moshtarak"), "x");
  EXPECT_EQ(server.Scalar(db, "SELECT count(*) FROM pg_roles WHERE rolname = 'second_desks'"), "0");
}

TEST_F(ServerTools, AnExistingRoleIsGivenTheRightsAndCheckFindsWhatChanged) {
  const QString db = server.NewDatabase();
  server.Exec(db, "CREATE ROLE office LOGIN");
  const Outcome created = Tool({"create", db, "--desks", "office"});
  ASSERT_EQ(created.code, 0) << created;
  EXPECT_TRUE(created.out.contains("the role office was given the desks' rights")) << created;
  server.Exec(db,
              "GRANT TRUNCATE ON Driver TO office; ALTER TABLE Service ALTER GetTime TYPE text;"
              "SELECT setval('moshtarak_id_seq', 5); INSERT INTO Moshtarak (Name) VALUES ('x');"
              "SELECT setval('moshtarak_id_seq', 2)");
  const Outcome checked = Tool({"check", db, "--desks", "office"});
  EXPECT_EQ(checked.code, 1);
  for (const char* part :
       {"column service.gettime text is not part", "the role office has the rights", "TRUNCATE",
        "the next key of Moshtarak (3) is not above its highest key (6)",
        "is not a sound Dorvanta database"})
    EXPECT_TRUE(checked.err.contains(part)) << part << "\n" << checked;
}

// upgrade on a server: a database that create made now needs nothing, so it
// compares and changes nothing (never taking the connection string for a
// file's name); one that is not as create makes it is listed, unchanged.
TEST_F(ServerTools, UpgradeOfAServerComparesAndChangesNothing) {
  const QString made = server.NewDatabase();
  ASSERT_EQ(Tool({"create", made}).code, 0);
  const QString empty = server.NewDatabase();
  struct Case {
    QString db;
    int code;
    const char* says;
  } cases[] = {
      {made, 0, "already up to date; nothing was changed"},
      {empty, 1, "table service is missing"},
  };
  for (const Case& c : cases) {
    const QString before = Objects(c.db);
    const Outcome o = Tool({"upgrade", c.db});
    EXPECT_EQ(o.code, c.code) << o;
    EXPECT_TRUE((o.out + o.err).contains(c.says)) << c.says << "\n" << o;
    EXPECT_EQ(Objects(c.db), before);
  }
  EXPECT_TRUE(Tool({"upgrade", "--help"}).out.contains("upgrade CONNINFO"));
  EXPECT_EQ(QDir::current().entryList({"*dbname*"}), QStringList());
}

// A database made before the caller ID's indexes: check names them, upgrade
// makes them once, keeping every row, and the database then is what create
// makes.
TEST_F(ServerTools, UpgradeAddsTheCallerIdIndexesToADatabaseMadeBeforeThem) {
  const QString db = server.NewDatabase();
  ASSERT_EQ(Tool({"create", db}).code, 0);
  server.Exec(db,
              "INSERT INTO Moshtarak (Name, Tel) VALUES ('a', '۰۹۱۲ 111'); INSERT INTO Service "
              "(MoshtarakCode) VALUES ('1'); DROP INDEX subscribertelindex; "
              "DROP INDEX servicesubscriberindex");
  const Outcome checked = Tool({"check", db});
  EXPECT_EQ(checked.code, 1);
  for (const char* part : {"index subscribertelindex ON moshtarak USING btree (replace(",
                           "index servicesubscriberindex ON service USING btree "
                           "(moshtarakcode, serviceid) is missing"})
    EXPECT_TRUE(checked.err.contains(part)) << part << "\n" << checked;
  // With anything else changed as well, it adds nothing.
  server.Exec(db, "ALTER TABLE Driver ALTER Car TYPE text");
  const QString changed = Objects(db);
  const Outcome listed = Tool({"upgrade", db});
  EXPECT_EQ(listed.code, 1) << listed;
  EXPECT_TRUE(listed.err.contains("column driver.car text is not part")) << listed;
  EXPECT_FALSE(listed.err.contains("subscribertelindex")) << listed;
  EXPECT_EQ(Objects(db), changed);
  server.Exec(db, "ALTER TABLE Driver ALTER Car TYPE varchar(80) COLLATE \"C\"");

  const Outcome upgraded = Tool({"upgrade", db});
  EXPECT_EQ(upgraded.code, 0) << upgraded;
  EXPECT_TRUE(upgraded.out.contains("the index subscribertelindex was added")) << upgraded;
  EXPECT_TRUE(upgraded.out.contains("the index servicesubscriberindex was added")) << upgraded;
  const Outcome sound = Tool({"check", db});
  EXPECT_EQ(sound.code, 0) << sound;
  EXPECT_EQ(Rows(db, "SELECT Name, Tel FROM Moshtarak"), "a|۰۹۱۲ 111");
  EXPECT_EQ(Rows(db, "SELECT count(*) FROM Service"), "1");

  const QString objects = Objects(db);
  const Outcome again = Tool({"upgrade", db});
  EXPECT_EQ(again.code, 0) << again;
  EXPECT_TRUE(again.out.contains("nothing was changed")) << again;
  EXPECT_EQ(Objects(db), objects);
}

TEST_F(ServerTools, CopyCarriesEveryRowAndKeyAndSetsTheKeysAboveThem) {
  const QString file = File("db.mdb", kAwkwardRows);
  const QString db = server.NewDatabase();
  const Outcome copied = Tool({"copy", file, db});
  ASSERT_EQ(copied.code, 0) << copied;
  EXPECT_TRUE(copied.out.contains("Moshtarak: 3 rows\nDriver: 2 rows\nService: 2 rows\n"))
      << copied;
  for (const char* sql : kCompared)
    EXPECT_EQ(ServerFlags(Rows(db, sql)), FileRows(file, sql)) << sql;
  // Made as create makes it, the desks' role with it.
  const Outcome checked = Tool({"check", db});
  EXPECT_EQ(checked.code, 0) << checked;
  // Next keys: above every key the file gave, the deleted service 3 included.
  EXPECT_EQ(server.Scalar(db, "INSERT INTO Service (DriverName) VALUES ('n') RETURNING ServiceID"),
            "4");
  EXPECT_EQ(server.Scalar(db, "INSERT INTO Moshtarak (Name) VALUES ('n') RETURNING ID"), "4");
}

TEST_F(ServerTools, CopyFillsTheTablesCreateMadeAndTheirNoticesWorkAfterwards) {
  const QString file = File("db.mdb", kAwkwardRows);
  const QString db = server.NewDatabase();
  ASSERT_EQ(Tool({"create", db}).code, 0);
  std::unique_ptr<PGconn, decltype(&PQfinish)> listener(PQconnectdb(db.toUtf8().constData()),
                                                        &PQfinish);
  PQclear(PQexec(listener.get(), "LISTEN dorvanta_changes"));
  const Outcome copied = Tool({"copy", file, db});
  ASSERT_EQ(copied.code, 0) << copied;
  EXPECT_EQ(ServerFlags(Rows(db, kCompared[1])), FileRows(file, kCompared[1]));
  server.Exec(db, "UPDATE Driver SET Vaziyat = false WHERE ID = 1");
  PQclear(PQexec(listener.get(), "SELECT 1"));
  PQconsumeInput(listener.get());
  QStringList notices;
  while (PGnotify* n = PQnotifies(listener.get())) {
    notices << QString::fromUtf8(n->extra);
    PQfreemem(n);
  }
  // The copied rows sent none; the change after the copy does.
  EXPECT_EQ(notices, QStringList{"Driver:1"});
}

TEST_F(ServerTools, CopyRefusesAndLeavesTheServerAsItWas) {
  const QString good = File("db.mdb", kAwkwardRows);
  // Texts wider than the server's columns (a file edited outside the
  // program): each is named, in every table, and nothing is copied.
  const QString wide = File(
      "wide.mdb", QString(kAwkwardRows) + "INSERT INTO Service (DriverName) VALUES ('" +
                      QString(21, 'x') + "'); INSERT INTO Moshtarak (Name, Address) VALUES ('" +
                      QString(21, QChar(0x0645)) + "', '" + QString(81, QChar(0x0627)) + "')");

  const QString empty = server.NewDatabase();
  const Outcome failed = Tool({"copy", wide, empty, "--desks", "refused_desks"});
  EXPECT_EQ(failed.code, 1);
  for (const char* part : {"Moshtarak 4: Name holds 21 characters, its column on the server 20",
                           "Moshtarak 4: Address holds 81 characters, its column on the server 80",
                           "Service 4: DriverName holds 21 characters, its column on the server 20",
                           "3 texts are wider than their columns", "nothing was copied"})
    EXPECT_TRUE(failed.err.contains(part)) << part << "\n" << failed;
  EXPECT_EQ(Objects(empty), "");
  EXPECT_EQ(server.Scalar(empty, "SELECT count(*) FROM pg_roles WHERE rolname = 'refused_desks'"),
            "0");

  const QString made = server.NewDatabase();
  ASSERT_EQ(Tool({"create", made}).code, 0);
  EXPECT_EQ(Tool({"copy", wide, made}).code, 1);
  EXPECT_EQ(Rows(made, "SELECT count(*) FROM Moshtarak"), "0");
  // Not even the next keys moved.
  EXPECT_EQ(server.Scalar(made, "INSERT INTO Moshtarak (Name) VALUES ('n') RETURNING ID"), "1");
  const Outcome full = Tool({"copy", good, made});
  EXPECT_EQ(full.code, 1);
  EXPECT_TRUE(full.err.contains("its table Moshtarak holds rows already")) << full;
  EXPECT_EQ(Rows(made, "SELECT Name FROM Moshtarak"), "n");

  const QString other = server.NewDatabase();
  server.Exec(other, "CREATE TABLE invoices (x int)");
  const Outcome foreign = Tool({"copy", good, other});
  EXPECT_EQ(foreign.code, 1);
  EXPECT_TRUE(foreign.err.contains("table invoices is not part")) << foreign;
  EXPECT_EQ(Objects(other), "invoices");

  const Outcome notAFile = Tool({"copy", Path("none.mdb"), empty});
  EXPECT_EQ(notAFile.code, 1);
  EXPECT_EQ(Objects(empty), "");
  const Outcome notAServer = Tool({"copy", good, Path("other.mdb")});
  EXPECT_EQ(notAServer.code, 1);
  EXPECT_TRUE(notAServer.err.contains("DEST must be a server's connection string")) << notAServer;
  EXPECT_FALSE(QFile::exists(Path("other.mdb")));
}

TEST_F(ServerTools, CopyShowsItsProgressOnATerminal) {
  const QString file = File("db.mdb", kAwkwardRows);
  const QString db = server.NewDatabase();
  // script gives the tool a terminal of its own.
  QProcess process;
  process.start("script", {"-qefc", QStringLiteral("%1 copy '%2' \"%3\"").arg(DV_TOOL, file, db),
                           "/dev/null"});
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString shown = QString::fromUtf8(process.readAllStandardOutput());
  EXPECT_EQ(process.exitCode(), 0) << shown.toStdString();
  EXPECT_TRUE(shown.contains("\rService: 2 of 2 rows")) << shown.toStdString();
  // Not when its messages go to a file.
  const Outcome piped = Tool({"copy", file, server.NewDatabase()});
  EXPECT_FALSE(piped.err.contains("of 2 rows")) << piped;
}

TEST_F(ServerTools, BackupAndRestoreGoThroughTheServersOwnDumpIntoAnEmptyDatabase) {
  const QString file = File("db.mdb", kAwkwardRows);
  const QString db = server.NewDatabase();
  ASSERT_EQ(Tool({"copy", file, db}).code, 0);
  const QString backup = Path("agency.dump");
  const Outcome saved = Tool({"backup", db, backup});
  ASSERT_EQ(saved.code, 0) << saved;
  QFile dump(backup);
  ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
  EXPECT_EQ(dump.read(5), "PGDMP");  // pg_dump's custom format
  dump.close();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"agency.dump", "db.mdb"}));
  const Outcome again = Tool({"backup", db, backup});
  EXPECT_EQ(again.code, 1);
  EXPECT_TRUE(again.err.contains("already exists")) << again;

  const QString restored = server.NewDatabase();
  const Outcome put = Tool({"restore", backup, restored});
  ASSERT_EQ(put.code, 0) << put;
  for (const char* sql : kCompared) EXPECT_EQ(Rows(restored, sql), Rows(db, sql)) << sql;
  EXPECT_EQ(Tool({"check", restored}).code, 0);
  EXPECT_EQ(server.Scalar(restored,
                          "INSERT INTO Service (DriverName) VALUES ('n') RETURNING "
                          "ServiceID"),
            "4");

  // Only into an empty database, and only a server's backup.
  const Outcome occupied = Tool({"restore", backup, db});
  EXPECT_EQ(occupied.code, 1);
  EXPECT_TRUE(occupied.err.contains("is not empty")) << occupied;
  EXPECT_TRUE(occupied.err.contains("nothing was changed")) << occupied;
  const QString fresh = server.NewDatabase();
  const Outcome sqlite = Tool({"restore", file, fresh});
  EXPECT_EQ(sqlite.code, 1);
  EXPECT_TRUE(sqlite.err.contains("is not a backup of a server database")) << sqlite;
  EXPECT_EQ(Objects(fresh), "");
}

TEST_F(ServerTools, ARestoreThatFailsLeavesNothing) {
  const QString db = server.NewDatabase();
  ASSERT_EQ(Tool({"create", db, "--desks", "gone_role"}).code, 0);
  const QString backup = Path("agency.dump");
  ASSERT_EQ(Tool({"backup", db, backup}).code, 0);
  // The backup grants rights to a role this server no longer has.
  server.Exec(db,
              "REVOKE ALL ON ALL TABLES IN SCHEMA public FROM gone_role;"
              "REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM gone_role;"
              "DROP ROLE gone_role");
  const QString target = server.NewDatabase();
  const Outcome failed = Tool({"restore", backup, target});
  EXPECT_EQ(failed.code, 1);
  EXPECT_TRUE(failed.err.contains("gone_role")) << failed;
  EXPECT_EQ(Objects(target), "");
}

// The nightly backup of a server's database: today's dump beside the dated
// copies, the oldest beyond keep removed, files and dumps alike.
TEST_F(ServerTools, TheNightlyBackupOfAServerIsItsDatedDump) {
  const QString db = server.NewDatabase();
  ASSERT_EQ(Tool({"copy", File("db.mdb", kAwkwardRows), db}).code, 0);
  const QString folder = Path("nightly");
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const char* old : {"db-2000-01-01.mdb", "db-2000-01-02.dump"}) {
    QFile file(folder + "/" + old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QFile config(Path("backup.conf"));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write(("database = " + db + "\nfolder = " + folder + "\nkeep = 2\n").toUtf8());
  config.close();
  const Outcome o = Tool({"backup", "--nightly", Path("backup.conf")});
  ASSERT_EQ(o.code, 0) << o;
  const QString today = "db-" + QDate::currentDate().toString("yyyy-MM-dd") + ".dump";
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
            QStringList({"db-2000-01-02.dump", today}));
  QFile dump(folder + "/" + today);
  ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
  EXPECT_EQ(dump.read(5), "PGDMP");
  const QString restored = server.NewDatabase();
  ASSERT_EQ(Tool({"restore", folder + "/" + today, restored}).code, 0);
  EXPECT_EQ(Rows(restored, kCompared[0]), Rows(db, kCompared[0]));
}

// Every server command, its server out of reach or a password given.
struct Refusal {
  const char* name;
  QStringList (*arguments)(const QString& conninfo, const QString& folder);
};

const Refusal kRefusals[] = {
    {"create",
     [](const QString& c, const QString&) {
       return QStringList{"create", c};
     }},
    {"check",
     [](const QString& c, const QString&) {
       return QStringList{"check", c};
     }},
    {"copy",
     [](const QString& c, const QString& f) {
       return QStringList{"copy", f + "/db.mdb", c};
     }},
    {"backup",
     [](const QString& c, const QString& f) {
       return QStringList{"backup", c, f + "/b"};
     }},
    {"restore",
     [](const QString& c, const QString& f) {
       return QStringList{"restore", f + "/b.dump", c};
     }},
    {"upgrade",
     [](const QString& c, const QString&) {
       return QStringList{"upgrade", c};
     }},
};

class ServerRefusals : public ServerTools, public testing::WithParamInterface<Refusal> {};

TEST_P(ServerRefusals, AnUnreachableServerOrAPasswordIsRefusedAndNothingIsLeft) {
  File("db.mdb", "");
  const QString db = server.NewDatabase();
  ASSERT_EQ(Tool({"backup", db, Path("b.dump")}).code, 0);
  const QString dbname = db.section("dbname=", 1);
  const struct {
    QString conninfo;
    const char* says;
  } cases[] = {
      // A folder without a server's socket, and a port nothing listens on.
      {"host=" + Path("nowhere") + " dbname=x user=postgres", "cannot connect to host="},
      {"host=127.0.0.1 port=1 dbname=x connect_timeout=3", "cannot connect to host=127.0.0.1"},
      {db + " password=secret", "holds a password"},
      {"postgresql://postgres:secret@localhost/" + dbname, "holds a password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conninfo.toStdString());
    const Outcome o = Tool(GetParam().arguments(c.conninfo, dir.path()));
    EXPECT_EQ(o.code, 1) << o;
    EXPECT_TRUE(o.err.contains(c.says)) << o;
    EXPECT_FALSE(o.err.contains("secret")) << o;
    EXPECT_FALSE(o.out.contains("secret")) << o;
  }
  EXPECT_EQ(Objects(db), "");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"b.dump", "db.mdb"}));
}

INSTANTIATE_TEST_SUITE_P(Commands, ServerRefusals, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
