// The main window and the subscriber editor, driven through their widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "shell/Clock.h"
#include "shell/MessageBox.h"
#include "shell/Module1.h"
#include "shell/Openers.h"
#include "subscribers/MainForm.h"
#include "subscribers/NewForm.h"
#include "tests/support/TestSupport.h"

namespace {

const QString kPickOne = QStringLiteral(" لطفا مشترکي را از ليست انتخاب کنيد ");
const QString kFillOne = QStringLiteral(" لطفا يكي از گزينه ها را كامل كنيد ");
const QString kNoCode = QStringLiteral(" مشترکي با اين کد در ليست يافت نشد ");
const QString kNoName = QStringLiteral(" مشترکي با اين نام در ليست يافت نشد ");
const QString kExitQuestion = QStringLiteral(" آيا مطمئن به خروج از برنامه هستيد ؟ ");
const QString kFillAll = QStringLiteral(" لطفا همه گزينه ها را کامل کنيد ");

const QString kAli = QStringLiteral("علی رضايي");
const QString kMaryam = QStringLiteral("مريم کريمي");

class Subscribers : public ::testing::Test {
 protected:
  void SetUp() override {
    Openers::Set(ScreenId::NewService, [this] {
      EXPECT_EQ(Module1::ServiceMode, 1);
      serviceFor << Module1::CurSubscriberCode;
    });
    for (ScreenId id : {ScreenId::DriverForm, ScreenId::ServiceForm, ScreenId::SettingForm})
      Openers::Set(id, [this, id] { opened << int(id); });
    SetEndProgramHook([this] { ++endings; });
  }

  void TearDown() override {
    delete Loaded<NewForm>();
    delete Loaded<MainForm>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Subscribers 3, 7 and 12, stored in this order.
  void SeedThree() {
    ws.Exec(QStringLiteral("INSERT INTO Moshtarak(ID, Name, Tel, Address) VALUES"
                           "(3, '%1', '0912 111', 'تهران، خيابان آزادي'),"
                           "(7, '%2', '0935 222', 'کرج'),"
                           "(12, 'O''Brien', '0901 333', 'قم')")
                .arg(kAli, kMaryam));
  }

  MainForm& ShowMain() { return ShowActive<MainForm>(); }

  // Runs action; each NewForm that it opens is answered with Cancel and
  // counted.
  int NewFormOpenings(const std::function<void()>& action) {
    int openings = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (NewForm* form = Loaded<NewForm>(); form && form->isVisible()) {
        ++openings;
        Click(form->Cmd_Cancel);
      }
    });
    timer.start();
    action();
    return openings;
  }

  // Runs action on the editor once it is shown; an editor that the action
  // leaves open is a failure, and is hidden so that the test goes on.
  void OnEditor(const std::function<void(NewForm&)>& action) {
    WhenShown<NewForm>([action](NewForm& form) {
      QPointer<NewForm> alive(&form);
      action(form);
      if (alive && !alive->IsUnloaded() && alive->isVisible()) {
        ADD_FAILURE() << "the editor stayed open";
        alive->HideScreen();
      }
    });
  }

  Workspace ws;
  ScriptedBoxes boxes;
  QStringList serviceFor;  // CurSubscriberCode at each opening of the service editor
  QList<int> opened;       // other screens opened
  int endings = 0;
};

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
  EXPECT_EQ(ws.Rows("SELECT ID FROM Moshtarak"), QStringLiteral("3\n12"));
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
  const QString told = Line(
      BoxKind::Error, kUnreadable + QFileInfo(ws.DatabasePath()).absoluteFilePath(), "Warning !");
  EXPECT_EQ(Lines(boxes), QStringList({told}));
  EXPECT_EQ(main.LCount->text(), QStringLiteral("0"));

  // Every activation reads again; the box is not repeated.
  NewFormOpenings([&] { Click(main.Button1); });
  EXPECT_EQ(Lines(boxes), QStringList({told}));

  ws.Exec(QStringLiteral("ALTER TABLE Away RENAME TO Moshtarak"));
  NewFormOpenings([&] { Click(main.Button1); });
  EXPECT_EQ(main.LCount->text(), QStringLiteral("3"));
  EXPECT_EQ(Lines(boxes), QStringList({told}));

  // After a read that worked, the next failure is told again, by the search.
  ws.Exec(QStringLiteral("ALTER TABLE Moshtarak RENAME TO Away"));
  Type(main.Text1, QStringLiteral("7"));
  Click(main.CmdSearch);
  EXPECT_EQ(Lines(boxes),
            QStringList({told, told, Line(BoxKind::Warning, kNoCode, "Search Result")}));
}

// ----------------------------------------------------------- the editor

TEST_F(Subscribers, NewSubscriberIsStoredThenShownWithItsCodeThenClosed) {
  SeedThree();
  MainForm& main = ShowMain();
  bool checked = false;
  OnEditor([&](NewForm& form) {
    // The focus is the active window's: look once the editor is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_TRUE(form.Text2->hasFocus());
    EXPECT_FALSE(form.Text1->isEnabled());
    for (QLineEdit* box : {form.Text1, form.Text2, form.Text3, form.Text4})
      EXPECT_EQ(box->text(), QString());
    Type(form.Text2, QStringLiteral(" حسن "));
    Type(form.Text3, QStringLiteral("021 444"));
    Type(form.Text4, QStringLiteral("اصفهان"));
    Click(form.Cmd_OK);
    // Stored, as typed, with the code the database gave it.
    EXPECT_EQ(ws.Rows("SELECT ID, Name, Tel, Address FROM Moshtarak WHERE ID > 12"),
              QStringLiteral("13| حسن |021 444|اصفهان"));
    EXPECT_EQ(form.Text1->text(), QStringLiteral("13"));
    EXPECT_EQ(form.Text2->text(), QStringLiteral(" حسن "));
    EXPECT_FALSE(form.Cmd_Cancel->isEnabled());
    EXPECT_TRUE(form.Saved);
    EXPECT_TRUE(form.isVisible());

    // The fields are still tested in the stored state.
    form.Text3->clear();
    Click(form.Cmd_OK);
    EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Warning, kFillAll, "Warning")}));
    EXPECT_TRUE(form.isVisible());
    Type(form.Text3, QStringLiteral("021 444"));

    // The second confirmation closes without writing again.
    QPointer<NewForm> alive(&form);
    Click(form.Cmd_OK);
    EXPECT_TRUE(!alive || alive->IsUnloaded());
    checked = true;
  });
  Click(main.Button1);
  ASSERT_TRUE(checked);
  EXPECT_EQ(ws.Scalar("SELECT COUNT(*) FROM Moshtarak"), QStringLiteral("4"));
  EXPECT_EQ(main.LCount->text(), QStringLiteral("4"));
  EXPECT_EQ(Loaded<NewForm>(), nullptr);

  // The next opening is a fresh editor.
  OnEditor([&](NewForm& form) {
    EXPECT_TRUE(form.Cmd_Cancel->isEnabled());
    EXPECT_FALSE(form.Saved);
    EXPECT_EQ(form.Text2->text(), QString());
    Click(form.Cmd_Cancel);
  });
  Click(main.Button1);
}

TEST_F(Subscribers, EveryFieldIsNeededAndBlankIsEmpty) {
  struct Case {
    const char* name;
    QString fields[3];
  };
  const Case cases[] = {
      {"name blank", {"   ", "1", "a"}},
      {"telephone empty", {"n", "", "a"}},
      {"address blank", {"n", "1", " "}},
  };
  MainForm& main = ShowMain();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    OnEditor([&](NewForm& form) {
      QLineEdit* boxesOfForm[] = {form.Text2, form.Text3, form.Text4};
      for (int i = 0; i < 3; ++i) Type(boxesOfForm[i], c.fields[i]);
      Click(form.Cmd_OK);
      EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Warning, kFillAll, "Warning")}));
      EXPECT_TRUE(form.Cmd_Cancel->isEnabled());
      for (int i = 0; i < 3; ++i) EXPECT_EQ(boxesOfForm[i]->text(), c.fields[i]);
      Click(form.Cmd_Cancel);
    });
    Click(main.Button1);
  }
  EXPECT_EQ(ws.Scalar("SELECT COUNT(*) FROM Moshtarak"), QStringLiteral("0"));
}

TEST_F(Subscribers, BoxesTakeTheirMaximumAndTheCodeBoxNone) {
  MainForm& main = ShowMain();
  OnEditor([&](NewForm& form) {
    const QString many(100, QChar(0x0645));
    Type(form.Text2, many);
    Type(form.Text3, many);
    Type(form.Text4, many);
    Type(form.Text1, QStringLiteral("5"));
    EXPECT_EQ(form.Text2->text().size(), 20);
    EXPECT_EQ(form.Text3->text().size(), 20);
    EXPECT_EQ(form.Text4->text().size(), 80);
    EXPECT_EQ(form.Text1->text(), QString());
    Click(form.Cmd_Cancel);
  });
  Click(main.Button1);
  Type(main.Text1, QStringLiteral("12345"));
  EXPECT_EQ(main.Text1->text(), QStringLiteral("123"));
}

TEST_F(Subscribers, CancelDropsThePendingRowAndKeepsTheEditorLoaded) {
  MainForm& main = ShowMain();
  QPointer<NewForm> first;
  OnEditor([&](NewForm& form) {
    first = &form;
    Type(form.Text2, QStringLiteral("n"));
    Type(form.Text3, QStringLiteral("t"));
    Click(form.Cmd_Cancel);
  });
  Click(main.Button1);
  EXPECT_EQ(ws.Scalar("SELECT COUNT(*) FROM Moshtarak"), QStringLiteral("0"));
  ASSERT_TRUE(first);
  EXPECT_EQ(Loaded<NewForm>(), first.data());  // hidden, still loaded

  // The next opening is the same screen, starting afresh.
  OnEditor([&](NewForm& form) {
    EXPECT_EQ(&form, first.data());
    EXPECT_EQ(form.Text2->text(), QString());
    EXPECT_EQ(form.Text3->text(), QString());
    Type(form.Text2, QStringLiteral("n"));
    Type(form.Text3, QStringLiteral("t"));
    Type(form.Text4, QStringLiteral("a"));
    Click(form.Cmd_OK);
    Click(form.Cmd_OK);
  });
  Click(main.Button1);
  EXPECT_EQ(ws.Rows("SELECT Name, Tel, Address FROM Moshtarak"), QStringLiteral("n|t|a"));
}

TEST_F(Subscribers, AFailedStoreSaysSoAndKeepsWhatWasTyped) {
  MainForm& main = ShowMain();
  ws.Refuse(QStringLiteral("INSERT ON Moshtarak"));
  OnEditor([&](NewForm& form) {
    Type(form.Text2, kAli);
    Type(form.Text3, QStringLiteral("0912"));
    Type(form.Text4, QStringLiteral("تهران"));
    Click(form.Cmd_OK);
    EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Error, kWriteFailed, "Warning !")}));
    EXPECT_EQ(form.Text2->text(), kAli);
    EXPECT_EQ(form.Text3->text(), QStringLiteral("0912"));
    EXPECT_EQ(form.Text4->text(), QStringLiteral("تهران"));
    EXPECT_EQ(form.Text1->text(), QString());
    EXPECT_TRUE(form.Cmd_Cancel->isEnabled());
    EXPECT_FALSE(form.Saved);
    EXPECT_TRUE(form.isVisible());

    // Once the database takes it, the same confirmation stores what was typed.
    ws.Allow();
    Click(form.Cmd_OK);
    EXPECT_TRUE(form.Saved);
    EXPECT_EQ(form.Text1->text(), QStringLiteral("1"));
    Click(form.Cmd_OK);
  });
  Click(main.Button1);
  EXPECT_EQ(ws.Rows("SELECT ID, Name, Tel, Address FROM Moshtarak"),
            QStringLiteral("1|%1|0912|تهران").arg(kAli));
}

TEST_F(Subscribers, ALockedDatabaseFailsTheStoreTheSameWay) {
  MainForm& main = ShowMain();
  Connection::SetBusyTimeout(200);
  // Another program holds the write lock.
  QProcess holder;
  holder.start(QStringLiteral("sqlite3"), {ws.DatabasePath()});
  ASSERT_TRUE(holder.waitForStarted());
  holder.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
  ASSERT_TRUE(holder.waitForReadyRead(5000));
  OnEditor([&](NewForm& form) {
    Type(form.Text2, QStringLiteral("n"));
    Type(form.Text3, QStringLiteral("t"));
    Type(form.Text4, QStringLiteral("a"));
    Click(form.Cmd_OK);
    EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Error, kWriteFailed, "Warning !")}));
    EXPECT_FALSE(form.Saved);
    EXPECT_EQ(form.Text2->text(), QStringLiteral("n"));
    Click(form.Cmd_Cancel);
  });
  Click(main.Button1);
  holder.write("ROLLBACK;\n.quit\n");
  holder.waitForFinished();
  Connection::SetBusyTimeout(5000);
  EXPECT_EQ(ws.Scalar("SELECT COUNT(*) FROM Moshtarak"), QStringLiteral("0"));
}

TEST_F(Subscribers, EditWritesTheChangesAndCancelWritesNothing) {
  SeedThree();
  MainForm& main = ShowMain();
  SelectRow(main, 1);
  OnEditor([&](NewForm& form) {
    EXPECT_EQ(form.Text1->text(), QStringLiteral("7"));
    EXPECT_EQ(form.Text2->text(), kMaryam);
    Type(form.Text3, QStringLiteral(" 9"));
    Click(form.Cmd_Cancel);
  });
  Click(main.Button2);
  EXPECT_EQ(Module1::SubscriberMode, 2);
  EXPECT_EQ(Module1::EditSubscriberID, QStringLiteral("7"));
  EXPECT_EQ(ws.Scalar("SELECT Tel FROM Moshtarak WHERE ID = 7"), QStringLiteral("0935 222"));

  // The list was read again: the first row is current; choose 7 once more.
  SelectRow(main, 1);
  OnEditor([&](NewForm& form) {
    EXPECT_EQ(form.Text3->text(), QStringLiteral("0935 222"));  // cancel dropped the change
    Type(form.Text3, QStringLiteral(" 9"));
    Click(form.Cmd_OK);
  });
  Click(main.Button2);
  EXPECT_EQ(ws.Rows("SELECT Name, Tel FROM Moshtarak WHERE ID = 7"),
            kMaryam + QStringLiteral("|0935 222 9"));
  EXPECT_EQ(Loaded<NewForm>(), nullptr);
  EXPECT_EQ(main.Adodc1.CurrentRow(), 0);
}

TEST_F(Subscribers, AFailedEditSaysSoAndStaysOpen) {
  SeedThree();
  MainForm& main = ShowMain();
  ws.Refuse(QStringLiteral("UPDATE ON Moshtarak"));
  OnEditor([&](NewForm& form) {
    form.Text2->selectAll();
    Type(form.Text2, QStringLiteral("علی"));
    Click(form.Cmd_OK);
    EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Error, kWriteFailed, "Warning !")}));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Text2->text(), QStringLiteral("علی"));
    Click(form.Cmd_Cancel);
  });
  Click(main.Button2);
  EXPECT_EQ(ws.Scalar("SELECT Name FROM Moshtarak WHERE ID = 3"), kAli);
}

// ---------------------------------------------------------------- the look

// Every caption fits its control (no clipped text, no blank button).
TEST_F(Subscribers, CaptionsFitTheirControls) {
  SeedThree();
  MainForm& main = ShowMain();
  auto fits = [](QWidget* screen) {
    ExpectLabelsFit(*screen);
    for (ColourButton* button : screen->findChildren<ColourButton*>()) ExpectCaptionFits(*button);
  };
  fits(&main);
  SaveShot(main, QStringLiteral("main"));
  OnEditor([&](NewForm& form) {
    fits(&form);
    Type(form.Text2, kAli);
    Type(form.Text3, QStringLiteral("0912 111 22 33"));
    Type(form.Text4, QStringLiteral("تهران، خيابان آزادي، کوچه ۱۲"));
    SaveShot(form, QStringLiteral("new-entering"));
    Click(form.Cmd_OK);
    SaveShot(form, QStringLiteral("new-stored"));
    Click(form.Cmd_OK);
  });
  Click(main.Button1);
}

}  // namespace
