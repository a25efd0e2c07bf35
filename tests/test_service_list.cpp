// The service list and the return-time entry, and what both do when the
// database refuses a write or a read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include "tests/ServicesFixture.h"

namespace {

// ------------------------------------------------------------ service list

TEST_F(Services, SortButtonsLieOverTheirColumns) {
  ServiceForm& list = ShowList();
  const QHeaderView* header = list.DataGrid1->horizontalHeader();
  // Indexed by column: Cmd5 sits over column 0 and Cmd1 over column 4, so the buttons' numbers run
  // against the columns.
  ColourButton* buttons[] = {list.Cmd5, list.Cmd4, list.Cmd3, list.Cmd2, list.Cmd1};
  for (int column = 0; column < 5; ++column) {
    // The header reports a section's position in its own coordinates. mapTo turns it into the
    // form's, so that it can be compared with geometry(), which is relative to a button's parent.
    const int left = header->sectionViewportPosition(column);
    const QRect section = QRect(header->mapTo(&list, QPoint(left, 0)),
                                QSize(header->sectionSize(column), header->height()));
    const QRect button = buttons[column]->geometry();
    // The centres may lie up to 12 pixels apart sideways, but from top to bottom the button has to
    // cover the whole header section.
    EXPECT_LE(std::abs(section.center().x() - button.center().x()), 12) << column;
    EXPECT_GE(button.bottom(), section.bottom()) << column;
    EXPECT_LE(button.top(), section.top()) << column;
  }
}

TEST_F(Services, EmptyListDoesNothing) {
  // The driver is busy from the start, so that an End or Delete that freed somebody without a
  // selected row would show in Busy below.
  const QString hasan = AddDriver(kHasan, true);
  ServiceForm& list = ShowList();
  // A marker that belongs to no row: a handler that stored a selection before finding the list
  // empty would overwrite it.
  Module1::CurServiceID = QStringLiteral("7");
  for (ColourButton* button : {list.Cmd1, list.Cmd2, list.Cmd3, list.Cmd4, list.Cmd5, list.Cmd_Edit,
                               list.Cmd_Del, list.Cmd_End})
    Click(button);
  QTest::keyClick(list.DataGrid1, Qt::Key_Return);
  EXPECT_TRUE(boxes.Shown().isEmpty());
  EXPECT_FALSE(Loaded<NewService>());
  EXPECT_FALSE(Loaded<EndForm>());
  EXPECT_EQ(Module1::CurServiceID, QStringLiteral("7"));
  EXPECT_EQ(Busy(hasan), QStringLiteral("1"));
  EXPECT_EQ(list.DataGrid1->model()->rowCount(), 0);
}

TEST_F(Services, EachSortButtonOrdersTheListUntilADialogCloses) {
  AddService(QStringLiteral("10"), kReza, QStringLiteral("1405/09/02"), QStringLiteral("10:00"),
             QStringLiteral("11:00"));
  AddService(QStringLiteral("9"), kNaser, QStringLiteral("1405/09/03"), QStringLiteral("9:05"));
  AddService(QStringLiteral("11"), kHasan, QStringLiteral("1405/09/01"), QStringLiteral("08:30"),
             QStringLiteral("09:15"));
  // The order of entry, which differs from each sorted order below, so that a sort button that did
  // nothing would fail its case.
  const QStringList queryOrder = {"10", "9", "11"};
  ServiceForm& list = ShowList();
  struct Case {
    ColourButton* button;
    // The data tells a sort by value from a sort by text: as texts the codes would run 10, 11, 9
    // and the departure times 08:30, 10:00, 9:05.
    QStringList codes;  // subscriber codes in the sorted order
  } cases[] = {
      {list.Cmd5, {"9", "10", "11"}},  // numbers in texts by their value
      {list.Cmd4, {"11", "10", "9"}},  // حسن, رضا, ناصر
      {list.Cmd3, {"11", "10", "9"}}, {list.Cmd2, {"11", "9", "10"}},  // 08:30, 9:05, 10:00
      {list.Cmd1, {"9", "11", "10"}},                                  // no return time first
  };
  for (const Case& c : cases) {
    Click(c.button);
    EXPECT_EQ(Column(list, 0), c.codes) << c.button->text().toStdString();
    // Closing a dialog (here the editor, cancelled) brings the query's order back.
    OnDialog<NewService>(list.Cmd_Edit, [](NewService&) {});
    // Each case has to start from the unsorted list. Cmd4 and Cmd3 expect the same order, so
    // without this return a dead Cmd3 would pass on what Cmd4 left behind.
    EXPECT_EQ(Column(list, 0), queryOrder);
  }
  Click(list.Cmd4);
  Click(list.Cmd_refresh);
  EXPECT_EQ(Column(list, 0), queryOrder);
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(Services, DeleteAsksByReturnTimeAndYesFreesTheNamedDriver) {
  struct Case {
    const char* name;
    // A null QString and an empty one are separate cases: both must count as a trip still open and
    // bring the same question.
    QString back;
    QString question;
  } cases[] = {
      {"return time without value", QString(), kDeleteOpen},
      {"empty return time", QStringLiteral(""), kDeleteOpen},
      {"ended", QStringLiteral("10:30"), kDeleteEnded},
  };
  for (const Case& c : cases) {
    ws.Exec(QStringLiteral("DELETE FROM Driver; DELETE FROM Service"));
    const QString hasan = AddDriver(kHasan, true);
    // Another driver's trip takes row 0, so the one to delete is row 1, and a delete that took the
    // first row or every row would be caught.
    const QString other = AddService(QStringLiteral("2"), kReza, QStringLiteral("1405/09/01"),
                                     QStringLiteral("07:00"));
    AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/09/02"), QStringLiteral("08:00"),
               c.back);
    ServiceForm& list = ShowList();
    const QString before = ServiceRows();
    // No comes first because it must leave the trip and its busy driver in place for the Yes that
    // follows on the same row.
    for (BoxAnswer answer : {BoxAnswer::No, BoxAnswer::Yes}) {
      boxes.Clear();
      boxes.Answer(answer);
      SelectRow(list, 1);
      Click(list.Cmd_Del);
      EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Question, c.question, kDeleteTitle)}))
          << c.name;
      if (answer == BoxAnswer::No) {
        EXPECT_EQ(ServiceRows(), before) << c.name;
        EXPECT_EQ(Busy(hasan), QStringLiteral("1")) << c.name;
      }
    }
    // Only one row may be left, so group_concat yields the bare ID of the other trip, with no
    // comma.
    EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT group_concat(ServiceID) FROM Service")), other)
        << c.name;
    EXPECT_EQ(Busy(hasan), QStringLiteral("0")) << c.name;
    EXPECT_EQ(Column(list, 1), QStringList({kReza})) << c.name;
    // The next case empties both tables and has to open a list that reads them anew.
    list.Unload();
  }
}

TEST_F(Services, DeleteOfAServiceWhoseDriverIsGoneChangesNoDriver) {
  const QString hasan = AddDriver(kHasan, true);
  // The trip names a driver with no row in Driver. The one driver there is has another name and
  // must stay busy when the trip goes.
  AddService(QStringLiteral("4"), kNaser, QStringLiteral("1405/09/02"), QStringLiteral("08:00"));
  ServiceForm& list = ShowList();
  // No row is selected and no answer is set first: the test relies on the only row being current
  // when the list opens, and on the fixture's default answer letting the delete go ahead.
  Click(list.Cmd_Del);
  EXPECT_EQ(ServiceRows(), QString());
  EXPECT_EQ(Busy(hasan), QStringLiteral("1"));
}

TEST_F(Services, EndingAnEndedServiceWarnsAndOpensNothing) {
  AddDriver(kHasan, true);
  // A return time of one space already counts as ended. Only a missing or an empty one leaves the
  // trip open, as the delete test shows.
  AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/09/02"), QStringLiteral("08:00"),
             QStringLiteral(" "));
  ServiceForm& list = ShowList();
  // Markers for both globals: the warning has to come before either is set for the return-time
  // dialog.
  Module1::CurServiceID = QStringLiteral("7");
  Module1::CurDriverID = QStringLiteral("8");
  Click(list.Cmd_End);
  EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Warning, kEnded)}));
  EXPECT_FALSE(Loaded<EndForm>());
  EXPECT_EQ(Module1::CurServiceID, QStringLiteral("7"));
  EXPECT_EQ(Module1::CurDriverID, QStringLiteral("8"));
}

// ------------------------------------------------------------ return-time entry

TEST_F(Services, ReturnTimeIsRequiredAndStoredAsTyped) {
  const QString hasan = AddDriver(kHasan, true);
  AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/09/02"), QStringLiteral("08:00"));
  ServiceForm& list = ShowList();
  // Spaces alone are refused just like an empty field, and stay in the field as typed.
  for (const QString& blank : {QString(), QStringLiteral("   ")}) {
    boxes.Clear();
    OnDialog<EndForm>(list.Cmd_End, [&](EndForm& end) {
      // Each opening fills in the clock's time afresh, so the second pass does not find the blank
      // left by the first.
      EXPECT_EQ(end.Text1->text(), QStringLiteral("09:05"));
      Retype(end.Text1, blank);
      Click(end.Cmd_OK);
      // If OK had closed the dialog, end could no longer be used. ASSERT leaves only this lambda,
      // so the checks after OnDialog still run.
      ASSERT_TRUE(Loaded<EndForm>());
      EXPECT_EQ(end.focusWidget(), end.Text1);
      EXPECT_EQ(end.Text1->text(), blank);
    });
    EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Warning, kNoBackTime)}));
  }
  EXPECT_EQ(Busy(hasan), QStringLiteral("1"));
  // quote() makes NULL readable as the word NULL, where an empty text would come out as ''.
  EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT quote(BackTime) FROM Service")),
            QStringLiteral("NULL"));

  Clock::SetFixed(QDateTime(QDate(2026, 12, 22), QTime(11, 45)));
  OnDialog<EndForm>(list.Cmd_End, [&](EndForm& end) {
    // The dialog opens after the clock was moved and may already show 11:45. Typing over it first
    // proves that the button wrote the time.
    Retype(end.Text1, QStringLiteral("x"));
    Click(end.Cmd_GetTime);
    EXPECT_EQ(end.Text1->text(), QStringLiteral("11:45"));
  });
  // The text has six characters: the x is cut off, and " 9:5 " is stored with both its spaces,
  // neither trimmed nor checked as a time.
  EndService(list, QStringLiteral(" 9:5 x"));  // five characters at most
  EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT quote(BackTime) FROM Service")),
            QStringLiteral("' 9:5 '"));
  EXPECT_EQ(Busy(hasan), QStringLiteral("0"));
  EXPECT_EQ(Column(list, 4), QStringList({QStringLiteral(" 9:5 ")}));
}

TEST_F(Services, TwoDriversOfOneNameTheFirstIsTakenAndFreed) {
  const QString first = AddDriver(kHasan);
  const QString second = AddDriver(kHasan);
  OpenEditor(QStringLiteral("4"), [&](NewService& editor) {
    // A service keeps the driver's name and not the ID, so choosing the second line still marks
    // the first driver of that name as busy.
    ChooseDriver(editor, 1);  // the second line carries the same name
    Click(editor.Cmd_OK);
  });
  EXPECT_EQ(Busy(first), QStringLiteral("1"));
  EXPECT_EQ(Busy(second), QStringLiteral("0"));
  // Both drivers are busy now, so the end of the trip shows which of them it frees.
  ws.Exec(QStringLiteral("UPDATE Driver SET Vaziyat=1 WHERE ID=%1").arg(second));
  ServiceForm& list = ShowList();
  EndService(list, QStringLiteral("10:00"));
  EXPECT_EQ(Busy(first), QStringLiteral("0"));
  EXPECT_EQ(Busy(second), QStringLiteral("1"));
}

TEST_F(Services, EndingTheTripOfARenamedDriverFreesNobody) {
  const QString hasan = AddDriver(kHasan, true);
  const QString reza = AddDriver(kReza, true);
  AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/09/02"), QStringLiteral("08:00"));
  AddService(QStringLiteral("5"), kReza, QStringLiteral("1405/09/02"), QStringLiteral("08:10"));
  // The trip still carries the old name, which no longer matches any driver.
  ws.Exec(QStringLiteral("UPDATE Driver SET Name='%1' WHERE ID=%2").arg(kNaser, hasan));
  ServiceForm& list = ShowList();
  Module1::CurDriverID = reza;  // left from an earlier ending
  OnDialog<EndForm>(list.Cmd_End, [&](EndForm& end) {
    // The stale ID must be cleared by the time the dialog is open, or OK would free Reza, who is
    // still on a trip of his own.
    EXPECT_EQ(Module1::CurDriverID, QString());
    Retype(end.Text1, QStringLiteral("10:00"));
    Click(end.Cmd_OK);
  });
  EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT BackTime FROM Service WHERE ServiceID=1")),
            QStringLiteral("10:00"));
  // The trip got its return time, yet both drivers stay busy, the renamed one included.
  EXPECT_EQ(DriverRows(), QStringLiteral("1|%1|1\n2|%2|1").arg(kNaser, kReza));
}

TEST_F(Services, CancelOfTheReturnTimeLeavesTheTripOpen) {
  const QString hasan = AddDriver(kHasan, true);
  AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/09/02"), QStringLiteral("08:00"));
  ServiceForm& list = ShowList();
  const QString before = ServiceRows();
  OnDialog<EndForm>(list.Cmd_End, [](EndForm& end) { Click(end.Cmd_Cancel); });
  EXPECT_EQ(ServiceRows(), before);
  EXPECT_EQ(Busy(hasan), QStringLiteral("1"));
}

// ------------------------------------------------------------ failed writes

// Each action that changes two rows changes both or neither: the second
// write is refused, the first is undone, the dialog stays with what was typed.
TEST_F(Services, APairedWriteThatFailsChangesNoRow) {
  struct Case {
    const char* name;
    // Event and table as a trigger names them. This must stay the later of the two writes: if the
    // action came to do it first, the case would pass with nothing to undo.
    const char* refuse;  // the second write of the action
    std::function<void(Services&, ServiceForm&)> act;
    QStringList before;  // boxes shown before the failure
  } cases[] = {
      {"new service",
       "INSERT ON Service",
       [](Services& t, ServiceForm&) {
         t.OpenEditor(QStringLiteral("6"), [](NewService& editor) {
           ChooseDriver(editor, 0);
           Retype(editor.Text2, QStringLiteral("12:00"));
           Click(editor.Cmd_OK);
           ASSERT_TRUE(Loaded<NewService>());
           EXPECT_EQ(editor.DataCombo1->Text(), kReza);
           EXPECT_EQ(editor.Text2->text(), QStringLiteral("12:00"));
           // Reza must still be on offer after the failure, since marking him busy was undone.
           EXPECT_EQ(Offered(editor), QStringList({kReza}));
         });
       },
       {}},
      {"edited service",
       "UPDATE ON Service",
       [](Services& t, ServiceForm& list) {
         t.OnDialog<NewService>(list.Cmd_Edit, [](NewService& editor) {
           // The trip is Hasan's. Changing it to Reza makes the save touch the Driver rows as well
           // as the service.
           ChooseDriver(editor, 0);
           Click(editor.Cmd_OK);
           ASSERT_TRUE(Loaded<NewService>());
           EXPECT_EQ(editor.DataCombo1->Text(), kReza);
         });
       },
       {}},
      {"return time",
       "UPDATE ON Driver",
       [](Services& t, ServiceForm& list) {
         t.OnDialog<EndForm>(list.Cmd_End, [](EndForm& end) {
           Retype(end.Text1, QStringLiteral("10:00"));
           Click(end.Cmd_OK);
           ASSERT_TRUE(Loaded<EndForm>());
           EXPECT_EQ(end.Text1->text(), QStringLiteral("10:00"));
         });
       },
       {}},
      {"deleted service",
       "DELETE ON Service",
       [](Services&, ServiceForm& list) {
         Click(list.Cmd_Del);
         EXPECT_EQ(list.DataGrid1->model()->rowCount(), 1);
         EXPECT_EQ(Column(list, 1), QStringList({kHasan}));
       },
       {Line(BoxKind::Question, kDeleteOpen, kDeleteTitle)}},
  };
  for (const Case& c : cases) {
    // The trigger goes first: the one left by the "new service" case would refuse the AddService
    // of the next.
    ws.Exec(
        QStringLiteral("DROP TRIGGER IF EXISTS refuse; DELETE FROM Driver; "
                       "DELETE FROM Service"));
    AddDriver(kHasan, true);
    AddDriver(kReza);
    AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/09/02"), QStringLiteral("08:00"));
    // Set after the rows are in place, since it would refuse the test's own inserts too, and
    // before the two snapshots that the end is compared with.
    ws.Refuse(QLatin1String(c.refuse));
    const QString services = ServiceRows();
    const QString drivers = DriverRows();
    boxes.Clear();
    ServiceForm& list = ShowList();
    c.act(*this, list);
    EXPECT_EQ(Lines(boxes), c.before + QStringList({Line(BoxKind::Error, kWriteFailed)})) << c.name;
    EXPECT_EQ(ServiceRows(), services) << c.name;
    EXPECT_EQ(DriverRows(), drivers) << c.name;
    list.Unload();
  }
}

TEST_F(Services, AFailedDeleteReadsTheListAgain) {
  AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/09/02"), QStringLiteral("08:00"));
  ServiceForm& list = ShowList();
  // Written elsewhere while the list was shown.
  AddService(QStringLiteral("7"), kReza, QStringLiteral("1405/09/03"), QStringLiteral("09:00"));
  ws.Refuse(QStringLiteral("DELETE ON Service"));
  Click(list.Cmd_Del);
  EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Question, kDeleteOpen, kDeleteTitle),
                                       Line(BoxKind::Error, kWriteFailed)}));
  // Reza's trip was added after the list had been read, so its presence shows a fresh read and not
  // just the old rows left standing.
  EXPECT_EQ(Column(list, 1), QStringList({kHasan, kReza}));
}

TEST_F(Services, AfterAFailedWriteTheSameOkGoesThroughOnceTheDatabaseTakesWrites) {
  AddDriver(kHasan);
  ws.Refuse(QStringLiteral("INSERT ON Service"));
  OpenEditor(QStringLiteral("6"), [&](NewService& editor) {
    ChooseDriver(editor, 0);
    Click(editor.Cmd_OK);
    ASSERT_TRUE(Loaded<NewService>());
    ws.Allow();
    // The second OK uses the same open dialog with nothing chosen again, so the failed try must
    // have kept the driver and left no transaction open.
    Click(editor.Cmd_OK);
    EXPECT_FALSE(Loaded<NewService>());
  });
  EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Error, kWriteFailed)}));
  // One row only: the refused try left nothing behind. Date and departure time are those the
  // editor filled in itself.
  EXPECT_EQ(ServiceRows(), QStringLiteral("1|6|%1|1405/10/01|09:05|NULL").arg(kHasan));
  EXPECT_EQ(DriverRows(), QStringLiteral("1|%1|1").arg(kHasan));
}

TEST_F(Services, AListThatCannotBeReadSaysSoOnce) {
  // The file is gone before the list opens, so both the opening and the refresh fail to read, yet
  // only one box may appear.
  QFile::remove(ws.DatabasePath());
  ServiceForm& list = ShowList();
  Click(list.Cmd_refresh);
  // ASSERT, because the lines below index the first box.
  ASSERT_EQ(boxes.Shown().size(), 1);
  EXPECT_TRUE(boxes.Shown()[0].text.startsWith(kUnreadable));
  EXPECT_TRUE(boxes.Shown()[0].text.endsWith(LeftToRight(ws.DatabasePath())));
}

}  // namespace
