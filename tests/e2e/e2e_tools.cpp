// dorvanta-db next to the running program: a backup taken while the program
// and another writer change the database holds every row acknowledged before
// it began and passes check; restore is refused while the program has the
// database open and goes through once it has ended (even by a crash).
#include <signal.h>
#include <sqlite3.h>

#include <gtest/gtest.h>
#include <QFile>
#include <atomic>
#include <thread>

#include "tests/e2e/E2eScreens.h"
#include "tests/e2e/E2eSession.h"

namespace {

using E2eScreens::kEditorTitle;
using E2eScreens::kMainTitle;
// Centres in twips: the main window's first command ("مشترک جديد"), the
// subscriber editor's name, telephone and address boxes and its OK button.
constexpr int kNewX = 6960 + 120 + 1935 / 2, kNewY = 120 + 735 / 2;
constexpr int kNameX = 2855 + 2055 / 2, kNameY = 960 + 315 / 2;
constexpr int kTelX = 2855 + 2055 / 2, kTelY = 1440 + 315 / 2;
constexpr int kAddressX = 215 + 4695 / 2, kAddressY = 1920 + 315 / 2;
constexpr int kOkX = 210 + 1335 / 2, kOkY = 2520 + 615 / 2;

// Commits one Service row after another on its own connection until told to
// stop; acknowledged is the number of commits that returned success.
class Writer {
 public:
  explicit Writer(const QString& path) : path_(path.toUtf8()) {
    thread_ = std::thread([this] { Run(); });
  }
  ~Writer() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  long long Acknowledged() const { return acknowledged_; }
  int Failures() const { return failures_; }

 private:
  void Run() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      ++failures_;
      return;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    while (!stop_) {
      const QByteArray sql = QByteArray(
                                 "INSERT INTO Service (MoshtarakCode, DriverName, "
                                 "ServiceDate, GetTime) VALUES ('1', 'رضا', '1405/10/02', '") +
                             QByteArray::number(acknowledged_ + 1) + "')";
      if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        ++acknowledged_;
      else
        ++failures_;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sqlite3_close(db);
  }
  QByteArray path_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> acknowledged_{0};
  std::atomic<int> failures_{0};
};

class Tools : public E2eTest {
 protected:
  QString Tool() const { return session.ProgramFolder() + "/dorvanta-db"; }
  QString Run(const QStringList& arguments, int* code) const {
    return session.Run(Tool(), arguments, code, 60000);
  }
  QString Seed(int subscribers) {
    session.Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < %1) INSERT INTO Moshtarak (Name, Tel, Address) SELECT "
                                "'مشترک ' || i, '2245' || i, 'خیابان ' || i FROM n")
                     .arg(subscribers));
    return session.DatabasePath();
  }
};

}  // namespace

TEST_F(Tools, BackupWhileTheProgramWritesHoldsEveryAcknowledgedRow) {
  const QString db = Seed(5000);
  session.WithoutPassword();
  E2eProgram* program = nullptr;
  const QString main = session.StartTo(program, kMainTitle);
  ASSERT_FALSE(main.isEmpty());

  // The program writes: a subscriber registered through its editor.
  ASSERT_TRUE(session.Activate(main));
  session.ClickAtTwips(main, kNewX, kNewY);
  const QString editor = session.WaitWindow(kEditorTitle, 10000, program->Pid());
  ASSERT_FALSE(editor.isEmpty()) << session.ShownTitles();
  ASSERT_TRUE(session.Activate(editor));
  session.ClickAtTwips(editor, kNameX, kNameY);
  session.Type(QStringLiteral("پشتیبان"));
  session.ClickAtTwips(editor, kTelX, kTelY);
  session.Type("22450017");
  session.ClickAtTwips(editor, kAddressX, kAddressY);
  session.Type(QStringLiteral("میدان ونک"));
  session.ClickAtTwips(editor, kOkX, kOkY);
  ASSERT_TRUE(session.WaitRows("SELECT ID FROM Moshtarak WHERE Name = 'پشتیبان'", {"5001"}))
      << session.Screenshot("tools-backup-editor").toStdString();
  // And another writer goes on committing during the backup.
  Writer writer(db);
  ASSERT_TRUE(E2eSession::WaitFor([&] { return writer.Acknowledged() > 200; }, 20000));

  const long long before = writer.Acknowledged();
  const QString copy = session.ProgramFolder() + "/../backup.mdb";
  int code = -1;
  const QString said = Run({"backup", db, copy}, &code);
  const long long after = writer.Acknowledged();
  E2eSession::Pause(300);
  writer.Stop();
  ASSERT_EQ(code, 0) << said.toStdString();
  EXPECT_GT(writer.Acknowledged(), after) << "the writer was held up by the backup";
  EXPECT_EQ(writer.Failures(), 0);

  Run({"check", copy}, &code);
  EXPECT_EQ(code, 0);
  // One consistent moment: the rows 1..n without a gap, n at least every row
  // acknowledged before the backup began; and everything else as it was.
  sqlite3* backup = nullptr;
  ASSERT_EQ(
      sqlite3_open_v2(QFile::encodeName(copy).constData(), &backup, SQLITE_OPEN_READONLY, nullptr),
      SQLITE_OK);
  auto scalar = [&](const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(backup, sql, -1, &s, nullptr);
    const long long value = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return value;
  };
  const long long rows = scalar("SELECT count(*) FROM Service");
  EXPECT_GE(rows, before);
  EXPECT_LE(rows, after);
  EXPECT_EQ(scalar("SELECT max(ServiceID) FROM Service"), rows);
  EXPECT_EQ(scalar("SELECT count(*) FROM Service WHERE GetTime = ServiceID"), rows);
  EXPECT_EQ(scalar("SELECT count(*) FROM Moshtarak"), 5001);
  EXPECT_EQ(scalar("SELECT ID FROM Moshtarak WHERE Name = 'پشتیبان'"), 5001);
  sqlite3_close(backup);

  // The program goes on as before.
  EXPECT_TRUE(program->Running());
  EXPECT_TRUE(session.Windows(program->Pid()).contains(main));
}

TEST_F(Tools, RestoreIsRefusedWhileTheProgramRunsAndDoneAfterItEnded) {
  const QString db = Seed(3);
  const QString copy = session.ProgramFolder() + "/../backup.mdb";
  int code = -1;
  Run({"backup", db, copy}, &code);
  ASSERT_EQ(code, 0);
  session.Exec("INSERT INTO Moshtarak (Name) VALUES ('بعد از پشتیبان')");
  const QStringList today = session.Rows("SELECT * FROM Moshtarak ORDER BY ID");

  session.WithoutPassword();
  E2eProgram* program = nullptr;
  ASSERT_FALSE(session.StartTo(program, kMainTitle).isEmpty());
  QProcess restore;
  restore.start(Tool(), {"restore", copy, db});
  ASSERT_TRUE(restore.waitForFinished(30000));
  EXPECT_EQ(restore.exitCode(), 1);
  EXPECT_TRUE(restore.readAllStandardError().contains("is open in a running copy of Dorvanta"));
  EXPECT_EQ(session.Rows("SELECT * FROM Moshtarak ORDER BY ID"), today);
  EXPECT_FALSE(QFile::exists(db + ".before-restore"));

  // A copy that crashed holds nothing.
  ::kill(program->Pid(), SIGKILL);
  ASSERT_TRUE(program->WaitExit());
  const QString said = Run({"restore", copy, db}, &code);
  ASSERT_EQ(code, 0) << said.toStdString();
  EXPECT_EQ(session.Rows("SELECT * FROM Moshtarak ORDER BY ID"), today.mid(0, 3));

  // The next start opens the restored database.
  ASSERT_FALSE(session.StartTo(program, kMainTitle).isEmpty());
  session.Screenshot("tools-after-restore");
}
