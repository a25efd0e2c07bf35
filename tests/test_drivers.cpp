// The driver screen, driven through its widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPointer>
#include <QTest>

#include "drivers/DriverForm.h"
#include "shell/Clock.h"
#include "tests/support/TestSupport.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

namespace {

// Box texts are compared whole, so the blanks at their ends count; kDateRefused ends in two.
const QString kNameNeeded = QStringLiteral(" وارد کردن نام براي ذخيره کردن الزامي است ");
const QString kDateNeeded = QStringLiteral(" وارد کردن تاريخ براي ذخيره کردن الزامي است ");
const QString kDateRefused = QStringLiteral(" تاريخي را که وارد کرده ايد قابل قبول نيست  ");
const QString kBusy =
    QStringLiteral(" اين راننده در حال سرويس دادن است و امکان حذف اطلاعات آن از ليست وجود ندارد ");

const QString kHasan = QStringLiteral("حسن احمدي");
const QString kReza = QStringLiteral("رضا کريمي");

// Each test gets a new workspace and a new box script, and fills the table itself because some
// need it empty. The usual path is to seed, show the form, work its widgets, then check three
// places: the boxes shown, the state of the controls and the rows in the database.
class Drivers : public ::testing::Test {
 protected:
  // The form is deleted before ws and boxes, which go with the fixture afterwards. The posted
  // deletions are carried out here too, so no form reaches the next test.
  void TearDown() override {
    delete Loaded<DriverForm>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Two free drivers and a busy one, stored in this order.
  void SeedThree() {
    // In an empty table the records get ID 1 to 3 and appear as grid rows 0 to 2. The doubled
    // quote is SQL's way of writing O'Neil, a name that would break any statement built by plain
    // pasting. A Vaziyat of 1 marks the busy driver.
    ws.Exec(QStringLiteral(
                "INSERT INTO Driver(Name, HomeTel, Mobile, Address, Car, Date, Vaziyat) VALUES"
                "('%1', '021 111', '0912 111', 'تهران', 'پژو ۴۰۵', '1401/02/03', 0),"
                "('%2', '021 222', '0935 222', 'کرج', 'پرايد', '1402/05/06', 0),"
                "('O''Neil', '021 333', '0901 333', 'قم', 'سمند', '1403/08/09', 1)")
                .arg(kHasan, kReza));
  }

  DriverForm& Show() { return ShowActive<DriverForm>(); }

  // The browse or the edit state, as every control of the state table shows it.
  static void ExpectEditing(DriverForm& form, bool editing) {
    // The boxes are locked by being read-only, not disabled. Cmd_New, Cmd_Edit, Cmd_Del and
    // Cmd_back are open exactly when Cmd_Save and Cmd_Cancel are shut, so a form stuck between the
    // states fails here.
    for (QLineEdit* box : {form.Text1, form.Text2, form.Text3, form.Text4, form.Text5, form.Text6})
      EXPECT_EQ(box->isReadOnly(), !editing);
    for (QWidget* button : {form.Cmd_New, form.Cmd_Edit, form.Cmd_Del, form.Cmd_back})
      EXPECT_EQ(button->isEnabled(), !editing);
    EXPECT_EQ(form.Cmd_Save->isEnabled(), editing);
    EXPECT_EQ(form.Cmd_Cancel->isEnabled(), editing);
    // From here on the state makes no difference. The grid stays usable while editing, which is
    // why a Save has to cope with the current line having moved.
    EXPECT_FALSE(form.Check1->isEnabled());
    EXPECT_TRUE(form.DataGrid1->isEnabled());
    EXPECT_TRUE(form.Cmd_GetDate->isEnabled());
    EXPECT_TRUE(form.KewlButtons1->isEnabled());
  }

  // Types a driver into the open boxes.
  static void TypeDriver(DriverForm& form, const QString& name, const QString& date) {
    // Type adds to the present text, so the boxes must be empty and unlocked for these exact
    // values to result. No seeded driver has this car, which lets a test find the typed record by
    // it.
    Type(form.Text1, name);
    Type(form.Text2, QStringLiteral("021 444"));
    Type(form.Text3, QStringLiteral("0912 444"));
    Type(form.Text4, QStringLiteral("اصفهان، خيابان چهارباغ"));
    Type(form.Text5, QStringLiteral("پژو ۲۰۶ سفيد"));
    Type(form.Text6, date);
  }

  // Text1 to Text6 map to the first six columns in this order; Vaziyat has no text box and shows
  // in Check1.
  QString Stored() const {
    return ws.Rows(
        "SELECT Name, HomeTel, Mobile, Address, Car, Date, Vaziyat FROM Driver ORDER BY ID");
  }

  // Declared first and so destroyed last: the database outlives the box script.
  Workspace ws;
  ScriptedBoxes boxes;
};

// ------------------------------------------------------------- list and load

TEST_F(Drivers, LoadListsEveryDriverWithTheFirstCurrentInTheBrowseState) {
  SeedThree();
  DriverForm& form = Show();
  EXPECT_EQ(form.DataGrid1->model()->rowCount(), 3);
  // Column 1 holds the name, and row 2 is the driver with the quote in it.
  EXPECT_EQ(form.DataGrid1->model()->data(form.DataGrid1->model()->index(2, 1)).toString(),
            QStringLiteral("O'Neil"));
  EXPECT_EQ(form.Text1->text(), kHasan);
  EXPECT_EQ(form.Text5->text(), QStringLiteral("پژو ۴۰۵"));
  EXPECT_EQ(form.Text6->text(), QStringLiteral("1401/02/03"));
  EXPECT_FALSE(form.Check1->isChecked());
  ExpectEditing(form, false);

  // Typing into a locked box changes nothing.
  Type(form.Text1, QStringLiteral("x"));
  EXPECT_EQ(form.Text1->text(), kHasan);

  // The grid moves the current driver; the boxes and the check box follow.
  SelectRow(form, 2);
  EXPECT_EQ(form.Text1->text(), QStringLiteral("O'Neil"));
  EXPECT_TRUE(form.Check1->isChecked());
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(Drivers, AnEmptyTableMakesEditAndDeleteSilentAndNewWorks) {
  DriverForm& form = Show();
  EXPECT_EQ(form.DataGrid1->model()->rowCount(), 0);
  // With no current record both buttons must do nothing at all: no box, no question and no change
  // of state.
  Click(form.Cmd_Edit);
  Click(form.Cmd_Del);
  EXPECT_TRUE(boxes.Shown().isEmpty());
  ExpectEditing(form, false);

  Click(form.Cmd_New);
  ExpectEditing(form, true);
  // The form's own focusWidget() is asked, which gives the focus within this window even if
  // another window is active.
  EXPECT_EQ(form.focusWidget(), form.Text1);
  TypeDriver(form, kHasan, QStringLiteral("1405/10/01"));
  Click(form.Cmd_Save);
  EXPECT_TRUE(boxes.Shown().isEmpty());
  ExpectEditing(form, false);
  // Stored as typed; Vaziyat comes from the column's default.
  EXPECT_EQ(Stored(), kHasan + QStringLiteral("|021 444|0912 444|اصفهان، خيابان چهارباغ|پژو ۲۰۶ "
                                              "سفيد|1405/10/01|0"));
  EXPECT_EQ(form.DataGrid1->model()->rowCount(), 1);
  EXPECT_EQ(form.DataGrid1->model()->data(form.DataGrid1->model()->index(0, 1)).toString(), kHasan);
  EXPECT_FALSE(form.Check1->isChecked());
}

TEST_F(Drivers, AnUnreadableListIsTold) {
  // Built after the fixture's own workspace, so that the form opens with no database to read.
  Workspace bare(false);  // no database file
  DriverForm& form = Show();
  // An ASSERT, because the lines below index the first box and must not run when there is none.
  ASSERT_EQ(boxes.Shown().size(), 1);
  EXPECT_EQ(boxes.Shown()[0].kind, BoxKind::Error);
  // Just the beginning is compared; whatever follows it in the box is left open.
  EXPECT_TRUE(boxes.Shown()[0].text.startsWith(kUnreadable));
  EXPECT_EQ(boxes.Shown()[0].title, kWarning);
  EXPECT_EQ(form.DataGrid1->model()->rowCount(), 0);
}

// ----------------------------------------------------------------- new, save

TEST_F(Drivers, SaveKeepsTheSavedDriverCurrentAndNewOnesLast) {
  SeedThree();
  DriverForm& form = Show();
  Click(form.Cmd_New);
  EXPECT_EQ(form.Text1->text(), QString());
  // The blank line is in the grid as soon as New is pressed, before anything is stored: three
  // drivers give four rows.
  EXPECT_EQ(form.DataGrid1->model()->rowCount(), 4);
  // Trimmed, this name equals a seeded one, so a check for duplicates or a trim on the way to the
  // database would show up below.
  TypeDriver(form, QStringLiteral("  ") + kReza + QStringLiteral(" "),
             QStringLiteral("1405/10/01"));
  Click(form.Cmd_Save);
  EXPECT_TRUE(boxes.Shown().isEmpty());
  // Two drivers of one name are both kept, the name as typed, spaces included.
  EXPECT_EQ(ws.Scalar("SELECT count(*) FROM Driver WHERE trim(Name) = '" + kReza + "'"), "2");
  // Descending order puts the newest record first, and Scalar's value is the name just saved.
  EXPECT_EQ(ws.Scalar("SELECT Name FROM Driver ORDER BY ID DESC"),
            QStringLiteral("  ") + kReza + QStringLiteral(" "));
  // The new driver has to be current in the record source, in the grid and in the boxes alike.
  EXPECT_EQ(form.Adodc1.CurrentRow(), 3);
  EXPECT_EQ(form.DataGrid1->currentIndex().row(), 3);
  EXPECT_EQ(form.Text1->text(), QStringLiteral("  ") + kReza + QStringLiteral(" "));
}

TEST_F(Drivers, SaveAfterNewWritesTheNewDriverWhicheverLineWasClickedSince) {
  SeedThree();
  DriverForm& form = Show();
  Click(form.Cmd_New);
  TypeDriver(form, QStringLiteral("تازه"), QStringLiteral("1405/10/01"));
  // The click leaves the unsaved line at row 3 and makes a stored driver current. Save must still
  // insert the new one, leave row 1 as it was and return to row 3.
  SelectRow(form, 1);
  Click(form.Cmd_Save);
  EXPECT_TRUE(boxes.Shown().isEmpty());
  ExpectEditing(form, false);
  EXPECT_EQ(ws.Rows("SELECT Name, Address, Date FROM Driver ORDER BY ID"),
            kHasan + "|تهران|1401/02/03\n" + kReza + "|کرج|1402/05/06\nO'Neil|قم|1403/08/09\n" +
                "تازه|اصفهان، خيابان چهارباغ|1405/10/01");
  EXPECT_EQ(form.Adodc1.CurrentRow(), 3);
  EXPECT_EQ(form.Text1->text(), QStringLiteral("تازه"));
}

// Each case leaves the screen editing with the box named by focus holding the
// focus, after exactly one box, and writes nothing.
struct RefusedSave {
  const char* name;
  QString typedName;
  QString pastedDate;  // pasted: the date box's filter keeps blanks and letters out of typing
  // A missing value brings a warning, a date that cannot be accepted an error.
  BoxKind kind;
  QString text;
  int focus;  // 1: Text1, 6: Text6
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure message;
// without it the struct would appear as raw bytes.
void PrintTo(const RefusedSave& c, std::ostream* out) { *out << c.name; }

// WithParamInterface is added to the existing fixture because TestWithParam would bring in a
// second ::testing::Test base.
class RefusedSaves : public Drivers, public ::testing::WithParamInterface<RefusedSave> {};

TEST_P(RefusedSaves, StayInTheEditStateWithTheFocusOnTheBox) {
  const RefusedSave& c = GetParam();
  SeedThree();
  DriverForm& form = Show();
  Click(form.Cmd_New);
  Type(form.Text1, c.typedName);
  QApplication::clipboard()->setText(c.pastedDate);
  QTest::keyClick(form.Text6, Qt::Key_V, Qt::ControlModifier);
  // Proves that the paste got past the typing filter. If it were altered on the way, the refusal
  // below would be for a different date than the case names.
  ASSERT_EQ(form.Text6->text(), c.pastedDate);
  Click(form.Cmd_Save);
  EXPECT_EQ(Lines(boxes), QStringList{Line(c.kind, c.text, kWarning)});
  // The focus shows which check fired, and so the order: with both name and date missing, the name
  // is told and the date is not mentioned.
  EXPECT_EQ(form.focusWidget(), c.focus == 1 ? form.Text1 : form.Text6);
  ExpectEditing(form, true);
  EXPECT_EQ(ws.Scalar("SELECT count(*) FROM Driver"), "3");
  EXPECT_EQ(form.Text1->text(), c.typedName);
}

// The date cases fail for different reasons. 1405/13/01 has the right shape but no such month;
// 1405/10/4 is one character short. The blank, eight digits' worth of date cut to seven and two
// slashes of " 1405/10/0" make exactly ten characters, so a check of length alone would let it
// through. The names become part of the test names and must stay alphanumeric and unique.
INSTANTIATE_TEST_SUITE_P(
    Drivers, RefusedSaves,
    ::testing::Values(RefusedSave{"NameOfSpaces", QStringLiteral("   "),
                                  QStringLiteral("1405/10/01"), BoxKind::Warning, kNameNeeded, 1},
                      RefusedSave{"NoNameBeforeNoDate", QString(), QString(), BoxKind::Warning,
                                  kNameNeeded, 1},
                      RefusedSave{"DateOfSpaces", kHasan, QStringLiteral("   "), BoxKind::Warning,
                                  kDateNeeded, 6},
                      RefusedSave{"MonthThirteen", kHasan, QStringLiteral("1405/13/01"),
                                  BoxKind::Error, kDateRefused, 6},
                      RefusedSave{"DayOfOneDigit", kHasan, QStringLiteral("1405/10/4"),
                                  BoxKind::Error, kDateRefused, 6},
                      RefusedSave{"BlankInFront", kHasan, QStringLiteral(" 1405/10/0"),
                                  BoxKind::Error, kDateRefused, 6}),
    [](const ::testing::TestParamInfo<RefusedSave>& info) { return std::string(info.param.name); });

TEST_F(Drivers, TheDateBoxTakesDigitsAndSlashesAndPersianDigitsAsLatin) {
  DriverForm& form = Show();
  Click(form.Cmd_New);
  // Of these characters the filter drops a, -, ب, the blank, the dot and x. The Persian digits
  // turn into Latin ones, which leaves 1405/10/01, exactly the ten the box takes.
  Type(form.Text6, QStringLiteral("۱۴۰۵/۱۰a-/۰۱ب .x"));
  EXPECT_EQ(form.Text6->text(), QStringLiteral("1405/10/01"));
  // Enter is no command here: no box, still editing, nothing written.
  PressEnter(form.Text6);
  EXPECT_TRUE(boxes.Shown().isEmpty());
  ExpectEditing(form, true);
  EXPECT_EQ(ws.Scalar("SELECT count(*) FROM Driver"), "0");
  // At most ten characters.
  Type(form.Text6, QStringLiteral("99"));
  EXPECT_EQ(form.Text6->text(), QStringLiteral("1405/10/01"));
  // The name box stops at 20: of the 25 letters typed, the last five are lost.
  Type(form.Text1, QString(25, QChar(u'ا')));
  EXPECT_EQ(form.Text1->text().size(), 20);
}

TEST_F(Drivers, CancelAfterNewWritesNothingAndShowsTheFirstDriver) {
  SeedThree();
  DriverForm& form = Show();
  // Starting from the second driver tells the two outcomes apart: Cancel goes to the first driver,
  // not back to the one that was current before New.
  SelectRow(form, 1);
  Click(form.Cmd_New);
  TypeDriver(form, QStringLiteral("تازه"), QStringLiteral("1405/10/01"));
  Click(form.Cmd_Cancel);
  ExpectEditing(form, false);
  EXPECT_EQ(form.Text1->text(), kHasan);
  // The blank line that New added is gone again, from four rows back to three.
  EXPECT_EQ(form.DataGrid1->model()->rowCount(), 3);
  EXPECT_EQ(ws.Scalar("SELECT count(*) FROM Driver"), "3");
}

TEST_F(Drivers, EditWritesTheChangedFieldsOfTheCurrentDriverOnly) {
  SeedThree();
  DriverForm& form = Show();
  SelectRow(form, 1);
  Click(form.Cmd_Edit);
  ExpectEditing(form, true);
  EXPECT_EQ(form.focusWidget(), form.Text1);
  // Cleared first, since typing would otherwise continue the stored number.
  form.Text3->clear();
  Type(form.Text3, QStringLiteral("0936 999"));
  Click(form.Cmd_Save);
  ExpectEditing(form, false);
  EXPECT_EQ(form.Text1->text(), kReza);  // no re-read: the saved driver stays current
  // All three records are read, so a write that reached a neighbour, or touched the name, would be
  // seen.
  EXPECT_EQ(ws.Rows("SELECT Name, Mobile FROM Driver ORDER BY ID"),
            kHasan + "|0912 111\n" + kReza + "|0936 999\nO'Neil|0901 333");
}

TEST_F(Drivers, StoredValuesLongerThanTheBoxesTakeAreShownAndSavedWhole) {
  // Twenty-five letters are more than the 20 that typing allows. A QLineEdit with a maxLength also
  // cuts text set from code, so loading such a record through that limit would shorten it and the
  // next Save would store the loss.
  const QString name(25, QChar(0x0645));
  const QString address(90, QChar(0x0627));
  ws.Exec(QStringLiteral("INSERT INTO Driver(Name, Address, Date, Vaziyat) VALUES "
                         "('%1', '%2', '1401/02/03', 0)")
              .arg(name, address));
  DriverForm& form = Show();
  EXPECT_EQ(form.Text1->text(), name);
  EXPECT_EQ(form.Text4->text(), address);
  Click(form.Cmd_Edit);
  Type(form.Text3, QStringLiteral("0912"));
  // The box is over its limit already, so this letter must be refused without cutting the 25 that
  // are there. The mobile number typed before it gives Save a real change to write.
  Type(form.Text1, QStringLiteral("x"));
  Click(form.Cmd_Save);
  EXPECT_TRUE(boxes.Shown().isEmpty());
  EXPECT_EQ(ws.Rows("SELECT Name, Mobile, Address, Date FROM Driver"),
            name + "|0912|" + address + "|1401/02/03");
}

TEST_F(Drivers, TheDateButtonFillsTodayInEitherState) {
  // Fixed before the form is used, so that the expected text and the button's text cannot fall on
  // two sides of midnight.
  Clock::SetFixed(QDateTime(QDate(2026, 12, 22), QTime(9, 5)));
  const QString today = Clock::DateText();
  SeedThree();
  DriverForm& form = Show();

  // New: the button's date passes the date check and is saved.
  Click(form.Cmd_New);
  Type(form.Text1, QStringLiteral("تازه"));
  Click(form.Cmd_GetDate);
  EXPECT_EQ(form.Text6->text(), today);
  Click(form.Cmd_Save);
  EXPECT_TRUE(boxes.Shown().isEmpty());
  EXPECT_EQ(ws.Scalar("SELECT Date FROM Driver WHERE Name = 'تازه'"), today);

  // Browse: a pending change, dropped by Edit then Cancel ...
  SelectRow(form, 0);
  Click(form.Cmd_GetDate);
  EXPECT_EQ(form.Text6->text(), today);
  // Edit must keep the date put in while browsing; it is Cancel that drops it and shows the stored
  // one again.
  Click(form.Cmd_Edit);
  Click(form.Cmd_Cancel);
  EXPECT_EQ(form.Text6->text(), QStringLiteral("1401/02/03"));
  EXPECT_EQ(ws.Scalar("SELECT Date FROM Driver WHERE ID = 1"), "1401/02/03");
  // ... and written by Edit then Save.
  Click(form.Cmd_GetDate);
  // The same date again, but this time Save ends the edit, so the change made before Edit reaches
  // the table.
  Click(form.Cmd_Edit);
  Click(form.Cmd_Save);
  EXPECT_EQ(ws.Scalar("SELECT Date FROM Driver WHERE ID = 1"), today);
}

TEST_F(Drivers, TheCheckBoxRefusesClicks) {
  SeedThree();
  DriverForm& form = Show();
  // The first pass is in the browse state; the second presses Edit and tries again, as unlocking
  // the text boxes must not unlock this one.
  for (bool editing : {false, true}) {
    if (editing) Click(form.Cmd_Edit);
    QTest::mouseClick(form.Check1, Qt::LeftButton, {}, QPoint(form.Check1->width() - 8, 10));
    QTest::keyClick(form.Check1, Qt::Key_Space);
    EXPECT_FALSE(form.Check1->isChecked());
  }
  // Saving straight after the attempts shows that no hidden change of Vaziyat was waiting to be
  // written.
  Click(form.Cmd_Save);
  EXPECT_EQ(ws.Scalar("SELECT Vaziyat FROM Driver WHERE ID = 1"), "0");
}

// ------------------------------------------------------------------- delete

struct DeleteCase {
  const char* name;
  BoxAnswer answer;
  // The names are joined by line feeds, the form in which ws.Rows gives them.
  QString left;  // names left, in order
};

void PrintTo(const DeleteCase& c, std::ostream* out) { *out << c.name; }

class Deletes : public Drivers, public ::testing::WithParamInterface<DeleteCase> {};

// The second driver is free, so Delete gets as far as the question. Either answer must leave the
// table, the grid and the boxes in agreement.
TEST_P(Deletes, AskFirstAndOnlyYesDeletes) {
  const DeleteCase& c = GetParam();
  SeedThree();
  DriverForm& form = Show();
  SelectRow(form, 1);
  // The answer has to be in place before the click, because the question is asked and answered
  // while the click is being handled.
  boxes.Answer(c.answer);
  Click(form.Cmd_Del);
  EXPECT_EQ(Lines(boxes),
            QStringList{Line(BoxKind::Question, kDeleteQuestion, QStringLiteral("Delete Driver"))});
  EXPECT_EQ(ws.Rows("SELECT Name FROM Driver ORDER BY ID"), c.left);
  // One name more than there are line feeds: Yes leaves one feed and two rows, No leaves two feeds
  // and three rows. The sum would be wrong for an empty list.
  EXPECT_EQ(form.DataGrid1->model()->rowCount(), c.left.count('\n') + 1);
  // After a deletion the first driver becomes current; after No the selection does not move.
  EXPECT_EQ(form.Text1->text(), c.answer == BoxAnswer::Yes ? kHasan : kReza);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, Deletes,
    ::testing::Values(DeleteCase{"Yes", BoxAnswer::Yes, kHasan + "\nO'Neil"},
                      DeleteCase{"No", BoxAnswer::No, kHasan + "\n" + kReza + "\nO'Neil"}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

TEST_F(Drivers, ABusyDriverIsNotDeletedButCanBeRenamed) {
  SeedThree();
  DriverForm& form = Show();
  SelectRow(form, 2);
  // The refusal comes before any question, so the one box expected is the error.
  Click(form.Cmd_Del);
  EXPECT_EQ(Lines(boxes), QStringList{Line(BoxKind::Error, kBusy, kWarning)});
  EXPECT_EQ(ws.Scalar("SELECT count(*) FROM Driver"), "3");
  EXPECT_EQ(form.DataGrid1->model()->rowCount(), 3);

  Click(form.Cmd_Edit);
  // With the text selected, typing replaces it. The new name also has a quote, so the update must
  // carry it through as well.
  form.Text1->selectAll();
  Type(form.Text1, QStringLiteral("O'Neill"));
  Click(form.Cmd_Save);
  // Vaziyat is still 1: renaming a driver does not free him.
  EXPECT_EQ(ws.Rows("SELECT Name, Vaziyat FROM Driver WHERE ID = 3"), "O'Neill|1");
  ExpectEditing(form, false);
}

TEST_F(Drivers, ARefusedDeleteSaysSoAndKeepsTheDriver) {
  SeedThree();
  // Refusing at the database lets the form's own checks pass, so the failure comes from the write
  // itself.
  ws.Refuse(QStringLiteral("DELETE ON Driver"));
  DriverForm& form = Show();
  SelectRow(form, 1);
  Click(form.Cmd_Del);
  // No answer is scripted here, yet the failed write follows the question, so an unscripted
  // question counts as Yes.
  EXPECT_EQ(Lines(boxes),
            (QStringList{Line(BoxKind::Question, kDeleteQuestion, QStringLiteral("Delete Driver")),
                         Line(BoxKind::Error, kWriteFailed, kWarning)}));
  EXPECT_EQ(ws.Scalar("SELECT count(*) FROM Driver"), "3");
  // The line must stay in the grid too; taking it out before the database agreed would make the
  // two differ.
  EXPECT_EQ(form.DataGrid1->model()->rowCount(), 3);
  EXPECT_EQ(form.Text1->text(), kReza);
}

// ----------------------------------------------------------- failed writes

struct FailedSave {
  const char* name;
  // Has to match isNew: saving a new driver inserts and saving an edited one updates, and the
  // other pairing would refuse nothing.
  const char* trigger;  // INSERT or UPDATE
  bool isNew;
};

void PrintTo(const FailedSave& c, std::ostream* out) { *out << c.name; }

class FailedSaves : public Drivers, public ::testing::WithParamInterface<FailedSave> {};

// The same promise for both kinds of write: a failed Save loses no typing and can simply be
// pressed again.
TEST_P(FailedSaves, SayItAndKeepTheEditStateWithWhatWasTyped) {
  const FailedSave& c = GetParam();
  SeedThree();
  ws.Refuse(QLatin1String(c.trigger) + QStringLiteral(" ON Driver"));
  DriverForm& form = Show();
  // Taken before any change, for comparing the whole table after the refusal.
  const QString before = Stored();
  Click(c.isNew ? form.Cmd_New : form.Cmd_Edit);
  // New opens with empty boxes, but Edit shows the stored values, and TypeDriver would add to
  // them.
  if (!c.isNew)
    for (QLineEdit* box : {form.Text1, form.Text2, form.Text3, form.Text4, form.Text5, form.Text6})
      box->clear();
  TypeDriver(form, kReza, QStringLiteral("1405/10/01"));
  Click(form.Cmd_Save);
  EXPECT_EQ(Lines(boxes), QStringList{Line(BoxKind::Error, kWriteFailed, kWarning)});
  ExpectEditing(form, true);
  EXPECT_EQ(form.Text1->text(), kReza);
  EXPECT_EQ(form.Text5->text(), QStringLiteral("پژو ۲۰۶ سفيد"));
  EXPECT_EQ(form.Text6->text(), QStringLiteral("1405/10/01"));
  EXPECT_EQ(Stored(), before);

  // Once the database takes it, the same Save stores what was typed.
  ws.Allow();
  // Nothing is typed again between the two attempts, so what is stored now must come from what the
  // form kept.
  Click(form.Cmd_Save);
  ExpectEditing(form, false);
  // Exactly one record has the typed car, so the failed attempt left nothing behind and the retry
  // did not store it twice.
  EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT count(*) FROM Driver WHERE Car = 'پژو ۲۰۶ سفيد'")),
            "1");
  // Three seeded drivers plus the new one make 4; an edit must leave 3, as it may not turn into an
  // insert.
  EXPECT_EQ(ws.Scalar("SELECT count(*) FROM Driver"), c.isNew ? "4" : "3");
}

INSTANTIATE_TEST_SUITE_P(Drivers, FailedSaves,
                         ::testing::Values(FailedSave{"NewDriver", "INSERT", true},
                                           FailedSave{"EditedDriver", "UPDATE", false}),
                         [](const ::testing::TestParamInfo<FailedSave>& info) {
                           // Used as the last part of the test's name, so it is limited to
                           // letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// ------------------------------------------------------------------- closing

TEST_F(Drivers, BackAndTheCloseBoxUnloadAndTheNextOpeningIsFresh) {
  // The first pass leaves by Back, the second by the close box in the middle of an edit. Both have
  // unsaved changes, and both must drop them without asking.
  SeedThree();
  for (bool closeBox : {false, true}) {
    DriverForm& form = Show();
    // A QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching the form.
    QPointer<DriverForm> old(&form);
    SelectRow(form, 1);
    Click(form.Cmd_Edit);
    Type(form.Text1, QStringLiteral(" تغيير"));
    if (closeBox) {
      form.close();
    } else {
      // Back works in the browse state, where a date put in is still unsaved.
      Click(form.Cmd_Cancel);
      Click(form.Cmd_GetDate);
      Click(form.Cmd_back);
    }
    // The form counts as unloaded at once, even while its deletion may still be waiting in the
    // event queue; the next line carries that out.
    EXPECT_EQ(Loaded<DriverForm>(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    DriverForm& fresh = Show();
    ExpectEditing(fresh, false);
    EXPECT_EQ(fresh.Text1->text(), kHasan);
    // Neither the typed name nor a date put in before leaving may have reached the second driver's
    // record.
    EXPECT_EQ(ws.Rows("SELECT Name, Date FROM Driver WHERE ID = 2"), kReza + "|1402/05/06");
    // Ends the second form as well, so that the next pass opens its own and not this one.
    fresh.Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

// ---------------------------------------------------------------- the look

TEST_F(Drivers, CaptionsFitAndPicturesShow) {
  // Seeded so that the grid and boxes hold real text when the layout is measured and the pictures
  // are saved.
  SeedThree();
  DriverForm& form = Show();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("  ليست راننده هاي آژانس"));
  EXPECT_EQ(form.size(), QSize(Twips(8055), Twips(4815)));
  ExpectLabelsFit(form);
  for (ColourButton* button :
       {form.Cmd_Cancel, form.Cmd_New, form.Cmd_Edit, form.Cmd_Del, form.Cmd_Save, form.Cmd_back}) {
    // An icon whose picture did not load gives a null pixmap, which would otherwise just show as a
    // button without one.
    EXPECT_FALSE(button->icon().pixmap(16).isNull());
    ExpectCaptionFits(*button);
  }
  // The size hint includes the caption, so a hint wider than the box means that the text would be
  // cut.
  EXPECT_LE(form.Check1->sizeHint().width(), form.Check1->width());
  QHeaderView* header = form.DataGrid1->horizontalHeader();
  EXPECT_EQ(header->sectionSize(0), Twips(480));
  EXPECT_EQ(header->sectionSize(1), Twips(1320));

  SaveShot(form, QStringLiteral("drivers-browse"));
  // The second picture is taken with the boxes filled and the edit buttons open, the state that
  // differs most from the first.
  Click(form.Cmd_New);
  TypeDriver(form, kReza, QStringLiteral("1405/10/01"));
  SaveShot(form, QStringLiteral("drivers-edit"));
}

}  // namespace
