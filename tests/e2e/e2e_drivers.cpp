// The driver screen in the real program under X: opened from the main
// window, two drivers typed in Persian, one edited, the other deleted, back.
#include <gtest/gtest.h>
#include <QCalendar>
#include <QDate>

#include "drivers/DriverFormLayout.h"
#include "subscribers/MainFormLayout.h"
#include "tests/e2e/E2eScreens.h"
#include "tests/e2e/E2eSession.h"

namespace {

using E2eScreens::kMainTitle;
const QString kDriversTitle = QStringLiteral("  ليست راننده هاي آژانس");
const QString kDeleteTitle = QStringLiteral("Delete Driver");

namespace D = DriverFormLayout;
namespace M = MainFormLayout;

// Button5 of the main window's command column.
constexpr Place kMainDrivers = M::Command(4).On(M::CommandColumn);
// The driver screen's controls stand on its panel.
constexpr Place kNew = D::Cmd_New.On(D::Panel), kEdit = D::Cmd_Edit.On(D::Panel),
                kDel = D::Cmd_Del.On(D::Panel), kSave = D::Cmd_Save.On(D::Panel),
                kBack = D::Cmd_back.On(D::Panel), kGetDate = D::Cmd_GetDate.On(D::Panel);
// A point on the grid's name column a little below its header line.
constexpr int kGridX = D::DataGrid1.On(D::Panel).left + 1000,
              kGridY = D::DataGrid1.On(D::Panel).top + 600;

class Drivers : public E2eTest {
 protected:
  // Starts without a password and opens the driver screen from the main window.
  void OpenDrivers() {
    session.WithoutPassword();
    main = session.StartTo(program, kMainTitle);
    ASSERT_FALSE(main.isEmpty());
    ASSERT_TRUE(session.Activate(main));
    session.ClickOn(main, kMainDrivers);
    drivers = session.WaitWindow(kDriversTitle, 10000, program->Pid());
    ASSERT_FALSE(drivers.isEmpty()) << session.ShownTitles();
    ASSERT_TRUE(session.Activate(drivers));
  }

  void Click(const Place& place) const { session.ClickOn(drivers, place); }

  // Fills the six boxes through the keyboard, from the name box onwards.
  void TypeDriver(const QStringList& values) const {
    for (int i = 0; i < values.size(); ++i) {
      if (i > 0) session.Key("Tab");
      session.Type(values[i]);
    }
  }

  E2eProgram* program = nullptr;
  QString main, drivers;
};

TEST_F(Drivers, TwoDriversAddedOneEditedTheOtherDeleted) {
  ASSERT_NO_FATAL_FAILURE(OpenDrivers());
  const QString rows = "SELECT Name, HomeTel, Mobile, Address, Car, Date, Vaziyat FROM Driver";
  session.Screenshot("drivers-empty");

  // First driver: every box typed, the date in Persian digits.
  Click(kNew);
  TypeDriver({"حسن احمدی", "021 2245", "0912 111 2233", "تهران، خیابان آزادی، کوچه ۱۲",
              "پژو ۴۰۵ نقره‌ای", "۱۴۰۵/۱۰/۰۱"});
  E2eSession::Pause(300);
  session.Screenshot("drivers-edit");
  Click(kSave);
  ASSERT_TRUE(
      session.WaitRows(rows, {"حسن احمدی|021 2245|0912 111 2233|تهران، خیابان آزادی، کوچه ۱۲|"
                              "پژو ۴۰۵ نقره‌ای|1405/10/01|0"}))
      << session.Rows(rows).join("\n").toStdString();

  // Second driver: the name only, and today's date from the ">" button.
  Click(kNew);
  session.Type("رضا کریمی");
  Click(kGetDate);
  Click(kSave);
  const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"),
                                                      QCalendar(QCalendar::System::Jalali));
  ASSERT_TRUE(session.WaitRows("SELECT Name, Date, Vaziyat FROM Driver WHERE ID = 2",
                               {"رضا کریمی|" + today + "|0"}))
      << session.Rows(rows).join("\n").toStdString();
  E2eSession::Pause(300);
  session.Screenshot("drivers-browse");

  // Edit the first: select its line, then rename him.
  session.ClickAtTwips(drivers, kGridX, kGridY);
  session.Key("ctrl+Home");
  Click(kEdit);
  session.Key("ctrl+a");
  session.Type("حسن احمدی‌نژاد");
  Click(kSave);
  ASSERT_TRUE(session.WaitRows("SELECT Name, Mobile FROM Driver ORDER BY ID",
                               {"حسن احمدی‌نژاد|0912 111 2233", "رضا کریمی|"}))
      << session.Rows(rows).join("\n").toStdString();

  // Delete the second: the line below, then Yes to the question.
  session.ClickAtTwips(drivers, kGridX, kGridY);
  session.Key("ctrl+Home Down");
  Click(kDel);
  const QString question = session.WaitWindow(kDeleteTitle, 5000, program->Pid());
  ASSERT_FALSE(question.isEmpty()) << session.ShownTitles();
  session.Screenshot("drivers-delete-question");
  ASSERT_TRUE(session.Activate(question));
  session.Key("Return");
  ASSERT_TRUE(session.WaitRows("SELECT Name FROM Driver", {"حسن احمدی‌نژاد"}))
      << session.Rows(rows).join("\n").toStdString();

  // Back closes the screen; the main window goes on.
  ASSERT_TRUE(session.Activate(drivers));
  Click(kBack);
  EXPECT_TRUE(session.WaitWindowGone(drivers)) << session.ShownTitles();
  EXPECT_EQ(session.Titles(program->Pid()), QStringList{kMainTitle});
  EXPECT_TRUE(program->Running());
  EXPECT_EQ(
      session.Rows(rows),
      QStringList{"حسن احمدی‌نژاد|021 2245|0912 111 2233|تهران، خیابان "
                  "آزادی، کوچه ۱۲|"
                  "پژو ۴۰۵ نقره‌ای|1405/10/01|0"});
}

}  // namespace
