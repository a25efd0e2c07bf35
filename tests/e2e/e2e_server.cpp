// The real program on a PostgreSQL server (database.conf beside it, no
// db.mdb): the main window, the driver screen and the whole road of a trip;
// and the server stopped and started again under the running program.
#include <gtest/gtest.h>

#include "data/ServerSchema.h"
#include "drivers/DriverFormLayout.h"
#include "services/ServiceFormLayout.h"
#include "subscribers/MainFormLayout.h"
#include "tests/e2e/E2eScreens.h"
#include "tests/e2e/E2eSession.h"
#include "tests/support/CommitCutter.h"
#include "tests/support/PgServer.h"

namespace {

using E2eScreens::kDriverText;
using E2eScreens::kEndTitle;
using E2eScreens::kListTitle;
using E2eScreens::kMainTitle;
using E2eScreens::kReturnOk;
using E2eScreens::kReturnTime;
using E2eScreens::kServicesButton;
using E2eScreens::kTripCodeBox;
const QString kEditorTitle = E2eScreens::kServiceTitle;
const QString kDeleteTitle = QStringLiteral("Delete Service");
const QString kDriversTitle = QStringLiteral("  ليست راننده هاي آژانس");
const QString kWarningTitle = QStringLiteral("Warning !");

namespace M = MainFormLayout;
namespace D = DriverFormLayout;
constexpr Place kMainDrivers = M::Command(4).On(M::CommandColumn);

const QString kDrivers = "SELECT Name, Vaziyat FROM Driver ORDER BY ID";
const QString kTrips =
    "SELECT MoshtarakCode, DriverName, GetTime, coalesce(BackTime, 'NULL') FROM Service ORDER BY "
    "ServiceID";

class OnServer : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    ASSERT_TRUE(session.UseNewServerDatabase(server));
    session.WithoutPassword();
    session.Exec(
        "INSERT INTO Moshtarak (ID, Name, Tel, Address) OVERRIDING SYSTEM VALUE VALUES "
        "(7, 'مریم احمدی', '88012345', 'میدان ونک'), (12, 'حسین رضایی', '66554433', 'شهرک غرب');"
        "INSERT INTO Driver (Name, Vaziyat) VALUES ('ناصر', true), ('حسن احمدی', false)");
  }
  QString Open(const QString& title) { return session.Opened(title, program->Pid()); }
  // The service editor for subscriber 12, its first free driver chosen.
  QString EditorWithDriver(const QString& main) {
    session.ClickOn(main, kTripCodeBox);
    session.Type("12");
    session.Key("Return");
    const QString editor = Open(kEditorTitle);
    if (editor.isEmpty()) return editor;
    session.ClickAtTwips(editor, kDriverText.x, kDriverText.y);
    session.Key("Down");
    return editor;
  }

  PgServer server;
  E2eProgram* program = nullptr;
};

TEST_F(OnServer, MainWindowDriverScreenAndTheWholeRoadOfATrip) {
  program = &session.StartProgram();
  const QString main = Open(kMainTitle);
  ASSERT_FALSE(main.isEmpty()) << program->Output().toStdString();
  EXPECT_FALSE(QFile::exists(session.DatabasePath()));
  EXPECT_TRUE(program->Maps().contains("dorvanta-pg.so")) << program->Maps().toStdString();
  session.Screenshot("server-main");

  // The driver screen: a driver added, back to the main window.
  session.ClickOn(main, kMainDrivers);
  const QString drivers = Open(kDriversTitle);
  ASSERT_FALSE(drivers.isEmpty()) << session.ShownTitles();
  session.ClickOn(drivers, D::Cmd_New.On(D::Panel));
  session.Type("رضا کریمی");
  session.ClickOn(drivers, D::Cmd_GetDate.On(D::Panel));
  session.ClickOn(drivers, D::Cmd_Save.On(D::Panel));
  ASSERT_TRUE(session.WaitRows(kDrivers, {"ناصر|1", "حسن احمدی|0", "رضا کریمی|0"}))
      << session.Rows(kDrivers).join("\n").toStdString() << program->Output().toStdString();
  session.Screenshot("server-drivers");
  session.ClickOn(drivers, D::Cmd_back.On(D::Panel));
  ASSERT_TRUE(session.WaitWindowGone(drivers)) << session.ShownTitles();

  // A trip opened for subscriber 12 with the first free driver.
  ASSERT_TRUE(session.Activate(main));
  const QString editor = EditorWithDriver(main);
  ASSERT_FALSE(editor.isEmpty());
  session.Key("Return");
  ASSERT_TRUE(session.WaitWindowGone(editor)) << session.ShownTitles();
  ASSERT_TRUE(session.WaitRows(kDrivers, {"ناصر|1", "حسن احمدی|1", "رضا کریمی|0"}))
      << session.Rows(kDrivers).join("\n").toStdString();
  const QStringList opened = session.Rows(kTrips);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].startsWith("12|حسن احمدی|")) << opened[0].toStdString();
  EXPECT_TRUE(opened[0].endsWith("|NULL")) << opened[0].toStdString();

  // The service list: the trip edited (another driver), then ended at 10:40.
  ASSERT_TRUE(session.Activate(main));
  session.ClickOn(main, kServicesButton);
  const QString list = Open(kListTitle);
  ASSERT_FALSE(list.isEmpty());
  session.Screenshot("server-list");
  session.ClickOn(list, ServiceFormLayout::Cmd_Edit);
  const QString edit = Open(kEditorTitle);
  ASSERT_FALSE(edit.isEmpty());
  session.ClickAtTwips(edit, kDriverText.x, kDriverText.y);
  session.Key("Down Return");
  ASSERT_TRUE(session.WaitWindowGone(edit)) << session.ShownTitles();
  ASSERT_TRUE(session.WaitRows("SELECT DriverName FROM Service", {"رضا کریمی"}))
      << session.Rows(kTrips).join("\n").toStdString();
  ASSERT_TRUE(session.Activate(list));
  session.ClickOn(list, ServiceFormLayout::Cmd_End);
  const QString end = Open(kEndTitle);
  ASSERT_FALSE(end.isEmpty());
  session.ClickOn(end, kReturnTime);
  session.Key("ctrl+a");
  session.Type("10:40");
  session.ClickOn(end, kReturnOk);
  ASSERT_TRUE(session.WaitWindowGone(end)) << session.ShownTitles();
  ASSERT_TRUE(session.WaitRows("SELECT BackTime FROM Service", {"10:40"}));
  ASSERT_TRUE(session.WaitRows(kDrivers, {"ناصر|1", "حسن احمدی|1", "رضا کریمی|0"}))
      << session.Rows(kDrivers).join("\n").toStdString();

  // Deleted, answered Yes.
  ASSERT_TRUE(session.Activate(list));
  session.ClickOn(list, ServiceFormLayout::Cmd_Del);
  const QString question = Open(kDeleteTitle);
  ASSERT_FALSE(question.isEmpty());
  session.Key("Return");
  ASSERT_TRUE(session.WaitRows(kTrips, {})) << session.Rows(kTrips).join("\n").toStdString();
  ASSERT_TRUE(session.Activate(list));
  session.ClickOn(list, ServiceFormLayout::Cmd_back);
  EXPECT_TRUE(session.WaitWindowGone(list)) << session.ShownTitles();
  EXPECT_TRUE(program->Running());
}

// The server stops while the dispatcher confirms a trip: the box says the
// database is out of reach, the editor keeps what was chosen, and once the
// server is back the same OK writes the trip, once.
TEST_F(OnServer, TheServerStoppedAndStartedUnderTheRunningProgram) {
  program = &session.StartProgram();
  const QString main = Open(kMainTitle);
  ASSERT_FALSE(main.isEmpty()) << program->Output().toStdString();
  const QString editor = EditorWithDriver(main);
  ASSERT_FALSE(editor.isEmpty());

  server.Stop();
  session.Key("Return");
  // The write's box, then the free drivers' read again: each says the
  // database is out of reach.
  const QString box = Open(kWarningTitle);
  ASSERT_FALSE(box.isEmpty()) << session.ShownTitles();
  session.Screenshot("server-away-box");
  session.Key("Return");
  ASSERT_TRUE(session.WaitWindowGone(box));
  if (const QString again = session.WaitWindow(kWarningTitle, 2000, program->Pid());
      !again.isEmpty()) {
    ASSERT_TRUE(session.Activate(again));
    session.Key("Return");
    ASSERT_TRUE(session.WaitWindowGone(again));
  }
  bool shown = false;
  session.Title(editor, &shown);
  EXPECT_TRUE(shown) << session.ShownTitles();
  EXPECT_FALSE(program->Output().contains("password"));

  server.Start();
  ASSERT_TRUE(server.Running());
  ASSERT_TRUE(session.Activate(editor));
  session.ClickAtTwips(editor, kDriverText.x, kDriverText.y);
  session.Key("Return");
  ASSERT_TRUE(session.WaitWindowGone(editor)) << session.ShownTitles();
  ASSERT_TRUE(session.WaitRows("SELECT MoshtarakCode, DriverName FROM Service", {"12|حسن احمدی"}))
      << session.Rows(kTrips).join("\n").toStdString();
  EXPECT_EQ(session.Rows(kDrivers), QStringList({"ناصر|1", "حسن احمدی|1"}));
  EXPECT_TRUE(program->Running());
}

// Without its server module beside it, the program says that the database is
// out of reach, and why on standard error, and ends at the box: no crash.
TEST_F(OnServer, WithoutTheServerModuleTheDatabaseIsOutOfReach) {
  ASSERT_TRUE(QFile::remove(session.ProgramFolder() + "/dorvanta-pg.so"));
  program = &session.StartProgram();
  const QString box = Open(kWarningTitle);
  ASSERT_FALSE(box.isEmpty()) << session.ShownTitles() << program->Output().toStdString();
  session.Screenshot("server-no-module");
  EXPECT_TRUE(program->Output().contains("dorvanta: the server module cannot be loaded: "))
      << program->Output().toStdString();
  EXPECT_FALSE(program->Maps().contains("libpq.so"));
  session.Key("Return");
  ASSERT_TRUE(program->WaitExit(10000)) << "the program did not end after its box";
  EXPECT_TRUE(program->EndedNormally()) << program->Output().toStdString();
  EXPECT_FALSE(QFile::exists(session.DatabasePath()));
}

// The COMMIT of the editor's OK cut off: once after the server answered it
// (the trip is there, the editor closes as after any OK), once before the
// server had it (nothing written, the box, the editor keeps the driver; the
// same OK then writes the trip). Never a trip twice, never one lost.
TEST_F(E2eTest, ACommitCutOffUnderTheRunningProgramIsFoundCommittedOrNot) {
  PgServer server(PgServer::Options{.tcp = true});
  ASSERT_TRUE(server.Running()) << server.Log().toStdString();
  const QString name = server.NewDatabaseName();
  QString error;
  ASSERT_TRUE(ServerSchema::Create(server.ConnInfo(name), {}, false, &error))
      << error.toStdString();
  CommitCutter cutter(server.Port());
  session.UseServer(QStringLiteral("host=127.0.0.1 port=%1 user=postgres dbname=%2")
                        .arg(cutter.Port())
                        .arg(name));
  session.WithoutPassword();
  session.Exec(
      "INSERT INTO Moshtarak (ID, Name) OVERRIDING SYSTEM VALUE VALUES (12, 'حسین رضایی');"
      "INSERT INTO Driver (Name, Vaziyat) VALUES ('حسن', false), ('رضا', false)");
  E2eProgram& program = session.StartProgram();
  const QString main = session.Opened(kMainTitle, program.Pid());
  ASSERT_FALSE(main.isEmpty()) << program.Output().toStdString();
  const auto editorWithDriver = [&] {
    EXPECT_TRUE(session.Activate(main));
    session.ClickOn(main, kTripCodeBox);
    session.Key("ctrl+a");
    session.Type("12");
    session.Key("Return");
    const QString editor = session.Opened(kEditorTitle, program.Pid());
    if (!editor.isEmpty()) {
      session.ClickAtTwips(editor, kDriverText.x, kDriverText.y);
      session.Key("Down");
    }
    return editor;
  };

  // Answer lost after the server committed: found committed.
  QString editor = editorWithDriver();
  ASSERT_FALSE(editor.isEmpty());
  cutter.Arm(CommitCutter::Cut::AfterCommit);
  session.Key("Return");
  ASSERT_TRUE(session.WaitWindowGone(editor)) << session.ShownTitles();
  EXPECT_TRUE(cutter.Cutted());
  // The program says it on standard error as it settles the COMMIT; the pipe
  // is read as the test waits.
  EXPECT_TRUE(E2eSession::WaitFor([&] { return program.Output().contains("was committed"); }, 5000))
      << program.Output().toStdString();
  ASSERT_TRUE(session.WaitRows("SELECT DriverName FROM Service", {"حسن"}));
  EXPECT_EQ(session.Rows(kDrivers), QStringList({"حسن|1", "رضا|0"}));

  // Cut before the server had it: found not committed, said so, kept.
  editor = editorWithDriver();
  ASSERT_FALSE(editor.isEmpty());
  cutter.Arm(CommitCutter::Cut::BeforeCommit);
  session.Key("Return");
  const QString box = session.Opened(kWarningTitle, program.Pid());
  ASSERT_FALSE(box.isEmpty()) << session.ShownTitles();
  session.Screenshot("server-commit-cut-box");
  session.Key("Return");
  ASSERT_TRUE(session.WaitWindowGone(box));
  EXPECT_TRUE(cutter.Cutted());
  EXPECT_TRUE(E2eSession::WaitFor([&] { return program.Output().contains("was aborted"); }, 5000))
      << program.Output().toStdString();
  EXPECT_EQ(session.Rows("SELECT DriverName FROM Service ORDER BY ServiceID"),
            QStringList({"حسن"}));
  ASSERT_TRUE(session.Activate(editor));
  session.ClickAtTwips(editor, kDriverText.x, kDriverText.y);
  session.Key("Return");
  ASSERT_TRUE(session.WaitWindowGone(editor)) << session.ShownTitles();
  ASSERT_TRUE(session.WaitRows("SELECT DriverName FROM Service ORDER BY ServiceID", {"حسن", "رضا"}))
      << session.Rows(kTrips).join("\n").toStdString();
  EXPECT_EQ(session.Rows(kDrivers), QStringList({"حسن|1", "رضا|1"}));
}

}  // namespace
