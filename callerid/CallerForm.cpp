#include "callerid/CallerForm.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QTime>
#include <algorithm>
#include <cmath>

#include "callerid/PhoneNumber.h"
#include "data/Queries.h"
#include "shell/Module1.h"
#include "shell/Screen.h"
#include "widgets/Controls.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"
#include "widgets/PlainItemDelegate.h"
#include "widgets/TextLine.h"
#include "widgets/ThemedPanel.h"

namespace {

const QColor kMaroon(128, 0, 0);
const QColor kNavy(0, 0, 128);
constexpr int kNumberRole = Qt::UserRole;    // the number as received
constexpr int kTimeRole = Qt::UserRole + 1;  // "HH:mm", when it came

// The places of what the window paints itself.
constexpr QRect kHeader(6, 6, 548, 34);
constexpr QRect kNumber(16, 12, 526, 22);
constexpr QRect kCalls(6, 44, 548, 58);     // the calls' list, with its frame
constexpr QRect kMatches(6, 106, 548, 96);  // the matches' grid, with its frame
constexpr QRect kTrips(6, 206, 548, 78);
constexpr QRect kNoMatch(6, 106, 548, 17);
constexpr int kTripsMargin = 4;

const QString kNumberCaption = QStringLiteral("شماره تماس گيرنده :  ");
const QString kTripsHeading = QStringLiteral("سرويسهاي آخر :");
const QString kTripGap = QStringLiteral("    ");  // between the parts of a trip

// Draws pieces right to left from right, gap apart, on one line as high as
// its tallest part, centred on a band from top as high as band (or at top
// when band is 0); gives the line's height. A piece is drawn from its parts
// (a text, or the characters of a number) in their order, left to right.
using Piece = std::vector<const TextLine*>;
qreal DrawLine(QPainter& painter, std::initializer_list<Piece> pieces, qreal right, qreal top,
               qreal band, qreal gap) {
  qreal ascent = 0, descent = 0;
  for (const Piece& piece : pieces)
    for (const TextLine* part : piece) {
      ascent = std::max(ascent, part->Ascent());
      descent = std::max(descent, part->Height() - part->Ascent());
    }
  const qreal baseline = top + (band > 0 ? (band - ascent - descent) / 2 : 0) + ascent;
  GlyphRow row;
  for (const Piece& piece : pieces) {
    for (auto part = piece.rbegin(); part != piece.rend(); ++part) {
      right -= (*part)->Width();
      row.Add(**part, right, baseline);
    }
    right -= gap;
  }
  row.Draw(painter);
  return ascent + descent;
}

// The trips' box as a framed panel on window shows itself: white, in the
// style's frame.
QStyleOptionFrame TripsFrame(const QWidget* window) {
  QStyleOptionFrame frame;
  frame.initFrom(window);
  frame.palette.setColor(QPalette::Window, Qt::white);
  frame.rect = kTrips;
  frame.frameShape = QFrame::StyledPanel;
  frame.lineWidth = 1;
  frame.midLineWidth = 0;
  return frame;
}

// The frame that a list or grid of the window draws around itself in place,
// drawn by the window in its rect (the style's frame is the same in any
// state of the list: focused or not, the window active or not).
QStyleOptionFrame ListFrame(const QWidget* list, const QRect& rect) {
  QStyleOptionFrame frame;
  frame.initFrom(list);
  frame.rect = rect;
  frame.frameShape = QFrame::StyledPanel;
  frame.state |= QStyle::State_Sunken;
  frame.lineWidth = 1;
  frame.midLineWidth = 0;
  return frame;
}

// Places a list or grid inside its frame, which the window draws.
void PlaceInFrame(QAbstractScrollArea* list, const QRect& rect) {
  list->setFrameShape(QFrame::NoFrame);
  const QStyleOptionFrame frame = ListFrame(list, rect);
  const int width = list->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, list);
  list->setGeometry(rect.adjusted(width, width, -width, -width));
}

// A call's line in the list, its time on the right and its number left of
// it, as its text shows it ("HH:mm   number", the number after a
// left-to-right mark): both drawn from their characters' kept glyphs.
class CallLine : public PlainItemDelegate {
 public:
  using PlainItemDelegate::PlainItemDelegate;

 protected:
  std::vector<const TextLine*> KeptParts(const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const override {
    std::vector<const TextLine*> parts =
        kept_.Number(PhoneNumber::Visible(index.data(kNumberRole).toString()), option.font);
    parts.push_back(&kept_.Text(QStringLiteral("   "), option.font));
    for (const TextLine* time : kept_.Number(index.data(kTimeRole).toString(), option.font))
      parts.push_back(time);
    return parts;
  }
};

RecordGrid* Grid(RecordSource& source, const QVector<GridColumn>& columns, QWidget* parent) {
  auto* grid = new RecordGrid(source, columns, parent);
  grid->setFont(Look::Tahoma(9));
  grid->horizontalHeader()->setFont(Look::Tahoma(8.25, true));
  QPalette palette = grid->palette();
  palette.setColor(QPalette::Base, Qt::white);
  grid->setPalette(palette);
  return grid;
}

}  // namespace

CallerForm::CallerForm(CallerActions actions, const QString& areaCode)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      Subscribers(connection_),
      actions_(std::move(actions)),
      areaCode_(areaCode) {
  setWindowTitle(QStringLiteral(" تماس ورودي "));
  setLayoutDirection(Qt::RightToLeft);
  setFont(Look::Tahoma(9));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
  setPalette(palette);
  Subscribers.SetConnectionString(Module1::ConnStr);

  // Each part in a place of its own, fixed as the window's size: the matches
  // and their trips, or in their place the no-match text and its button.
  // Nothing is laid out again at a call. The header, the number on it, the
  // trips and the frames of the list and the grid are the window's own
  // painting: the panel and the frames are kept with the wash, and only the
  // texts are drawn at each call.
  CallList = new QListWidget(this);
  PlaceInFrame(CallList, kCalls);
  CallList->setUniformItemSizes(true);
  CallList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CallList->setFont(Look::Tahoma(9));
  // A call's line is drawn from its time's and number's kept glyphs, a
  // match's cells as plain text (see PlainItemDelegate).
  CallList->setItemDelegate(new CallLine(CallList));
  connect(CallList, &QListWidget::currentRowChanged, this, &CallerForm::ShowCall);

  Matches = Grid(Subscribers,
                 {{QStringLiteral(" كد :"), QStringLiteral("ID"), 900},
                  {QStringLiteral(" : مشترک"), QStringLiteral("Name"), 1500},
                  {QStringLiteral("Tel"), QStringLiteral("Tel"), 1245},
                  {QStringLiteral(" آدرس :"), QStringLiteral("Address"), 4215}},
                 this);
  PlaceInFrame(Matches, kMatches);
  Matches->setItemDelegate(new PlainItemDelegate(Matches));
  connect(Matches, &RecordGrid::RowActivated, this, &CallerForm::Matches_RowActivated);
  connect(&Subscribers, &RecordSource::CurrentChanged, this, &CallerForm::ShowTrips);

  CmdNewSubscriber = Controls::Button(this, QStringLiteral("مشترک جديد"), ButtonLook::Command(),
                                      QRect(210, 127, 140, 34), Look::Tahoma(8.25, true),
                                      QStringLiteral("list-add"));
  connect(CmdNewSubscriber, &QPushButton::clicked, this, &CallerForm::CmdNewSubscriber_Click);

  setFixedSize(560, 350);
  // Its wash covers it whole: no background is filled under it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// The grid reads the record source, which goes before the window's children.
CallerForm::~CallerForm() { delete Matches; }

// The wash and its fixed parts are one kept picture; the texts are drawn
// on it as labels show them, from texts and characters laid out at an
// earlier call: the Persian ones (captions, messages, drivers' names) right
// to left, the numbers, dates and times left to right inside them.
void CallerForm::paintEvent(QPaintEvent*) {
  // Kept with the wash: the header's panel, the lists' frames and, while
  // there are matches, the trips' white box.
  const bool found = noMatch_.isEmpty();
  Look::PaintWash(this, found ? washFound_ : washNone_, [&](QPainter& painter) {
    ThemedPanel::Draw(painter, kHeader, PanelColours());
    const auto frame = [&](const QStyleOptionFrame& option, const QWidget* of) {
      style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, of);
    };
    frame(ListFrame(CallList, kCalls), CallList);
    if (!found) return;
    frame(ListFrame(Matches, kMatches), Matches);
    painter.fillRect(kTrips, Qt::white);
    frame(TripsFrame(this), this);
  });
  kept_.Trim();
  QPainter painter(this);

  // The number's line, right on the header: the caption with its spaces,
  // then the number left to right.
  painter.save();
  painter.setClipRect(kNumber);
  painter.setPen(kMaroon);
  DrawLine(painter,
           {{&kept_.Text(kNumberCaption, boldFont_)}, kept_.Number(numberShown_, boldFont_)},
           kNumber.x() + kNumber.width(), kNumber.top(), kNumber.height(), 0);
  painter.restore();

  if (!found) {
    painter.setPen(kNavy);
    kept_.Text(noMatch_, boldFont_).DrawIn(painter, kNoMatch, Qt::AlignCenter);
    return;
  }
  const QStyleOptionFrame frame = TripsFrame(this);

  // The trips in the box: the heading, then a line each, one under the
  // other.
  const int inside =
      style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this) + kTripsMargin;
  const QRect box = kTrips.adjusted(inside, inside, -inside, -inside);
  painter.setClipRect(box);
  painter.setPen(palette().color(QPalette::WindowText));
  const qreal gap = kept_.Text(kTripGap, font()).Width();
  qreal top = box.top();
  const auto line = [&](std::initializer_list<Piece> pieces) {
    top = std::ceil(top + DrawLine(painter, pieces, box.x() + box.width(), top, 0, gap));
  };
  if (tripRows_.empty()) return line({{&kept_.Text(trips_, font())}});
  line({{&kept_.Text(kTripsHeading, font())}});
  for (const QStringList& trip : tripRows_) {
    Piece driver = kept_.Words(trip.value(2), font());
    if (driver.empty()) driver = {&kept_.Text(trip.value(2), font())};
    line({kept_.Number(trip.value(0), font()), kept_.Number(trip.value(1), font()), driver});
  }
}

void CallerForm::AddCall(const QString& number) {
  // The time on the right, then the number left to right: a left-to-right
  // mark before it holds its groups in their order (the line is painted by
  // CallLine, its text is what a screen reader says).
  const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm"));
  auto* item =
      new QListWidgetItem(time + QStringLiteral("   \u200E") + PhoneNumber::Visible(number));
  item->setData(kNumberRole, number);
  item->setData(kTimeRole, time);
  // Every line is one line of text of the list's font, as high as the first
  // one measured: the list is laid out without measuring each new text.
  if (callHeight_ > 0) item->setSizeHint(QSize(0, callHeight_));
  CallList->insertItem(0, item);
  if (callHeight_ <= 0) {
    callHeight_ = CallList->sizeHintForIndex(CallList->model()->index(0, 0)).height();
    item->setSizeHint(QSize(0, callHeight_));
  }
  CallList->setCurrentRow(0);  // shows it
  // A window shown comes up in front; one already shown is raised.
  if (isVisible()) {
    raise();
  } else {
    PlaceOverActive();
    show();
  }
  activateWindow();
}

QStringList CallerForm::Calls() const {
  QStringList calls;
  for (int row = 0; row < CallList->count(); ++row)
    calls.append(CallList->item(row)->data(kNumberRole).toString());
  return calls;
}

QString CallerForm::CurrentNumber() const {
  const QListWidgetItem* item = CallList->currentItem();
  return item ? item->data(kNumberRole).toString() : QString();
}

void CallerForm::ShowCall(int row) {
  if (row < 0 || row >= CallList->count()) return;
  const QString number = CallList->item(row)->data(kNumberRole).toString();
  numberShown_ = PhoneNumber::Visible(number);
  number_ = kNumberCaption + LeftToRight(numberShown_);
  update(kNumber);
  Subscribers.SetRecordSource(Queries::SubscribersByTel,
                              PhoneNumber::BoundForms(number, areaCode_));
  // ShowTrips follows, at the current row's change. A look-up that fails is
  // never shown as a number of no subscriber: the window says that the
  // database cannot be read (the engine's reason is on standard error).
  const bool read = Subscribers.Refresh() && Subscribers.RowsRead() && tripsRead_;
  const bool found = read && Subscribers.RecordCount() > 0;
  Matches->setVisible(found);
  noMatch_ = found  ? QString()
             : read ? QStringLiteral(" مشترک با اين شماره ثبت نشده است ")
                    : QStringLiteral(" بانک اطلاعاتي برنامه در دسترس نيست ");
  update(kTrips.united(kNoMatch));
  Describe();
  CmdNewSubscriber->setVisible(!found && read);
  if (found)
    Matches->setFocus();
  else
    CmdNewSubscriber->setFocus();
}

// The current match's last trips (Queries::LastTripsOf, three rows at most,
// read on the window's connection itself), each as "date  departure
// driver", the date and the time left to right inside the Persian line;
// newest first.
void CallerForm::ShowTrips() {
  const QString id = Subscribers.Field(QStringLiteral("ID"));
  tripsRead_ = true;
  QStringList lines;
  tripRows_.clear();
  if (!id.isEmpty()) tripsRead_ = connection_.Rows(Queries::LastTripsOf, {id}, &tripRows_);
  if (!tripsRead_) tripRows_.clear();  // a read that failed part way shows no trips
  for (const QStringList& trip : tripRows_)
    lines << QStringLiteral("%1    %2    %3")
                 .arg(LeftToRight(trip.value(0)), LeftToRight(trip.value(1)), trip.value(2));
  trips_ = !tripsRead_ ? QStringLiteral(" بانک اطلاعاتي برنامه در دسترس نيست ")
           : lines.isEmpty() ? QStringLiteral("سرويسي براي اين مشترک ثبت نشده است")
                             : kTripsHeading + u'\n' + lines.join(u'\n');
  update(kTrips);
  Describe();
}

// What the window paints itself, for a screen reader (as its labels were).
void CallerForm::Describe() {
  setAccessibleDescription(number_ + u'\n' + (noMatch_.isEmpty() ? trips_ : noMatch_.trimmed()));
}

void CallerForm::Handled() {
  delete CallList->takeItem(CallList->currentRow());
  if (CallList->count() == 0)
    hide();
  else
    CallList->setCurrentRow(0);
}

void CallerForm::Matches_RowActivated() {
  const QString id = Subscribers.Field(QStringLiteral("ID"));
  if (id.isEmpty() || (actions_.ready && !actions_.ready())) return;
  Handled();
  if (actions_.newService) actions_.newService(id);
}

void CallerForm::CmdNewSubscriber_Click() {
  if (actions_.ready && !actions_.ready()) return;
  const QString number = CurrentNumber();
  Handled();
  if (actions_.newSubscriber) actions_.newSubscriber(number);
}

// In the middle of the screen in front (the main window, mostly), else of
// the display.
void CallerForm::PlaceOverActive() {
  QRect over = screen()->availableGeometry();
  if (Screen* active = Screen::Active(); active && active->isVisible())
    over = active->frameGeometry();
  QRect place(QPoint(), size());
  place.moveCenter(over.center());
  const QRect display = screen()->availableGeometry();
  place.moveLeft(std::clamp(place.left(), display.left(),
                            std::max(display.left(), display.right() - place.width())));
  place.moveTop(std::clamp(place.top(), display.top(),
                           std::max(display.top(), display.bottom() - place.height())));
  move(place.topLeft());
}

void CallerForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Closed (Escape or the close box): the calls waiting are let go. The
// window is hidden rather than closed, so that its window on the display and
// its backing store stay for the next call.
void CallerForm::closeEvent(QCloseEvent* event) {
  CallList->clear();
  event->ignore();
  hide();
}
