// The day's sheet through the real program under X: a right click on the
// service list, the sheet from its context menu, a date typed, and the CSV
// saved through the save dialog and compared byte for byte.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "services/DaySheetFormLayout.h"
#include "services/ServiceFormLayout.h"
#include "subscribers/MainFormLayout.h"
#include "tests/e2e/E2eScreens.h"
#include "tests/e2e/E2eSession.h"

namespace {

using E2eScreens::kListTitle;
using E2eScreens::kMainTitle;
const QString kSheetTitle = QStringLiteral("گزارش روزانه");
const QString kSaveTitle = QStringLiteral("ذخيره CSV");

namespace M = MainFormLayout;
constexpr Place kServices = M::Command(5).On(M::CommandColumn);
// A point on the list's first line, below the header row (450 twips).
constexpr Place kGrid = ServiceFormLayout::DataGrid1;
constexpr int kLineX = kGrid.left + 3000, kLineY = kGrid.top + 450 + 150;

class DaySheet : public E2eTest {
 protected:
  QString Open(const QString& title) { return session.Opened(title, program->Pid()); }

  E2eProgram* program = nullptr;
};

TEST_F(DaySheet, RightClickOnTheListOpensTheSheetAndItsCsvIsSaved) {
  session.WithoutPassword();
  session.Exec(
      "INSERT INTO Service (MoshtarakCode, DriverName, ServiceDate, GetTime, BackTime) VALUES "
      "('7', 'ژیان', '1405/09/30', '08:15', '09:00'),"
      "('7', 'ژیان', '1405/09/30', '08:40', NULL),"
      "('12', 'علی‌رضا', '1405/09/30', '9:05', '10:30'),"
      "('12', 'بهرام', '1405/09/30', '07:00', ''),"
      "('7', 'بهرام', '1405/09/29', '11:00', '12:00');");
  program = &session.StartProgram();
  const QString main = Open(kMainTitle);
  ASSERT_FALSE(main.isEmpty()) << program->Output().toStdString();
  session.ClickOn(main, kServices);
  const QString list = Open(kListTitle);
  ASSERT_FALSE(list.isEmpty());

  // A right click on a line opens the menu; its first entry, the day's sheet.
  session.Run("xdotool", {"mousemove", "--window", list, QString::number((kLineX + 7) / 15),
                          QString::number((kLineY + 7) / 15), "sleep", "0.1", "click", "3"});
  E2eSession::Pause(500);
  session.Screenshot("daysheet-menu");
  session.Key("Down Return");
  const QString sheet = Open(kSheetTitle);
  ASSERT_FALSE(sheet.isEmpty());

  // The day is typed into the date box (it opens at today's date).
  session.ClickOn(sheet, DaySheetFormLayout::Text1);
  session.Key("ctrl+a BackSpace");
  session.Type("1405/09/30");
  session.Key("Return");
  E2eSession::Pause(500);
  session.Screenshot("daysheet-sheet");

  // The CSV, where the dispatcher names it in the save dialog.
  QTemporaryDir folder;
  const QString path = QDir(folder.path()).filePath("day.csv");
  session.ClickOn(sheet, DaySheetFormLayout::Cmd_Csv);
  const QString dialog = Open(kSaveTitle);
  ASSERT_FALSE(dialog.isEmpty());
  session.Key("ctrl+a BackSpace");
  session.Type(path);
  E2eSession::Pause(300);
  session.Screenshot("daysheet-save");
  session.Key("Return");
  ASSERT_TRUE(E2eSession::WaitFor([&] { return QFile::exists(path); }, 10000))
      << session.ShownTitles();
  EXPECT_TRUE(session.WaitWindowGone(dialog));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(),
            QByteArray("\xEF\xBB\xBF"
                       "راننده,سرويس ها,پايان يافته,در سرويس,اولين رفت,آخرين بازگشت\r\n"
                       "بهرام,1,0,1,07:00,\r\n"
                       "ژیان,2,1,1,08:15,09:00\r\n"
                       "علی\xE2\x80\x8Cرضا,1,1,0,9:05,10:30\r\n"
                       "جمع,4,2,2,07:00,10:30\r\n"));
  EXPECT_TRUE(program->Running());
}

}  // namespace
