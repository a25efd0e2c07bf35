#include "services/EndForm.h"

#include <tuple>

#include "data/Queries.h"
#include "services/EndFormLayout.h"
#include "shell/Clock.h"
#include "shell/Module1.h"
#include "widgets/Controls.h"
#include "widgets/DataBoxes.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

EndForm::EndForm() : Adodc1(connection_), Adodc2(connection_) {
  namespace L = EndFormLayout;
  setWindowTitle(QStringLiteral("   ثبت زمان برگشت"));
  SetFixedToolWindow();
  SetClientTwips(L::Client.width, L::Client.height);
  PlaceAtTwips(L::Left, L::Top);
  setLayoutDirection(Qt::RightToLeft);
  setFont(Look::Tahoma(9));
  Controls::SetBackground(this, QColor(255, 224, 192));

  Panel1 = new ThemedPanel(this);
  Panel1->setGeometry(TwipsRect(L::Panel1));
  Label5 = Controls::Label(Panel1, QStringLiteral("زمان برگشت:"), TwipsRect(L::Label5), Qt::black,
                           font());
  Text1 = Controls::TextBox(Panel1, TwipsRect(L::Text1), Qt::AlignHCenter, 5);
  Text1->setToolTip(QStringLiteral(" دقيقه : ساعت "));
  Cmd_GetTime = Controls::Button(Panel1, QStringLiteral(">"), ButtonLook::Small(),
                                 TwipsRect(L::Cmd_GetTime), Look::Tahoma(9), QString());
  connect(Cmd_GetTime, &QPushButton::clicked, this, &EndForm::Cmd_GetTime_Click);
  std::tie(Cmd_OK, Cmd_Cancel) = Controls::OkCancel(
      Panel1, L::Cmd_OK, L::Cmd_Cancel, Controls::DialogFace::PictureOnly, this,
      [this] { Cmd_OK_Click(); }, [this] { Cmd_Cancel_Click(); });
  setTabOrder(Text1, Cmd_GetTime);
  setTabOrder(Cmd_GetTime, Cmd_OK);
  setTabOrder(Cmd_OK, Cmd_Cancel);
}

void EndForm::LoadStep() {
  Adodc1.SetConnectionString(Module1::ConnStr);
  Adodc2.SetConnectionString(Module1::ConnStr);
  Text1->setText(Clock::TimeText());
}

const QString EndForm::EndedOrGone = QStringLiteral(" اين سرويس قبلا پايان يافته يا حذف شده است ");

bool EndForm::Write() {
  // Neither write goes into a row other than the one its key names. The
  // return time is written only into a trip still open at that moment, and
  // only then is its driver freed: a trip that another desk ended or deleted
  // meanwhile frees nobody a second time.
  Adodc1.SetRecordSource(Queries::ServiceById, Module1::CurServiceID);
  if (!Adodc1.Refresh() || !Adodc1.RowsRead()) return false;
  if (Adodc1.RecordCount() == 0) {
    tripGone_ = true;
    return false;
  }
  if (!Adodc1.SetField(QStringLiteral("BackTime"), Text1->text())) return false;
  if (!Adodc1.UpdateIf(QStringLiteral("BackTime"), QString())) {
    tripGone_ = Adodc1.LastFailure() == DbFailure::Changed;
    return false;
  }
  if (Module1::CurDriverID.isEmpty()) return true;  // the trip's driver is not known
  Adodc2.SetRecordSource(Queries::DriverById, Module1::CurDriverID);
  if (!Adodc2.Refresh() || !Adodc2.RowsRead()) return false;
  return Adodc2.RecordCount() == 0 ||
         (Adodc2.SetField(QStringLiteral("Vaziyat"), false) && Adodc2.Update());
}

void EndForm::Cmd_OK_Click() {
  if (Text1->text().trimmed().isEmpty()) {
    ShowBox(BoxKind::Warning, QStringLiteral(" لطفا زمان برگشت را وارد نماييد "),
            QStringLiteral("Warning !"));
    Text1->setFocus();
    return;
  }
  // The return time and the driver's freedom are stored together, or neither.
  tripGone_ = false;
  if (!Adodc1.Transaction([this] { return Write(); })) {
    if (tripGone_) {
      // Nothing is left to end: the list shows the trip as it is now.
      ShowBox(BoxKind::Warning, EndedOrGone, QStringLiteral("Warning !"));
      Unload();
      return;
    }
    ShowWriteFailed();
    // When it may have been stored, the screen closes and the list shows it.
    if (!connection_.OutcomeUnknown()) return;
  }
  Unload();
}

void EndForm::Cmd_Cancel_Click() { Unload(); }

void EndForm::Cmd_GetTime_Click() { Text1->setText(Clock::TimeText()); }
