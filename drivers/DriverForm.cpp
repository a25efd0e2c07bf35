#include "drivers/DriverForm.h"

#include <QHeaderView>
#include <algorithm>
#include <climits>

#include "data/Queries.h"
#include "drivers/DriverFormLayout.h"
#include "input/DateCheck.h"
#include "shell/Clock.h"
#include "shell/Module1.h"
#include "widgets/Controls.h"
#include "widgets/LineEditHook.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

namespace {

const QString kWarningTitle = QStringLiteral("Warning !");
const QString kVaziyat = QStringLiteral("Vaziyat");
const QString kName = QStringLiteral("Name");
// The inactive caption text colour of the classic desktop theme.
const QColor kInactiveCaptionText(216, 228, 248);

// A grey colour button of the screen's font at its place on the panel.
ColourButton* GreyButton(QWidget* panel, const QString& tx, const QRect& rect, bool focusr,
                         const QString& picture = QString()) {
  ButtonLook look = ButtonLook::Grey();
  look.focusr = focusr;
  return Controls::Button(panel, tx, look, rect, panel->font(), picture);
}

}  // namespace

DriverForm::DriverForm() : Adodc1(connection_) {
  setWindowTitle(QStringLiteral("  ليست راننده هاي آژانس"));
  SetFixedSingle();
  SetClientTwips(8055, 4815);
  PlaceAtTwips(7110, 615);
  setFont(Look::Tahoma(9));
  setLayoutDirection(Qt::RightToLeft);

  Panel = new ThemedPanel(this);
  Panel->setGeometry(TwipsRect(DriverFormLayout::Panel));
  BuildHeaderStrip();
  BuildFields();
  BuildBottomRow();

  setTabOrder(Text1, Text2);
  setTabOrder(Text2, Text3);
  setTabOrder(Text3, Text4);
  setTabOrder(Text4, Text5);
  setTabOrder(Text5, Text6);
  setTabOrder(Text6, Cmd_GetDate);
  setTabOrder(Cmd_GetDate, Cmd_New);
  setTabOrder(Cmd_New, Cmd_Edit);
  setTabOrder(Cmd_Edit, Cmd_Del);
  setTabOrder(Cmd_Del, Cmd_Save);
  setTabOrder(Cmd_Save, Cmd_Cancel);
  setTabOrder(Cmd_Cancel, Cmd_back);
  setTabOrder(Cmd_back, DataGrid1);
  SetEditing(false);
}

// The grid reads the record source, which goes before the window's children.
DriverForm::~DriverForm() { delete DataGrid1; }

void DriverForm::BuildHeaderStrip() {
  struct Strip {
    ColourButton*& button;
    const char* tx;
    QRect rect;
  };
  const Strip strip[] = {
      {KewlButtons4, "", TwipsRect(7380, 120, 315, 420)},
      {KewlButtons2, "كد ", TwipsRect(6900, 120, 495, 420)},
      {KewlButtons1, "راننده", TwipsRect(5580, 120, 1335, 420)},
      {KewlButtons3, "", TwipsRect(5280, 120, 315, 420)},
  };
  for (const Strip& s : strip) {
    s.button = GreyButton(Panel, QString::fromUtf8(s.tx), s.rect, false);
    s.button->setFocusPolicy(Qt::NoFocus);
  }

  DataGrid1 = new RecordGrid(Adodc1,
                             {{QStringLiteral("  كد :"), QStringLiteral("ID"), 480},
                              {QStringLiteral("  راننده ها :"), QStringLiteral("Name"), 1320},
                              {QStringLiteral("HomeTel"), QStringLiteral("HomeTel"), 1740},
                              {QStringLiteral("Mobile"), QStringLiteral("Mobile"), 1740},
                              {QStringLiteral("Address"), QStringLiteral("Address"), 1740},
                              {QStringLiteral("Car"), QStringLiteral("Car"), 1740},
                              {QStringLiteral("Date"), QStringLiteral("Date"), 1740}},
                             Panel);
  DataGrid1->setGeometry(TwipsRect(DriverFormLayout::DataGrid1));
  DataGrid1->setFont(Look::Tahoma(9));
  DataGrid1->horizontalHeader()->setFont(Look::Tahoma(8.25, true));
  DataGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  DataGrid1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The empty record selector under the strip's outer button.
  DataGrid1->verticalHeader()->show();
  DataGrid1->verticalHeader()->setFixedWidth(Twips(315));
}

void DriverForm::BuildFields() {
  struct Field {
    QLabel*& label;
    const char* caption;
    QRect labelRect;
    QLineEdit*& box;
    const char* field;
    QRect boxRect;
    int maxLength;
    const char* icon;
    QRect iconRect;
  };
  const Field fields[] = {
      {Label1, "نام راننده : :", TwipsRect(3840, 255, 855, 255), Text1, "Name",
       TwipsRect(1800, 240, 1935, 315), 20, "im-user", TwipsRect(4800, 240, 240, 240)},
      {Label2, "تلفن منزل :", TwipsRect(3840, 750, 855, 255), Text2, "HomeTel",
       TwipsRect(1800, 720, 1935, 315), 20, "call-start", TwipsRect(4800, 720, 240, 240)},
      {Label3, "تلفن همراه:", TwipsRect(3720, 1215, 975, 255), Text3, "Mobile",
       TwipsRect(1800, 1200, 1935, 315), 20, "smartphone", TwipsRect(4800, 1200, 240, 240)},
      {Label4, "آدرس :", TwipsRect(4080, 1680, 615, 255), Text4, "Address",
       TwipsRect(240, 2040, 4815, 315), 80, "go-home", TwipsRect(4800, 1680, 240, 240)},
      {Label5, "مشخصات اتومبيل :", TwipsRect(3240, 2520, 1455, 255), Text5, "Car",
       TwipsRect(240, 2880, 4815, 315), 80, "car", TwipsRect(4800, 2520, 240, 240)},
      {Label6, "تاريخ ثبت :", TwipsRect(2040, 3375, 855, 255), Text6, "Date",
       TwipsRect(600, 3360, 1455, 315), 10, "view-calendar", TwipsRect(3000, 3375, 240, 240)},
  };
  for (const Field& f : fields) {
    f.label = Controls::Label(Panel, QString::fromUtf8(f.caption), f.labelRect);
    f.box = Controls::TextBox(Panel, f.boxRect, Controls::kRightEdge, f.maxLength);
    BindTextBox(f.box, Adodc1, QString::fromUtf8(f.field));
    Controls::Icon(Panel, QString::fromUtf8(f.icon), f.iconRect);
  }
  Text6->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  HookLineEdit(Text6, KeyFilter::Date);  // Enter has no action here

  Cmd_GetDate = Controls::Button(Panel, QStringLiteral(">"), ButtonLook::Small(),
                                 TwipsRect(DriverFormLayout::Cmd_GetDate), Panel->font());
  connect(Cmd_GetDate, &QPushButton::clicked, this, &DriverForm::Cmd_GetDate_Click);

  Check1 = new QCheckBox(QStringLiteral("اعزام به سرويس"), Panel);
  Check1->setGeometry(TwipsRect(6000, 4005, 1575, 375));
  Controls::SetBackground(Check1, kInactiveCaptionText);
  Check1->setEnabled(false);
  BindCheckBox(Check1, Adodc1, QStringLiteral("Vaziyat"));

  Line1 = Controls::Line(Panel, QRect(0, Twips(3840) - 1, Twips(5280), 3));
}

void DriverForm::BuildBottomRow() {
  struct Command {
    ColourButton*& button;
    const char* tx;
    QRect rect;
    const char* picture;
    void (DriverForm::*handler)();
  };
  const Command commands[] = {
      {Cmd_Cancel, "", TwipsRect(DriverFormLayout::Cmd_Cancel), "dialog-cancel",
       &DriverForm::Cmd_Cancel_Click},
      {Cmd_New, "جديد", TwipsRect(DriverFormLayout::Cmd_New), "list-add",
       &DriverForm::Cmd_New_Click},
      {Cmd_Edit, "ويرايش", TwipsRect(DriverFormLayout::Cmd_Edit), "document-edit",
       &DriverForm::Cmd_Edit_Click},
      {Cmd_Del, "حذف", TwipsRect(DriverFormLayout::Cmd_Del), "edit-delete",
       &DriverForm::Cmd_Del_Click},
      {Cmd_Save, "ذخيره", TwipsRect(DriverFormLayout::Cmd_Save), "document-save",
       &DriverForm::Cmd_Save_Click},
      {Cmd_back, "", TwipsRect(DriverFormLayout::Cmd_back), "go-previous",
       &DriverForm::Cmd_back_Click},
  };
  for (const Command& c : commands) {
    c.button =
        GreyButton(Panel, QString::fromUtf8(c.tx), c.rect, true, QString::fromUtf8(c.picture));
    connect(c.button, &QPushButton::clicked, this, c.handler);
  }
  Cmd_Cancel->setIconSize(QSize(22, 22));
  Cmd_back->setIconSize(QSize(22, 22));
}

void DriverForm::SetEditing(bool editing) {
  for (QLineEdit* box : {Text1, Text2, Text3, Text4, Text5, Text6}) box->setReadOnly(!editing);
  for (ColourButton* button : {Cmd_New, Cmd_Edit, Cmd_Del, Cmd_back}) button->setEnabled(!editing);
  for (ColourButton* button : {Cmd_Save, Cmd_Cancel}) button->setEnabled(editing);
}

void DriverForm::ButtonENA() {
  SetEditing(true);
  Text1->setFocus();
}

void DriverForm::ButtonDis() { SetEditing(false); }

void DriverForm::LoadStep() {
  Adodc1.SetConnectionString(Module1::ConnStr);
  Adodc1.SetRecordSource(Queries::Drivers);
  RefreshList();
}

void DriverForm::RefreshList() { readWatch_.Check(Adodc1.Refresh() && Adodc1.RowsRead(), Adodc1); }

void DriverForm::Cmd_New_Click() {
  ButtonENA();
  RefreshList();
  Adodc1.AddNew();
}

void DriverForm::Cmd_Edit_Click() {
  if (Adodc1.RecordCount() > 0) ButtonENA();
}

bool DriverForm::CurrentRowChecked() {
  if (Text1->text().trimmed().isEmpty()) {
    ShowBox(BoxKind::Warning, QStringLiteral(" وارد کردن نام براي ذخيره کردن الزامي است "),
            kWarningTitle);
    Text1->setFocus();
    return false;
  }
  if (Text6->text().trimmed().isEmpty()) {
    ShowBox(BoxKind::Warning, QStringLiteral(" وارد کردن تاريخ براي ذخيره کردن الزامي است "),
            kWarningTitle);
    Text6->setFocus();
    return false;
  }
  if (Module1::DateInvalid(Text6->text())) {
    ShowBox(BoxKind::Error, QStringLiteral(" تاريخي را که وارد کرده ايد قابل قبول نيست  "),
            kWarningTitle);
    Text6->setFocus();
    return false;
  }
  return true;
}

// Save writes every driver whose boxes were changed, not only the current one:
// the grid moves in either state, and what it shows after Save is what the
// database holds. Each of them is checked first; the first one that fails is
// made current and shown with its box.
void DriverForm::Cmd_Save_Click() {
  // A driver being added stays current after the save, whichever line was clicked since.
  const int current = Adodc1.NewRow() >= 0 ? Adodc1.NewRow() : Adodc1.CurrentRow();
  std::vector<int> rows{current};
  for (int row : Adodc1.ChangedRows())
    if (row != current) rows.push_back(row);
  for (int row : rows) {
    Adodc1.SetCurrentRow(row);
    if (!CurrentRowChecked()) return;
  }
  // The drivers are written together, or none; a write the database refuses
  // keeps the edit state with what was typed.
  // A driver seen free whose name changes keeps it only while still free as
  // it is written: the trip another desk sent them on meanwhile names them
  // by the old name, and would end freeing nobody.
  // They are written in the order of their keys, a driver being added last:
  // on a server, two desks saving the same drivers then take their rows in
  // one order, and one waits for the other instead of deadlocking with it.
  std::vector<std::pair<long long, int>> byKey;
  for (int row : rows) {
    Adodc1.SetCurrentRow(row);
    byKey.emplace_back(
        Adodc1.IsNewRow() ? LLONG_MAX : Adodc1.Field(QStringLiteral("ID")).toLongLong(), row);
  }
  std::sort(byKey.begin(), byKey.end());
  int sent = -1;
  const bool written = Adodc1.Transaction([&] {
    for (const auto& [key, row] : byKey) {
      if (!Adodc1.SetCurrentRow(row)) return false;
      const bool renamedFree = !Adodc1.IsNewRow() && !Adodc1.FieldBool(kVaziyat) &&
                               Adodc1.Field(kName) != Adodc1.FieldAsRead(kName);
      if (renamedFree ? Adodc1.UpdateIf(kVaziyat, false) : Adodc1.Update()) continue;
      if (renamedFree && Adodc1.LastFailure() == DbFailure::Changed) sent = row;
      return false;
    }
    return true;
  });
  Adodc1.SetCurrentRow(sent >= 0 ? sent : current);
  if (!written) {
    if (sent >= 0)
      ShowBusy();
    else
      ShowWriteFailed();
    return;
  }
  ButtonDis();
}

void DriverForm::ShowBusy() {
  ShowBox(BoxKind::Error,
          QStringLiteral(
              " اين راننده در حال سرويس دادن است و امکان حذف اطلاعات آن از ليست وجود ندارد "),
          kWarningTitle);
}

void DriverForm::Cmd_Cancel_Click() {
  ButtonDis();
  RefreshList();
}

void DriverForm::Cmd_Del_Click() {
  if (Adodc1.RecordCount() == 0) return;
  if (Adodc1.FieldBool(kVaziyat)) {
    ShowBusy();
    return;
  }
  // Deleted only while still free as it is deleted: another desk may have
  // sent the driver since the list was read.
  const QString id = Adodc1.Field(QStringLiteral("ID"));
  if (DeleteAfterYes(Adodc1, QStringLiteral("Delete Driver"), kVaziyat, QStringLiteral("0"))) {
    RefreshList();
    return;
  }
  if (Adodc1.LastFailure() != DbFailure::Changed) return;
  // Sent meanwhile, or deleted there: the list shows it as it is now.
  RefreshList();
  if (Adodc1.Find(QStringLiteral("ID"), id))
    ShowBusy();
  else
    Adodc1.SetCurrentRow(Adodc1.RecordCount() > 0 ? 0 : -1);
}

void DriverForm::Cmd_GetDate_Click() { Text6->setText(Clock::DateText()); }

void DriverForm::Cmd_back_Click() { Unload(); }
