// Start-up of the real program under X: the first start with a fresh
// configuration folder, the second start, leaving the login screen, the
// exit question of the main window, and the refusal of a second copy.
#include <gtest/gtest.h>
#include <QFile>
#include <QSet>

#include "tests/e2e/E2eSession.h"

namespace {

const QString kLoginTitle = QStringLiteral("  ورود به برنامه");
const QString kMainTitle = QStringLiteral("Dorvanta");
const QString kExitQuestionTitle = QStringLiteral(" ");
const QString kWarningTitle = QStringLiteral("Warning !");

// Centres of buttons in their screens' client areas, in twips.
constexpr int kMainExitX = 6960 + 120 + 1935 / 2, kMainExitY = 6000 + 735 / 2;         // Button8
constexpr int kLoginExitX = 120 + 240 + 1215 / 2, kLoginExitY = 1560 + 120 + 615 / 2;  // Cmd_Exit

std::string Shown(const E2eSession& session) { return session.Titles().join(" | ").toStdString(); }

// A session whose settings say that no password is set, so the program goes
// straight to the splash screen and then to the main window.
void WithoutPassword(const E2eSession& session) {
  session.WriteSetting("Password", "");
  session.WriteSetting("PassTik", "NO");
}

// Starts the program and waits for its main window.
QString StartToMainWindow(E2eSession& session, E2eProgram*& program) {
  program = &session.StartProgram();
  const QString main = session.WaitWindow(kMainTitle, 20000, program->Pid());
  EXPECT_FALSE(main.isEmpty()) << "main window not shown; windows: " << Shown(session);
  return main;
}

// Waits for the exit question over the main window and answers it with keys.
void AnswerExitQuestion(E2eSession& session, const E2eProgram& program, const QString& keys,
                        const QString& screenshot = {}) {
  const QString box = session.WaitWindow(kExitQuestionTitle, 10000, program.Pid());
  ASSERT_FALSE(box.isEmpty()) << "no exit question; windows: " << Shown(session);
  if (!screenshot.isEmpty()) session.Screenshot(screenshot);
  ASSERT_TRUE(session.Activate(box));
  session.Key(keys);
  EXPECT_TRUE(session.WaitWindowGone(box)) << "the exit question stayed open";
}

// The No answer: the box closes, the program goes on with its main window.
void ExpectStillRunning(E2eSession& session, E2eProgram& program, const QString& main) {
  E2eSession::Pause(1000);
  EXPECT_TRUE(program.Running()) << program.Output().toStdString();
  EXPECT_TRUE(session.Windows(program.Pid()).contains(main)) << Shown(session);
}

// The Yes answer: the program ends at once, with status 0.
void ExpectEnded(E2eProgram& program) {
  ASSERT_TRUE(program.WaitExit(10000)) << "the program did not end";
  EXPECT_TRUE(program.EndedNormally()) << program.Output().toStdString();
  EXPECT_EQ(program.ExitCode(), 0) << program.Output().toStdString();
}

}  // namespace

TEST(StartUp, FirstStartShowsLoginAndEmptyPasswordOpensSplashThenMainWindow) {
  E2eSession session;
  ASSERT_TRUE(session.Ready()) << session.Problem().toStdString();
  ASSERT_FALSE(QFile::exists(session.ConfigPath()));

  E2eProgram& program = session.StartProgram();
  const QString login = session.WaitWindow(kLoginTitle, 20000, program.Pid());
  ASSERT_FALSE(login.isEmpty()) << "no login screen; windows: " << Shown(session) << "\n"
                                << program.Output().toStdString();
  session.Screenshot("startup-login");
  EXPECT_EQ(session.Titles(program.Pid()), QStringList{kLoginTitle});
  // The first start stored an empty password and "NO" before routing.
  EXPECT_TRUE(session.HasSetting("Password"));
  EXPECT_EQ(session.Setting("Password"), "");
  EXPECT_EQ(session.Setting("PassTik"), "NO");

  // The password box has the focus; Enter confirms the empty password.
  ASSERT_TRUE(session.Activate(login));
  session.Key("Return");
  const QString splash = session.WaitWindowWhere([&](const QString& window) {
    const QString title = session.Title(window);
    return title != kLoginTitle && title != kMainTitle &&
           session.WindowPid(window) == program.Pid();
  });
  ASSERT_FALSE(splash.isEmpty()) << "no splash screen; windows: " << Shown(session);
  session.Screenshot("startup-splash");
  EXPECT_TRUE(session.WaitWindowGone(login, 2000)) << "the login screen stayed";

  const QString main = session.WaitWindow(kMainTitle, 15000, program.Pid());
  ASSERT_FALSE(main.isEmpty()) << "no main window; windows: " << Shown(session);
  EXPECT_TRUE(session.WaitWindowGone(splash, 5000)) << "the splash screen stayed";
  EXPECT_EQ(session.Titles(program.Pid()), QStringList{kMainTitle});
  E2eSession::Pause(500);  // let the list and the clock paint
  session.Screenshot("startup-main");
  EXPECT_TRUE(program.Running());
}

TEST(StartUp, SecondStartGoesStraightToSplashScreen) {
  E2eSession session;
  ASSERT_TRUE(session.Ready()) << session.Problem().toStdString();

  // First start: login with the empty password, then leave through the exit
  // question.
  E2eProgram& first = session.StartProgram();
  const QString login = session.WaitWindow(kLoginTitle, 20000, first.Pid());
  ASSERT_FALSE(login.isEmpty()) << Shown(session);
  ASSERT_TRUE(session.Activate(login));
  session.Key("Return");
  const QString main = session.WaitWindow(kMainTitle, 20000, first.Pid());
  ASSERT_FALSE(main.isEmpty()) << Shown(session);
  session.CloseBox(main);
  AnswerExitQuestion(session, first, "y");
  ExpectEnded(first);
  const QByteArray settings = session.ConfigBytes();

  // Second start: the splash screen comes first and the login screen never.
  E2eProgram& second = session.StartProgram();
  QSet<QString> seen;
  const QString main2 = session.WaitWindowWhere([&](const QString& window) {
    if (session.WindowPid(window) != second.Pid()) return false;
    const QString title = session.Title(window);
    if (seen.isEmpty()) {
      EXPECT_NE(title, kMainTitle) << "the main window came before the splash";
    }
    seen << title;
    return title == kMainTitle;
  });
  ASSERT_FALSE(main2.isEmpty()) << Shown(session);
  EXPECT_FALSE(seen.contains(kLoginTitle)) << "the login screen was shown";
  EXPECT_GE(seen.size(), 2) << "no splash screen was seen before the main window";
  EXPECT_EQ(session.ConfigBytes(), settings) << "the second start wrote the settings";
}

// The two ways off the login screen end the program without opening another
// screen.
class LeavingLogin : public testing::TestWithParam<const char*> {};

TEST_P(LeavingLogin, EndsTheProgram) {
  E2eSession session;
  ASSERT_TRUE(session.Ready()) << session.Problem().toStdString();
  E2eProgram& program = session.StartProgram();
  const QString login = session.WaitWindow(kLoginTitle, 20000, program.Pid());
  ASSERT_FALSE(login.isEmpty()) << Shown(session);

  if (QString(GetParam()) == "close box")
    session.CloseBox(login);
  else
    session.ClickAtTwips(login, kLoginExitX, kLoginExitY);

  ASSERT_TRUE(program.WaitExit(10000)) << "still running; windows: " << Shown(session);
  EXPECT_TRUE(program.EndedNormally()) << program.Output().toStdString();
  EXPECT_EQ(program.ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(StartUp, LeavingLogin, testing::Values("close box", "exit button"),
                         [](const auto& info) {
                           return std::string(info.param) == "close box" ? "CloseBox"
                                                                         : "ExitButton";
                         });

TEST(StartUp, ExitButtonAsksWithNoAsTheDefaultAndYesEnds) {
  E2eSession session;
  ASSERT_TRUE(session.Ready()) << session.Problem().toStdString();
  WithoutPassword(session);
  E2eProgram* program = nullptr;
  const QString main = StartToMainWindow(session, program);
  ASSERT_FALSE(main.isEmpty());

  // Enter answers the default button: No.
  session.ClickAtTwips(main, kMainExitX, kMainExitY);
  AnswerExitQuestion(session, *program, "Return", "exit-question");
  ExpectStillRunning(session, *program, main);

  session.ClickAtTwips(main, kMainExitX, kMainExitY);
  AnswerExitQuestion(session, *program, "y");
  ExpectEnded(*program);
}

TEST(StartUp, CloseBoxAsksTheSameQuestion) {
  E2eSession session;
  ASSERT_TRUE(session.Ready()) << session.Problem().toStdString();
  WithoutPassword(session);
  E2eProgram* program = nullptr;
  const QString main = StartToMainWindow(session, program);
  ASSERT_FALSE(main.isEmpty());

  session.CloseBox(main);
  AnswerExitQuestion(session, *program, "Return");
  ExpectStillRunning(session, *program, main);

  session.CloseBox(main);
  AnswerExitQuestion(session, *program, "y");
  ExpectEnded(*program);
}

TEST(StartUp, SecondCopyIsRefusedAndTheFirstGoesOn) {
  E2eSession session;
  ASSERT_TRUE(session.Ready()) << session.Problem().toStdString();
  WithoutPassword(session);
  E2eProgram* first = nullptr;
  const QString main = StartToMainWindow(session, first);
  ASSERT_FALSE(main.isEmpty());
  const QByteArray settings = session.ConfigBytes();

  E2eProgram& second = session.StartProgram();
  const QString box = session.WaitWindow(kWarningTitle, 15000, second.Pid());
  ASSERT_FALSE(box.isEmpty()) << "no refusal; windows: " << Shown(session) << "\n"
                              << second.Output().toStdString();
  session.Screenshot("second-copy");
  EXPECT_EQ(session.Titles(second.Pid()), QStringList{kWarningTitle});
  EXPECT_TRUE(second.Running()) << "ended before the box was closed";

  ASSERT_TRUE(session.Activate(box));
  session.Key("Return");
  ASSERT_TRUE(second.WaitExit(10000)) << "the second copy did not end after its box";
  EXPECT_TRUE(second.EndedNormally()) << second.Output().toStdString();
  EXPECT_EQ(session.ConfigBytes(), settings) << "the second copy wrote the settings";

  EXPECT_TRUE(first->Running());
  EXPECT_EQ(session.Titles(first->Pid()), QStringList{kMainTitle});
}
