#include "subscribers/NewForm.h"

#include "data/Queries.h"
#include "shell/Module1.h"
#include "widgets/Binding.h"
#include "widgets/Controls.h"
#include "widgets/DataBoxes.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

namespace {

const QColor kNavy(0, 0, 128);
const QColor kDarkRed(64, 0, 0);

PanelColours GreenTheme() {
  PanelColours colours;
  colours.headerLight = QColor(200, 229, 216);
  colours.headerDark = QColor(146, 203, 177);
  colours.backLight = QColor(235, 245, 241);
  colours.backDark = QColor(213, 235, 225);
  colours.border = QColor(136, 198, 170);
  colours.text = QColor(0, 59, 33);
  return colours;
}

QLineEdit* FieldBox(QWidget* parent, const QRect& rect, int maxLength) {
  QLineEdit* box = Controls::TextBox(parent, rect, Controls::kRightEdge, maxLength);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Text, kDarkRed);
  box->setPalette(palette);
  return box;
}

}  // namespace

NewForm::NewForm() : Adodc1(connection_) {
  setWindowTitle(QStringLiteral("   ثبت يا مشترک"));
  SetFixedToolWindow();
  SetClientTwips(5895, 3270);
  PlaceAtTwips(8925, 7365);
  setLayoutDirection(Qt::RightToLeft);
  setFont(Look::Tahoma(9));

  Panel = new ThemedPanel(GreenTheme(), this);
  Panel->setGeometry(TwipsRect(0, 0, 5895, 3255));
  const QFont font = Look::Tahoma(9);
  Label1 = Controls::Label(Panel, QStringLiteral("كد اشتراک:"), TwipsRect(4410, 255, 975, 255),
                           kNavy, font);
  Text1 = Controls::TextBox(Panel, TwipsRect(2855, 240, 1575, 315), Qt::AlignHCenter);
  Text1->setEnabled(false);
  Label2 =
      Controls::Label(Panel, QStringLiteral("نام :"), TwipsRect(5055, 975, 375, 255), kNavy, font);
  Text2 = FieldBox(Panel, TwipsRect(2855, 960, 2055, 315), 20);
  Label4 =
      Controls::Label(Panel, QStringLiteral("تلفن:"), TwipsRect(4935, 1455, 495, 255), kNavy, font);
  Text3 = FieldBox(Panel, TwipsRect(2855, 1440, 2055, 315), 20);
  Label3 =
      Controls::Label(Panel, QStringLiteral("آدرس:"), TwipsRect(4935, 1920, 495, 255), kNavy, font);
  Text4 = FieldBox(Panel, TwipsRect(215, 1920, 4695, 315), 80);
  Text4->setFont(Look::Tahoma(8.25));

  BindTextBox(Text1, Adodc1, QStringLiteral("ID"));
  BindTextBox(Text2, Adodc1, QStringLiteral("Name"));
  BindTextBox(Text3, Adodc1, QStringLiteral("Tel"));
  BindTextBox(Text4, Adodc1, QStringLiteral("Address"));

  const QFont buttonFont = Look::Tahoma(8.25, true);
  Cmd_OK =
      Controls::Button(Panel, QStringLiteral("تاييد  "), ButtonLook::Dialog(),
                       TwipsRect(210, 2520, 1335, 615), buttonFont, QStringLiteral("dialog-ok"));
  Cmd_Cancel = Controls::Button(Panel, QStringLiteral("انصراف"), ButtonLook::Dialog(),
                                TwipsRect(4290, 2520, 1335, 615), buttonFont,
                                QStringLiteral("dialog-cancel"));
  connect(Cmd_OK, &QPushButton::clicked, this, &NewForm::Cmd_OK_Click);
  connect(Cmd_Cancel, &QPushButton::clicked, this, &NewForm::Cmd_Cancel_Click);

  Line1 = Controls::Line(Panel, QRect(0, Twips(2400) - 1, Twips(5895), 3));
  Line2 = Controls::Line(Panel, QRect(Twips(2850), Twips(765) - 1, Twips(5835 - 2850), 3));
  Image1 = Controls::Icon(Panel, QStringLiteral("view-barcode"), TwipsRect(5490, 255, 240, 240));
  Image5 = Controls::Icon(Panel, QStringLiteral("im-user"), TwipsRect(5490, 990, 240, 240));
  Image3 = Controls::Icon(Panel, QStringLiteral("call-start"), TwipsRect(5490, 1470, 240, 240));
  Image4 = Controls::Icon(Panel, QStringLiteral("go-home"), TwipsRect(5490, 1950, 240, 240));
  setTabOrder(Text2, Text3);
  setTabOrder(Text3, Text4);
  setTabOrder(Text4, Cmd_OK);
  setTabOrder(Cmd_OK, Cmd_Cancel);
}

void NewForm::LoadStep() { Adodc1.SetConnectionString(Module1::ConnStr); }

void NewForm::ActivateStep() {
  if (Module1::SubscriberMode == 1) {
    Saved = false;
    Adodc1.SetRecordSource(Queries::Subscribers);
    Adodc1.Refresh();
    Adodc1.AddNew();
  } else {
    Adodc1.SetRecordSource(Queries::SubscriberById, Module1::EditSubscriberID);
    Adodc1.Refresh();
  }
  Text2->setFocus();
}

void NewForm::Cmd_OK_Click() {
  for (QLineEdit* box : {Text2, Text3, Text4}) {
    if (box->text().trimmed().isEmpty()) {
      ShowBox(BoxKind::Warning, QStringLiteral(" لطفا همه گزينه ها را کامل کنيد "),
              QStringLiteral("Warning"));
      return;
    }
  }
  if (Module1::SubscriberMode == 1 && Saved) {
    Unload();
    return;
  }
  // A write the database refuses keeps the screen as it is, with what was typed.
  if (!Adodc1.Update()) {
    ShowWriteFailed();
    return;
  }
  Adodc1.Refresh();
  if (Module1::SubscriberMode != 1) {
    Unload();
    return;
  }
  // The plain query lists the newest subscriber last: show it with its code.
  Adodc1.MoveLast();
  Cmd_Cancel->setEnabled(false);
  Saved = true;
}

void NewForm::Cmd_Cancel_Click() {
  Adodc1.Refresh();
  HideScreen();
}
