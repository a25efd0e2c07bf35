// Two desks on one database, as two copies of the real program (two
// accounts: their own configuration and runtime folders): a trip dispatched
// at desk A shows in desk B's service list with no click on B, and B's
// service editor no longer offers the driver. On the SQLite file beside the
// program, and on a PostgreSQL server that both copies' database.conf names.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include "services/NewServiceLayout.h"
#include "services/ServiceFormLayout.h"
#include "subscribers/MainFormLayout.h"
#include "tests/e2e/E2eScreens.h"
#include "tests/e2e/E2eSession.h"
#include "tests/support/Engines.h"
#include "tests/support/PgServer.h"

namespace {

using E2eScreens::kListTitle;
using E2eScreens::kMainTitle;
using E2eScreens::kServiceTitle;

namespace M = MainFormLayout;
constexpr Place kCode = M::Text1.On(M::SearchBar);
constexpr Place kServices = M::Command(5).On(M::CommandColumn);
constexpr Place kDriverList = NewServiceLayout::DataCombo1.On(NewServiceLayout::Panel1);

class Desks : public E2eTestWithParam<EngineKind> {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (GetParam() == EngineKind::Server) {
      ASSERT_TRUE(session.UseNewServerDatabase(PgServer::Shared()));
    }
    session.WithoutPassword();
    session.Exec(
        "INSERT INTO Moshtarak (Name, Tel, Address) VALUES ('حسین رضایی', '66554433', 'شهرک غرب');"
        "INSERT INTO Driver (Name, Vaziyat) VALUES ('ناصر', FALSE), ('حسن احمدی', FALSE);");
    code = session.Scalar("SELECT ID FROM Moshtarak");
  }

  // The pixels of the grid of a service list window, as a digest.
  QByteArray Grid(const QString& list, const QString& name) {
    const Place& g = ServiceFormLayout::DataGrid1;
    const QString path = session.ProgramFolder() + "/" + name + ".rgb";
    session.Run("import",
                {"-window", list, "-crop",
                 QString("%1x%2+%3+%4")
                     .arg(g.width / 15)
                     .arg(g.height / 15)
                     .arg(g.left / 15)
                     .arg(g.top / 15),
                 "rgb:" + path},
                nullptr, 30000);
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5)
               : QByteArray();
  }
  // Dispatches a trip for the subscriber from a desk's main window with the
  // first driver its editor offers.
  void Dispatch(E2eProgram& desk, const QString& main) {
    ASSERT_TRUE(session.Activate(main));
    session.ClickOn(main, kCode);
    session.Type(code);
    session.Key("Return");
    const QString editor = session.Opened(kServiceTitle, desk.Pid());
    ASSERT_FALSE(editor.isEmpty());
    session.ClickAtTwips(editor, kDriverList.CentreX() + 200, kDriverList.CentreY());
    session.Key("Down Return");
    ASSERT_TRUE(session.WaitWindowGone(editor)) << session.ShownTitles();
  }
  QString code;  // the subscriber's
};

TEST_P(Desks, ATripDispatchedAtOneDeskShowsAtTheOther) {
  E2eProgram& a = session.StartProgram();
  const QString mainA = session.Opened(kMainTitle, a.Pid(), 20000);
  ASSERT_FALSE(mainA.isEmpty()) << a.Output().toStdString();
  E2eProgram& b = session.StartSecondDesk();
  const QString mainB = session.Opened(kMainTitle, b.Pid(), 20000);
  ASSERT_FALSE(mainB.isEmpty()) << b.Output().toStdString();

  // Desk B shows its service list, empty, and is left alone.
  session.ClickOn(mainB, kServices);
  const QString listB = session.Opened(kListTitle, b.Pid());
  ASSERT_FALSE(listB.isEmpty());
  session.Pause(1500);
  const QByteArray empty = Grid(listB, "before");
  session.Pause(1500);
  ASSERT_EQ(Grid(listB, "still"), empty);  // a quiet grid draws the same

  // Desk A sends Naser, the first free driver, on a trip.
  Dispatch(a, mainA);
  ASSERT_TRUE(session.WaitRows("SELECT MoshtarakCode, DriverName FROM Service", {code + "|ناصر"}));
  // Desk B's list was the active window before A was; it is again, without a
  // click, and shows the trip within two seconds of its commit.
  ASSERT_TRUE(session.Activate(listB));
  EXPECT_TRUE(session.WaitFor([&] { return Grid(listB, "after") != empty; }, 4000));
  session.Screenshot(GetParam() == EngineKind::Server ? "desks-b-sees-a-server" : "desks-b-sees-a");

  // Desk B's editor offers Hasan only: the first driver it offers goes.
  session.ClickOn(listB, ServiceFormLayout::Cmd_back);
  ASSERT_TRUE(session.WaitWindowGone(listB));
  Dispatch(b, mainB);
  EXPECT_TRUE(session.WaitRows("SELECT MoshtarakCode, DriverName FROM Service ORDER BY ServiceID",
                               {code + "|ناصر", code + "|حسن احمدی"}))
      << session.Rows("SELECT DriverName FROM Service").join(", ").toStdString();
  EXPECT_EQ(session.Rows("SELECT Name, Vaziyat FROM Driver ORDER BY ID"),
            (QStringList{"ناصر|1", "حسن احمدی|1"}));
}

DV_ON_BOTH_ENGINES(Desks);

}  // namespace
