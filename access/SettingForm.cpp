/*
 * Lets the user switch the login password on or off and type a new one. The tick drives the
 * screen: Check1_Click enables the box to match it, and Cmd_OK_Click reads it to decide what to
 * save. Two settings are written, Password with the digest record and PassTik with YES or NO. The
 * screen unloads only after both saves succeed or on cancel; each failure returns early and leaves
 * it open.
 */
#include "access/SettingForm.h"

#include <QApplication>
#include <tuple>

#include "access/Password.h"
#include "access/PasswordControls.h"
#include "access/SettingFormLayout.h"
#include "shell/Settings.h"
#include "widgets/Controls.h"
#include "widgets/DataBoxes.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

namespace {

// The system colour of an inactive caption's text, as the desktop's palette
// gives it.
QColor InactiveCaptionText() {
  return QApplication::palette().color(QPalette::Inactive, QPalette::Window);
}

// The text without its leading and trailing blanks.
QString TrimBlanks(const QString& text) {
  // Only the plain space is cut, not tabs. For two spaces, "ab" and one space, from stops at 2 and
  // to at 4, giving "ab"; text of spaces alone ends with from equal to to, giving an empty result.
  qsizetype from = 0, to = text.size();
  while (from < to && text[from] == u' ') ++from;
  while (to > from && text[to - 1] == u' ') --to;
  return text.mid(from, to - from);
}

}  // namespace

SettingForm::SettingForm() {
  namespace L = SettingFormLayout;
  setWindowTitle(QStringLiteral("   تنظيم کلمه عبور"));
  SetFixedToolWindow();
  SetClientTwips(L::Client.width, L::Client.height);
  setLayoutDirection(Qt::RightToLeft);
  setFont(Look::Tahoma(9));
  Controls::SetBackground(this, InactiveCaptionText());

  Check1 = new QCheckBox(QStringLiteral(" تعيين کلمه عبور :"), this);
  Check1->setGeometry(TwipsRect(L::Check1));
  Check1->setLayoutDirection(Qt::RightToLeft);
  connect(Check1, &QCheckBox::toggled, this, &SettingForm::Check1_Click);

  UpperPanel = new ThemedPanel(this);
  UpperPanel->setGeometry(TwipsRect(L::UpperPanel));
  std::tie(Text1, Label1, Label2, Image1) =
      BuildPasswordControls(UpperPanel, L::HintTop, QColor(64, 0, 0), [this] { Cmd_OK_Click(); });

  LowerPanel = new ThemedPanel(this);
  LowerPanel->setGeometry(TwipsRect(L::LowerPanel));
  std::tie(Cmd_OK, Cmd_Cancel) = Controls::OkCancel(
      LowerPanel, L::Cmd_OK, L::Cmd_Cancel, Controls::DialogFace::PictureOnly, this,
      [this] { Cmd_OK_Click(); }, [this] { Cmd_Cancel_Click(); });

  setTabOrder(Check1, Text1);
  setTabOrder(Text1, Cmd_Cancel);
  setTabOrder(Cmd_Cancel, Cmd_OK);
  // A new check box starts unticked and has sent no toggled signal yet, so the box and caption
  // must be disabled by hand here.
  Check1_Click();
  Check1->setFocus();
}

void SettingForm::LoadStep() {
  // Setting the tick fires toggled, which enables the box through Check1_Click. With "NO" the
  // unticked state from the constructor stands.
  if (Settings::Read(QStringLiteral("PassTik")) != QLatin1String("NO")) Check1->setChecked(true);
}

void SettingForm::Check1_Click() {
  Label1->setEnabled(Check1->isChecked());
  Text1->setEnabled(Check1->isChecked());
}

void SettingForm::Cmd_OK_Click() {
  // Stays empty when the tick is off, so saving it wipes the old password.
  QString record;
  if (Check1->isChecked()) {
    const QString password = TrimBlanks(Text1->text());
    if (password.isEmpty()) {
      ShowBox(BoxKind::Warning, QStringLiteral(" لطفا کلمه عبور مورد نظر خود را وارد نماييد "),
              QStringLiteral("Warninng !"));
      Text1->setFocus();
      return;
    }
    // PasswordDigest upper-cases the text first, so "Ab1" and "aB1" both log in later.
    record = PasswordDigest(password);
    // Without its digest the password is not stored, never in clear.
    if (record.isEmpty()) {
      ShowWriteFailed();
      return;
    }
  }
  // PassTik is written only once Password is saved, so YES never goes in ahead of its record.
  const QString passTik = Check1->isChecked() ? QStringLiteral("YES") : QStringLiteral("NO");
  // A store that cannot be written keeps the screen open with what it holds.
  if (!(Settings::Save(QStringLiteral("Password"), record) &&
        Settings::Save(QStringLiteral("PassTik"), passTik))) {
    ShowWriteFailed();
    return;
  }
  Unload();
}

void SettingForm::Cmd_Cancel_Click() { Unload(); }
