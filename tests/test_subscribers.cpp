// The main window: its list, search, delete and exit, driven through its
// widgets.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTest>

#include "tests/SubscribersFixture.h"
#include "tests/support/JetFixture.h"

namespace {

// ------------------------------------------------------------ main window

TEST_F(Subscribers, LoadShowsDateTimeAndTheCountAndTheTimeStaysPut) {
  Clock::SetFixed(QDateTime(QDate(2026, 12, 22), QTime(9, 5)));
  SeedThree();
  MainForm& main = ShowMain();
  EXPECT_EQ(main.LDate->text(), Clock::DateText());
  EXPECT_EQ(main.LTime->text(), QStringLiteral("09:05"));
  EXPECT_EQ(main.LCount->text(), QStringLiteral("3"));
  EXPECT_EQ(main.DataGrid1->model()->rowCount(), 3);
  EXPECT_EQ(main.DataGrid1->model()->data(main.DataGrid1->model()->index(1, 1)).toString(),
            kMaryam);

  // A later activation re-reads the list and the count, not the time.
  Clock::SetFixed(QDateTime(QDate(2026, 12, 22), QTime(11, 40)));
  ws.Exec(QStringLiteral("INSERT INTO Moshtarak(Name, Tel, Address) VALUES('x', 'y', 'z')"));
  EXPECT_EQ(NewFormOpenings([&] { Click(main.Button1); }), 1);
  EXPECT_EQ(main.LTime->text(), QStringLiteral("09:05"));
  EXPECT_EQ(main.LCount->text(), QStringLiteral("4"));
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(Subscribers, AnEmptyListMakesEveryRowActionSilent) {
  MainForm& main = ShowMain();
  EXPECT_EQ(main.LCount->text(), QStringLiteral("0"));
  Type(main.Text1, QStringLiteral("7"));
  Type(main.Text2, kAli);
  const int openings = NewFormOpenings([&] {
    Click(main.Button2);
    Click(main.Button3);
    Click(main.Button4);
    Click(main.CmdSearch);
    PressEnter(main.Text1);
    PressEnter(main.Text2);
    PressEnter(main.DataGrid1);
  });
  EXPECT_EQ(openings, 0);
  EXPECT_TRUE(boxes.Shown().isEmpty()) << Lines(boxes).join('\n').toStdString();
  EXPECT_TRUE(serviceFor.isEmpty());

  // A new subscriber can still be registered.
  EXPECT_EQ(NewFormOpenings([&] { Click(main.Button1); }), 1);
  EXPECT_EQ(Module1::SubscriberMode, 1);
  EXPECT_EQ(main.LCount->text(), QStringLiteral("0"));
}

TEST_F(Subscribers, NewServiceGoesToTheCurrentSubscriber) {
  SeedThree();
  MainForm& main = ShowMain();
  Click(main.Button4);  // the first row is current after a read
  SelectRow(main, 2);
  Click(main.Button4);
  // A double click: press and release, then the second press.
  const QPoint row1 = main.DataGrid1->visualRect(main.DataGrid1->model()->index(1, 0)).center();
  QTest::mouseClick(main.DataGrid1->viewport(), Qt::LeftButton, {}, row1);
  EXPECT_EQ(serviceFor.size(), 2);
  QTest::mouseDClick(main.DataGrid1->viewport(), Qt::LeftButton, {}, row1);
  QTest::mouseRelease(main.DataGrid1->viewport(), Qt::LeftButton, {}, row1);
  PressEnter(main.DataGrid1);
  EXPECT_EQ(serviceFor, QStringList({"3", "12", "7", "7"}));
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(Subscribers, OtherScreensOpenFromTheColumn) {
  MainForm& main = ShowMain();
  Click(main.Button5);
  Click(main.Button6);
  Click(main.Button7);
  EXPECT_EQ(opened, QList<int>({int(ScreenId::DriverForm), int(ScreenId::ServiceForm),
                                int(ScreenId::SettingForm)}));
}

// ----------------------------------------------------------------- search

TEST_F(Subscribers, SearchRereadsTheListBeforeLookingAtTheBoxes) {
  SeedThree();
  MainForm& main = ShowMain();
  SelectRow(main, 2);
  ws.Exec(
      QStringLiteral("INSERT INTO Moshtarak(ID, Name, Tel, Address) VALUES(20, 'n', 't', 'a')"));

  // Both boxes blank (spaces only): the warning, yet the list was re-read.
  Type(main.Text2, QStringLiteral("   "));
  main.Text2->setFocus();
  PressEnter(main.Text2);
  EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Warning, kFillOne, "Warning !")}));
  EXPECT_EQ(main.Adodc1.RecordCount(), 4);
  EXPECT_EQ(main.Adodc1.CurrentRow(), 0);
  EXPECT_EQ(main.LCount->text(), QStringLiteral("3"));  // the search leaves the count alone
  EXPECT_TRUE(main.Text1->hasFocus());
  EXPECT_TRUE(serviceFor.isEmpty());

  // A subscriber stored after the last activation is found.
  Type(main.Text1, QStringLiteral("20"));
  PressEnter(main.Text1);
  EXPECT_EQ(serviceFor, QStringList({"20"}));
  EXPECT_EQ(main.Text1->text(), QStringLiteral("20"));  // Enter reaches no box
}

struct SearchCase {
  const char* name;
  QString code;
  QString nameText;
  QString found;   // CurSubscriberCode handed on, or empty
  QString missed;  // the miss message, or empty
};

TEST_F(Subscribers, SearchFindsByWholeCodeOrWholeTrimmedName) {
  const SearchCase cases[] = {
      {"code", "7", "", "7", ""},
      {"leading zeros", "007", "", "7", ""},
      {"code with name: only the code counts", "3", kMaryam, "3", ""},
      {"missing code beats an existing name", "5", kMaryam, "", kNoCode},
      {"code is a whole value", "1", "", "", kNoCode},
      {"name", "", kMaryam, "7", ""},
      {"spaces around the name", "", "  " + kMaryam + " ", "7", ""},
      {"apostrophe is data", "", "O'Brien", "12", ""},
      {"part of a name", "", QStringLiteral("مريم"), "", kNoName},
      {"letters typed into the code box are dropped", "ab", kAli, "3", ""},
  };
  SeedThree();
  MainForm& main = ShowMain();
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    main.Text1->clear();
    main.Text2->clear();
    boxes.Clear();
    serviceFor.clear();
    Type(main.Text1, c.code);
    Type(main.Text2, c.nameText);
    Click(main.CmdSearch);
    EXPECT_EQ(serviceFor, c.found.isEmpty() ? QStringList() : QStringList({c.found}));
    EXPECT_EQ(Lines(boxes), c.missed.isEmpty()
                                ? QStringList()
                                : QStringList({Line(BoxKind::Warning, c.missed, "Search Result")}));
  }
}

TEST_F(Subscribers, AMissSelectsTheBoxAndLeavesNoSubscriberCurrent) {
  SeedThree();
  MainForm& main = ShowMain();
  Type(main.Text1, QStringLiteral("99"));
  Click(main.CmdSearch);
  EXPECT_TRUE(main.Text1->hasFocus());
  EXPECT_EQ(main.Text1->selectedText(), QStringLiteral("99"));

  main.Text1->clear();
  Type(main.Text2, QStringLiteral(" کسی "));
  PressEnter(main.Text2);
  EXPECT_TRUE(main.Text2->hasFocus());
  EXPECT_EQ(main.Text2->selectedText(), QStringLiteral(" کسی "));
  EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Warning, kNoCode, "Search Result"),
                                       Line(BoxKind::Warning, kNoName, "Search Result")}));

  // No row is current now: the new service asks for one (forgetting the last
  // code handed on), and the delete and edit do nothing.
  boxes.Clear();
  Module1::CurSubscriberCode = QStringLiteral("3");
  Click(main.Button4);
  EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Warning, kPickOne, "Warning !")}));
  EXPECT_EQ(Module1::CurSubscriberCode, QString());
  boxes.Clear();
  EXPECT_EQ(NewFormOpenings([&] {
              Click(main.Button3);
              Click(main.Button2);
            }),
            0);
  EXPECT_TRUE(boxes.Shown().isEmpty());
  EXPECT_EQ(ws.Scalar("SELECT COUNT(*) FROM Moshtarak"), QStringLiteral("3"));
  EXPECT_TRUE(serviceFor.isEmpty());

  // Choosing a row again makes the actions work.
  SelectRow(main, 1);
  Click(main.Button4);
  EXPECT_EQ(serviceFor, QStringList({"7"}));
}

// ----------------------------------------------------------------- delete

TEST_F(Subscribers, DeleteAsksAndOnlyYesDeletes) {
  SeedThree();
  MainForm& main = ShowMain();
  SelectRow(main, 1);
  boxes.Answer(BoxAnswer::No);
  Click(main.Button3);
  EXPECT_EQ(ws.Scalar("SELECT COUNT(*) FROM Moshtarak"), QStringLiteral("3"));
  EXPECT_EQ(main.Adodc1.Field("ID"), QStringLiteral("7"));

  boxes.Answer(BoxAnswer::Yes);
  Click(main.Button3);
  EXPECT_EQ(Lines(boxes),
            QStringList(2, Line(BoxKind::Question, kDeleteQuestion, "Delete Driver")));
  EXPECT_EQ(ws.Rows("SELECT ID FROM Moshtarak ORDER BY ID"), QStringLiteral("3\n12"));
  EXPECT_EQ(main.LCount->text(), QStringLiteral("2"));
  EXPECT_EQ(main.Adodc1.CurrentRow(), 0);
}

TEST_F(Subscribers, ARefusedDeleteSaysSoAndKeepsTheRow) {
  SeedThree();
  MainForm& main = ShowMain();
  ws.Refuse(QStringLiteral("DELETE ON Moshtarak"));
  SelectRow(main, 2);
  boxes.Answer(BoxAnswer::Yes);
  Click(main.Button3);
  EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Question, kDeleteQuestion, "Delete Driver"),
                                       Line(BoxKind::Error, kWriteFailed, "Warning !")}));
  EXPECT_EQ(ws.Scalar("SELECT COUNT(*) FROM Moshtarak"), QStringLiteral("3"));
  EXPECT_EQ(main.Adodc1.RecordCount(), 3);
  EXPECT_EQ(main.Adodc1.Field("ID"), QStringLiteral("12"));
  EXPECT_EQ(main.LCount->text(), QStringLiteral("3"));
}

// ------------------------------------------------------------------- exit

TEST_F(Subscribers, ExitAndTheCloseBoxAskFirst) {
  MainForm& main = ShowMain();
  const QString asked = Line(BoxKind::ExitQuestion, kExitQuestion, " ");
  Click(main.Button8);  // unanswered: the default is No
  EXPECT_EQ(endings, 0);
  boxes.Answer(BoxAnswer::Yes);
  Click(main.Button8);
  EXPECT_EQ(endings, 1);

  boxes.Answer(BoxAnswer::No);
  main.close();
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(endings, 1);
  boxes.Answer(BoxAnswer::Yes);
  main.close();
  EXPECT_EQ(endings, 2);
  EXPECT_EQ(Lines(boxes), QStringList(4, asked));
}

// ------------------------------------------------------ unreadable list

TEST_F(Subscribers, AnUnreadableListIsToldOnceUntilAReadSucceeds) {
  SeedThree();
  ws.Exec(QStringLiteral("ALTER TABLE Moshtarak RENAME TO Away"));
  MainForm& main = ShowMain();
  const QString told =
      Line(BoxKind::Error,
           kUnreadable + LeftToRight(QFileInfo(ws.DatabasePath()).absoluteFilePath()), "Warning !");
  EXPECT_EQ(Lines(boxes), QStringList({told}));
  EXPECT_EQ(main.LCount->text(), QStringLiteral("0"));

  // Every activation reads again; the box is not repeated.
  NewFormOpenings([&] { Click(main.Button1); });
  EXPECT_EQ(Lines(boxes), QStringList({told}));

  ws.Exec(QStringLiteral("ALTER TABLE Away RENAME TO Moshtarak"));
  NewFormOpenings([&] { Click(main.Button1); });
  EXPECT_EQ(main.LCount->text(), QStringLiteral("3"));
  EXPECT_EQ(Lines(boxes), QStringList({told}));

  // After a read that worked, the next failure is told again, by the search,
  // which then says nothing of a code it could not look for.
  ws.Exec(QStringLiteral("ALTER TABLE Moshtarak RENAME TO Away"));
  Type(main.Text1, QStringLiteral("7"));
  Click(main.CmdSearch);
  EXPECT_EQ(Lines(boxes), QStringList({told, told}));
}

// The earlier program's own db.mdb left beside the program: the same box,
// with a line that tells how to bring it over; the file stays as it was.
TEST_F(Subscribers, TheEarlierProgramsFileIsToldWithHowToBringItOver) {
  const QString path = ws.DatabasePath();
  ASSERT_TRUE(QFile::remove(path));
  const QString written = JetFixture::Write(path, JetFixture::Agency());
  ASSERT_TRUE(written.isEmpty()) << written.toStdString();
  const auto digest = [&] {
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
  };
  const QByteArray before = digest();
  const QStringList files = QDir(ws.Folder()).entryList(QDir::Files | QDir::Hidden);

  MainForm& main = ShowMain();
  EXPECT_EQ(Lines(boxes),
            QStringList(
                {Line(BoxKind::Error,
                      kUnreadable + LeftToRight(QFileInfo(path).absoluteFilePath()) +
                          QStringLiteral("\n اين فايل، بانک اطلاعاتي برنامه قبلي است. براي آوردن "
                                         "اطلاعات آن، نام فايل را به \u2066db-old.mdb\u2069 تغيير "
                                         "دهيد و در همين پوشه بنويسيد: \n\u2066dorvanta-db import "
                                         "db-old.mdb db.mdb\u2069 "),
                      "Warning !")}));
  EXPECT_EQ(main.LCount->text(), QStringLiteral("0"));
  NewFormOpenings([&] { Click(main.Button1); });  // reads again, tells nothing more
  EXPECT_EQ(Lines(boxes).size(), 1);
  delete Loaded<NewForm>();
  delete Loaded<MainForm>();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(digest(), before);
  EXPECT_EQ(QDir(ws.Folder()).entryList(QDir::Files | QDir::Hidden), files);
}

// The process, for a while, as an account outside every group: its file
// rights are the account's (the effective ids), and root's come back after.
class OutsideAccount {
 public:
  OutsideAccount() {
    groups_.resize(::getgroups(0, nullptr));
    ::getgroups(int(groups_.size()), groups_.data());
    ok_ = ::setgroups(0, nullptr) == 0 && ::setegid(65534) == 0 && ::seteuid(65534) == 0;
  }
  ~OutsideAccount() {
    EXPECT_EQ(::seteuid(0), 0);
    EXPECT_EQ(::setegid(0), 0);
    EXPECT_EQ(::setgroups(groups_.size(), groups_.data()), 0);
  }
  bool Ok() const { return ok_; }

 private:
  std::vector<gid_t> groups_;
  bool ok_ = false;
};

// As the package installs it: the program folder's db.mdb is a link to the
// database in a folder of the group's alone. An account outside the group
// is told the real file and that it must join the group.
TEST_F(Subscribers, AnAccountOutsideTheGroupIsToldTheRealFileAndTheGroup) {
  const QString link = ws.DatabasePath(), shut = ws.Folder() + "/var", real = shut + "/db.mdb";
  ASSERT_TRUE(QDir().mkdir(shut));
  ASSERT_TRUE(QFile::rename(link, real));
  ASSERT_TRUE(QFile::link(real, link));
  const int group = 54321;
  for (const QString& path : {shut, real})
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, group), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(shut).constData(), 02770), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(ws.Folder()).constData(), 0755), 0);

  {
    OutsideAccount outsider;
    ASSERT_TRUE(outsider.Ok());
    ShowMain();
  }
  EXPECT_EQ(
      Lines(boxes),
      QStringList({Line(BoxKind::Error,
                        kUnreadable + LeftToRight(real) +
                            QStringLiteral("\n براي کار با بانک اطلاعاتي، حساب کاربري شما بايد "
                                           "عضو گروه \u2066dorvanta\u2069 باشد؛ پس از افزودن "
                                           "به گروه، يک بار از سيستم خارج و دوباره وارد شويد "),
                        "Warning !")}));
}

// A file that is simply missing is told by its real path, without the line
// about the group.
TEST_F(Subscribers, AMissingFileBehindTheLinkIsToldByItsRealPathAlone) {
  const QString link = ws.DatabasePath(), real = ws.Folder() + "/elsewhere.mdb";
  ASSERT_TRUE(QFile::remove(link));
  ASSERT_TRUE(QFile::link(real, link));
  ShowMain();
  EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Error, kUnreadable + LeftToRight(real))}));
}

}  // namespace
