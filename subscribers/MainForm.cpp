/*
 * Shows the subscriber list and starts the work on a subscriber: adding, editing, deleting,
 * searching and opening a service. Grid, count and buttons share one record source, Adodc1, which
 * the load step points at the database and the activate step fills. The handlers act on its
 * current row and hand their choice to other screens through the variables of Module1, which must
 * be set before the other screen opens. A button, an activated row, a search hit and an incoming
 * call all end in NewServiceAction.
 */
#include "subscribers/MainForm.h"

#include <QApplication>
#include <QHeaderView>
#include <algorithm>

#include "data/Queries.h"
#include "shell/Clock.h"
#include "shell/Module1.h"
#include "shell/Openers.h"
#include "subscribers/MainFormLayout.h"
#include "subscribers/NewForm.h"
#include "widgets/Controls.h"
#include "widgets/LineEditHook.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

namespace {

const QColor kMaroon(128, 0, 0);
const QColor kDarkTeal(0, 64, 64);
const QColor kNavy(0, 0, 128);
const QString kWarningTitle = QStringLiteral("Warning !");
const QString kSearchTitle = QStringLiteral("Search Result");

// The digits of the largest key (9223372036854775807).
constexpr int kCodeDigits = 19;
// The count and its caption as designed, and the top bar's separator left of them.
const QRect kCountRect = TwipsRect(120, 315, 495, 255);
const QRect kCountCaptionRect = TwipsRect(600, 315, 615, 255);
constexpr int kSeparatorTwips = 1440;
constexpr int kGap = 3;  // pixels between the count, its caption's text and the separator

}  // namespace

// connection_ is declared before Adodc1 in the class, so it exists when Adodc1 is built on it and
// outlives it at destruction; keep that order. The constructor only builds controls; the
// connection text and query are set in LoadStep.
MainForm::MainForm() : Adodc1(connection_) {
  setWindowTitle(QStringLiteral("Dorvanta"));
  SetFixedSingle(true);
  SetClientTwips(MainFormLayout::Client.width, MainFormLayout::Client.height);
  setFont(Look::Tahoma(9.75));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
  setPalette(palette);

  BuildTopBar();

  DataGrid1 = new RecordGrid(Adodc1,
                             {{QStringLiteral(" كد :"), QStringLiteral("ID"), 615},
                              {QStringLiteral(" : مشترک"), QStringLiteral("Name"), 1245},
                              {QStringLiteral(" آدرس :"), QStringLiteral("Address"), 4410},
                              {QStringLiteral("Tel"), QStringLiteral("Tel"), 1095}},
                             this);
  DataGrid1->setGeometry(TwipsRect(0, 850, 6970, 5270));
  DataGrid1->setFont(Look::Tahoma(9));
  DataGrid1->horizontalHeader()->setFont(Look::Tahoma(8.25, true));
  QPalette gridPalette = DataGrid1->palette();
  gridPalette.setColor(QPalette::Base, Qt::white);
  DataGrid1->setPalette(gridPalette);
  connect(DataGrid1, &RecordGrid::RowActivated, this, &MainForm::DataGrid1_RowActivated);

  BuildSearchBar();
  BuildCommandColumn();
  PlaceCentred();
}

// The grid reads the record source, which goes before the window's children.
MainForm::~MainForm() { delete DataGrid1; }

void MainForm::BuildTopBar() {
  TopBar = new ThemedPanel(this);
  TopBar->setGeometry(TwipsRect(0, 0, 6975, 855));
  const QFont caption = Look::Tahoma(9, true);
  const QFont value = Look::Tahoma(9);
  Label3 = Controls::Label(TopBar, QStringLiteral("تاريخ امروز :"), TwipsRect(5520, 315, 1095, 255),
                           kMaroon, caption);
  LDate = Controls::Label(TopBar, QString(), TwipsRect(4200, 315, 1215, 255), kDarkTeal, value);
  Label5 = Controls::Label(TopBar, QStringLiteral("ساعت :"), TwipsRect(3000, 315, 735, 255),
                           kMaroon, caption);
  LTime = Controls::Label(TopBar, QString(), TwipsRect(1560, 315, 1335, 255), kDarkTeal, value);
  // Label7 and LCount start in the rectangles that FitCount measures from and returns them to, so
  // all of them must use the same constants.
  Label7 = Controls::Label(TopBar, QStringLiteral("تعداد :"), kCountCaptionRect, kMaroon, caption);
  LCount = Controls::Label(TopBar, QString(), kCountRect, kDarkTeal, value, Qt::AlignCenter);
  // Each line is three pixels wide and centred on its position. The one at 1440 is the separator
  // that FitCount knows as kSeparatorTwips, so the two numbers must change together.
  for (int x : {1440, 3960}) Controls::Line(TopBar, QRect(Twips(x) - 1, Twips(120), 3, Twips(600)));
}

void MainForm::BuildSearchBar() {
  SearchBar = new ThemedPanel(this);
  SearchBar->setGeometry(TwipsRect(MainFormLayout::SearchBar));
  const QFont caption = Look::Tahoma(9.75, true);
  Label1 = Controls::Label(SearchBar, QStringLiteral("كد اشتراک:"), TwipsRect(5595, 285, 1095, 255),
                           kNavy, caption);
  // Keys are never reused, so codes outgrow three digits: the box takes as
  // many as a key can hold.
  Text1 =
      Controls::TextBox(SearchBar, TwipsRect(MainFormLayout::Text1), Qt::AlignHCenter, kCodeDigits);
  // Enter in either box runs the same search as the button. Only the code box filters its keys to
  // digits; a name may hold other characters.
  HookLineEdit(
      Text1, KeyFilter::Digit, [this] { CmdSearch_Click(); }, EnterOrder::ActionFirst);
  Label2 = Controls::Label(SearchBar, QStringLiteral("نام مشترک:"), TwipsRect(2955, 285, 1215, 255),
                           kNavy, caption);
  Text2 = Controls::TextBox(SearchBar, TwipsRect(MainFormLayout::Text2), Qt::AlignHCenter);
  HookLineEdit(
      Text2, KeyFilter::None, [this] { CmdSearch_Click(); }, EnterOrder::ActionFirst);
  CmdSearch = Controls::Button(SearchBar, QString(), ButtonLook::Search(),
                               TwipsRect(120, 120, 1095, 615), font(), QStringLiteral("edit-find"));
  CmdSearch->setIconSize(QSize(24, 24));
  // The button carries an icon and no caption, so the tool tip is its only text.
  CmdSearch->setToolTip(QStringLiteral(" جستجو "));
  connect(CmdSearch, &QPushButton::clicked, this, &MainForm::CmdSearch_Click);
}

void MainForm::BuildCommandColumn() {
  CommandColumn = new ThemedPanel(this);
  CommandColumn->setGeometry(TwipsRect(MainFormLayout::CommandColumn));
  // button is a reference to the member pointer, so assigning through it in the loop below fills
  // Button1 to Button8 themselves.
  struct Command {
    ColourButton*& button;
    const char* caption;
    const char* picture;
    void (MainForm::*handler)();
  };
  // The order of the rows is the order on screen: index passes each row's position to the layout,
  // so moving a row moves its button.
  const Command commands[] = {
      {Button1, "مشترک جديد", "list-add", &MainForm::Button1_Click},
      {Button2, "ويرايش مشترک ", "document-edit", &MainForm::Button2_Click},
      {Button3, "حذف مشترک  ", "edit-delete", &MainForm::Button3_Click},
      {Button4, "سرويس جديد", "appointment-new", &MainForm::Button4_Click},
      {Button5, "ليست راننده ها", "system-users", &MainForm::Button5_Click},
      {Button6, "ليست سرويسها", "view-list-details", &MainForm::Button6_Click},
      {Button7, "تعيين رمز عبور ", "document-encrypt", &MainForm::Button7_Click},
      {Button8, "خروج از برنامه", "application-exit", &MainForm::Button8_Click},
  };
  int index = 0;
  for (const Command& command : commands) {
    command.button =
        Controls::Button(CommandColumn, QString::fromUtf8(command.caption), ButtonLook::Command(),
                         TwipsRect(MainFormLayout::Command(index++)), Look::Tahoma(8.25, true),
                         QString::fromUtf8(command.picture));
    connect(command.button, &QPushButton::clicked, this, command.handler);
  }
}

void MainForm::paintEvent(QPaintEvent*) { Look::PaintWash(this); }

// Runs once per loaded window, so the date and time stay those of loading. Module1::ConnStr must
// be filled by then, which Main does before it opens the first screen.
void MainForm::LoadStep() {
  LDate->setText(Clock::DateText());
  LTime->setText(Clock::TimeText());
  Adodc1.SetConnectionString(Module1::ConnStr);
  Adodc1.SetRecordSource(Queries::Subscribers);
}

// Besides the first opening, this runs whenever a modal screen opened from here closes. That is
// how a subscriber just added or edited reaches the list, without a refresh in the button
// handlers.
void MainForm::ActivateStep() {
  RefreshList();
  ShowCount();
}

void MainForm::ReturnStep() {
  // The count is redrawn only when the grid reports true; otherwise the label keeps its number.
  if (DataGrid1->ReadOtherDesks(readWatch_)) ShowCount();
}

bool MainForm::RefreshList() {
  // RowsRead is asked only after Refresh succeeded. The result goes to readWatch_ on success as
  // well as on failure, and ReturnStep passes the same watch to the grid, so both kinds of read
  // share one state.
  return readWatch_.Check(Adodc1.Refresh() && Adodc1.RowsRead(), Adodc1);
}

void MainForm::ShowCount() {
  LCount->setText(QString::number(Adodc1.RecordCount()));
  FitCount();
}

// The count stays in its designed place while it fits there. A longer number
// widens it over the free space of the top bar: first to the bar's left edge
// and up to where its caption's text begins, then, with the caption moving
// right beside it, up to the separator.
void MainForm::FitCount() {
  // The text width plus a gap on each side.
  const int needed = LCount->fontMetrics().horizontalAdvance(LCount->text()) + 2 * kGap;
  if (needed <= kCountRect.width()) {
    LCount->setGeometry(kCountRect);
    // The caption is put back too, because an earlier, longer count may have moved it.
    Label7->setGeometry(kCountCaptionRect);
    return;
  }
  const int captionText = Label7->fontMetrics().horizontalAdvance(Label7->text());
  // The space from the bar's left edge to the caption's text, which stands at the right end of its
  // label. Suppose 15 twips to a pixel and a caption text of 35 pixels: the label ends at 40 + 41
  // = 81, so room is 81 - 35 - 3 = 43.
  const int room = kCountCaptionRect.x() + kCountCaptionRect.width() - captionText - kGap;
  const int captionRoom =
      Twips(kSeparatorTwips) - kGap - (kCountCaptionRect.x() + kCountCaptionRect.width());
  // The caption moves only by what is lacking, and no further than the separator allows. In the
  // same example captionRoom is 96 - 3 - 81 = 12; a count needing 50 pixels shifts the caption by
  // 7, one needing 40 leaves it in place. The inner max keeps the upper bound of clamp from
  // falling below the lower one.
  const int shift = std::clamp(needed - room, 0, std::max(captionRoom, 0));
  Label7->setGeometry(kCountCaptionRect.translated(shift, 0));
  LCount->setGeometry(0, kCountRect.y(), std::max(needed, room + shift), kCountRect.height());
}

void MainForm::Button1_Click() {
  // Set before Form<NewForm>() is called, since that call may build and load the screen that reads
  // it.
  Module1::SubscriberMode = 1;
  Form<NewForm>().ShowModal();
}

void MainForm::Button2_Click() {
  // Editing needs a subscriber; after a search that missed, none is current.
  if (Adodc1.RecordCount() == 0 || !Adodc1.HasCurrentRow()) return;
  Module1::SubscriberMode = 2;
  Module1::EditSubscriberID = Adodc1.Field(QStringLiteral("ID"));
  Form<NewForm>().ShowModal();
}

void MainForm::Button3_Click() {
  // An empty ID means that no row is current, so there is nothing to delete.
  if (Adodc1.RecordCount() == 0 || Adodc1.Field(QStringLiteral("ID")).isEmpty()) return;
  if (!DeleteAfterYes(Adodc1, QStringLiteral("Delete Driver"))) return;
  // The activate step follows the opening of a screen or the closing of a modal one, not a
  // deletion, so list and count are brought up to date here.
  RefreshList();
  ShowCount();
}

void MainForm::Button4_Click() { NewServiceAction(); }

void MainForm::NewServiceAction() {
  if (Adodc1.RecordCount() == 0) return;
  // Cleared before the row is checked, so that a refusal for want of a chosen row does not leave
  // the previous subscriber's ID behind.
  Module1::CurSubscriberCode.clear();
  const QString id = Adodc1.Field(QStringLiteral("ID"));
  if (id.isEmpty()) {
    ShowBox(BoxKind::Warning, QStringLiteral(" لطفا مشترکي را از ليست انتخاب کنيد "),
            kWarningTitle);
    return;
  }
  // Both values must stand before Open, because the opener runs inside that call.
  Module1::ServiceMode = 1;
  Module1::CurSubscriberCode = id;
  Openers::Open(ScreenId::NewService);
}

void MainForm::NewServiceFor(const QString& id) {
  // Drops the current row, searches, then compares the ID read back, so the row itself decides
  // whether the subscriber was found.
  const auto find = [&] {
    Adodc1.SetCurrentRow(-1);
    Adodc1.Find(QStringLiteral("ID"), id);
    return Adodc1.Field(QStringLiteral("ID")) == id;
  };
  // The list may be older than the subscriber, for instance one added at another desk, so a miss
  // earns one fresh read and a second search. That second result is not tested here: with no row
  // current, NewServiceAction asks the user to choose one.
  if (!find()) {
    RefreshList();
    ShowCount();
    find();
  }
  NewServiceAction();
}

void MainForm::NewSubscriberWithTel(const QString& tel) {
  Module1::SubscriberMode = 1;
  NewForm& editor = Form<NewForm>();
  // Set after Form has run the constructor and load step, and before ShowModal runs the activate
  // step; NewForm's load step therefore cannot count on it.
  editor.PresetTel = tel;
  editor.ShowModal();
}

// The actions look the window up at each call instead of keeping a pointer, so they may outlive
// it. Loaded, unlike Form, does not build a window that is missing; with the window hidden or
// gone, the first action answers false and the other two do nothing.
CallerActions MainForm::ForCalls() {
  const auto open = [] {
    MainForm* main = Loaded<MainForm>();
    return main && main->isVisible() ? main : nullptr;
  };
  return {[open] { return open() != nullptr; },
          [open](const QString& id) {
            if (MainForm* main = open()) main->NewServiceFor(id);
          },
          [open](const QString& tel) {
            if (MainForm* main = open()) main->NewSubscriberWithTel(tel);
          }};
}

void MainForm::DataGrid1_RowActivated() {
  if (Adodc1.RecordCount() > 0) NewServiceAction();
}

void MainForm::Button5_Click() { Openers::Open(ScreenId::DriverForm); }

void MainForm::Button6_Click() { Openers::Open(ScreenId::ServiceForm); }

void MainForm::Button7_Click() { Openers::Open(ScreenId::SettingForm); }

bool MainForm::ExitConfirmed() {
  // Any answer other than Yes counts as staying.
  return ShowBox(BoxKind::ExitQuestion, QStringLiteral(" آيا مطمئن به خروج از برنامه هستيد ؟ "),
                 QStringLiteral(" ")) == BoxAnswer::Yes;
}

void MainForm::Button8_Click() {
  if (ExitConfirmed()) EndProgram();
}

bool MainForm::UnloadStep() {
  // Yes ends the program at once; the window itself never closes on its own.
  if (ExitConfirmed()) EndProgram();
  // Reached when the user stays, or when a hook set by a test returns from EndProgram; the close
  // is cancelled in both cases.
  return false;
}

void MainForm::CmdSearch_Click() {
  // Judged on the rows of the last read: an empty list ends the search without a message.
  if (Adodc1.RecordCount() == 0) return;
  // A list that could not be read says nothing of which codes it holds.
  if (!RefreshList()) return;
  const QString code = Text1->text().trimmed();
  const QString name = Text2->text().trimmed();
  if (code.isEmpty() && name.isEmpty()) {
    ShowBox(BoxKind::Warning, QStringLiteral(" لطفا يكي از گزينه ها را كامل كنيد "), kWarningTitle);
    Text1->setFocus();
    return;
  }
  // The code takes precedence: with 12 in the code box and a name in the other, only ID 12 is
  // looked for and the name is ignored.
  if (!code.isEmpty())
    SearchBy(QStringLiteral("ID"), code, Text1,
             QStringLiteral(" مشترکي با اين کد در ليست يافت نشد "));
  else
    SearchBy(QStringLiteral("Name"), name, Text2,
             QStringLiteral(" مشترکي با اين نام در ليست يافت نشد "));
}

// A hit goes straight on to a new service for the row found. An empty field after Find is taken as
// a miss.
void MainForm::SearchBy(const QString& field, const QString& value, QLineEdit* box,
                        const QString& missed) {
  Adodc1.Find(field, value);
  if (!Adodc1.Field(field).isEmpty()) {
    NewServiceAction();
    return;
  }
  ShowBox(BoxKind::Warning, missed, kSearchTitle);
  // Selecting the old text lets the next typing replace it.
  box->setSelection(0, box->text().length());
  box->setFocus();
}
