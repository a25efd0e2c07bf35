#include "services/NewService.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <tuple>

#include "data/Queries.h"
#include "services/EndForm.h"
#include "services/NewServiceLayout.h"
#include "shell/Clock.h"
#include "shell/Module1.h"
#include "widgets/Controls.h"
#include "widgets/LineEditHook.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

const QString NewService::Prompt = QStringLiteral(" از ليست انتخاب كنيد");

namespace {

const QString kWarningTitle = QStringLiteral("Warning !");

}  // namespace

NewService::NewService() : Adodc1(connection_), Adodc2(connection_) {
  namespace L = NewServiceLayout;
  setWindowTitle(QStringLiteral("   ثبت يا ويرايش سرويس"));
  SetFixedToolWindow();
  SetClientTwips(L::Client.width, L::Client.height);
  PlaceAtTwips(L::Left, L::Top);
  setLayoutDirection(Qt::RightToLeft);
  setFont(Look::Tahoma(9));

  Panel1 = new ThemedPanel(this);
  Panel1->setGeometry(TwipsRect(L::Panel1));
  const struct {
    QLabel*& label;
    const char* caption;
    Place place;
  } labels[] = {
      {Label1, "كد مشترک:", L::Label1},
      {Label2, "راننده :", L::Label2},
      {Label3, "زمان رفت :", L::Label3},
      {Label4, "تاريخ :", L::Label4},
  };
  for (const auto& l : labels)
    l.label = Controls::Label(Panel1, QString::fromUtf8(l.caption), TwipsRect(l.place), Qt::black,
                              Panel1->font());
  // The code box only shows the subscriber; time and date take their filters,
  // and Enter in either confirms.
  const struct {
    QLineEdit*& box;
    Place place;
    int maxLength;
    KeyFilter filter;
    const char* tip;
  } boxes[] = {
      {Text1, L::Text1, 0, KeyFilter::None, nullptr},
      {Text2, L::Text2, 5, KeyFilter::Time, " دقيقه : ساعت "},
      {Text3, L::Text3, 10, KeyFilter::Date, " روز / ماه / سال "},
  };
  for (const auto& b : boxes) {
    b.box = Controls::TextBox(Panel1, TwipsRect(b.place), Qt::AlignHCenter, b.maxLength);
    if (!b.tip) continue;
    b.box->setToolTip(QString::fromUtf8(b.tip));
    HookLineEdit(b.box, b.filter, [this] { Cmd_OK_Click(); });
  }
  Text1->setEnabled(false);
  QPalette shownOnly = Text1->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    shownOnly.setColor(group, QPalette::Base, QColor(224, 224, 224));
  Text1->setPalette(shownOnly);

  DataCombo1 = new RecordCombo(Adodc2, QStringLiteral("Name"), Panel1);
  DataCombo1->setGeometry(TwipsRect(L::DataCombo1));
  DataCombo1->setLayoutDirection(Qt::RightToLeft);
  DataCombo1->SetText(Prompt);
  DataCombo1->FitText(Prompt);  // the prompt shows whole
  // No character reaches the list's text: a driver is chosen from the list.
  DataCombo1->installEventFilter(this);
  DataCombo1->lineEdit()->installEventFilter(this);

  Cmd_GetDate = Controls::Button(Panel1, QStringLiteral(">"), ButtonLook::Small(),
                                 TwipsRect(L::Cmd_GetDate), Look::Tahoma(9), QString());
  connect(Cmd_GetDate, &QPushButton::clicked, this, &NewService::Cmd_GetDate_Click);

  Panel2 = new ThemedPanel(this);
  Panel2->setGeometry(TwipsRect(L::Panel2));
  std::tie(Cmd_OK, Cmd_Cancel) = Controls::OkCancel(
      Panel2, L::Cmd_OK, L::Cmd_Cancel, Controls::DialogFace::Captioned, this,
      [this] { Cmd_OK_Click(); }, [this] { Cmd_Cancel_Click(); });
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
  readWatch_.Check(Adodc2.Refresh() && Adodc2.RowsRead(), Adodc2);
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
  if (Module1::ServiceMode == 1) {
    if (!Adodc1.Refresh() || !Adodc1.AddNew()) return false;
  } else {
    Adodc1.SetRecordSource(Queries::ServiceById, Module1::CurServiceID);
    if (!Adodc1.Refresh() || !Adodc1.RowsRead()) return false;
    // The trip is gone (deleted since the list was read): the driver must not
    // turn busy for a trip that does not exist, so the whole group fails.
    if (Adodc1.RecordCount() == 0) {
      serviceGone_ = true;
      return false;
    }
  }
  const bool ownDriver =
      Module1::ServiceMode != 1 && Adodc1.Field(QStringLiteral("DriverName")) == driver;
  // The trip is written before its driver, as every group that writes both
  // does (the return time, a trip's deletion): on a server, two desks' groups
  // that meet on one trip and its driver then wait for each other in turn
  // instead of each holding the row the other needs. A changed trip is
  // written only while its return time is the one the list showed: ended by
  // another desk meanwhile, its driver is free again and must not turn busy
  // for it.
  if (!(Adodc1.SetField(QStringLiteral("MoshtarakCode"), Text1->text()) &&
        Adodc1.SetField(QStringLiteral("DriverName"), driver) &&
        Adodc1.SetField(QStringLiteral("GetTime"), Text2->text()) &&
        Adodc1.SetField(QStringLiteral("ServiceDate"), Text3->text())))
    return false;
  if (!(Module1::ServiceMode == 1 ? Adodc1.Update()
                                  : Adodc1.UpdateIf(QStringLiteral("BackTime"), listedReturn_))) {
    serviceEnded_ = Adodc1.LastFailure() == DbFailure::Changed;
    return false;
  }
  // The driver turns busy only when still free as the list showed it, tested
  // by the write itself: another desk may have sent them since. The trip's
  // own driver, kept when a trip is changed, is marked busy as it is. A name
  // that matches no driver marks nobody busy; the service is written. Rows
  // that could not be read are no such case: the group fails.
  Adodc2.SetRecordSource(Queries::DriversByName, driver);
  if (!Adodc2.Refresh() || !Adodc2.RowsRead()) return false;
  if (Adodc2.RecordCount() == 0) return true;
  if (!Adodc2.SetField(QStringLiteral("Vaziyat"), true)) return false;
  if (ownDriver ? Adodc2.Update() : Adodc2.UpdateIf(QStringLiteral("Vaziyat"), false)) return true;
  driverTaken_ = Adodc2.LastFailure() == DbFailure::Changed;
  return false;
}

void NewService::Cmd_OK_Click() {
  if (!Checked()) return;
  // The driver turns busy and the service is written together, or neither.
  serviceGone_ = false;
  serviceEnded_ = false;
  driverTaken_ = false;
  if (!Adodc1.Transaction([this] { return Write(); })) {
    if (serviceEnded_) {
      // Nothing of the change is written; the list shows the trip as it is.
      ShowBox(BoxKind::Warning, EndForm::EndedOrGone, kWarningTitle);
      Unload();
      return;
    }
    if (driverTaken_) {
      // Sent by another desk meanwhile: everything typed stays, and the list
      // offers the drivers who are free now.
      ShowBox(BoxKind::Warning,
              QStringLiteral(" اين راننده هم اکنون براي سرويس ديگري اعزام شده است "),
              kWarningTitle);
      ReadFreeDrivers();
      return;
    }
    ShowWriteFailed();
    // When the service may have been written, OK again could add it twice; a
    // trip that is gone cannot be changed by trying again: the editor closes
    // and the list shows what is stored.
    if (!connection_.OutcomeUnknown() && !serviceGone_) {
      ReadFreeDrivers();  // the list offers the free drivers again; the text stays
      return;
    }
  }
  Unload();
}

void NewService::Cmd_Cancel_Click() { Unload(); }

void NewService::Cmd_GetDate_Click() { Text3->setText(Clock::DateText()); }
