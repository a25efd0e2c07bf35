// The small buttons that fill in today's date or the time draw their caption
// ">" as it is written, on all three screens.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include "drivers/DriverForm.h"
#include "services/EndForm.h"
#include "services/NewService.h"
#include "shell/Clock.h"
#include "tests/support/TestSupport.h"
#include "widgets/MessageBox.h"

namespace {

class DateButtons : public ::testing::Test {
 protected:
  void TearDown() override {
    delete Loaded<EndForm>();
    delete Loaded<NewService>();
    delete Loaded<DriverForm>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  Workspace ws;
  ScriptedBoxes boxes;
};

// Where the caption's ink lies in each of its rows: the leftmost and
// rightmost dark pixel, or -1 for a row without ink.
struct Ink {
  int top = -1, bottom = -1;
  std::vector<std::pair<int, int>> rows;
};

Ink InkOf(const QImage& image) {
  Ink ink;
  ink.rows.assign(size_t(image.height()), {-1, -1});
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 96) {
        auto& row = ink.rows[size_t(y)];
        if (row.first < 0) row.first = x;
        row.second = x;
        if (ink.top < 0) ink.top = y;
        ink.bottom = y;
      }
  return ink;
}

// ">": the ink's top and bottom rows start at its left, its middle row reaches
// its right.
bool PointsRight(const QImage& image) {
  const Ink ink = InkOf(image);
  if (ink.top < 0) return false;
  const auto top = ink.rows[size_t(ink.top)];
  const auto middle = ink.rows[size_t((ink.top + ink.bottom) / 2)];
  return middle.second > top.second && top.first < middle.first;
}

TEST_F(DateButtons, TheCaptionIsDrawnAsWrittenOnAllThree) {
  DriverForm& drivers = ShowActive<DriverForm>();
  NewService& editor = ShowActive<NewService>();
  EndForm& end = ShowActive<EndForm>();
  // The application's direction follows the keyboard layout under X (Persian
  // typed: right to left); the caption must not follow it.
  const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
  for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    QGuiApplication::setLayoutDirection(direction);
    for (ColourButton* button : {drivers.Cmd_GetDate, editor.Cmd_GetDate, end.Cmd_GetTime}) {
      EXPECT_EQ(button->text(), QStringLiteral(">"));
      const QImage shot = button->grab().toImage();
      const QString name = button->window()->metaObject()->className();
      SaveShot(shot, name + QStringLiteral("-button-%1").arg(int(direction)));
      EXPECT_TRUE(PointsRight(shot)) << name.toStdString() << " " << direction;
    }
  }
  QGuiApplication::setLayoutDirection(before);
}

}  // namespace
