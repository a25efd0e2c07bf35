// The program's end leaves db.mdb whole by itself: the trips still in the
// write-ahead log are folded into the file as the program leaves, by its exit
// button, its close box or the session's SIGTERM, whether or not a second copy
// (another account's, here one with a runtime folder of its own) stays open.
#include <signal.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/e2e/E2eScreens.h"
#include "tests/e2e/E2eSession.h"
#include "tests/support/Sql.h"

namespace {

using E2eScreens::kExitQuestionTitle;
using E2eScreens::kMainTitle;

constexpr Place kMainExit = MainFormLayout::Command(7).On(MainFormLayout::CommandColumn);

struct Ending {
  const char* name;
  void (*end)(E2eSession& session, E2eProgram& program, const QString& main);
  bool secondCopy;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

void Confirm(E2eSession& session, E2eProgram& program) {
  const QString box = session.WaitWindow(kExitQuestionTitle, 10000, program.Pid());
  ASSERT_FALSE(box.isEmpty()) << "no exit question; windows: " << session.ShownTitles();
  ASSERT_TRUE(session.Activate(box));
  session.Key("y");
}

void ExitButton(E2eSession& session, E2eProgram& program, const QString& main) {
  // Above the second copy's window, which stands in the same place.
  ASSERT_TRUE(session.Activate(main));
  session.ClickOn(main, kMainExit);
  Confirm(session, program);
}

void CloseBox(E2eSession& session, E2eProgram& program, const QString& main) {
  session.CloseBox(main);
  Confirm(session, program);
}

void Terminate(E2eSession&, E2eProgram& program, const QString&) {
  ASSERT_EQ(::kill(pid_t(program.Pid()), SIGTERM), 0);
}

class LeavingTheProgram : public E2eTestWithParam<Ending> {};

TEST_P(LeavingTheProgram, LeavesTheLastTripInTheDatabaseFileAlone) {
  session.WithoutPassword();
  E2eProgram* program = nullptr;
  const QString main = session.StartTo(program, kMainTitle);
  ASSERT_FALSE(main.isEmpty());
  QTemporaryDir otherRuntime;
  E2eProgram* second = nullptr;
  if (GetParam().secondCopy) {
    ::chmod(QFile::encodeName(otherRuntime.path()).constData(), 0700);
    second = &session.StartCommand(
        "env", {"XDG_RUNTIME_DIR=" + otherRuntime.path(), session.ProgramFolder() + "/dorvanta"});
    ASSERT_FALSE(session.WaitWindow(kMainTitle, 20000, second->Pid()).isEmpty())
        << second->Output().toStdString();
  }
  // The day's last trip, committed while the program has the file open: it
  // stays in the log.
  session.Exec(
      "INSERT INTO Service (MoshtarakCode, DriverName, ServiceDate, GetTime) "
      "VALUES ('1', 'رضا نوری', '1405/10/04', '23:40')");
  ASSERT_GT(QFileInfo(session.DatabasePath() + "-wal").size(), 0);

  GetParam().end(session, *program, main);
  ASSERT_TRUE(program->WaitExit(10000)) << "the program did not end";
  EXPECT_TRUE(program->EndedNormally()) << program->Output().toStdString();
  EXPECT_EQ(program->ExitCode(), 0) << program->Output().toStdString();
  if (second) {
    EXPECT_TRUE(second->Running()) << "the second copy ended too";
  }

  // db.mdb copied by itself, as onto a stick.
  QTemporaryDir stick;
  const QString copy = stick.filePath("db.mdb");
  ASSERT_TRUE(QFile::copy(session.DatabasePath(), copy));
  EXPECT_EQ(Sql(copy, "SELECT DriverName, GetTime FROM Service"), "رضا نوری|23:40");
}

INSTANTIATE_TEST_SUITE_P(Ending, LeavingTheProgram,
                         testing::Values(Ending{"ExitButton", ExitButton, false},
                                         Ending{"CloseBox", CloseBox, false},
                                         Ending{"Terminate", Terminate, false},
                                         Ending{"ExitButtonWithASecondCopy", ExitButton, true},
                                         Ending{"TerminateWithASecondCopy", Terminate, true}),
                         [](const testing::TestParamInfo<Ending>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
