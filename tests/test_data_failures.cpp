// The data layer when the database fails it: an unreadable file, refused
// writes, locks held elsewhere, and groups of writes that commit together.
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
#include "tests/support/FaultVfs.h"
#include "tests/support/TestSupport.h"

namespace {

TEST_F(DataTest, UnreadableDatabaseFailsRefreshAndChangesNothing) {
  struct Case {
    const char* name;
    // Runs after Fresh() and before the case opens its connection, so the very first read already
    // meets the damage.
    std::function<void(DataTest&)> arrange;
    QString query;
  } cases[] = {
      {"file missing", [](DataTest& t) { QFile::remove(t.path_); }, Queries::Subscribers},
      {"not a database",
       [](DataTest& t) {
         QFile::remove(t.path_);
         QFile file(t.path_);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         // SQLite recognises its files by a fixed header, so a file of nothing but x is refused as
         // no database.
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
    // Taken after the damage was done, so the later comparison shows that the failed read itself
    // wrote nothing to the file.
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
    // Catches an open that creates the missing file: SQLite can leave an empty database behind
    // where there was none.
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
  // Returns only once the child has reported, so Locked() is settled from then on. The child
  // reports through ready_ and then blocks on release_, keeping its transaction open.
  explicit LockHolder(const QString& path) {
    if (pipe(ready_) != 0 || pipe(release_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Opened after the fork, in the child itself, because an SQLite connection must not be
      // carried across a fork.
      sqlite3* db = nullptr;
      sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
      // IMMEDIATE takes the write lock at once, without a write; a plain BEGIN would take none
      // yet.
      const char ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
      if (write(ready_[1], &ok, 1) != 1) _exit(1);
      char byte;
      if (read(release_[0], &byte, 1) < 0) _exit(1);
      // Leaves without running the exit handlers copied from the test process. The transaction was
      // never committed, and the system drops the file locks with the process.
      _exit(0);
    }
    char ok = 0;
    locked_ = read(ready_[0], &ok, 1) == 1 && ok;
  }
  ~LockHolder() {
    // One byte ends the child's read; if it cannot be sent, the child is killed so that the wait
    // below still ends.
    if (write(release_[1], "x", 1) != 1) kill(pid_, SIGKILL);
    // Waiting for the child means the lock is gone when the destructor returns, so the next
    // statement of a test can write.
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
  // Keeps the wait for a lock that will not come free short.
  Connection::SetBusyTimeout(100);
  struct Fault {
    const char* name;
    // The pointer returned keeps the fault alive for as long as it is held; it is empty where
    // nothing has to be released.
    std::function<std::shared_ptr<void>(DataTest&, Connection&)> arrange;
  } faults[] = {
      {"read-only",
       [](DataTest&, Connection& connection) {
         // Holds for this one connection only, not for the others on the file.
         EXPECT_TRUE(connection.Exec("PRAGMA query_only=1"));
         return std::shared_ptr<void>();
       }},
      {"locked by another process",
       [](DataTest& t, Connection&) {
         auto lock = std::make_shared<LockHolder>(t.path_);
         EXPECT_TRUE(lock->Locked());
         // The cast pointer shares ownership, so the LockHolder is still destroyed properly when
         // the last pointer goes.
         return std::static_pointer_cast<void>(lock);
       }},
      {"refused by the database",
       [](DataTest& t, Connection&) {
         // Both %1 take the event, giving refuse_INSERT and so on; RAISE(ABORT) makes the
         // statement fail and undoes it.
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
    // Arranged after Load, so the rows are already there and only the writes meet the fault.
    auto held = fault.arrange(*this, connection);

    ASSERT_TRUE(source.SetCurrentRow(1));
    source.SetField(QStringLiteral("Name"), QStringLiteral("B"));
    EXPECT_FALSE(source.Update()) << fault.name << ": change";
    EXPECT_EQ(source.LastFailure(), DbFailure::WriteFailed) << fault.name;
    // The typed value stays in the record source after the refusal, ready for another try.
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
    // The two rows read plus the new one, which stays in the list although it was not written.
    EXPECT_EQ(source.RecordCount(), 3) << fault.name;

    // Ends the lock holder's process, where there is one, before the table is checked.
    held.reset();
    EXPECT_EQ(Exec(QStringLiteral("SELECT ID, Name, Vaziyat FROM Driver ORDER BY ID")),
              QStringLiteral("1|a|0\n2|b|0"))
        << fault.name;
  }
  Connection::SetBusyTimeout(busyTimeout);
}

TEST_P(EngineTest, PairedWritesCommitTogetherOrNotAtAll) {
  Exec(QStringLiteral("INSERT INTO Driver (Name) VALUES ('حسن')"));
  Load(source_, Queries::Services);
  RecordSource drivers(connection_);
  Load(drivers, Queries::DriversByName, QStringLiteral("حسن"));
  // The body ignores every result and returns true, so a false from Transaction can only come from
  // a write that failed inside it. The driver is written first, which gives the refused trip
  // something to undo.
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
  // The engine refuses a trip of the driver x.
  Exec(OnServer()
           ? QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
                            "IF NEW.DriverName='x' THEN RAISE EXCEPTION 'refused'; END IF; RETURN "
                            "NEW; END$$; CREATE TRIGGER refuse BEFORE INSERT ON Service FOR EACH "
                            "ROW EXECUTE FUNCTION refuse()")
           : QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Service WHEN "
                            "NEW.DriverName='x' BEGIN SELECT RAISE(ABORT, 'refused'); END"));

  EXPECT_FALSE(openService(QStringLiteral("x")));
  EXPECT_FALSE(connection_.InTransaction());
  // The driver's own update was accepted, so 0 here shows that it was rolled back with the trip.
  EXPECT_EQ(Exec(QStringLiteral("SELECT Vaziyat FROM Driver")), QStringLiteral("0"));
  EXPECT_EQ(Exec(QStringLiteral("SELECT count(*) FROM Service")), QStringLiteral("0"));
  // Both record sources are as before the group: the user's values wait.
  EXPECT_TRUE(source_.IsNewRow());
  EXPECT_EQ(source_.Field(QStringLiteral("DriverName")), QStringLiteral("x"));
  // The record source still shows the 1 that was set, while the table is back at 0.
  EXPECT_EQ(drivers.Field(QStringLiteral("Vaziyat")), QStringLiteral("1"));

  // Drops the waiting new row and the typed value, so the second try starts from what is stored.
  ASSERT_TRUE(source_.Refresh());
  ASSERT_TRUE(drivers.Refresh());
  EXPECT_TRUE(openService(QStringLiteral("حسن")));
  EXPECT_EQ(Exec(QStringLiteral("SELECT Vaziyat FROM Driver")), QStringLiteral("1"));
  // (A server's key skips the number the refused row took.)
  EXPECT_EQ(Exec(QStringLiteral("SELECT DriverName, GetTime FROM Service")),
            QStringLiteral("حسن|10:00"));

  // A group whose body gives up writes nothing either.
  ASSERT_TRUE(drivers.SetField(QStringLiteral("Vaziyat"), false));
  // The update runs before the && gives false, so there is a write to roll back.
  EXPECT_FALSE(connection_.Transaction([&] { return drivers.Update() && false; }));
  EXPECT_EQ(Exec(QStringLiteral("SELECT Vaziyat FROM Driver")), QStringLiteral("1"));
}

TEST_P(EngineTest, RollbackAfterARefreshInsideTheGroupKeepsTheFreshRows) {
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
      // The write was made on the last of three rows, index 2; from here the source holds only the
      // row with key 1. Putting the earlier rows or position back at the rollback would overwrite
      // this newer read.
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
    // The assignment yields true, so the body would commit if it ran; the false must come from the
    // group failing to start.
    EXPECT_FALSE(connection_.Transaction([&] { return ran = true; }));
    EXPECT_FALSE(ran);
  }
  // The holder is gone with its scope, and the same connection can open a group again.
  EXPECT_TRUE(connection_.Transaction([] { return true; }));
  Connection::SetBusyTimeout(busyTimeout);
}

// A bad sector under the table: the read fails after its first rows, at
// whichever look reads them, and is a failed read; the rows read until then
// are not shown as if they were all.
TEST_F(DataTest, AReadThatFailsAfterItsFirstRowIsAFailedRead) {
  FaultVfs::Install();
  // 600 rows with addresses of 300 characters fill many pages. The checkpoint moves them from the
  // log into the database file, so that later reads take them from the pages made to fail.
  Exec(
      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<600) "
                     "INSERT INTO Moshtarak (Name, Tel, Address) SELECT 'name ' || i, '021', "
                     "printf('%.300c', 'x') FROM n; PRAGMA wal_checkpoint(TRUNCATE)"));
  const auto pages = FaultVfs::LeafPages(path_, QStringLiteral("Moshtarak"));
  // With three pages or more the middle one has readable pages before it: of 3, index 1 is chosen.
  ASSERT_GE(pages.size(), 3u);
  struct Case {
    const char* name;
    std::function<int(RecordSource&)> look;  // the first look at the rows
  } cases[] = {
      {"rows read", [](RecordSource& s) { return s.RowsRead() ? s.RecordCount() : -1; }},
      {"count", [](RecordSource& s) { return s.RecordCount(); }},
      {"field", [](RecordSource& s) { return s.Field(QStringLiteral("ID")).isEmpty() ? 0 : 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultVfs::FailPages(path_, {pages[pages.size() / 2]});
    Connection connection;
    RecordSource source(connection);
    source.SetConnectionString(ConnStr());
    source.SetRecordSource(Queries::Subscribers);
    // The result is left unchecked, since the failure may only appear when the rows are looked at.
    source.Refresh();
    // Either -1 or 0 counts as no rows; a positive number would mean a partial read was shown as
    // complete.
    EXPECT_LE(c.look(source), 0);
    EXPECT_FALSE(source.RowsRead());
    EXPECT_EQ(source.RecordCount(), 0);

    // With no page failing any more, the same record source recovers at its next Refresh.
    FaultVfs::FailPages(path_, {});
    ASSERT_TRUE(source.Refresh());
    EXPECT_TRUE(source.RowsRead());
    EXPECT_EQ(source.RecordCount(), 600);
  }
}

// A list whose rows nobody looked at by the time the program waits for the
// user again holds no read: the log is folded into the file whole. Looked at
// later, the rows are those of that moment.
TEST_F(DataTest, RowsNotLookedAtWithinTheirStepHoldNoRead) {
  AddSubscribers({QStringLiteral("a"), QStringLiteral("b")});
  Load(source_, Queries::Subscribers);
  QCoreApplication::processEvents();  // the step is over
  AddSubscribers({QStringLiteral("c")});
  // PASSIVE waits for nobody, so a read still held by source_ would leave the frames of the row
  // just added in the log, and the last two numbers would differ.
  const QStringList checkpoint =
      Exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")).split(QLatin1Char('|'));
  ASSERT_EQ(checkpoint.size(), 3);
  EXPECT_EQ(checkpoint[1], checkpoint[2]) << "frames of the log, frames folded in";
  // This is the first look at the rows, made after c was added, so c is among them.
  EXPECT_TRUE(source_.RowsRead());
  EXPECT_EQ(Column(source_, QStringLiteral("Name")),
            QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
  EXPECT_EQ(source_.CurrentRow(), 0);
}

}  // namespace
