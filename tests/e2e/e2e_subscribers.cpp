// Subscribers on the real program under X: registering one with a Persian
// name, reading its code off the editor, finding it by code and by name; and
// setting a password from the main window, which the next start asks for.
#include <gtest/gtest.h>

#include "access/PasswordLayout.h"
#include "access/SettingFormLayout.h"
#include "tests/e2e/E2eScreens.h"
#include "tests/e2e/E2eSession.h"

namespace {

using namespace E2eScreens;

const QString kPasswordTitle = QStringLiteral("   تنظيم کلمه عبور");
const QString kSearchTitle = QStringLiteral("Search Result");

// Password settings: the tick box (near its right end, where the box is) and
// the password box on the upper panel.
constexpr Spot kPasswordTick{SettingFormLayout::Check1.left + SettingFormLayout::Check1.width - 200,
                             SettingFormLayout::Check1.CentreY()};
constexpr Spot kPasswordBox = Centre(PasswordLayout::Text1.On(SettingFormLayout::UpperPanel));

const QString kName = QStringLiteral("علی‌رضا کریمی");  // with a zero-width non-joiner
const QString kTel = QStringLiteral("22450017");
const QString kAddress = QStringLiteral("خیابان ولیعصر، کوچه ۱۲");

class Subscribers : public E2eTest {
 protected:
  void Click(const QString& window, Spot spot) { session.ClickAtTwips(window, spot.x, spot.y); }

  // Starts the program without a password and waits for the main window.
  QString StartToMain() {
    session.WithoutPassword();
    return session.StartTo(program, kMainTitle);
  }

  // A window of the program with this title, once it is shown and active.
  QString Opened(const QString& title) { return session.Opened(title, program->Pid()); }

  // Types into a box of window after clicking it.
  void TypeInto(const QString& window, Spot box, const QString& text) {
    Click(window, box);
    session.Type(text);
  }

  // Searches from the main window and expects the service editor to open;
  // closes it again.
  void SearchOpensService(const QString& main, Spot box, const QString& text) {
    ASSERT_TRUE(session.Activate(main));
    Click(main, kCodeBox);
    session.Key("ctrl+a BackSpace");
    Click(main, kNameBox);
    session.Key("ctrl+a BackSpace");
    TypeInto(main, box, text);
    session.Key("Return");
    const QString service = Opened(kServiceTitle);
    ASSERT_FALSE(service.isEmpty());
    session.CloseBox(service);
    EXPECT_TRUE(session.WaitWindowGone(service));
  }

  void Exit(const QString& main) {
    ASSERT_TRUE(session.Activate(main));
    Click(main, Command(7));
    const QString box = Opened(kExitQuestionTitle);
    ASSERT_FALSE(box.isEmpty());
    session.Key("y");
    ASSERT_TRUE(program->WaitExit(10000)) << "the program did not end";
    EXPECT_EQ(program->ExitCode(), 0);
  }

  E2eProgram* program = nullptr;
};

TEST_F(Subscribers, RegisterThenFindByCodeAndByName) {
  const QString main = StartToMain();
  ASSERT_FALSE(main.isEmpty());
  ASSERT_TRUE(session.Activate(main));
  Click(main, Command(0));
  const QString editor = Opened(kEditorTitle);
  ASSERT_FALSE(editor.isEmpty());
  TypeInto(editor, kEditorName, kName);
  TypeInto(editor, kEditorTel, kTel);
  TypeInto(editor, kEditorAddress, kAddress);
  session.Screenshot("subscribers-editor-entering");
  Click(editor, kEditorOk);

  // Stored as typed, with the code the database gave it; the editor stays
  // open showing that code, and its Cancel no longer works.
  const QStringList stored{QStringLiteral("1|%1|%2|%3").arg(kName, kTel, kAddress)};
  EXPECT_TRUE(session.WaitRows("SELECT ID, Name, Tel, Address FROM Moshtarak", stored))
      << session.Rows("SELECT ID, Name, Tel, Address FROM Moshtarak").join('\n').toStdString();
  E2eSession::Pause(300);
  session.Screenshot("subscribers-editor-stored");
  Click(editor, kEditorCancel);
  E2eSession::Pause(500);
  EXPECT_TRUE(session.Windows(program->Pid()).contains(editor)) << "Cancel closed the editor";
  Click(editor, kEditorOk);
  EXPECT_TRUE(session.WaitWindowGone(editor)) << "the second confirmation left the editor open";
  EXPECT_EQ(session.Rows("SELECT ID, Name, Tel, Address FROM Moshtarak"), stored);
  E2eSession::Pause(300);
  session.Screenshot("subscribers-main-list");

  SearchOpensService(main, kCodeBox, QStringLiteral("1"));
  SearchOpensService(main, kNameBox, QStringLiteral("  ") + kName + QStringLiteral(" "));

  // Part of the name finds nobody.
  ASSERT_TRUE(session.Activate(main));
  Click(main, kNameBox);
  session.Key("ctrl+a BackSpace");
  session.Type(QStringLiteral("کریمی"));
  session.Key("Return");
  const QString missed = Opened(kSearchTitle);
  ASSERT_FALSE(missed.isEmpty());
  session.Screenshot("subscribers-search-missed");
  session.Key("Return");
  EXPECT_TRUE(session.WaitWindowGone(missed));
  EXPECT_TRUE(session.Titles(program->Pid()) == QStringList{kMainTitle})
      << session.Titles(program->Pid()).join(" | ").toStdString();
  Exit(main);
}

TEST_F(Subscribers, APasswordSetFromTheMainWindowGuardsTheNextStart) {
  const QString main = StartToMain();
  ASSERT_FALSE(main.isEmpty());
  ASSERT_TRUE(session.Activate(main));
  Click(main, Command(6));
  const QString settings = Opened(kPasswordTitle);
  ASSERT_FALSE(settings.isEmpty());
  Click(settings, kPasswordTick);
  TypeInto(settings, kPasswordBox, QStringLiteral("dor42"));
  session.Screenshot("subscribers-password");
  session.Key("Return");
  EXPECT_TRUE(session.WaitWindowGone(settings));
  EXPECT_TRUE(E2eSession::WaitFor([&] { return session.Setting("PassTik") == "YES"; }, 5000));
  EXPECT_NE(session.Setting("Password"), QString());
  Exit(main);

  // The next start asks for the password; the typed letters arrive upper-cased.
  program = &session.StartProgram();
  const QString login = Opened(kLoginTitle);
  ASSERT_FALSE(login.isEmpty());
  session.Type(QStringLiteral("dor42"));
  session.Key("Return");
  const QString main2 = session.WaitWindow(kMainTitle, 20000, program->Pid());
  EXPECT_FALSE(main2.isEmpty()) << session.Titles().join(" | ").toStdString();
  session.Screenshot("subscribers-main-after-login");
}

}  // namespace
