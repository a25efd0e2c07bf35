// The subscriber editor, opened from the main window, driven through its
// widgets.
#include <gtest/gtest.h>

#include <QTest>

#include "tests/SubscribersFixture.h"

namespace {

// ----------------------------------------------------------- the editor

TEST_F(Subscribers, NewSubscriberIsStoredThenShownWithItsCodeThenClosed) {
  SeedThree();
  MainForm& main = ShowMain();
  // An ASSERT inside the callback returns from the callback alone, so the test would carry on past
  // a failure there. This flag is set on the callback's last line, and the check after the click
  // proves that the editor opened and the whole script ran.
  bool checked = false;
  // The callback is handed over before the click that opens the editor and runs during that click.
  // Captured locals therefore have to be declared ahead of this call.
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
    // The seeded codes are 3, 7 and 12, so the next one the database gives is 13.
    EXPECT_EQ(form.Text1->text(), QStringLiteral("13"));
    EXPECT_EQ(form.Text2->text(), QStringLiteral(" حسن "));
    EXPECT_FALSE(form.Cmd_Cancel->isEnabled());
    EXPECT_TRUE(form.Saved);
    EXPECT_TRUE(form.isVisible());

    // The fields are still tested in the stored state.
    form.Text3->clear();
    Click(form.Cmd_OK);
    // The list holds every box since the test began, so a single entry also proves that the first
    // confirmation showed none.
    EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Warning, kFillAll, "Warning")}));
    EXPECT_TRUE(form.isVisible());
    // The telephone has to be filled again, or the next confirmation would stop at the same
    // warning instead of closing.
    Type(form.Text3, QStringLiteral("021 444"));

    // The second confirmation closes without writing again.
    QPointer<NewForm> alive(&form);
    Click(form.Cmd_OK);
    // The editor may already be deleted when the click returns. The null test comes first so that
    // a dead form is never dereferenced.
    EXPECT_TRUE(!alive || alive->IsUnloaded());
    checked = true;
  });
  Click(main.Button1);
  ASSERT_TRUE(checked);
  // Three seeded rows and one new one. A second insert by the closing confirmation would make it
  // 5.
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
  // Each case spoils one field and fills the other two, so the warning can be put down to that
  // field alone.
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
      // Cancel leaves the editor loaded and the next case gets the same form. Typing adds to what
      // a box holds, so the check that each box equals its case's text also relies on the boxes
      // being emptied between openings.
      Click(form.Cmd_Cancel);
    });
    Click(main.Button1);
  }
  EXPECT_EQ(ws.Scalar("SELECT COUNT(*) FROM Moshtarak"), QStringLiteral("0"));
}

TEST_F(Subscribers, BoxesTakeTheirMaximumAndTheCodeBoxNone) {
  MainForm& main = ShowMain();
  OnEditor([&](NewForm& form) {
    // A hundred letters overrun both limits, 20 for the name and telephone and 80 for the address,
    // so each size below is the limit itself.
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
  // The search box takes codes of more than three digits (test_subscriber_codes).
  Type(main.Text1, QStringLiteral("12345"));
  EXPECT_EQ(main.Text1->text(), QStringLiteral("12345"));
}

TEST_F(Subscribers, CancelDropsThePendingRowAndKeepsTheEditorLoaded) {
  MainForm& main = ShowMain();
  // A guarded pointer, because it is read after the editor has closed: it turns null if the form
  // is deleted, which the ASSERT below would catch.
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
  // One row in the result shows both that the cancelled entry was not written along with this one
  // and that the second confirmation stored nothing more.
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
    // The table was empty and the refused insert used up no code, so the first code given is 1.
    EXPECT_EQ(form.Text1->text(), QStringLiteral("1"));
    Click(form.Cmd_OK);
  });
  Click(main.Button1);
  EXPECT_EQ(ws.Rows("SELECT ID, Name, Tel, Address FROM Moshtarak"),
            QStringLiteral("1|%1|0912|تهران").arg(kAli));
}

TEST_F(Subscribers, ALockedDatabaseFailsTheStoreTheSameWay) {
  MainForm& main = ShowMain();
  // The store waits this long for the lock before it fails. The short value keeps the test quick,
  // and it is set back to 5000 at the end because it would otherwise outlast this test.
  Connection::SetBusyTimeout(200);
  // Another program holds the write lock.
  QProcess holder;
  holder.start(QStringLiteral("sqlite3"), {ws.DatabasePath()});
  ASSERT_TRUE(holder.waitForStarted());
  // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write. The SELECT
  // after it prints a line, so once output arrives the lock is known to be held and the editor's
  // store cannot slip in before it.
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
    // Typing goes on at the end of the loaded text: "0935 222" becomes "0935 222 9" when the same
    // keys are confirmed further down.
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
    // One confirmation both writes and closes when editing, whereas a new subscriber needs a
    // second one after its code is shown.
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
    // With the whole name selected, the typed text replaces it instead of being added to its end.
    form.Text2->selectAll();
    Type(form.Text2, QStringLiteral("علی"));
    Click(form.Cmd_OK);
    EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Error, kWriteFailed, "Warning !")}));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Text2->text(), QStringLiteral("علی"));
    Click(form.Cmd_Cancel);
  });
  // No row was chosen, so the edit goes to the first one, current after a read: code 3, whose name
  // is checked next.
  Click(main.Button2);
  EXPECT_EQ(ws.Scalar("SELECT Name FROM Moshtarak WHERE ID = 3"), kAli);
}

// ---------------------------------------------------------------- the look

// Every caption fits its control (no clipped text, no blank button).
TEST_F(Subscribers, CaptionsFitTheirControls) {
  SeedThree();
  MainForm& main = ShowMain();
  // Labels are checked for the screen as a whole, buttons one by one. The search for buttons goes
  // down through nested widgets, so those inside panels are covered too.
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
    // Taken between the two confirmations, the one moment when the editor shows the new code and
    // its Cancel button is disabled.
    SaveShot(form, QStringLiteral("new-stored"));
    Click(form.Cmd_OK);
  });
  Click(main.Button1);
}

}  // namespace
