// Codes above 999: keys are never reused, so an agency's codes and its count
// of subscribers outgrow three digits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "shell/Module1.h"
#include "shell/Openers.h"
#include "subscribers/MainForm.h"
#include "tests/support/TestSupport.h"
#include "widgets/MessageBox.h"

namespace {

class SubscriberCodes : public ::testing::Test {
 protected:
  void SetUp() override {
    Openers::Set(ScreenId::NewService, [this] { serviceFor << Module1::CurSubscriberCode; });
  }
  void TearDown() override {
    delete Loaded<MainForm>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  Workspace ws;
  ScriptedBoxes boxes;
  QStringList serviceFor;  // CurSubscriberCode at each opening of the service editor
};

TEST_F(SubscriberCodes, TheCodeBoxReachesEveryKey) {
  ws.Exec(
      QStringLiteral("INSERT INTO Moshtarak(ID, Name) VALUES (7, 'a'), (1000, 'b'), "
                     "(123456, 'c'), (9223372036854775807, 'd')"));
  MainForm& main = ShowActive<MainForm>();
  for (const char* code : {"1000", "123456", "9223372036854775807", "0007"}) {
    main.Text1->clear();
    Type(main.Text1, QString::fromLatin1(code));
    EXPECT_EQ(main.Text1->text(), QString::fromLatin1(code));
    PressEnter(main.Text1);
  }
  EXPECT_EQ(serviceFor, QStringList({"1000", "123456", "9223372036854775807", "7"}));
  EXPECT_TRUE(boxes.Shown().isEmpty());
  // No key has more digits: a twentieth is not taken.
  main.Text1->clear();
  Type(main.Text1, QStringLiteral("12345678901234567890"));
  EXPECT_EQ(main.Text1->text(), QStringLiteral("1234567890123456789"));
}

// The count shows whole, clear of its caption's text and of the separator.
TEST_F(SubscriberCodes, TheCountShowsTheWholeNumber) {
  MainForm& main = ShowActive<MainForm>();
  const QRect caption = main.Label7->geometry();
  const int separator = (1440 + 7) / 15 - 1;
  for (int count : {3, 999, 100000, 1234567}) {
    ws.Exec(QStringLiteral("DELETE FROM Moshtarak; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                           "SELECT i + 1 FROM n WHERE i < %1) INSERT INTO Moshtarak(Name) "
                           "SELECT 'x' FROM n")
                .arg(count));
    main.ShowModeless();  // shown again, the window reads and counts again
    ASSERT_EQ(main.LCount->text(), QString::number(count));
    const QLabel& shown = *main.LCount;
    const int text = shown.fontMetrics().horizontalAdvance(shown.text());
    EXPECT_LE(text, shown.width()) << count;
    EXPECT_GE(shown.x(), 0) << count;
    const QLabel& label = *main.Label7;
    const int captionText = label.fontMetrics().horizontalAdvance(label.text());
    const int countTextRight = shown.x() + (shown.width() + text) / 2;
    EXPECT_LT(countTextRight, label.x() + label.width() - captionText) << count;
    EXPECT_LE(label.x() + label.width(), separator) << count;
    // A short number keeps the designed places.
    if (count < 1000) {
      EXPECT_EQ(shown.geometry(), QRect(8, 21, 33, 17)) << count;
      EXPECT_EQ(label.geometry(), caption) << count;
    }
    SaveShot(*main.TopBar, QStringLiteral("count-%1").arg(count));
  }
}

}  // namespace
