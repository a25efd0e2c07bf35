// The service list over a long day: a trip that vanished while it was being
// edited, and memory across many openings of the list.
#include <gtest/gtest.h>
#include <malloc.h>

#include <QApplication>
#include <QTest>

#include "services/NewService.h"
#include "services/ServiceForm.h"
#include "shell/Clock.h"
#include "shell/Module1.h"
#include "tests/support/TestSupport.h"
#include "widgets/MessageBox.h"

namespace {

const QString kHasan = QStringLiteral("حسن احمدي");
const QString kReza = QStringLiteral("رضا");

class ServiceList : public ::testing::Test {
 public:
  void SetUp() override { Clock::SetFixed(QDateTime(QDate(2026, 12, 22), QTime(9, 5))); }
  void TearDown() override {
    delete Loaded<NewService>();
    delete Loaded<ServiceForm>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  Workspace ws;
  ScriptedBoxes boxes;
};

// The editor is open on a trip; before OK the trip's row is deleted through
// another connection. Nothing may change: no driver busy for a trip that is
// not there.
TEST_F(ServiceList, EditingATripThatIsGoneChangesNothingAndSaysSo) {
  ws.Exec(QStringLiteral("INSERT INTO Driver (Name, Vaziyat) VALUES ('%1', 1), ('%2', 0);"
                         "INSERT INTO Service (MoshtarakCode, DriverName, ServiceDate, GetTime)"
                         " VALUES ('4', '%1', '1405/09/02', '08:00')")
              .arg(kHasan, kReza));
  const QString drivers = ws.Rows(QStringLiteral("SELECT ID, Name, Vaziyat FROM Driver"));
  ServiceForm& list = ShowActive<ServiceForm>();
  ASSERT_EQ(list.DataGrid1->model()->rowCount(), 1);
  WhenShown<NewService>([&](NewService& editor) {
    ws.Exec(QStringLiteral("DELETE FROM Service"));
    QTest::keyClick(editor.DataCombo1, Qt::Key_Down);  // Reza, the free driver
    ASSERT_EQ(editor.DataCombo1->Text(), kReza);
    Click(editor.Cmd_OK);
    // Trying again cannot help: the editor closes after the box.
    EXPECT_FALSE(Loaded<NewService>());
    if (Loaded<NewService>()) Click(editor.Cmd_Cancel);
  });
  Click(list.Cmd_Edit);
  EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Error, kWriteFailed)}));
  EXPECT_EQ(ws.Rows(QStringLiteral("SELECT ID, Name, Vaziyat FROM Driver")), drivers);
  EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT count(*) FROM Service")), QStringLiteral("0"));
  // The list has read the file again once the editor closed.
  EXPECT_EQ(list.DataGrid1->model()->rowCount(), 0);
}

size_t HeapInUse() {
  malloc_trim(0);
  return mallinfo2().uordblks;
}

// Opens the list, draws it whole as the window system would, and closes it.
void OpenDrawClose() {
  ServiceForm& list = ShowActive<ServiceForm>();
  list.grab();
  list.Unload();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// A dispatcher opens the list again and again all day: memory stays flat.
TEST_F(ServiceList, OpeningTheListAThousandTimesKeepsTheHeapFlat) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's allocator is not the one measured";
#endif
  for (int i = 0; i < 20; ++i)
    ws.Exec(QStringLiteral("INSERT INTO Service (MoshtarakCode, DriverName, ServiceDate, GetTime)"
                           " VALUES ('%1', '%2', '1405/09/02', '08:00')")
                .arg(i)
                .arg(kHasan));
  {
    // The list keeps its colours: the light 3D colour behind, light cyan in the grid.
    ServiceForm& list = ShowActive<ServiceForm>();
    const QImage shot = list.grab().toImage();
    EXPECT_EQ(shot.pixel(list.width() - 2, list.height() - 2),
              QApplication::palette().color(QPalette::Midlight).rgb());
    const QPoint inGrid = list.DataGrid1->viewport()->mapTo(
        &list, list.DataGrid1->viewport()->rect().bottomLeft() + QPoint(3, -3));
    EXPECT_EQ(shot.pixel(inGrid), qRgb(128, 255, 255));
    list.Unload();
  }
  for (int i = 0; i < 50; ++i) OpenDrawClose();  // caches and pools settle
  const size_t before = HeapInUse();
  for (int i = 0; i < 1000; ++i) OpenDrawClose();
  const size_t after = HeapInUse();
  const long long grown = (long long)after - (long long)before;
  EXPECT_LT(grown, 300 * 1024) << "heap grew by " << grown / 1024 << " KiB";
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

}  // namespace
