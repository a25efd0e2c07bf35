// One trip through the real program under X, as the dispatcher runs it: the
// subscriber found by code in the main window, a new service with a free
// driver, the service list, the return time, and the trip deleted.
#include <gtest/gtest.h>

#include "services/ServiceFormLayout.h"
#include "tests/e2e/E2eScreens.h"
#include "tests/e2e/E2eSession.h"

namespace {

using E2eScreens::kDriverText;
using E2eScreens::kEndTitle;
using E2eScreens::kListTitle;
using E2eScreens::kMainTitle;
using E2eScreens::kReturnOk;
using E2eScreens::kReturnTime;
using E2eScreens::kServicesButton;
using E2eScreens::kTripCodeBox;
const QString kEditorTitle = E2eScreens::kServiceTitle;
const QString kDeleteTitle = QStringLiteral("Delete Service");

class Services : public E2eTest {
 protected:
  QString Open(const QString& title) { return session.Opened(title, program->Pid()); }

  E2eProgram* program = nullptr;
};

TEST_F(Services, OneTripFromSearchToDelete) {
  session.WithoutPassword();
  session.Exec(
      "INSERT INTO Moshtarak (ID, Name, Tel, Address) VALUES "
      "(7, 'مریم احمدی', '88012345', 'میدان ونک'), (12, 'حسین رضایی', '66554433', 'شهرک غرب');"
      "INSERT INTO Driver (Name, Vaziyat) VALUES ('ناصر', 1), ('حسن احمدی', 0);");
  const QString drivers = "SELECT Name, Vaziyat FROM Driver ORDER BY ID";
  const QString services =
      "SELECT MoshtarakCode, DriverName, GetTime, quote(BackTime) FROM Service ORDER BY ServiceID";
  program = &session.StartProgram();
  const QString main = Open(kMainTitle);
  ASSERT_FALSE(main.isEmpty()) << program->Output().toStdString();

  // The subscriber found by his code opens the service editor for him.
  session.ClickOn(main, kTripCodeBox);
  session.Type("12");
  session.Key("Return");
  const QString editor = Open(kEditorTitle);
  ASSERT_FALSE(editor.isEmpty());
  session.Screenshot("services-editor");
  // Only the free driver is offered: the first line of the list; Enter confirms.
  session.ClickAtTwips(editor, kDriverText.x, kDriverText.y);
  session.Type("x");  // typing chooses nothing
  session.Key("Down Return");
  ASSERT_TRUE(session.WaitWindowGone(editor)) << session.ShownTitles();
  ASSERT_TRUE(session.WaitRows(drivers, {"ناصر|1", "حسن احمدی|1"}))
      << session.Rows(drivers).join("\n").toStdString();
  const QStringList opened = session.Rows(services);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].startsWith("12|حسن احمدی|")) << opened[0].toStdString();
  EXPECT_TRUE(opened[0].endsWith("|NULL")) << opened[0].toStdString();

  // The service list; the trip ends at 10:40.
  ASSERT_TRUE(session.Activate(main));
  session.ClickOn(main, kServicesButton);
  const QString list = Open(kListTitle);
  ASSERT_FALSE(list.isEmpty());
  session.Screenshot("services-list");
  session.ClickOn(list, ServiceFormLayout::Cmd_End);
  const QString end = Open(kEndTitle);
  ASSERT_FALSE(end.isEmpty());
  session.ClickOn(end, kReturnTime);
  session.Key("ctrl+a");
  session.Type("10:40");
  session.Screenshot("services-return-time");
  session.ClickOn(end, kReturnOk);
  ASSERT_TRUE(session.WaitWindowGone(end)) << session.ShownTitles();
  ASSERT_TRUE(session.WaitRows(drivers, {"ناصر|1", "حسن احمدی|0"}))
      << session.Rows(drivers).join("\n").toStdString();
  EXPECT_EQ(session.Scalar("SELECT BackTime FROM Service"), "10:40");
  E2eSession::Pause(300);
  session.Screenshot("services-list-ended");

  // Delete: the ended trip's question, answered Yes with Enter.
  ASSERT_TRUE(session.Activate(list));
  session.ClickOn(list, ServiceFormLayout::Cmd_Del);
  const QString question = Open(kDeleteTitle);
  ASSERT_FALSE(question.isEmpty());
  session.Screenshot("services-delete-question");
  session.Key("Return");
  ASSERT_TRUE(session.WaitRows(services, {})) << session.Rows(services).join("\n").toStdString();
  EXPECT_EQ(session.Rows(drivers), QStringList({"ناصر|1", "حسن احمدی|0"}));

  // Back to the main window.
  ASSERT_TRUE(session.Activate(list));
  session.ClickOn(list, ServiceFormLayout::Cmd_back);
  EXPECT_TRUE(session.WaitWindowGone(list)) << session.ShownTitles();
  EXPECT_EQ(session.Titles(program->Pid()), QStringList{kMainTitle});
  EXPECT_TRUE(program->Running());
}

}  // namespace
