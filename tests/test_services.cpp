// The whole trip and the service editor, driven through their widgets over a
// real database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include "tests/ServicesFixture.h"

namespace {

// ------------------------------------------------------------ the whole trip

TEST_F(Services, OneTripFromDispatchToReturn) {
  // Rows count from zero, so SelectRow(main, 1) below picks the second subscriber, ID 9, and that
  // is the number the editor must show.
  ws.Exec(QStringLiteral("INSERT INTO Moshtarak (ID, Name) VALUES (4, 'a'), (9, 'b')"));
  const QString hasan = AddDriver(kHasan);
  const QString reza = AddDriver(kReza);
  // Button4 and Button6 reach their screens through these openers, so the trip runs the real modal
  // forms and not stand-alone copies of them.
  Openers::Set(ScreenId::NewService, [] { Form<NewService>().ShowModal(); });
  Openers::Set(ScreenId::ServiceForm, [] { Form<ServiceForm>().ShowModal(); });
  MainForm& main = ShowActive<MainForm>();
  SelectRow(main, 1);

  // The main window opens the editor for subscriber 9; Hasan takes the trip.
  WhenShown<NewService>([&](NewService& editor) {
    EXPECT_EQ(editor.Text1->text(), QStringLiteral("9"));
    EXPECT_EQ(editor.Text2->text(), QStringLiteral("09:05"));
    EXPECT_EQ(editor.Text3->text(), QStringLiteral("1405/10/01"));
    EXPECT_EQ(editor.DataCombo1->Text(), NewService::Prompt);
    EXPECT_EQ(Offered(editor), QStringList({kHasan, kReza}));
    ChooseDriver(editor, 0);
    Click(editor.Cmd_OK);
  });
  // ShowModal holds this click until the editor closes. The callback therefore has to be
  // registered before it, and the checks below see the database after the editor has finished.
  Click(main.Button4);
  // A row reads service ID, subscriber, driver, date, time and return time. An open trip ends in a
  // bare NULL, while a stored return time is quoted, as in '10:40' further down.
  EXPECT_EQ(ServiceRows(), QStringLiteral("1|9|%1|1405/10/01|09:05|NULL").arg(kHasan));
  EXPECT_EQ(Busy(hasan), QStringLiteral("1"));
  EXPECT_EQ(Busy(reza), QStringLiteral("0"));

  // A busy driver is not offered for the next trip.
  WhenShown<NewService>([&](NewService& editor) {
    EXPECT_EQ(Offered(editor), QStringList({kReza}));
    Click(editor.Cmd_Cancel);
  });
  Click(main.Button4);

  // In the service list, the trip is ended at 10:40.
  WhenShown<ServiceForm>([&](ServiceForm& list) {
    EXPECT_EQ(Column(list, 1), QStringList({kHasan}));
    // EndForm is modal on top of the list, so its handler is handed over together with the button
    // that opens it. The two Module1 values checked inside tell which trip and which driver are
    // being ended.
    OnDialog<EndForm>(list.Cmd_End, [&](EndForm& end) {
      EXPECT_EQ(Module1::CurServiceID, QStringLiteral("1"));
      EXPECT_EQ(Module1::CurDriverID, hasan);
      Retype(end.Text1, QStringLiteral("10:40"));
      Click(end.Cmd_OK);
      EXPECT_FALSE(Loaded<EndForm>());
    });
    EXPECT_EQ(Column(list, 4), QStringList({QStringLiteral("10:40")}));
    // Closing the list is what lets the click on Button6 return.
    Click(list.Cmd_back);
  });
  Click(main.Button6);
  EXPECT_FALSE(Loaded<ServiceForm>());
  EXPECT_EQ(ServiceRows(), QStringLiteral("1|9|%1|1405/10/01|09:05|'10:40'").arg(kHasan));
  EXPECT_EQ(Busy(hasan), QStringLiteral("0"));

  // Free again, he is offered again.
  WhenShown<NewService>([&](NewService& editor) {
    EXPECT_EQ(Offered(editor), QStringList({kHasan, kReza}));
    Click(editor.Cmd_Cancel);
  });
  Click(main.Button4);
  EXPECT_TRUE(boxes.Shown().isEmpty()) << Lines(boxes).join('\n').toStdString();
}

// ------------------------------------------------------------ service editor

TEST_F(Services, EditorChecksDriverThenTimeThenDateAndShowsOnlyTheFirst) {
  AddDriver(kHasan);
  struct Case {
    const char* name;
    bool chooseDriver, deleteDriverText;
    QString time, date;
    QString shown;
    // An index into the focus array built inside the loop, which has to keep this same order.
    int focus;  // 0 list, 1 time, 2 date
  } cases[] = {
      {"prompt and no time", false, false, "", "", kPickDriver, 0},
      {"driver text deleted", true, true, "10:00", "1405/10/01", kPickDriver, 0},
      {"time of spaces", true, false, "  ", "", kNoTime, 1},
      {"date of spaces", true, false, "10:00", "   ", kNoDate, 2},
  };
  // The order of the checks shows in cases that break several rules at once. The first case lacks
  // driver, time and date, yet shows just kPickDriver; the third has a blank time and an empty
  // date, yet shows just kNoTime. Spaces alone count as nothing entered.
  for (const Case& c : cases) {
    // Without this, the messages of earlier cases would still be in the list compared below.
    boxes.Clear();
    OpenEditor(QStringLiteral("4"), [&](NewService& editor) {
      if (c.chooseDriver) ChooseDriver(editor, 0);
      if (c.deleteDriverText) {
        // With the whole name selected, a single Delete empties the text.
        editor.DataCombo1->lineEdit()->selectAll();
        QTest::keyClick(editor.DataCombo1, Qt::Key_Delete);
      }
      // Spaces pass into the time and date boxes only by pasting.
      for (QLineEdit* box : {editor.Text2, editor.Text3}) {
        QApplication::clipboard()->setText(box == editor.Text2 ? c.time : c.date);
        // The paste replaces the selection. A new editor comes with the clock's time and date
        // filled in, so an empty clipboard text is what clears the box in the first case.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
      }
      Click(editor.Cmd_OK);
      // A failed ASSERT leaves this callback but not the test function; the loop goes on with the
      // checks after OpenEditor.
      ASSERT_TRUE(Loaded<NewService>()) << c.name;
      QWidget* focus[] = {editor.DataCombo1, editor.Text2, editor.Text3};
      EXPECT_EQ(editor.focusWidget(), focus[c.focus]) << c.name;
      EXPECT_EQ(editor.Text2->text(), c.time) << c.name;
      EXPECT_EQ(editor.Text3->text(), c.date) << c.name;
    });
    EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Warning, c.shown)})) << c.name;
    EXPECT_EQ(ServiceRows(), QString()) << c.name;
    // Hasan is the sole driver here, so a sum of 0 means that the refused save has not marked him
    // busy.
    EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT sum(Vaziyat) FROM Driver")), QStringLiteral("0"))
        << c.name;
  }
}

TEST_F(Services, EnterInTimeDateOrListConfirms) {
  const QString hasan = AddDriver(kHasan);
  // The driver list appears twice because a key event can be sent to the combo box itself or to
  // the line edit inside it, and Enter has to confirm from both.
  const std::function<QWidget*(NewService&)> boxesOf[] = {
      [](NewService& e) -> QWidget* { return e.Text2; },
      [](NewService& e) -> QWidget* { return e.Text3; },
      [](NewService& e) -> QWidget* { return e.DataCombo1; },
      [](NewService& e) -> QWidget* { return e.DataCombo1->lineEdit(); },
  };
  for (const auto& box : boxesOf) {
    // The previous round left Hasan busy, and a busy driver is not offered, so without the UPDATE
    // there would be no entry 0 to choose.
    ws.Exec(QStringLiteral("DELETE FROM Service; UPDATE Driver SET Vaziyat=0"));
    OpenEditor(QStringLiteral("4"), [&](NewService& editor) {
      ChooseDriver(editor, 0);
      PressEnter(box(editor));
      EXPECT_FALSE(Loaded<NewService>());
    });
    // The ID is read back and not assumed to be 1, since numbering can carry on after a DELETE.
    // The table was emptied at the start of the round, so max gives the row just written.
    EXPECT_EQ(ServiceRows(),
              QStringLiteral("%1|4|%2|1405/10/01|09:05|NULL")
                  .arg(ws.Scalar(QStringLiteral("SELECT max(ServiceID) FROM Service")), kHasan));
    EXPECT_EQ(Busy(hasan), QStringLiteral("1"));
  }
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(Services, TypingIntoTheDriverListChangesNothing) {
  AddDriver(kHasan);
  AddDriver(kReza);
  OpenEditor(QStringLiteral("4"), [&](NewService& editor) {
    for (QWidget* target : {static_cast<QWidget*>(editor.DataCombo1),
                            static_cast<QWidget*>(editor.DataCombo1->lineEdit())}) {
      // The text mixes characters that the time and date boxes accept with a real driver's full
      // name, so even a name that matches an entry must not select it by typing.
      Type(target, QStringLiteral("ab 1:/") + kReza);
      QTest::keyClick(target, Qt::Key_Backspace);
      EXPECT_EQ(editor.DataCombo1->Text(), NewService::Prompt);
    }
    // The same is tried again with a driver chosen, since neither a letter nor Backspace may
    // damage a name already there. Entry 1 is Reza, the second driver added.
    ChooseDriver(editor, 1);
    EXPECT_EQ(editor.DataCombo1->Text(), kReza);
    Type(editor.DataCombo1, QStringLiteral("x"));
    QTest::keyClick(editor.DataCombo1, Qt::Key_Backspace);
    EXPECT_EQ(editor.DataCombo1->Text(), kReza);
  });
  EXPECT_EQ(ServiceRows(), QString());
}

TEST_F(Services, DeleteAsX11SendsItDeletesTheDriverText) {
  AddDriver(kHasan);
  AddDriver(kReza);
  OpenEditor(QStringLiteral("4"), [&](NewService& editor) {
    // Counts the rounds, so the combo box round deletes Hasan and the line edit round deletes
    // Reza.
    int n = 0;
    for (QWidget* target : {static_cast<QWidget*>(editor.DataCombo1),
                            static_cast<QWidget*>(editor.DataCombo1->lineEdit())}) {
      ChooseDriver(editor, n++);
      ASSERT_FALSE(editor.DataCombo1->Text().isEmpty());
      editor.DataCombo1->lineEdit()->selectAll();
      // The event is built by hand so that it carries the DEL character as its text along with the
      // key code. A filter that looked at the text alone would take it for a typed character and
      // swallow it. sendEvent delivers it at once, so the text can be checked on the next line.
      QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
      QApplication::sendEvent(target, &del);
      EXPECT_EQ(editor.DataCombo1->Text(), QString());
    }
    Click(editor.Cmd_OK);
    EXPECT_TRUE(Loaded<NewService>());
  });
  EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Warning, kPickDriver)}));
  EXPECT_EQ(ServiceRows(), QString());
}

TEST_F(Services, TimeAndDateBoxesFilterAndTheDateButtonFillsToday) {
  OpenEditor(QStringLiteral("4"), [&](NewService& editor) {
    // The letters are dropped, which leaves 10:305, and the box stops at five characters, giving
    // 10:30.
    Retype(editor.Text2, QStringLiteral("1a0:3b05"));
    EXPECT_EQ(editor.Text2->text(), QStringLiteral("10:30"));
    // Dropping x and the hyphen leaves exactly ten characters, the full length of a date.
    Retype(editor.Text3, QStringLiteral("x1405/1-0/02"));
    EXPECT_EQ(editor.Text3->text(), QStringLiteral("1405/10/02"));
    // The button replaces what was typed, 1405/10/02, with the clock's date, 1405/10/01.
    Click(editor.Cmd_GetDate);
    EXPECT_EQ(editor.Text3->text(), QStringLiteral("1405/10/01"));
  });
}

TEST_F(Services, CancelWritesNothing) {
  const QString hasan = AddDriver(kHasan);
  OpenEditor(QStringLiteral("4"), [&](NewService& editor) {
    // A driver is chosen first, so the test also shows that choosing alone does not mark him busy.
    ChooseDriver(editor, 0);
    Click(editor.Cmd_Cancel);
    EXPECT_FALSE(Loaded<NewService>());
  });
  EXPECT_EQ(ServiceRows(), QString());
  EXPECT_EQ(Busy(hasan), QStringLiteral("0"));
}

TEST_F(Services, AChosenNameOfNoDriverMarksNobodyBusy) {
  AddDriver(kHasan);
  // The service names Naser, who has no row in Driver. The editor must still show his name and
  // accept it on OK.
  const QString id = AddService(QStringLiteral("4"), kNaser, QStringLiteral("1405/09/30"),
                                QStringLiteral("08:00"));
  ServiceForm& list = ShowList();
  OnDialog<NewService>(list.Cmd_Edit, [&](NewService& editor) {
    EXPECT_EQ(editor.DataCombo1->Text(), kNaser);
    Click(editor.Cmd_OK);
  });
  EXPECT_EQ(ServiceRows(), QStringLiteral("%1|4|%2|1405/09/30|08:00|NULL").arg(id, kNaser));
  // Hasan is the only driver on file, and saving another name must leave him at 0.
  EXPECT_EQ(DriverRows(), QStringLiteral("1|%1|0").arg(kHasan));
}

TEST_F(Services, EditModeMarksTheChosenDriverBusyAndFreesNobody) {
  struct Case {
    const char* name;
    bool oldBusy;  // the service's driver before the edit
    QString back;  // the service's return time (null: none)
    int choose;    // driver to choose from the list, -1 keeps the shown name
    // The free drivers, in the order they were added. A busy driver is missing here even when the
    // edited service is his own and his name stands in the box.
    QStringList offered;
    QString drivers;     // ID|Name|Vaziyat afterwards
    QString driverName;  // the service's driver afterwards
  } cases[] = {
      {"another driver",
       true,
       QString(),
       1,
       {kHasan, kReza},
       QStringLiteral("1|%1|1\n2|%2|0\n3|%3|1").arg(kNaser, kHasan, kReza),
       kReza},
      {"an ended service keeping its driver",
       false,
       QStringLiteral("11:00"),
       -1,
       {kNaser, kHasan, kReza},
       QStringLiteral("1|%1|1\n2|%2|0\n3|%3|0").arg(kNaser, kHasan, kReza),
       kNaser},
      {"a busy driver's own service",
       true,
       QString(),
       -1,
       {kHasan, kReza},
       QStringLiteral("1|%1|1\n2|%2|0\n3|%3|0").arg(kNaser, kHasan, kReza),
       kNaser},
  };
  // In the first case Naser starts busy and entry 1 of the offered names, Reza, is chosen: Reza
  // becomes 1 and Naser stays 1. In the second, Naser starts free and is kept, so saving turns him
  // from 0 to 1 although the trip has ended. In the third he is busy already and stays so.
  for (const Case& c : cases) {
    // Clearing sqlite_sequence restarts the automatic numbering. The expected rows rely on it,
    // with drivers 1 to 3 and services 1 and 2 in each case.
    ws.Exec(
        QStringLiteral("DELETE FROM Driver; DELETE FROM Service; "
                       "DELETE FROM sqlite_sequence"));
    AddDriver(kNaser, c.oldBusy);
    AddDriver(kHasan);
    AddDriver(kReza);
    // This ended service is not the one edited; it is there to show that saving service 2 leaves
    // other rows as they were.
    AddService(QStringLiteral("3"), kHasan, QStringLiteral("1405/09/01"), QStringLiteral("07:00"),
               QStringLiteral("07:30"));
    AddService(QStringLiteral("5"), kNaser, QStringLiteral("1405/09/30"), QStringLiteral("08:15"),
               c.back);
    ServiceForm& list = ShowList();
    // Row 1 is the second service, the one with Naser, hence the CurServiceID of 2 below.
    SelectRow(list, 1);
    OnDialog<NewService>(list.Cmd_Edit, [&](NewService& editor) {
      EXPECT_EQ(Module1::ServiceMode, 2) << c.name;
      EXPECT_EQ(Module1::CurServiceID, QStringLiteral("2")) << c.name;
      // The row's values, not the clock's.
      EXPECT_EQ(editor.Text1->text(), QStringLiteral("5")) << c.name;
      EXPECT_EQ(editor.Text2->text(), QStringLiteral("08:15")) << c.name;
      EXPECT_EQ(editor.Text3->text(), QStringLiteral("1405/09/30")) << c.name;
      EXPECT_EQ(editor.DataCombo1->Text(), kNaser) << c.name;
      EXPECT_EQ(Offered(editor), c.offered) << c.name;
      if (c.choose >= 0) ChooseDriver(editor, c.choose);
      Click(editor.Cmd_OK);
      EXPECT_FALSE(Loaded<NewService>()) << c.name;
    });
    EXPECT_EQ(DriverRows(), c.drivers) << c.name;
    // The return time must survive the edit. It is tested with isNull because a default QString
    // stands for no return time, which the row shows as an unquoted NULL.
    EXPECT_EQ(ServiceRows(),
              QStringLiteral("1|3|%1|1405/09/01|07:00|'07:30'\n"
                             "2|5|%2|1405/09/30|08:15|%3")
                  .arg(kHasan, c.driverName,
                       c.back.isNull() ? QStringLiteral("NULL") : "'" + c.back + "'"))
        << c.name;
    // The list shows the change once the editor has closed.
    EXPECT_EQ(Column(list, 1), QStringList({kHasan, c.driverName})) << c.name;
    // The next round deletes the rows this list shows, so it is closed first.
    list.Unload();
  }
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(Services, StoredValuesLongerThanTheBoxesTakeAreKeptWhole) {
  AddDriver(kHasan, true);
  // Both values break the boxes' typing rules: the time has eight characters against five, and the
  // date has twelve against ten, with a space and a letter. Loading them must neither cut nor
  // filter, or a plain OK would change the stored row.
  const QString id = AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/10/01 x"),
                                QStringLiteral("09:05:33"));
  const QString before = ServiceRows();
  ServiceForm& list = ShowList();
  OnDialog<NewService>(list.Cmd_Edit, [&](NewService& editor) {
    EXPECT_EQ(editor.Text2->text(), QStringLiteral("09:05:33"));
    EXPECT_EQ(editor.Text3->text(), QStringLiteral("1405/10/01 x"));
    Click(editor.Cmd_OK);
    EXPECT_FALSE(Loaded<NewService>());
  });
  EXPECT_EQ(ServiceRows(), before);
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(Services, ALongValueCanBeEditedDownButTypingStopsAtTheLimit) {
  AddDriver(kHasan, true);
  AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/10/01"), QStringLiteral("09:05:33"));
  ServiceForm& list = ShowList();
  OnDialog<NewService>(list.Cmd_Edit, [&](NewService& editor) {
    // Moves the cursor behind the last character, so that typing adds to the end and Backspace
    // removes from there.
    QTest::keyClick(editor.Text2, Qt::Key_End);
    Type(editor.Text2, QStringLiteral("1"));
    EXPECT_EQ(editor.Text2->text(), QStringLiteral("09:05:33"));
    QTest::keyClick(editor.Text2, Qt::Key_Backspace);
    EXPECT_EQ(editor.Text2->text(), QStringLiteral("09:05:3"));
    // One Backspace leaves seven characters, still above the limit of five, so further typing is
    // refused while the rest stays uncut.
    Type(editor.Text2, QStringLiteral("12"));
    EXPECT_EQ(editor.Text2->text(), QStringLiteral("09:05:3"));
    // Typing afresh stops after five characters. The filter looks at single characters and length,
    // not at the shape of a time, so 0910: is accepted as it stands.
    Retype(editor.Text2, QStringLiteral("0910:30"));
    EXPECT_EQ(editor.Text2->text(), QStringLiteral("0910:"));
    Retype(editor.Text3, QStringLiteral("1405/10/012"));
    EXPECT_EQ(editor.Text3->text(), QStringLiteral("1405/10/01"));
  });
}

TEST_F(Services, ActivatingAGridLineEditsItsService) {
  AddService(QStringLiteral("3"), kHasan, QStringLiteral("1405/09/01"), QStringLiteral("07:00"));
  AddService(QStringLiteral("5"), kReza, QStringLiteral("1405/09/02"), QStringLiteral("08:00"));
  ServiceForm& list = ShowList();
  const std::function<void()> gestures[] = {
      [&] { DoubleClickCell(*list.DataGrid1, 1, 0); },
      [&] {
        // Up and then Down ends on row 1 whether the grid starts on row 0 or row 1, so Return acts
        // on the second service without relying on the double click before it.
        QTest::keyClick(list.DataGrid1, Qt::Key_Up);
        QTest::keyClick(list.DataGrid1, Qt::Key_Down);
        QTest::keyClick(list.DataGrid1, Qt::Key_Return);
      },
  };
  for (const auto& activate : gestures) {
    // Cleared so that the second gesture cannot pass on the ID left by the first.
    Module1::CurServiceID.clear();
    WhenShown<NewService>([&](NewService& editor) {
      EXPECT_EQ(editor.Text1->text(), QStringLiteral("5"));
      EXPECT_EQ(editor.DataCombo1->Text(), kReza);
      Click(editor.Cmd_Cancel);
    });
    // The gesture opens the modal editor, so the callback above must already be waiting.
    // Cancelling there leaves CurServiceID set, which the next line reads.
    activate();
    EXPECT_EQ(Module1::CurServiceID, QStringLiteral("2"));
  }
}

}  // namespace
