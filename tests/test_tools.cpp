// dorvanta-db's commands, run as the administrator runs them: the real tool
// in a child process, its exit status, its messages and the files it leaves.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QCalendar>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <thread>

#include "data/Database.h"
#include "data/DatabaseLock.h"
#include "tests/ToolRun.h"
#include "tests/support/Sql.h"

namespace {

using Db = SqliteFile;

QString Rows(const QString& path) {
  return Db(path).Rows("SELECT ID, Name FROM Moshtarak ORDER BY ID");
}

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The rows of the file by itself, whatever a log beside it holds.
QString RowsAlone(const QString& path) {
  sqlite3* db = nullptr;
  const QByteArray uri = "file:" + QFile::encodeName(path) + "?immutable=1";
  EXPECT_EQ(sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr),
            SQLITE_OK);
  QStringList rows;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT ID, Name FROM Moshtarak ORDER BY ID", -1, &s, nullptr) ==
      SQLITE_OK)
    while (sqlite3_step(s) == SQLITE_ROW)
      rows << QString::number(sqlite3_column_int64(s, 0)) + "|" +
                  QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return rows.join('\n');
}

// The file's header: 1 for a rollback journal, 2 for WAL (bytes 18 and 19).
int JournalFormat(const QString& path) { return Bytes(path).mid(18, 2) == "\x02\x02" ? 2 : 1; }

void Cut(const QString& path, int bytes) {
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  ASSERT_EQ(::stat(name.constData(), &st), 0);
  ASSERT_GT(st.st_size, 2 * 4096);
  ASSERT_EQ(::truncate(name.constData(), st.st_size - bytes), 0);
}

// An account of its own, outside every group but the one given.
QStringList Account(int group = -1) {
  QStringList prefix{"setpriv", "--reuid=65534", "--regid=65534"};
  prefix << (group < 0 ? QString("--clear-groups") : QString("--groups=%1").arg(group));
  return prefix;
}

class Tools : public testing::Test {
 protected:
  QString Path(const QString& name) const { return dir.filePath(name); }
  // A database made by create, with subscribers.
  QString Database(const QString& name, const QStringList& names = {"مریم احمدی", "Ali"}) {
    const QString path = Path(name);
    EXPECT_EQ(Tool({"create", path}).code, 0);
    Db db(path);
    for (const QString& n : names) db.Exec("INSERT INTO Moshtarak (Name) VALUES ('" + n + "')");
    return path;
  }
  QStringList Files() const {
    return QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
  }
  QTemporaryDir dir;
};

}  // namespace

TEST_F(Tools, EveryCommandHasHelpAndRefusesWrongArguments) {
  for (const char* command :
       {"create", "backup", "check", "restore", "upgrade", "import", "copy"}) {
    SCOPED_TRACE(command);
    const Outcome help = Tool({command, "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith(QString("usage: dorvanta-db ") + command)) << help;
    const Outcome wrong = Tool({command, "a", "b", "c"});
    EXPECT_EQ(wrong.code, 2);
    EXPECT_TRUE(wrong.err.startsWith("usage:")) << wrong;
  }
  EXPECT_EQ(Tool({"--help"}).code, 0);
  EXPECT_EQ(Tool({"export", "x"}).code, 2);
  EXPECT_EQ(Tool({}).code, 2);
}

struct Damage {
  const char* name;
  void (*apply)(const QString& path);
  const char* says;  // part of the message
};

void PrintTo(const Damage& d, std::ostream* out) { *out << d.name; }

class CheckFinds : public Tools, public testing::WithParamInterface<Damage> {};

TEST_P(CheckFinds, TheFaultAndFails) {
  const QString path = Database("db.mdb");
  GetParam().apply(path);
  const QByteArray before = Bytes(path);
  const Outcome o = Tool({"check", path});
  EXPECT_EQ(o.code, 1) << o;
  EXPECT_TRUE(o.err.contains(GetParam().says)) << o;
  EXPECT_TRUE(o.err.contains("is not a sound Dorvanta database")) << o;
  EXPECT_EQ(Bytes(path), before) << "check changed the file";
}

INSTANTIATE_TEST_SUITE_P(
    Damages, CheckFinds,
    testing::Values(
        Damage{"Truncated",
               [](const QString& p) {
                 ASSERT_EQ(::truncate(QFile::encodeName(p).constData(), 5000), 0);
               },
               "malformed"},
        Damage{"MissingTable", [](const QString& p) { Db(p).Exec("DROP TABLE Driver"); },
               "table Driver is missing"},
        Damage{"ExtraColumn",
               [](const QString& p) { Db(p).Exec("ALTER TABLE Service ADD COLUMN Price TEXT"); },
               "table Service has the columns"},
        Damage{"ExtraTable", [](const QString& p) { Db(p).Exec("CREATE TABLE Notes (x)"); },
               "table Notes is not part of the program's database"},
        Damage{"NotADatabase",
               [](const QString& p) {
                 QFile f(p);
                 f.open(QIODevice::WriteOnly | QIODevice::Truncate);
                 f.write(QByteArray(8192, 'x'));
               },
               "not a database"},
        Damage{"Missing", [](const QString& p) { QFile::remove(p); }, "No such file"},
        // Cut within the last page or by a whole one: the integrity check
        // alone reads only the pages in use and passes the file.
        Damage{"CutBy1", [](const QString& p) { Cut(p, 1); }, "cut short"},
        Damage{"CutBy8", [](const QString& p) { Cut(p, 8); }, "cut short"},
        Damage{"CutBy30", [](const QString& p) { Cut(p, 30); }, "cut short"},
        Damage{"CutByAPage", [](const QString& p) { Cut(p, 4096); }, "cut short"},
        Damage{"PageSizeOfNoDatabase",
               [](const QString& p) {
                 QFile f(p);
                 f.open(QIODevice::ReadWrite);
                 f.seek(16);
                 f.write("\x03\x00", 2);
               },
               "page size of 768 bytes"}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(Tools, CheckPassesWhatCreateMakes) {
  const QString path = Database("db.mdb");
  const Outcome o = Tool({"check", path});
  EXPECT_EQ(o.code, 0) << o;
  EXPECT_TRUE(o.out.contains("integrity check ok")) << o;
  EXPECT_EQ(Files(), QStringList{"db.mdb"}) << "check left files behind";
}

// A database in use: its newest pages are still in the log, so the file is
// shorter than the database; it is sound all the same.
TEST_F(Tools, CheckPassesADatabaseWhoseNewestPagesAreInTheLog) {
  const QString path = Database("db.mdb");
  Db writer(path);
  writer.Exec("PRAGMA wal_autocheckpoint=0");
  writer.Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
      "INSERT INTO Moshtarak (Name, Address) SELECT 'name ' || i, hex(randomblob(100)) FROM n");
  ASSERT_LT(QFileInfo(path).size(), Db(path).Rows("PRAGMA page_count").toLongLong() * 4096);
  const Outcome o = Tool({"check", path});
  EXPECT_EQ(o.code, 0) << o;
}

// A file made before the service date's index, or one that lost it, is sound
// (the index only makes the day's sheet faster); one with it too.
TEST_F(Tools, CheckPassesAFileWithoutTheDateIndex) {
  const QString path = Database("db.mdb");
  Db(path).Exec("DROP INDEX ServiceDateIndex");
  const Outcome o = Tool({"check", path});
  EXPECT_EQ(o.code, 0) << o;
  Db(path).Exec("CREATE INDEX IF NOT EXISTS ServiceDateIndex ON Service (ServiceDate)");
  EXPECT_EQ(Tool({"check", path}).code, 0);
}

// Every write into the three tables, from any program, lands in the change
// log with its table and key, in the order written; the log keeps its last
// rows only.
TEST_F(Tools, TheChangeLogHoldsEveryChangedRowAndIsTrimmedAsItGrows) {
  const QString path = Database("db.mdb", {});
  Db db(path);
  db.Exec(
      "INSERT INTO Driver (Name) VALUES ('a'); INSERT INTO Service (DriverName) VALUES ('a');"
      "UPDATE Driver SET Vaziyat=1; UPDATE Service SET ServiceID=7; DELETE FROM Driver;"
      "INSERT INTO Moshtarak (Name) VALUES ('b')");
  EXPECT_EQ(db.Rows("SELECT Seq, TableName, RowKey FROM ChangeLog ORDER BY Seq"),
            "1|Driver|1\n2|Service|1\n3|Driver|1\n4|Service|1\n5|Service|7\n6|Driver|1\n"
            "7|Moshtarak|1");
  db.Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70000) "
      "INSERT INTO Moshtarak (Name) SELECT i FROM n");
  const QStringList kept = db.Rows("SELECT count(*), min(Seq), max(Seq) FROM ChangeLog").split('|');
  EXPECT_LE(kept[0].toInt(), 65536 + 4096);
  EXPECT_GE(kept[0].toInt(), 65536);
  EXPECT_EQ(kept[2], "70007");
  EXPECT_EQ(kept[2].toInt() - kept[1].toInt() + 1, kept[0].toInt());  // the last ones, all
}

// A file made before the change log is sound; upgrade adds the log once,
// keeping every row, and the file then is what create makes.
TEST_F(Tools, UpgradeAddsTheChangeLogToAFileMadeBeforeIt) {
  const QString path = Database("db.mdb");
  {
    Db db(path);
    for (const char* table : {"Moshtarak", "Driver", "Service"})
      for (const char* what : {"Insert", "Update", "Delete"})
        db.Exec(QString("DROP TRIGGER ChangeLog%1%2").arg(table, what));
    db.Exec("DROP TRIGGER ChangeLogTrim; DROP TABLE ChangeLog");
  }
  EXPECT_EQ(Tool({"check", path}).code, 0);
  const QString rows = Rows(path);
  const Outcome o = Tool({"upgrade", path});
  EXPECT_EQ(o.code, 0) << o;
  EXPECT_TRUE(o.out.contains("the change log was added")) << o;
  EXPECT_EQ(Rows(path), rows);
  EXPECT_EQ(Tool({"check", path}).code, 0);
  Db(path).Exec("UPDATE Moshtarak SET Name='x' WHERE ID=2");
  EXPECT_EQ(Db(path).Rows("SELECT TableName, RowKey FROM ChangeLog"), "Moshtarak|2");

  const QByteArray before = Bytes(path);
  const Outcome again = Tool({"upgrade", path});
  EXPECT_EQ(again.code, 0) << again;
  EXPECT_TRUE(again.out.contains("nothing was changed")) << again;
  EXPECT_EQ(Bytes(path), before);
}

// A file made before the day's sheet's and the caller ID's indexes (with the
// change log): upgrade adds the three in one go, as create makes them, and
// only them.
TEST_F(Tools, UpgradeAddsTheIndexesToAFileMadeBeforeThem) {
  const QString path = Database("db.mdb");
  const QString indexes = "SELECT name, sql FROM sqlite_schema WHERE type='index' ORDER BY name";
  const QString made = Db(path).Rows(indexes);
  Db(path).Exec(
      "DROP INDEX ServiceDateIndex; DROP INDEX SubscriberTelIndex; DROP INDEX "
      "ServiceSubscriberIndex");
  EXPECT_EQ(Tool({"check", path}).code, 0);
  const QString rows = Rows(path);
  const Outcome o = Tool({"upgrade", path});
  EXPECT_EQ(o.code, 0) << o;
  EXPECT_TRUE(o.out.contains("the index ServiceDateIndex was added")) << o;
  EXPECT_TRUE(o.out.contains("the index SubscriberTelIndex was added")) << o;
  EXPECT_TRUE(o.out.contains("the index ServiceSubscriberIndex was added")) << o;
  EXPECT_FALSE(o.out.contains("change log")) << o;
  EXPECT_EQ(Db(path).Rows(indexes), made);
  EXPECT_EQ(Rows(path), rows);

  const QByteArray before = Bytes(path);
  const Outcome again = Tool({"upgrade", path});
  EXPECT_TRUE(again.out.contains("nothing was changed")) << again;
  EXPECT_EQ(Bytes(path), before);
}

TEST_F(Tools, UpgradeRefusesWhatIsNotTheProgramsDatabase) {
  const QString other = Path("other.db");
  QFile(other).open(QIODevice::WriteOnly);  // an empty file is an empty database
  Db(other).Exec("CREATE TABLE Notes (x)");
  const Outcome o = Tool({"upgrade", other});
  EXPECT_EQ(o.code, 1) << o;
  EXPECT_TRUE(o.err.contains("not the program's database")) << o;
  EXPECT_EQ(Db(other).Rows("SELECT name FROM sqlite_schema"), "Notes");
  EXPECT_EQ(Tool({"upgrade", Path("missing.mdb")}).code, 1);
  EXPECT_FALSE(QFile::exists(Path("missing.mdb")));
}

TEST_F(Tools, BackupCopiesEveryCommittedRowAlsoFromTheLogOfAnOpenConnection) {
  const QString db = Database("db.mdb");
  // A writer that keeps its commits in the log (no checkpoint) and stays open.
  Db writer(db);
  writer.Exec("PRAGMA wal_autocheckpoint=0");
  writer.Exec("INSERT INTO Moshtarak (Name) VALUES ('in the log')");
  const Outcome o = Tool({"backup", db, Path("copy.mdb")});
  ASSERT_EQ(o.code, 0) << o;
  EXPECT_EQ(Rows(Path("copy.mdb")), "1|مریم احمدی\n2|Ali\n3|in the log");
  EXPECT_EQ(Tool({"check", Path("copy.mdb")}).code, 0);
}

TEST_F(Tools, BackupRefusesAnExistingDestinationAndLeavesItAsItIs) {
  const QString db = Database("db.mdb");
  for (const QString name : {"file", "link"}) {
    SCOPED_TRACE(name.toStdString());
    const QString destination = Path(name);
    if (name == "file") {
      QFile f(destination);
      f.open(QIODevice::WriteOnly);
      f.write("keep me");
    } else {
      ASSERT_EQ(::symlink("nowhere", QFile::encodeName(destination).constData()), 0);
    }
    const Outcome o = Tool({"backup", db, destination});
    EXPECT_EQ(o.code, 1) << o;
    EXPECT_TRUE(o.err.contains("already exists; nothing was written")) << o;
  }
  EXPECT_EQ(Bytes(Path("file")), "keep me");
  EXPECT_EQ(QFile::symLinkTarget(Path("link")), Path("nowhere"));
  EXPECT_EQ(Files(), (QStringList{"db.mdb", "file", "link"}));
}

TEST_F(Tools, BackupOfWhatIsNoDatabaseLeavesNothingBehind) {
  QFile f(Path("junk"));
  f.open(QIODevice::WriteOnly);
  f.write(QByteArray(8192, 'j'));
  f.close();
  for (const QString& source : {Path("junk"), Path("missing")}) {
    const Outcome o = Tool({"backup", source, Path("copy.mdb")});
    EXPECT_EQ(o.code, 1) << o;
    EXPECT_TRUE(o.err.contains("nothing was written")) << o;
  }
  EXPECT_EQ(Files(), QStringList{"junk"});
}

TEST_F(Tools, RestoreReplacesTheDatabaseAndKeepsTheOldOneWithWhatItsLogHeld) {
  const QString backup = Database("backup.mdb", {"from the backup"});
  const QString db = Database("db.mdb", {"today"});
  ::chmod(QFile::encodeName(db).constData(), 0660);
  {
    Db writer(db);
    writer.Exec("PRAGMA wal_autocheckpoint=0");
    writer.Exec("INSERT INTO Moshtarak (Name) VALUES ('only in the log')");
    const Outcome o = Tool({"restore", backup, db});
    ASSERT_EQ(o.code, 0) << o;
    EXPECT_TRUE(o.out.contains("kept as " + db + ".before-restore")) << o;
  }
  EXPECT_EQ(Rows(db), "1|from the backup");
  // The kept file holds by itself what its log held.
  EXPECT_EQ(RowsAlone(db + ".before-restore"), "1|today\n2|only in the log");
  EXPECT_FALSE(QFile::exists(db + ".before-restore-wal"));
  EXPECT_EQ(Rows(db + ".before-restore"), "1|today\n2|only in the log");
  // The program's journal mode is back.
  EXPECT_EQ(JournalFormat(db), 2);
  struct stat st {};
  ::stat(QFile::encodeName(db).constData(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(Tool({"check", db}).code, 0);
}

TEST_F(Tools, RestoreThroughTheProgramFoldersLinkReplacesItsTarget) {
  const QString backup = Database("backup.mdb", {"from the backup"});
  QDir(dir.path()).mkdir("var");
  const QString real = Database("var/db.mdb", {"today"});
  ASSERT_EQ(
      ::symlink(QFile::encodeName(real).constData(), QFile::encodeName(Path("db.mdb")).constData()),
      0);
  const Outcome o = Tool({"restore", backup, Path("db.mdb")});
  ASSERT_EQ(o.code, 0) << o;
  EXPECT_EQ(QFile::symLinkTarget(Path("db.mdb")), real);
  EXPECT_EQ(Rows(real), "1|from the backup");
  EXPECT_EQ(Rows(real + ".before-restore"), "1|today");
}

TEST_F(Tools, RestoreRefusesAndChangesNothing) {
  const QString backup = Database("backup.mdb", {"from the backup"});
  const QString db = Database("db.mdb", {"today"});
  const QString broken = Database("broken.mdb");
  Db(broken).Exec("DROP TABLE Service");

  {
    // A running copy of the program holds its database's lock.
    DatabaseLock program;
    ASSERT_EQ(program.HoldShared(db), DatabaseLock::Result::Held);
    const Outcome o = Tool({"restore", backup, db});
    EXPECT_EQ(o.code, 1) << o;
    EXPECT_TRUE(o.err.contains("is open in a running copy of Dorvanta")) << o;
  }
  {
    const Outcome o = Tool({"restore", broken, db});
    EXPECT_EQ(o.code, 1) << o;
    EXPECT_TRUE(o.err.contains("table Service is missing")) << o;
  }
  EXPECT_EQ(Rows(db), "1|today");
  EXPECT_EQ(Files(), (QStringList{"backup.mdb", "broken.mdb", "db.mdb"}));

  // A file kept by an earlier restore is never overwritten.
  ASSERT_EQ(Tool({"restore", backup, db}).code, 0);
  const QByteArray kept = Bytes(db + ".before-restore");
  const Outcome again = Tool({"restore", backup, db});
  EXPECT_EQ(again.code, 1) << again;
  EXPECT_TRUE(again.err.contains("exists from an earlier restore")) << again;
  EXPECT_EQ(Bytes(db + ".before-restore"), kept);
}

// A copy started while its database could not be opened holds the lock from
// the moment it opens the file: a restore is refused then.
TEST_F(Tools, ACopyThatOpensItsDatabaseLateHoldsItsLockFromThen) {
  const QString backup = Database("backup.mdb", {"from the backup"});
  const QString db = Path("db.mdb");
  DatabaseLock program;
  EXPECT_EQ(program.HoldSharedWhenOpened(db), DatabaseLock::Result::Failed);
  EXPECT_FALSE(program.Held());
  Database("db.mdb", {"today"});
  EXPECT_FALSE(program.Held());  // not before the program opens it
  Connection connection;
  ASSERT_TRUE(connection.Open(db));
  EXPECT_TRUE(program.Held());
  const Outcome o = Tool({"restore", backup, db});
  EXPECT_EQ(o.code, 1) << o;
  EXPECT_TRUE(o.err.contains("is open in a running copy of Dorvanta")) << o;
  EXPECT_EQ(Rows(db), "1|today");
}

TEST_F(Tools, ACopyStartingDuringARestoreWaitsAndThenHoldsTheNewFile) {
  const QString db = Database("db.mdb", {"today"});
  const QString fresh = Database("fresh.mdb", {"restored"});
  DatabaseLock restore;
  ASSERT_EQ(restore.TryExclusive(db), DatabaseLock::Result::Held);

  std::atomic<bool> held{false};
  DatabaseLock program;
  std::thread start([&] { held = program.HoldShared(db) == DatabaseLock::Result::Held; });
  QThread::msleep(200);
  EXPECT_FALSE(held) << "the copy did not wait for the restore";
  // The restore puts the new file in place, then lets go of the old one.
  ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(db).constData()), 0);
  restore.Release();
  start.join();
  ASSERT_TRUE(held);
  // The copy's lock is on the file now named db.mdb.
  DatabaseLock another;
  EXPECT_EQ(another.TryExclusive(db), DatabaseLock::Result::Busy);
  program.Release();
  EXPECT_EQ(another.TryExclusive(db), DatabaseLock::Result::Held);
}

TEST_F(Tools, RestoreRefusesABackupCutShortAndChangesNothing) {
  const QString db = Database("db.mdb", {"today"});
  for (const int bytes : {1, 8, 30, 4096}) {
    SCOPED_TRACE(bytes);
    const QString backup = Path(QString("cut-%1.mdb").arg(bytes));
    ASSERT_EQ(Tool({"backup", Database("source.mdb"), backup}).code, 0);
    QFile::remove(Path("source.mdb"));
    Cut(backup, bytes);
    const Outcome o = Tool({"restore", backup, db});
    EXPECT_EQ(o.code, 1) << o;
    EXPECT_TRUE(o.err.contains("cut short")) << o;
    EXPECT_TRUE(o.err.contains("nothing was changed")) << o;
    EXPECT_EQ(Rows(db), "1|today");
    EXPECT_FALSE(QFile::exists(db + ".before-restore"));
  }
}

// A backup is one file: no log beside it, readable where nothing can be
// written (here a folder the account may only read), and put back in WAL mode
// by a restore.
TEST_F(Tools, ABackupIsOneFileThatReadsFromWhereNothingCanBeWritten) {
  const QString db = Database("db.mdb", {"today"});
  Db writer(db);
  writer.Exec("PRAGMA wal_autocheckpoint=0");
  writer.Exec("INSERT INTO Moshtarak (Name) VALUES ('in the log')");
  QDir(dir.path()).mkdir("media");
  const QString backup = Path("media/backup.mdb");
  ASSERT_EQ(Tool({"backup", db, backup}).code, 0);
  EXPECT_EQ(JournalFormat(backup), 1);
  EXPECT_EQ(QDir(Path("media")).entryList(QDir::Files | QDir::Hidden), QStringList{"backup.mdb"});

  for (const QString& path : {dir.path(), Path("media")})
    ::chmod(QFile::encodeName(path).constData(), 0755);
  ::chmod(QFile::encodeName(backup).constData(), 0644);
  const Outcome check = Tool({"check", backup}, Account());
  EXPECT_EQ(check.code, 0) << check;
  EXPECT_TRUE(check.out.contains("integrity check ok")) << check;
  EXPECT_EQ(QDir(Path("media")).entryList(QDir::Files | QDir::Hidden), QStringList{"backup.mdb"});

  // Restored by the account into a folder of its own.
  QDir(dir.path()).mkdir("desk");
  const QString desk = Path("desk/db.mdb");
  ASSERT_EQ(::chown(QFile::encodeName(Path("desk")).constData(), 65534, 65534), 0);
  const Outcome restored = Tool({"restore", backup, desk}, Account());
  ASSERT_EQ(restored.code, 0) << restored;
  EXPECT_EQ(Rows(desk), "1|today\n2|in the log");
  EXPECT_EQ(JournalFormat(desk), 2);
}

// A member of the database's group who restores cannot give the new file to
// root: the restore is refused and the database stays as it was. Root's
// restore keeps the replaced file's owner, group and mode.
TEST_F(Tools, RestoreKeepsTheOwnerGroupAndModeOrRefuses) {
  const int group = 54321;
  const QString backup = Database("backup.mdb", {"from the backup"});
  const QString db = Database("db.mdb", {"today"});
  const QByteArray folder = QFile::encodeName(dir.path()), file = QFile::encodeName(db);
  ASSERT_EQ(::chown(folder.constData(), 0, group), 0);
  ASSERT_EQ(::chmod(folder.constData(), 02770), 0);
  ASSERT_EQ(::chown(file.constData(), 0, group), 0);
  ASSERT_EQ(::chmod(file.constData(), 0660), 0);
  ::chmod(QFile::encodeName(backup).constData(), 0644);

  const Outcome member = Tool({"restore", backup, db}, Account(group));
  EXPECT_EQ(member.code, 1) << member;
  EXPECT_TRUE(member.err.contains("run the restore as root")) << member;
  EXPECT_TRUE(member.err.contains("nothing was changed")) << member;
  EXPECT_EQ(Rows(db), "1|today");
  EXPECT_EQ(Files(), (QStringList{"backup.mdb", "db.mdb"}));

  ASSERT_EQ(::chown(file.constData(), 65534, group), 0);
  ASSERT_EQ(::chmod(file.constData(), 0640), 0);
  const Outcome root = Tool({"restore", backup, db});
  ASSERT_EQ(root.code, 0) << root;
  struct stat st {};
  ASSERT_EQ(::stat(file.constData(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, unsigned(group));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Rows(db), "1|from the backup");
}

// The nightly backup as the timer's service runs it: today's dated copy with
// the Solar Hijri date in its line, the last `keep` copies kept.
TEST_F(Tools, NightlyBackupWritesTodaysCopyAndKeepsTheLastOnes) {
  const QString db = Database("db.mdb", {"today"});
  const QString folder = Path("backups");
  ASSERT_TRUE(QDir().mkpath(folder));
  QStringList old;
  for (int day = 1; day <= 30; ++day) {
    old << QString("db-2000-01-%1.mdb").arg(day, 2, 10, QChar('0'));
    QFile f(folder + "/" + old.last());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QFile unrelated(folder + "/notes.txt");
  ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
  unrelated.close();
  QFile config(Path("backup.conf"));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write(("# nightly\ndatabase = " + db + "\nfolder = " + folder + "\nkeep = 30\n").toUtf8());
  config.close();

  const Outcome o = Tool({"backup", "--nightly", Path("backup.conf")});
  ASSERT_EQ(o.code, 0) << o;
  const QDate today = QDate::currentDate();
  const QString name = "db-" + today.toString("yyyy-MM-dd") + ".mdb";
  const QCalendar::YearMonthDay solar = QCalendar(QCalendar::System::Jalali).partsFromDate(today);
  EXPECT_TRUE(o.out.contains(folder + "/" + name)) << o;
  EXPECT_TRUE(o.out.contains(QString("%1/%2/%3")
                                 .arg(solar.year)
                                 .arg(solar.month, 2, 10, QChar('0'))
                                 .arg(solar.day, 2, 10, QChar('0'))))
      << o;
  EXPECT_TRUE(o.out.contains("removed " + folder + "/" + old.first())) << o;
  EXPECT_EQ(Tool({"check", folder + "/" + name}).code, 0);
  EXPECT_EQ(Rows(folder + "/" + name), "1|today");
  QStringList expected = old.mid(1);
  expected << name << "notes.txt";
  expected.sort();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);

  // Run again the same day: nothing more is written or removed.
  EXPECT_EQ(Tool({"backup", "--nightly", Path("backup.conf")}).code, 0);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
}

TEST_F(Tools, NightlyBackupFailsVisiblyAndWritesNothing) {
  struct Case {
    const char* name;
    QByteArray config;
    const char* says;
  };
  const QByteArray folder = QFile::encodeName(Path("backups"));
  const Case cases[] = {
      {"missing database",
       "database = " + QFile::encodeName(Path("none.mdb")) + "\nfolder = " + folder + "\n",
       "nothing was written"},
      {"misspelt setting", "kep = 3\nfolder = " + folder + "\n", "line 1: 'kep = 3'"},
      {"no number", "keep = all\nfolder = " + folder + "\n", "line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile config(Path("backup.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(c.config);
    config.close();
    const Outcome o = Tool({"backup", "--nightly", Path("backup.conf")});
    EXPECT_EQ(o.code, 1) << o;
    EXPECT_TRUE(o.err.contains(c.says)) << o;
    EXPECT_TRUE(QDir(Path("backups")).entryList(QDir::Files).isEmpty());
  }
  EXPECT_EQ(Tool({"backup", "--nightly", Path("missing.conf")}).code, 1);
}
