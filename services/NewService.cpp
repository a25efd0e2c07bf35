#include "services/NewService.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include "data/Queries.h"
#include "shell/Clock.h"
#include "shell/Module1.h"
#include "widgets/Controls.h"
#include "widgets/LineEditHook.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

const QString NewService::Prompt = QStringLiteral(" از ليست انتخاب كنيد");

namespace {

const QString kWarningTitle = QStringLiteral("Warning !");

QLabel* FieldLabel(QWidget* parent, const char* text, const QRect& rect) {
  return Controls::Label(parent, QString::fromUtf8(text), rect, Qt::black, parent->font());
}

}  // namespace

NewService::NewService() : Adodc1(connection_), Adodc2(connection_) {
  setWindowTitle(QStringLiteral("   ثبت يا ويرايش سرويس"));
  SetFixedToolWindow();
  SetClientTwips(5535, 2505);
  PlaceAtTwips(8160, 6345);
  setLayoutDirection(Qt::RightToLeft);
  setFont(Look::Tahoma(9));

  Panel1 = new ThemedPanel(this);
  Panel1->setGeometry(TwipsRect(120, 120, 5295, 1335));
  Label1 = FieldLabel(Panel1, "كد مشترک:", TwipsRect(4080, 240, 975, 255));
  Text1 = Controls::TextBox(Panel1, TwipsRect(2880, 240, 1215, 315), Qt::AlignHCenter);
  Text1->setEnabled(false);
  QPalette shownOnly = Text1->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    shownOnly.setColor(group, QPalette::Base, QColor(224, 224, 224));
  Text1->setPalette(shownOnly);
  Label2 = FieldLabel(Panel1, "راننده :", TwipsRect(2085, 240, 615, 255));
  DataCombo1 = new RecordCombo(Adodc2, QStringLiteral("Name"), Panel1);
  DataCombo1->setGeometry(TwipsRect(240, 240, 1815, 330));
  DataCombo1->setLayoutDirection(Qt::RightToLeft);
  DataCombo1->SetText(Prompt);
  // No character reaches the list's text: a driver is chosen from the list.
  DataCombo1->installEventFilter(this);
  DataCombo1->lineEdit()->installEventFilter(this);

  Label3 = FieldLabel(Panel1, "زمان رفت :", TwipsRect(4200, 720, 855, 255));
  Text2 = Controls::TextBox(Panel1, TwipsRect(2880, 720, 1215, 315), Qt::AlignHCenter, 5);
  Text2->setToolTip(QStringLiteral(" دقيقه : ساعت "));
  HookLineEdit(Text2, KeyFilter::Time, [this] { Cmd_OK_Click(); });
  Label4 = FieldLabel(Panel1, "تاريخ :", TwipsRect(2160, 720, 495, 255));
  Text3 = Controls::TextBox(Panel1, TwipsRect(600, 720, 1455, 315), Qt::AlignHCenter, 10);
  Text3->setToolTip(QStringLiteral(" روز / ماه / سال "));
  HookLineEdit(Text3, KeyFilter::Date, [this] { Cmd_OK_Click(); });
  Cmd_GetDate = Controls::Button(Panel1, QStringLiteral(">"), ButtonLook::Small(),
                                 TwipsRect(240, 705, 345, 330), Look::Tahoma(9), QString());
  connect(Cmd_GetDate, &QPushButton::clicked, this, &NewService::Cmd_GetDate_Click);

  Panel2 = new ThemedPanel(this);
  Panel2->setGeometry(TwipsRect(120, 1560, 5295, 855));
  const QFont buttonFont = Look::Tahoma(8.25, true);
  Cmd_OK =
      Controls::Button(Panel2, QStringLiteral("تاييد  "), ButtonLook::Dialog(),
                       TwipsRect(240, 120, 1335, 615), buttonFont, QStringLiteral("dialog-ok"));
  Cmd_Cancel = Controls::Button(Panel2, QStringLiteral("انصراف"), ButtonLook::Dialog(),
                                TwipsRect(3720, 120, 1335, 615), buttonFont,
                                QStringLiteral("dialog-cancel"));
  connect(Cmd_OK, &QPushButton::clicked, this, &NewService::Cmd_OK_Click);
  connect(Cmd_Cancel, &QPushButton::clicked, this, &NewService::Cmd_Cancel_Click);

  setTabOrder(DataCombo1, Text2);
  setTabOrder(Text2, Text3);
  setTabOrder(Text3, Cmd_GetDate);
  setTabOrder(Cmd_GetDate, Cmd_OK);
  setTabOrder(Cmd_OK, Cmd_Cancel);
}

// The list reads its record source, which goes before the window's children;
// its events are no longer looked at while it goes.
NewService::~NewService() {
  DataCombo1->lineEdit()->removeEventFilter(this);
  DataCombo1->removeEventFilter(this);
  delete DataCombo1;
}

void NewService::LoadStep() {
  Adodc1.SetConnectionString(Module1::ConnStr);
  Adodc2.SetConnectionString(Module1::ConnStr);
  Adodc1.SetRecordSource(Queries::Services);
  readWatch_.Check(Adodc1.Refresh(), Adodc1);
  ReadFreeDrivers();
  Text2->setText(Clock::TimeText());
  Text3->setText(Clock::DateText());
  Text1->setText(Module1::CurSubscriberCode);
}

void NewService::ReadFreeDrivers() {
  Adodc2.SetRecordSource(Queries::FreeDrivers);
  readWatch_.Check(Adodc2.Refresh(), Adodc2);
}

bool NewService::eventFilter(QObject* watched, QEvent* event) {
  if (watched != DataCombo1 && watched != DataCombo1->lineEdit())
    return Screen::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      Cmd_OK_Click();
      return true;
    }
    // Keys that type no character (arrows, Delete, whose X11 text is DEL) pass.
    return key->key() != Qt::Key_Delete && !key->text().isEmpty();
  }
  if (event->type() == QEvent::InputMethod)
    return !static_cast<QInputMethodEvent*>(event)->commitString().isEmpty();
  return Screen::eventFilter(watched, event);
}

bool NewService::Checked() {
  struct Check {
    bool missing;
    const char* text;
    QWidget* focus;
  };
  const QString driver = DataCombo1->Text();
  const Check checks[] = {
      {driver.isEmpty() || driver == Prompt, " لطفا يک راننده براي سرويس انتخاب کنيد ", DataCombo1},
      {Text2->text().trimmed().isEmpty(), " زمان اعزام به سرويس را وارد کنيد ", Text2},
      {Text3->text().trimmed().isEmpty(), " زمان تاريخ به سرويس را وارد کنيد ", Text3},
  };
  for (const Check& check : checks) {
    if (check.missing) {
      ShowBox(BoxKind::Warning, QString::fromUtf8(check.text), kWarningTitle);
      check.focus->setFocus();
      return false;
    }
  }
  return true;
}

bool NewService::Write() {
  const QString driver = DataCombo1->Text();
  // A name that matches no driver marks nobody busy; the service is written.
  Adodc2.SetRecordSource(Queries::DriversByName, driver);
  if (!Adodc2.Refresh()) return false;
  if (Adodc2.RecordCount() > 0 &&
      !(Adodc2.SetField(QStringLiteral("Vaziyat"), true) && Adodc2.Update()))
    return false;
  if (Module1::ServiceMode == 1) {
    if (!Adodc1.Refresh() || !Adodc1.AddNew()) return false;
  } else {
    Adodc1.SetRecordSource(Queries::ServiceById, Module1::CurServiceID);
    if (!Adodc1.Refresh()) return false;
    if (Adodc1.RecordCount() == 0) return true;  // the service is gone: nothing to change
  }
  return Adodc1.SetField(QStringLiteral("MoshtarakCode"), Text1->text()) &&
         Adodc1.SetField(QStringLiteral("DriverName"), driver) &&
         Adodc1.SetField(QStringLiteral("GetTime"), Text2->text()) &&
         Adodc1.SetField(QStringLiteral("ServiceDate"), Text3->text()) && Adodc1.Update();
}

void NewService::Cmd_OK_Click() {
  if (!Checked()) return;
  // The driver turns busy and the service is written together, or neither.
  if (!Adodc1.Transaction([this] { return Write(); })) {
    ShowWriteFailed();
    // When the service may have been written, OK again could add it twice: the
    // editor closes instead and the list shows what was stored.
    if (!connection_.OutcomeUnknown()) {
      ReadFreeDrivers();  // the list offers the free drivers again; the text stays
      return;
    }
  }
  Unload();
}

void NewService::Cmd_Cancel_Click() { Unload(); }

void NewService::Cmd_GetDate_Click() { Text3->setText(Clock::DateText()); }
