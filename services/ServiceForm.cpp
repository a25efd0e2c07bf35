#include "services/ServiceForm.h"

#include <QApplication>
#include <QHeaderView>

#include "data/Queries.h"
#include "services/EndForm.h"
#include "services/NewService.h"
#include "services/ServiceFormLayout.h"
#include "services/ServiceMenu.h"
#include "shell/Module1.h"
#include "widgets/Controls.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

namespace {

const QString kServiceID = QStringLiteral("ServiceID");
const QString kMoshtarakCode = QStringLiteral("MoshtarakCode");
const QString kDriverName = QStringLiteral("DriverName");
const QString kServiceDate = QStringLiteral("ServiceDate");
const QString kGetTime = QStringLiteral("GetTime");
const QString kBackTime = QStringLiteral("BackTime");
const QString kDeleteTitle = QStringLiteral("Delete Service");

// The grid's record selectors, the blank column on its right.
constexpr int kSelectorTwips = 315;
constexpr int kHeaderTwips = 450;

// The list's colours: the light three-dimensional colour behind it and light
// cyan in the grid. They are the class palette of the list, given once: the
// style caches what it draws by the palette's key, and a palette set on each
// new window (and the copies its children derive from it) would bring new
// keys, and new cached pictures that stay, at every opening.
void GiveListColours() {
  static const bool given = [] {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Midlight));
    palette.setColor(QPalette::Base, QColor(128, 255, 255));
    // Taken whole by the window, its children share it as it is.
    palette.setResolveMask(0);
    QApplication::setPalette(palette, ServiceForm::staticMetaObject.className());
    return true;
  }();
  (void)given;
}

}  // namespace

ServiceForm::ServiceForm() : Adodc1(connection_), Adodc2(connection_) {
  setWindowTitle(QStringLiteral("   ليست سرويس ها"));
  setWindowIcon(Look::Picture(QStringLiteral("view-list-details")));
  SetFixedSingle();
  SetClientTwips(7575, 5655);
  PlaceAtTwips(750, 960);
  setLayoutDirection(Qt::RightToLeft);
  const QFont font = Look::Tahoma(9);
  setFont(font);
  GiveListColours();

  DataGrid1 = new RecordGrid(Adodc1,
                             {{QStringLiteral(" مشترك"), kMoshtarakCode, 885},
                              {QStringLiteral("  راننده"), kDriverName, 1875},
                              {QStringLiteral("        تاريخ"), kServiceDate, 1350},
                              {QStringLiteral("        رفت"), kGetTime, 1290},
                              {QStringLiteral("      بركشت"), kBackTime, 1350}},
                             this);
  DataGrid1->setGeometry(TwipsRect(ServiceFormLayout::DataGrid1));
  DataGrid1->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
  DataGrid1->setFont(font);
  DataGrid1->horizontalHeader()->setFont(font);
  // Narrow columns keep their width (they apply again at the first Refresh).
  DataGrid1->horizontalHeader()->setMinimumSectionSize(Twips(kSelectorTwips));
  DataGrid1->horizontalHeader()->setFixedHeight(Twips(kHeaderTwips) - DataGrid1->frameWidth());
  DataGrid1->verticalHeader()->setFixedWidth(Twips(kSelectorTwips));
  DataGrid1->verticalHeader()->show();
  connect(DataGrid1, &RecordGrid::RowActivated, this, &ServiceForm::DataGrid1_RowActivated);

  // Built after the grid, so that they stand over its header.
  struct SortButton {
    ColourButton*& button;
    const char* caption;
    int left, width;
    const QString& field;
  };
  const SortButton sortButtons[] = {
      {Cmd5, "مشترک", 6255, 1200, kMoshtarakCode}, {Cmd4, "راننده  ", 4380, 1890, kDriverName},
      {Cmd3, "تاريخ", 3030, 1365, kServiceDate},   {Cmd2, "رفت ", 1740, 1305, kGetTime},
      {Cmd1, "بازگشت", 390, 1365, kBackTime},
  };
  for (const SortButton& sort : sortButtons) {
    sort.button = Controls::Button(this, QString::fromUtf8(sort.caption), ButtonLook::Sort(),
                                   TwipsRect(sort.left, 120, sort.width, kHeaderTwips), font,
                                   QStringLiteral("view-sort-ascending"));
    const QString field = sort.field;
    connect(sort.button, &QPushButton::clicked, this, [this, field] { SortList(field); });
  }

  struct BarButton {
    ColourButton*& button;
    const char* caption;
    Place place;
    const char* picture;
    void (ServiceForm::*handler)();
  };
  namespace L = ServiceFormLayout;
  const BarButton barButtons[] = {
      {Cmd_refresh, "", L::Cmd_refresh, "view-refresh", &ServiceForm::Cmd_refresh_Click},
      {Cmd_Edit, "ويرايش", L::Cmd_Edit, "document-edit", &ServiceForm::Cmd_Edit_Click},
      {Cmd_Del, "حذف", L::Cmd_Del, "edit-delete", &ServiceForm::Cmd_Del_Click},
      {Cmd_End, "اتمام سرويس", L::Cmd_End, "appointment-soon", &ServiceForm::Cmd_End_Click},
      {Cmd_back, "", L::Cmd_back, "go-previous", &ServiceForm::Cmd_back_Click},
  };
  for (const BarButton& bar : barButtons) {
    bar.button = Controls::Button(this, QString::fromUtf8(bar.caption), ButtonLook::Grey(),
                                  TwipsRect(bar.place), font, QString::fromUtf8(bar.picture));
    connect(bar.button, &QPushButton::clicked, this, bar.handler);
  }
  Cmd_refresh->setIconSize(QSize(22, 22));
  Cmd_back->setIconSize(QSize(22, 22));
  ServiceMenu::Install(*this, *DataGrid1, Adodc1);
}

// The grid reads the record source, which goes before the window's children.
ServiceForm::~ServiceForm() { delete DataGrid1; }

void ServiceForm::LoadStep() {
  Adodc1.SetConnectionString(Module1::ConnStr);
  Adodc2.SetConnectionString(Module1::ConnStr);
  Adodc1.SetRecordSource(Queries::Services);
  RefreshList();
  // What another desk commits shows within two seconds, with no click here.
  connect(&watch_, &QTimer::timeout, this, &ServiceForm::Watch);
  watch_.start(kWatchInterval);
}

void ServiceForm::ActivateStep() { RefreshList(); }

void ServiceForm::ReturnStep() { ReadOtherDesks(); }

void ServiceForm::Watch() {
  if (isActiveWindow() && Screen::Active() == this && !QApplication::activeModalWidget() &&
      !QApplication::activePopupWidget())
    ReadOtherDesks();
}

void ServiceForm::ReadOtherDesks() { DataGrid1->ReadOtherDesks(readWatch_); }

void ServiceForm::RefreshList() { readWatch_.Check(Adodc1.Refresh() && Adodc1.RowsRead(), Adodc1); }

void ServiceForm::SortList(const QString& field) {
  if (Adodc1.RecordCount() > 0) Adodc1.Sort(field);
}

void ServiceForm::Cmd_refresh_Click() { RefreshList(); }

void ServiceForm::Cmd_Edit_Click() {
  if (Adodc1.RecordCount() == 0) return;
  Module1::ServiceMode = 2;
  Module1::CurServiceID = Adodc1.Field(kServiceID);
  // The first touch loads the editor, whose load step fills its boxes; the
  // service's own values then take their place.
  NewService& editor = Form<NewService>();
  editor.Text1->setText(Adodc1.Field(kMoshtarakCode));
  editor.Text2->setText(Adodc1.Field(kGetTime));
  editor.Text3->setText(Adodc1.Field(kServiceDate));
  editor.DataCombo1->SetText(Adodc1.Field(kDriverName));
  editor.SetListedReturn(Adodc1.Field(kBackTime));
  editor.ShowModal();
}

void ServiceForm::DataGrid1_RowActivated() { Cmd_Edit_Click(); }

bool ServiceForm::FindDriver(const QString& name, bool* found) {
  Adodc2.SetRecordSource(Queries::DriversByName, name);
  if (!Adodc2.Refresh() || !Adodc2.RowsRead()) return false;
  *found = Adodc2.RecordCount() > 0;
  return true;
}

void ServiceForm::Cmd_Del_Click() {
  if (Adodc1.RecordCount() == 0) return;
  const QString question =
      Adodc1.Field(kBackTime).isEmpty()
          ? QStringLiteral(" زمان بازگشت اين سرويس وارد نشده است . آيا مطمئن به حذف آن هستيد ؟ ")
          : QStringLiteral(" آيا مطمئن به حذف اين گزينه از ليست هستيد ؟   ");
  if (ShowBox(BoxKind::Question, question, kDeleteTitle) != BoxAnswer::Yes) return;
  // The driver goes free and the service goes, together or not at all. The
  // driver is freed only when the trip's return time is still as listed at
  // the moment it is deleted: a trip that another desk ended meanwhile (and
  // so freed its driver) is deleted freeing nobody, one that it deleted
  // leaves nothing to do. A service whose driver is no longer found is
  // deleted all the same.
  const QString id = Adodc1.Field(kServiceID), driver = Adodc1.Field(kDriverName);
  const QString back = Adodc1.Field(kBackTime);
  bool gone = false;
  const bool written = Adodc1.Transaction([&] {
    if (Adodc1.DeleteIf(kBackTime, back)) {
      bool found = false;
      return FindDriver(driver, &found) &&
             (!found || (Adodc2.SetField(QStringLiteral("Vaziyat"), false) && Adodc2.Update()));
    }
    if (Adodc1.LastFailure() != DbFailure::Changed) return false;
    if (Adodc1.DeleteIf(kServiceID, id)) return true;
    gone = Adodc1.LastFailure() == DbFailure::Changed;
    return false;
  });
  // Also after a failure the list is read again: it shows what the file holds.
  if (gone)
    ShowBox(BoxKind::Warning, EndForm::EndedOrGone, QStringLiteral("Warning !"));
  else if (!written)
    ShowWriteFailed();
  RefreshList();
}

void ServiceForm::Cmd_End_Click() {
  if (Adodc1.RecordCount() == 0) return;
  if (!Adodc1.Field(kBackTime).isEmpty()) {
    ShowBox(BoxKind::Warning, QStringLiteral(" اين سرويس به پايان رسيده است "),
            QStringLiteral("Warning !"));
    return;
  }
  Module1::CurServiceID = Adodc1.Field(kServiceID);
  // Without a driver of that name (renamed or deleted since), no driver is
  // freed; a driver list that could not be read is no such case.
  bool found = false;
  if (!readWatch_.Check(FindDriver(Adodc1.Field(kDriverName), &found), Adodc2)) return;
  Module1::CurDriverID = found ? Adodc2.Field(QStringLiteral("ID")) : QString();
  Form<EndForm>().ShowModal();
}

void ServiceForm::Cmd_back_Click() { Unload(); }
