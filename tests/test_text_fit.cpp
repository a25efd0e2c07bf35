// Every caption, label and prompt of every screen shows whole: its text, in the
// font it is drawn in, fits the rectangle it is drawn into, across and down.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionButton>
#include <QTableView>
#include <functional>

#include "access/LoginForm.h"
#include "access/SettingForm.h"
#include "drivers/DriverForm.h"
#include "services/DaySheetForm.h"
#include "services/EndForm.h"
#include "services/NewService.h"
#include "services/ServiceForm.h"
#include "shell/LoadForm.h"
#include "subscribers/MainForm.h"
#include "subscribers/NewForm.h"
#include "tests/support/TestSupport.h"
#include "widgets/ColourButton.h"
#include "widgets/MessageBox.h"

namespace {

// What does not fit, one line each: "Screen: text (needs W x H, has w x h)".
class Misfits {
 public:
  explicit Misfits(const QString& screen) : screen_(screen) {}

  // text drawn in font into room, centred down (as every control here draws
  // it): the advance must fit across, the glyphs' ink down.
  void Check(const QString& kind, const QString& text, const QFont& font, const QRect& room) {
    if (text.trimmed().isEmpty()) return;
    const QFontMetrics metrics(font);
    const int across = metrics.horizontalAdvance(text);
    const QRect ink = metrics.tightBoundingRect(text);  // from the baseline
    const int lineTop = room.top() + (room.height() - metrics.height()) / 2;
    const int baseline = lineTop + metrics.ascent();
    const bool fits = across <= room.width() && baseline + ink.top() >= room.top() - 1 &&
                      baseline + ink.bottom() <= room.bottom() + 1;
    if (!fits)
      lines_ << QStringLiteral("%1 %2 \"%3\": needs %4 x %5 (ink %6..%7), has %8 x %9")
                    .arg(screen_, kind, text)
                    .arg(across)
                    .arg(metrics.height())
                    .arg(baseline + ink.top() - room.top())
                    .arg(baseline + ink.bottom() - room.top())
                    .arg(room.width())
                    .arg(room.height());
  }

  // Every label, colour button, check box and drop-down prompt on screen.
  void Walk(const QWidget& screen) {
    for (const QLabel* label : screen.findChildren<QLabel*>())
      if (label->isVisibleTo(&screen) && label->pixmap().isNull())
        Check(QStringLiteral("label"), label->text(), label->font(), label->contentsRect());
    for (const ColourButton* button : screen.findChildren<ColourButton*>()) {
      if (!button->isVisibleTo(&screen)) continue;
      // The caption's room as the button draws it: inside a border of 4 x 2,
      // beside its picture when it has one.
      QRect inner = button->rect().adjusted(4, 2, -4, -2);
      if (!button->icon().isNull()) inner.setWidth(inner.width() - button->iconSize().width() - 4);
      Check(QStringLiteral("button"), button->text(), button->font(), inner);
    }
    for (const QCheckBox* box : screen.findChildren<QCheckBox*>()) {
      if (!box->isVisibleTo(&screen)) continue;
      QStyleOptionButton option;
      option.initFrom(box);
      option.text = box->text();
      const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
      Check(QStringLiteral("check box"), box->text(), box->font(), room);
    }
    for (const QTableView* grid : screen.findChildren<QTableView*>())
      if (grid->isVisibleTo(&screen) && grid->horizontalHeader()->isVisibleTo(&screen))
        WalkHeader(*grid->horizontalHeader());
    for (const QComboBox* list : screen.findChildren<QComboBox*>()) {
      if (!list->isVisibleTo(&screen) || !list->lineEdit()) continue;
      const QLineEdit& edit = *list->lineEdit();
      // A line edit keeps a margin of 2 across and 1 down, and room for the cursor.
      Check(QStringLiteral("prompt"), list->currentText(), edit.font(),
            edit.contentsRect().adjusted(2, 1, -3, -1));
    }
  }

  // The column captions of a grid's header that are not covered by buttons.
  void WalkHeader(const QHeaderView& header) {
    const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    for (int section = 0; section < header.count(); ++section) {
      if (header.isSectionHidden(section)) continue;
      const QRect room(header.sectionViewportPosition(section) + margin, 0,
                       header.sectionSize(section) - 2 * margin, header.height());
      Check(QStringLiteral("column"),
            header.model()->headerData(section, Qt::Horizontal).toString(), header.font(), room);
    }
  }

  const QStringList& Lines() const { return lines_; }

 private:
  QString screen_;
  QStringList lines_;
};

class TextFit : public ::testing::Test {
 protected:
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* screen = qobject_cast<Screen*>(w)) screen->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  template <class T>
  void Walk() {
    T& screen = ShowActive<T>();
    Misfits misfits(QString::fromLatin1(T::staticMetaObject.className()));
    misfits.Walk(screen);
    for (const QString& line : misfits.Lines()) ADD_FAILURE() << line.toStdString();
    SaveShot(screen, QStringLiteral("fit-") + T::staticMetaObject.className());
    screen.Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  Workspace ws;
  ScriptedBoxes boxes;
};

TEST_F(TextFit, EveryScreensTextShowsWhole) {
  ws.Exec(QStringLiteral("INSERT INTO Driver(Name, Date) VALUES ('a', '1405/01/01')"));
  Walk<LoadForm>();
  Walk<LoginForm>();
  Walk<SettingForm>();
  Walk<MainForm>();
  Walk<NewForm>();
  Walk<DriverForm>();
  Walk<ServiceForm>();
  Walk<NewService>();
  Walk<EndForm>();
  Walk<DaySheetForm>();
}

}  // namespace
