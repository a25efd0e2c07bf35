// A message box stands centred over the screen that raised it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QScreen>

#include "drivers/DriverForm.h"
#include "services/NewService.h"
#include "subscribers/MainForm.h"
#include "tests/support/TestSupport.h"
#include "widgets/MessageBox.h"

namespace {

class BoxPlace : public ::testing::Test {
 protected:
  void TearDown() override {
    delete Loaded<NewService>();
    delete Loaded<DriverForm>();
    delete Loaded<MainForm>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Runs raise, which shows one real box, and returns the distance between
  // the box's centre and the centre of screen; the box is answered with its
  // default button.
  static int Off(QWidget& screen, const std::function<void()>& raise) {
    int off = -1;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
      off = (box.frameGeometry().center() - screen.frameGeometry().center()).manhattanLength();
      box.defaultButton()->click();
    });
    raise();
    return off;
  }

  Workspace ws;  // no scripted boxes: the real ones show
};

TEST_F(BoxPlace, TheBoxIsCentredOverTheScreenThatRaisedIt) {
  ws.Exec(QStringLiteral("INSERT INTO Driver(Name, Date, Vaziyat) VALUES ('a', '1405/01/01', 1)"));
  // Each screen away from the middle of the display, where a box of no
  // screen would stand.
  ws.Exec(QStringLiteral("INSERT INTO Moshtarak(Name) VALUES ('x')"));
  MainForm& main = ShowActive<MainForm>();
  main.move(5, 5);
  EXPECT_LE(Off(main, [&] { Click(main.CmdSearch); }), 4);  // both search boxes empty

  DriverForm& drivers = ShowActive<DriverForm>();
  drivers.move(20, 240);
  EXPECT_LE(Off(drivers, [&] { Click(drivers.Cmd_Del); }), 4);  // a busy driver

  // A modal screen raises the box while another window is the active one.
  WhenShown<NewService>([&](NewService& editor) {
    editor.move(380, 20);
    QApplication::setActiveWindow(&main);
    EXPECT_LE(Off(editor, [&] { Click(editor.Cmd_OK); }), 4);  // no driver chosen
    Click(editor.Cmd_Cancel);
  });
  Form<NewService>().ShowModal();
  const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
  EXPECT_GT((drivers.frameGeometry().center() - middle).manhattanLength(), 50);
}

TEST_F(BoxPlace, ABoxRaisedWhileTheSplashIsActiveStandsInTheMiddleOfTheDisplay) {
  QWidget splash(nullptr, Qt::Tool | Qt::FramelessWindowHint);  // as the splash screen is
  splash.setGeometry(10, 10, 200, 100);
  splash.show();
  QApplication::setActiveWindow(&splash);
  const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
  int off = -1;
  WhenShown<QMessageBox>([&](QMessageBox& box) {
    off = (box.frameGeometry().center() - middle).manhattanLength();
    box.defaultButton()->click();
  });
  ShowBox(BoxKind::Error, QStringLiteral("x"), QStringLiteral("Warning !"));
  EXPECT_LE(off, 4);
}

}  // namespace
