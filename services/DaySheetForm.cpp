/*
 * Reads the trips of one date, tallies them and shows them as a grid, a bar chart and a note, then
 * hands the same tally to the print preview, the PDF and the CSV. The shared state is tally_ and
 * shownDate_: Cmd_Show_Click sets both together and calls ShowTally, and the outputs use them
 * instead of the date box, which may have been edited since. An empty shownDate_ means that no
 * sheet is shown, so the output buttons are disabled and their handlers return at once. LoadStep
 * has to supply the connection string before ActivateStep starts the first read.
 */
#include "services/DaySheetForm.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QHeaderView>
#include <QPdfWriter>
#include <QValueAxis>

#include "data/Queries.h"
#include "input/DateCheck.h"
#include "input/KeyFilter.h"
#include "services/DaySheetFormLayout.h"
#include "services/SaveFiles.h"
#include "shell/Clock.h"
#include "shell/Module1.h"
#include "widgets/Controls.h"
#include "widgets/LineEditHook.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

namespace {

namespace L = DaySheetFormLayout;

const QString kTitle = QStringLiteral("گزارش روزانه");
const QString kNoTrips = QStringLiteral(" در اين تاريخ سرويسي ثبت نشده است ");
// One width for each caption of DayCaptions, in the same order, used by the grid and by the paper
// table. They add up to 8550 of the grid's 8760 twips.
const QVector<int> kColumnTwips = {2400, 1050, 1200, 1050, 1350, 1500};

// The trips between two lines of the chart's count axis: 1, 2 or 5 times a
// power of ten, the smallest that reaches the highest bar in five steps.
int CountStep(int most) {
  // For a highest bar of 37 the candidates 1, 2 and 5 reach only 5, 10 and 25; the next, 10,
  // reaches 50 and is returned. Zero gives 1, so the step can be used as a divisor.
  for (int power = 1;; power *= 10)
    for (int nice : {1, 2, 5})
      if (most <= 5 * nice * power) return nice * power;
}

// The sheet's lines and its total, for the grid.
class DayModel : public QAbstractTableModel {
 public:
  DayModel(const DayTally& tally, QObject* parent) : QAbstractTableModel(parent), tally_(tally) {}
  // The model refers to the form's own tally, which has already been replaced when this runs. The
  // reset makes the view ask again for the row count and the texts.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    // The total is one row after the drivers: three drivers give four rows. An empty tally gives
    // none, so no total of zeros stands alone.
    return parent.isValid() || tally_.Empty() ? 0 : int(tally_.lines.size()) + 1;
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(DayCaptions().size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    // The row just past the last driver is the total, and it must not be used as an index into
    // lines.
    const bool total = size_t(index.row()) == tally_.lines.size();
    if (role == Qt::FontRole && total) {
      QFont font = Look::Tahoma(9, true);
      return font;
    }
    if (role != Qt::DisplayRole) return {};
    const DayLine& line = total ? tally_.total : tally_.lines[size_t(index.row())];
    return DayTexts(line).value(index.column());
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
      return DayCaptions().value(section);
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

 private:
  const DayTally& tally_;
};

}  // namespace

DaySheetForm::DaySheetForm() : Adodc1(connection_) {
  setWindowTitle(kTitle);
  setWindowIcon(Look::Picture(QStringLiteral("x-office-spreadsheet")));
  SetFixedSingle();
  SetClientTwips(L::kClientWidth, L::kClientHeight);
  PlaceCentred();
  setLayoutDirection(Qt::RightToLeft);
  const QFont font = Look::Tahoma(9);
  setFont(font);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Midlight));
  setPalette(palette);

  Label1 = Controls::Label(this, QStringLiteral("تاريخ :"), TwipsRect(L::Label1));
  Text1 = Controls::TextBox(this, TwipsRect(L::Text1), Qt::AlignHCenter, 10);
  HookLineEdit(Text1, KeyFilter::Date, [this] { Cmd_Show_Click(); });
  Cmd_Show = Controls::Button(this, QStringLiteral("نمايش"), ButtonLook::Grey(),
                              TwipsRect(L::Cmd_Show), font, QStringLiteral("view-refresh"));
  connect(Cmd_Show, &QPushButton::clicked, this, &DaySheetForm::Cmd_Show_Click);

  DataGrid1 = new QTableView(this);
  // The grid is the model's parent and deletes it; setModel alone would not take ownership.
  DataGrid1->setModel(new DayModel(tally_, DataGrid1));
  DataGrid1->setGeometry(TwipsRect(L::DataGrid1));
  DataGrid1->setLayoutDirection(Qt::RightToLeft);
  DataGrid1->setFont(font);
  DataGrid1->horizontalHeader()->setFont(font);
  DataGrid1->horizontalHeader()->setMinimumSectionSize(8);
  DataGrid1->verticalHeader()->hide();
  DataGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  DataGrid1->verticalHeader()->setDefaultSectionSize(DataGrid1->fontMetrics().height() + 6);
  DataGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DataGrid1->setWordWrap(false);
  for (int c = 0; c < kColumnTwips.size(); ++c)
    DataGrid1->setColumnWidth(c, Twips(kColumnTwips[c]));
  QPalette gridPalette = DataGrid1->palette();
  gridPalette.setColor(QPalette::Base, QColor(128, 255, 255));
  DataGrid1->setPalette(gridPalette);

  Label2 = Controls::Label(this, kNoTrips, TwipsRect(L::Label2));
  Label2->hide();

  // The chart takes ownership of the series and the axes, the series of its bar set, and the view
  // of the chart. The members bars_ and countAxis_ only point into that tree.
  auto* chart = new QChart();
  chart->setTitle(QStringLiteral("تعداد سرويس ها در هر ساعت (ساعت رفت)"));
  chart->setTitleFont(font);
  chart->legend()->hide();
  chart->setMargins(QMargins(4, 4, 4, 4));
  bars_ = new QBarSet(QStringLiteral("سرويس ها"));
  bars_->setColor(QColor(70, 110, 220));
  auto* series = new QBarSeries();
  series->append(bars_);
  chart->addSeries(series);
  auto* hourAxis = new QBarCategoryAxis();
  QStringList hours;
  for (int hour = 0; hour < 24; ++hour) hours << QString::number(hour);
  hourAxis->append(hours);
  hourAxis->setLabelsFont(Look::Tahoma(8.25));
  hourAxis->setTruncateLabels(false);  // two digits stand beside a narrow bar
  countAxis_ = new QValueAxis();
  countAxis_->setLabelFormat(QStringLiteral("%d"));
  countAxis_->setLabelsFont(Look::Tahoma(8.25));
  chart->addAxis(hourAxis, Qt::AlignBottom);
  chart->addAxis(countAxis_, Qt::AlignLeft);
  // Both axes must belong to the chart before the series can be attached to them.
  series->attachAxis(hourAxis);
  series->attachAxis(countAxis_);
  // ShowTally replaces the bars by index, so all 24 values must exist before its first call.
  for (int hour = 0; hour < 24; ++hour) bars_->append(0);
  Chart1 = new QChartView(chart, this);
  Chart1->setGeometry(TwipsRect(L::Chart1));
  Chart1->setLayoutDirection(Qt::LeftToRight);  // the hours run as on a clock face's dial
  Chart1->setRenderHint(QPainter::Antialiasing);

  Label3 = Controls::Label(this, QString(), TwipsRect(L::Label3));

  // The button field is a reference to the form's own pointer, so the loop below fills in
  // Cmd_Preview and the others while it creates the buttons.
  struct BarButton {
    ColourButton*& button;
    const char* caption;
    const Place& place;
    const char* picture;
    void (DaySheetForm::*handler)();
  };
  const BarButton barButtons[] = {
      {Cmd_Preview, "پيش نمايش چاپ", L::Cmd_Preview, "document-print-preview",
       &DaySheetForm::Cmd_Preview_Click},
      {Cmd_Pdf, "PDF", L::Cmd_Pdf, "application-pdf", &DaySheetForm::Cmd_Pdf_Click},
      {Cmd_Csv, "CSV", L::Cmd_Csv, "x-office-spreadsheet", &DaySheetForm::Cmd_Csv_Click},
      {Cmd_back, "", L::Cmd_back, "go-previous", &DaySheetForm::Cmd_back_Click},
  };
  for (const BarButton& bar : barButtons) {
    bar.button = Controls::Button(this, QString::fromUtf8(bar.caption), ButtonLook::Grey(),
                                  TwipsRect(bar.place), font, QString::fromUtf8(bar.picture));
    connect(bar.button, &QPushButton::clicked, this, bar.handler);
  }
  Cmd_back->setIconSize(QSize(22, 22));
  // This comes last because ShowTally touches the grid, the labels, the chart and the three output
  // buttons. With no date shown yet it leaves an empty grid and disabled outputs.
  ShowTally();
}

DaySheetForm::~DaySheetForm() = default;

// Only prepares the read: the source gets its connection string and the date box the clock's date.
// The query itself waits for ActivateStep.
void DaySheetForm::LoadStep() {
  Adodc1.SetConnectionString(Module1::ConnStr);
  Text1->setText(Clock::DateText());
}

// Opening shows today's sheet.
void DaySheetForm::ActivateStep() {
  // A later activation keeps the sheet already on screen. After a refused date or a failed read
  // shownDate_ is empty, so the next activation tries again.
  if (shownDate_.isEmpty()) Cmd_Show_Click();
}

void DaySheetForm::Cmd_Show_Click() {
  const QString date = Text1->text();
  if (Module1::DateInvalid(date)) {
    ShowBox(BoxKind::Error, QStringLiteral(" تاريخي را که وارد کرده ايد قابل قبول نيست  "),
            QStringLiteral("Warning !"));
    // No sheet stays on screen under a date it is not of.
    tally_ = DayTally();
    shownDate_.clear();
    ShowTally();
    Text1->setFocus();
    return;
  }
  Adodc1.SetRecordSource(Queries::ServicesOfDay, date);
  // The rows count as read only when the refresh and the row reading both succeed; a failure in
  // either must not pass for a day without trips.
  const bool read = readWatch_.Check(Adodc1.Refresh() && Adodc1.RowsRead(), Adodc1);
  tally_ = read ? TallyDay(Adodc1) : DayTally();
  // A failed read leaves the date empty, while a day without trips keeps its date with an empty
  // tally. ShowTally tells the two apart by this.
  shownDate_ = read ? date : QString();
  ShowTally();
}

void DaySheetForm::ShowTally() {
  static_cast<DayModel*>(DataGrid1->model())->Reset();
  const bool shown = !shownDate_.isEmpty();
  const bool empty = tally_.Empty();
  // The grid and the no-trips label share the same top left corner, so at most one of them is
  // visible. The label needs a date that was read and found empty; before that the bare grid
  // stays.
  DataGrid1->setVisible(!shown || !empty);
  Label2->setVisible(shown && empty);
  int most = 0;
  for (int hour = 0; hour < 24; ++hour) {
    bars_->replace(hour, tally_.hours[size_t(hour)]);
    most = std::max(most, tally_.hours[size_t(hour)]);
  }
  // Whole numbers of trips on the count axis, each line labelled with its value.
  const int step = CountStep(most);
  // Rounds up to whole steps: a highest bar of 37 with step 10 gives (37 + 9) / 10 = 4, a range of
  // 0 to 40 and five ticks. With no trips the quotient is 0, and the minimum of 1 keeps the range
  // from collapsing to 0 to 0.
  const int steps = std::max(1, (most + step - 1) / step);
  countAxis_->setRange(0, steps * step);
  countAxis_->setTickCount(steps + 1);
  Label3->setText(tally_.unreadHours > 0
                      ? QStringLiteral(" ساعت رفت %1 سرويس خوانا نيست و در نمودار نيامده است ")
                            .arg(tally_.unreadHours)
                      : QString());
  // The outputs depend on a date being shown, not on there being trips, so an empty day can be
  // printed and saved too.
  for (ColourButton* button : {Cmd_Preview, Cmd_Pdf, Cmd_Csv}) button->setEnabled(shown);
}

// Reads the values back from the bar set, not from tally_, so the result is what the chart really
// holds.
QList<int> DaySheetForm::ChartCounts() const {
  QList<int> counts;
  for (int hour = 0; hour < bars_->count(); ++hour) counts << int(bars_->at(hour));
  return counts;
}

// The row and block functions keep a pointer to this form and read tally_ when they are called,
// while the line count is fixed here. The table must therefore be used while the form exists and
// before another date is read.
Paper::Table DaySheetForm::PaperTable() {
  Paper::Table table;
  table.heading = kTitle + QStringLiteral("   ") + LeftToRight(shownDate_);
  table.captions = DayCaptions();
  table.widths = kColumnTwips;
  const qint64 lines = qint64(tally_.lines.size());
  // With three drivers, rows 0 to 2 are theirs and row 3 is the total, which the functions below
  // recognise by its index and print bold.
  table.rows = tally_.Empty() ? 0 : lines + 1;
  table.row = [this, lines](qint64 row) {
    return DayTexts(row < lines ? tally_.lines[size_t(row)] : tally_.total);
  };
  table.bold = [lines](qint64 row) { return row == lines; };
  table.blockPoints = 240;
  table.block = [this](QPainter& p, const QRectF& rect) {
    // A block of the full 240 points has lines of 20: the chart gets the upper 200, and the note
    // on unreadable hours the line just below it.
    const double line = rect.height() / 12;
    QTextOption option(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    option.setTextDirection(Qt::RightToLeft);
    const QRectF chartRect = rect.adjusted(0, 0, 0, -2 * line);
    if (tally_.Empty()) {
      p.drawText(QRectF(rect.left(), rect.top(), rect.width(), line), kNoTrips, option);
      return;
    }
    // Draws the scene of the chart on screen, so the paper shows the bars and the axis that
    // ShowTally last set.
    Chart1->scene()->render(&p, chartRect, Chart1->sceneRect());
    p.drawText(QRectF(rect.left(), chartRect.bottom(), rect.width(), line), Label3->text(), option);
  };
  return table;
}

void DaySheetForm::Cmd_Preview_Click() {
  if (shownDate_.isEmpty()) return;
  // The preview gets a function that builds the table, not a finished table.
  Paper::Preview(this, kTitle, [this] { return PaperTable(); });
}

QString DaySheetForm::FileName(const QString& suffix) const {
  QString date = shownDate_;
  // A slash would separate folders in a path: 1388/10/04 becomes 1388-10-04.
  date.replace(u'/', u'-');
  // The date first: after Persian letters its digits would count as Arabic
  // ones, and the save dialog would show its parts in reverse order.
  return date + u' ' + kTitle + u'.' + suffix;
}

void DaySheetForm::Cmd_Pdf_Click() {
  if (shownDate_.isEmpty()) return;
  const QString path = SaveFiles::AskPath(this, QStringLiteral("ذخيره PDF"), FileName("pdf"),
                                          QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"));
  // An empty path means that no file was chosen, and nothing is written or reported.
  if (!path.isEmpty()) SavePdf(path);
}

void DaySheetForm::Cmd_Csv_Click() {
  if (shownDate_.isEmpty()) return;
  const QString path = SaveFiles::AskPath(this, QStringLiteral("ذخيره CSV"), FileName("csv"),
                                          QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"));
  if (!path.isEmpty()) SaveCsv(path);
}

// The painting result becomes the result of the whole write. A cancelled print also returns false,
// so the separate flag is needed to keep the error box for real failures.
bool DaySheetForm::SavePdf(const QString& path) {
  bool cancelled = false;
  const bool written = SaveFiles::WriteWhole(path, [this, &cancelled](QIODevice& file) {
    QPdfWriter pdf(&file);
    pdf.setTitle(kTitle + u' ' + LeftToRight(shownDate_));
    pdf.setCreator(QStringLiteral("Dorvanta"));
    // Resolution and page size are set before painting starts, because the page's coordinates
    // follow from them.
    pdf.setResolution(300);
    Paper::SetA4(pdf);
    return Paper::PaintWithProgress(this, pdf, PaperTable(), {}, &cancelled);
  });
  // Stopped by the dispatcher: nothing to say.
  if (!written && !cancelled) SaveFiles::ShowNotWritten(path);
  return written;
}

bool DaySheetForm::SaveCsv(const QString& path) {
  const QByteArray csv = DayCsv(tally_);
  // The text is complete in memory before the file is written. A short write or an error value
  // differs from its size and counts as a failure.
  const bool written = SaveFiles::WriteWhole(
      path, [&csv](QIODevice& file) { return file.write(csv) == csv.size(); });
  if (!written) SaveFiles::ShowNotWritten(path);
  return written;
}

void DaySheetForm::Cmd_back_Click() { Unload(); }
