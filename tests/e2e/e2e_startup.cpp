// Start-up of the real program under X: the first start with a fresh
// configuration folder, the second start, leaving the login screen, the
// exit question of the main window, and the refusal of a second copy.
#include <gtest/gtest.h>
#include <QFile>
#include <QSet>

#include "access/LoginFormLayout.h"
#include "subscribers/MainFormLayout.h"
#include "tests/e2e/E2eScreens.h"
#include "tests/e2e/E2eSession.h"

namespace {

using E2eScreens::kExitQuestionTitle;
using E2eScreens::kLoginTitle;
using E2eScreens::kMainTitle;
const QString kWarningTitle = QStringLiteral("Warning !");

// Button8 of the main window's command column, and the login screen's Cmd_Exit.
constexpr Place kMainExit = MainFormLayout::Command(7).On(MainFormLayout::CommandColumn);
constexpr Place kLoginExit = LoginFormLayout::Cmd_Exit.On(LoginFormLayout::LowerPanel);

// Something a person does to a window, named for the test's name.
struct WindowAction {
  const char* name;
  void (*act)(const E2eSession& session, const QString& window);
};

void PrintTo(const WindowAction& action, std::ostream* out) { *out << action.name; }

std::string ActionName(const testing::TestParamInfo<WindowAction>& info) { return info.param.name; }

const WindowAction kCloseBox{
    "CloseBox", [](const E2eSession& session, const QString& window) { session.CloseBox(window); }};

// Waits for the exit question and answers it with keys.
void AnswerExitQuestion(E2eSession& session, const E2eProgram& program, const QString& keys,
                        const QString& screenshot = {}) {
  const QString box = session.WaitWindow(kExitQuestionTitle, 10000, program.Pid());
  ASSERT_FALSE(box.isEmpty()) << "no exit question; windows: " << session.ShownTitles();
  if (!screenshot.isEmpty()) session.Screenshot(screenshot);
  ASSERT_TRUE(session.Activate(box));
  session.Key(keys);
  EXPECT_TRUE(session.WaitWindowGone(box)) << "the exit question stayed open";
}

// The program ended by itself, with status 0.
void ExpectEnded(E2eProgram& program) {
  ASSERT_TRUE(program.WaitExit(10000)) << "the program did not end";
  EXPECT_TRUE(program.EndedNormally()) << program.Output().toStdString();
  EXPECT_EQ(program.ExitCode(), 0) << program.Output().toStdString();
}

}  // namespace

class StartUp : public E2eTest {};

TEST_F(StartUp, FirstStartShowsLoginAndEmptyPasswordOpensSplashThenMainWindow) {
  ASSERT_FALSE(QFile::exists(session.ConfigPath()));
  session.Exec(
      "INSERT INTO Moshtarak (Name, Tel, Address) VALUES "
      "('علی‌رضا کریمی', '22450017', 'خیابان ولیعصر، کوچه ۱۲'),"
      "('مریم احمدی', '88012345', 'میدان ونک، برج آفتاب'),"
      "('حسین رضایی', '66554433', 'شهرک غرب، بلوار دریا')");
  const QStringList subscribers = session.Rows("SELECT * FROM Moshtarak ORDER BY ID");
  E2eProgram* program = nullptr;
  const QString login = session.StartTo(program, kLoginTitle);
  ASSERT_FALSE(login.isEmpty());
  session.Screenshot("startup-login");
  EXPECT_EQ(session.Titles(program->Pid()), QStringList{kLoginTitle});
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
           session.WindowPid(window) == program->Pid();
  });
  ASSERT_FALSE(splash.isEmpty()) << "no splash screen; windows: " << session.ShownTitles();
  session.Screenshot("startup-splash");
  EXPECT_TRUE(session.WaitWindowGone(login, 2000)) << "the login screen stayed";

  const QString main = session.WaitWindow(kMainTitle, 15000, program->Pid());
  ASSERT_FALSE(main.isEmpty()) << "no main window; windows: " << session.ShownTitles();
  EXPECT_TRUE(session.WaitWindowGone(splash, 5000)) << "the splash screen stayed";
  EXPECT_EQ(session.Titles(program->Pid()), QStringList{kMainTitle});
  E2eSession::Pause(500);  // let the list and the clock paint
  session.Screenshot("startup-main");
  EXPECT_TRUE(program->Running());
  // On the file, the server module and libpq stay unloaded.
  const QString maps = program->Maps();
  EXPECT_TRUE(maps.contains("libQt6Widgets")) << maps.toStdString();
  EXPECT_FALSE(maps.contains("dorvanta-pg.so")) << maps.toStdString();
  EXPECT_FALSE(maps.contains("libpq.so")) << maps.toStdString();
  EXPECT_EQ(session.Rows("SELECT * FROM Moshtarak ORDER BY ID"), subscribers);
}

TEST_F(StartUp, SecondStartGoesStraightToSplashScreen) {
  // First start: login with the empty password, then leave through the exit
  // question.
  E2eProgram* first = nullptr;
  const QString login = session.StartTo(first, kLoginTitle);
  ASSERT_FALSE(login.isEmpty());
  ASSERT_TRUE(session.Activate(login));
  session.Key("Return");
  const QString main = session.WaitWindow(kMainTitle, 20000, first->Pid());
  ASSERT_FALSE(main.isEmpty()) << session.ShownTitles();
  session.CloseBox(main);
  AnswerExitQuestion(session, *first, "y");
  ExpectEnded(*first);
  const QByteArray settings = session.ConfigBytes();

  // Second start: the splash screen comes first and the login screen never.
  E2eProgram& second = session.StartProgram();
  QStringList seen;
  const QString main2 = session.WaitWindowWhere([&](const QString& window) {
    if (session.WindowPid(window) != second.Pid()) return false;
    const QString title = session.Title(window);
    if (!seen.contains(title)) seen << title;
    return title == kMainTitle;
  });
  ASSERT_FALSE(main2.isEmpty()) << session.ShownTitles();
  // The splash screen lives about two seconds; a loaded machine may poll past
  // it, so only the login screen's absence is certain.
  EXPECT_FALSE(seen.contains(kLoginTitle)) << "saw: " << seen.join(" | ").toStdString();
  EXPECT_EQ(session.ConfigBytes(), settings) << "the second start wrote the settings";
}

TEST_F(StartUp, SecondCopyIsRefusedAndTheFirstGoesOn) {
  session.WithoutPassword();
  E2eProgram* first = nullptr;
  ASSERT_FALSE(session.StartTo(first, kMainTitle).isEmpty());
  const QByteArray settings = session.ConfigBytes();

  E2eProgram* second = nullptr;
  const QString box = session.StartTo(second, kWarningTitle);
  ASSERT_FALSE(box.isEmpty());
  session.Screenshot("second-copy");
  EXPECT_EQ(session.Titles(second->Pid()), QStringList{kWarningTitle});
  EXPECT_TRUE(second->Running()) << "ended before the box was closed";

  ASSERT_TRUE(session.Activate(box));
  session.Key("Return");
  ASSERT_TRUE(second->WaitExit(10000)) << "the second copy did not end after its box";
  EXPECT_TRUE(second->EndedNormally()) << second->Output().toStdString();
  EXPECT_EQ(session.ConfigBytes(), settings) << "the second copy wrote the settings";

  EXPECT_TRUE(first->Running());
  EXPECT_EQ(session.Titles(first->Pid()), QStringList{kMainTitle});
}

// The two ways off the login screen, its exit button and its close box, end
// the program without opening another screen.
class LeavingLogin : public E2eTestWithParam<WindowAction> {};

TEST_P(LeavingLogin, EndsTheProgram) {
  E2eProgram* program = nullptr;
  const QString login = session.StartTo(program, kLoginTitle);
  ASSERT_FALSE(login.isEmpty());

  GetParam().act(session, login);
  QSet<QString> seen;
  EXPECT_TRUE(E2eSession::WaitFor(
      [&] {
        for (const QString& title : session.Titles(program->Pid())) seen << title;
        return !program->Running();
      },
      10000))
      << "still running; windows: " << session.ShownTitles();
  seen.remove(kLoginTitle);
  EXPECT_TRUE(seen.isEmpty()) << "another screen opened: "
                              << seen.values().join(" | ").toStdString();
  ExpectEnded(*program);
}

INSTANTIATE_TEST_SUITE_P(StartUp, LeavingLogin,
                         testing::Values(WindowAction{"ExitButton",
                                                      [](const E2eSession& session,
                                                         const QString& login) {
                                                        session.ClickOn(login, kLoginExit);
                                                      }},
                                         kCloseBox),
                         ActionName);

// The two ways of asking to leave the main window, its exit button and its
// close box, both ask the exit question. Enter answers its default button, No,
// and the program goes on; Yes ends it.
class LeavingMainWindow : public E2eTestWithParam<WindowAction> {};

TEST_P(LeavingMainWindow, AsksWithNoAsTheDefaultAndYesEnds) {
  session.WithoutPassword();
  E2eProgram* program = nullptr;
  const QString main = session.StartTo(program, kMainTitle);
  ASSERT_FALSE(main.isEmpty());

  GetParam().act(session, main);
  AnswerExitQuestion(session, *program, "Return", QString("exit-question-") + GetParam().name);
  E2eSession::Pause(1000);
  EXPECT_TRUE(program->Running()) << program->Output().toStdString();
  EXPECT_EQ(session.Titles(program->Pid()), QStringList{kMainTitle});

  GetParam().act(session, main);
  AnswerExitQuestion(session, *program, "y");
  ExpectEnded(*program);
}

INSTANTIATE_TEST_SUITE_P(StartUp, LeavingMainWindow,
                         testing::Values(WindowAction{"ExitButton",
                                                      [](const E2eSession& session,
                                                         const QString& main) {
                                                        session.ClickOn(main, kMainExit);
                                                      }},
                                         kCloseBox),
                         ActionName);
