// Moving from the earlier program on the real binaries: its Jet db.mdb is
// renamed and imported with dorvanta-db, then the program works on what came
// over; and the program's own box when the Jet file is still db.mdb.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include "services/EndFormLayout.h"
#include "services/NewServiceLayout.h"
#include "services/ServiceFormLayout.h"
#include "tests/e2e/E2eScreens.h"
#include "tests/e2e/E2eSession.h"
#include "tests/support/JetFixture.h"

namespace {

using namespace E2eScreens;

// Service editor: a point on the driver list's text, right of its middle.
constexpr Place kDriverPlace = NewServiceLayout::DataCombo1.On(NewServiceLayout::Panel1);
constexpr Spot kDriverList{kDriverPlace.CentreX() + 200, kDriverPlace.CentreY()};
constexpr Spot kEndButton = Centre(ServiceFormLayout::Cmd_End);
constexpr Spot kTimeBox = Centre(EndFormLayout::Text1.On(EndFormLayout::Panel1));
constexpr Spot kTimeOk = Centre(EndFormLayout::Cmd_OK.On(EndFormLayout::Panel1));

class MovingIn : public E2eTest {
 protected:
  void Click(const QString& window, Spot spot) { session.ClickAtTwips(window, spot.x, spot.y); }

  // The earlier program's file at path, in place of the fresh database.
  void PutLegacy(const QString& path) {
    for (const char* end : {"", "-wal", "-shm"}) QFile::remove(session.DatabasePath() + end);
    const QString error = JetFixture::Write(path, JetFixture::Agency());
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  }

  QString Opened(const QString& title) { return session.Opened(title, program->Pid()); }

  // A search from the main window opens the service editor for the subscriber.
  QString Search(const QString& main, Spot box, const QString& text) {
    EXPECT_TRUE(session.Activate(main));
    for (Spot each : {kCodeBox, kNameBox}) {
      Click(main, each);
      session.Key("ctrl+a BackSpace");
    }
    Click(main, box);
    session.Type(text);
    session.Key("Return");
    return Opened(kServiceTitle);
  }

  E2eProgram* program = nullptr;
};

TEST_F(MovingIn, TheImportedAgencyWorksInTheProgram) {
  const QString legacy = session.ProgramFolder() + "/db-old.mdb";
  PutLegacy(legacy);
  int code = -1;
  const QString out = session.Run(session.ProgramFolder() + "/dorvanta-db",
                                  {"import", legacy, session.DatabasePath()}, &code, 60000);
  ASSERT_EQ(code, 0) << out.toStdString();

  session.WithoutPassword();
  const QString main = session.StartTo(program, kMainTitle);
  ASSERT_FALSE(main.isEmpty());
  E2eSession::Pause(500);
  session.Screenshot("import-main-list");

  // Found by code and by name (with its zero-width non-joiner); a service for
  // subscriber 5 with the free driver O'Neil gets the key after the old ones.
  const QString byName = Search(main, kNameBox, JetFixture::kZwnjName);
  ASSERT_FALSE(byName.isEmpty());
  session.CloseBox(byName);
  ASSERT_TRUE(session.WaitWindowGone(byName));
  const QString editor = Search(main, kCodeBox, QStringLiteral("5"));
  ASSERT_FALSE(editor.isEmpty());
  session.Screenshot("import-service-editor");
  Click(editor, kDriverList);
  session.Key("Down Return");
  ASSERT_TRUE(session.WaitWindowGone(editor)) << session.ShownTitles();
  const QString trips =
      "SELECT ServiceID, MoshtarakCode, DriverName FROM Service ORDER BY ServiceID";
  EXPECT_TRUE(session.WaitRows(trips, {"1|1|حسن", "2|2|O'Neil", "4|10|مجید", "9|5|O'Neil"}))
      << session.Rows(trips).join('\n').toStdString();

  // The imported open service 1 ends in the service list and frees حسن.
  ASSERT_TRUE(session.Activate(main));
  Click(main, Command(5));
  const QString list = Opened(kListTitle);
  ASSERT_FALSE(list.isEmpty());
  session.Screenshot("import-service-list");
  Click(list, kEndButton);  // the first service is current
  const QString end = Opened(kEndTitle);
  ASSERT_FALSE(end.isEmpty());
  Click(end, kTimeBox);
  session.Key("ctrl+a");
  session.Type("10:40");
  Click(end, kTimeOk);
  ASSERT_TRUE(session.WaitWindowGone(end)) << session.ShownTitles();
  EXPECT_TRUE(session.WaitRows("SELECT BackTime FROM Service WHERE ServiceID=1", {"10:40"}));
  EXPECT_TRUE(session.WaitRows("SELECT Name, Vaziyat FROM Driver ORDER BY ID",
                               {"حسن|0", "O'Neil|1", "مجید|0"}))
      << session.Rows("SELECT Name, Vaziyat FROM Driver ORDER BY ID").join('\n').toStdString();
  session.CloseBox(list);
  ASSERT_TRUE(session.WaitWindowGone(list));

  // A new subscriber gets a key above every key the earlier program gave,
  // deleted ones included: 11.
  ASSERT_TRUE(session.Activate(main));
  Click(main, Command(0));
  const QString newForm = Opened(kEditorTitle);
  ASSERT_FALSE(newForm.isEmpty());
  for (const auto& [box, text] : {std::pair{kEditorName, QStringLiteral("سارا نوری")},
                                  std::pair{kEditorTel, QStringLiteral("22450017")},
                                  std::pair{kEditorAddress, QStringLiteral("قم")}}) {
    Click(newForm, box);
    session.Type(text);
  }
  Click(newForm, kEditorOk);
  EXPECT_TRUE(session.WaitRows("SELECT ID FROM Moshtarak WHERE Name='سارا نوری'", {"11"}))
      << session.Rows("SELECT ID, Name FROM Moshtarak").join('\n').toStdString();
}

TEST_F(MovingIn, AJetDbMdbIsToldAndLeftAsItWas) {
  PutLegacy(session.DatabasePath());
  QFile file(session.DatabasePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
  file.close();

  session.WithoutPassword();
  program = &session.StartProgram();
  const QString box = Opened(QStringLiteral("Warning !"));
  ASSERT_FALSE(box.isEmpty()) << program->Output().toStdString();
  session.Screenshot("import-jet-db-box");
  session.Key("Return");
  ASSERT_TRUE(session.WaitWindowGone(box));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256), before);
  EXPECT_FALSE(QFile::exists(session.DatabasePath() + "-wal"));
}

}  // namespace
