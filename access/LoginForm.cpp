/*
 * Lays out a fixed-size window with the shared password controls on the upper panel and two
 * buttons on the lower one. Enter in the box and a click on Cmd_OK both lead to CheckPass, which
 * hands the typed text and the stored setting to PasswordMatches. A match moves on to the next
 * screen, while a miss leaves this one open for another try. Cmd_Exit calls EndProgram rather than
 * just unloading the screen.
 */
#include "access/LoginForm.h"

#include "access/LoginFormLayout.h"
#include "access/Password.h"
#include "access/PasswordControls.h"
#include "shell/Openers.h"
#include "shell/Settings.h"
#include "widgets/Controls.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

namespace {

// The background picture: a soft rose wash from top to bottom.
QBrush Background() {
  QLinearGradient wash(0, 0, 0, 1);
  // In ObjectMode the 0 to 1 span is scaled to the object being painted, so the wash covers the
  // full height at any size.
  wash.setCoordinateMode(QGradient::ObjectMode);
  wash.setColorAt(0, QColor(255, 250, 250));
  wash.setColorAt(1, QColor(238, 214, 220));
  return QBrush(wash);
}

ColourButton* LoginButton(QWidget* panel, const QString& tx, const Place& place) {
  return Controls::Button(panel, tx, ButtonLook::Grey(), TwipsRect(place), Look::Tahoma(9.75));
}

}  // namespace

LoginForm::LoginForm() {
  namespace L = LoginFormLayout;
  setWindowTitle(QStringLiteral("  ورود به برنامه"));
  SetFixedSingle();
  SetClientTwips(L::Client.width, L::Client.height);
  setLayoutDirection(Qt::RightToLeft);
  setFont(Look::Tahoma(9.75));
  Controls::SetBackground(this, Background());

  UpperPanel = new ThemedPanel(this);
  UpperPanel->setGeometry(TwipsRect(L::UpperPanel));
  // The last three are all QLabel pointers, so a wrong order would still compile and mix them up;
  // keep the order of the PasswordControls tuple.
  std::tie(Text1, Label1, Label2, Image1) =
      BuildPasswordControls(UpperPanel, L::HintTop, QColor(0, 64, 64), [this] { CheckPass(); });

  LowerPanel = new ThemedPanel(this);
  LowerPanel->setGeometry(TwipsRect(L::LowerPanel));
  Cmd_OK = LoginButton(LowerPanel, QStringLiteral(" ورود  "), L::Cmd_OK);
  Cmd_Exit = LoginButton(LowerPanel, QStringLiteral(" خروج "), L::Cmd_Exit);
  connect(Cmd_OK, &QPushButton::clicked, this, &LoginForm::CheckPass);
  connect(Cmd_Exit, &QPushButton::clicked, this, &LoginForm::Cmd_Exit_Click);

  setTabOrder(Text1, Cmd_OK);
  setTabOrder(Cmd_OK, Cmd_Exit);
  Text1->setFocus();
  PlaceCentred();
}

void LoginForm::CheckPass() {
  if (PasswordMatches(Text1->text(), Settings::Read(QStringLiteral("Password")))) {
    Openers::Open(ScreenId::LoadForm);
    Unload();
    return;
  }
  ShowBox(BoxKind::Error, QStringLiteral(" متاسقانه کلمه عبور شما فاقد اعتبار است "),
          QStringLiteral(" "));
  Text1->setFocus();
  Text1->selectAll();
}

void LoginForm::Cmd_Exit_Click() { EndProgram(); }
