// The driver screen's edits of more than one line: what the grid shows after
// Save is what the database holds.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <functional>

#include "drivers/DriverForm.h"
#include "shell/Clock.h"
#include "tests/support/TestSupport.h"
#include "widgets/MessageBox.h"

namespace {

// These names are both seed data and expected cells, so the tests compare them letter by letter
// with what the database and the grid return.
const QString kHasan = QStringLiteral("حسن احمدي");
const QString kReza = QStringLiteral("رضا کريمي");
const QString kNameNeeded = QStringLiteral(" وارد کردن نام براي ذخيره کردن الزامي است ");

// Two free drivers are stored before each test, so grid rows 0 and 1 are the records with ID 1 and
// 2. The tests change both through the widgets, press Save once and compare the table with the
// grid.
class DriverEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixed clock makes the date button's text predictable: 22 December 2026 is 1405/10/01 in
    // the Persian calendar.
    Clock::SetFixed(QDateTime(QDate(2026, 12, 22), QTime(9, 5)));
    ws.Exec(QStringLiteral("INSERT INTO Driver(Name, Mobile, Date, Vaziyat) VALUES"
                           "('%1', '0912 111', '1401/02/03', 0),"
                           "('%2', '0935 222', '1402/05/06', 0)")
                .arg(kHasan, kReza));
  }
  // Runs before the members are destroyed, so a form left open by a failed test goes while its
  // workspace still exists. Deleting null does nothing.
  void TearDown() override {
    delete Loaded<DriverForm>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QString Stored() const { return ws.Rows("SELECT Name, Mobile, Date FROM Driver ORDER BY ID"); }
  // The grid's lines in the same form.
  static QString Listed(const DriverForm& form) {
    // Cells are joined by | and lines by a line feed, as in Stored(), so one expected string
    // serves both.
    const QAbstractItemModel& model = *form.DataGrid1->model();
    const int columns[] = {1, 3, 6};  // Name, Mobile, Date
    QStringList lines;
    for (int row = 0; row < model.rowCount(); ++row) {
      QStringList cells;
      for (int column : columns) cells << model.data(model.index(row, column)).toString();
      lines << cells.join('|');
    }
    return lines.join('\n');
  }

  Workspace ws;
  ScriptedBoxes boxes;
};

// Type adds to what the box holds, so the old text has to go first; otherwise "0912 999" would end
// up behind "0912 111".
void Retype(QLineEdit* box, const QString& text) {
  box->clear();
  Type(box, text);
}

TEST_F(DriverEdits, SaveWritesEveryChangedLineNotOnlyTheCurrentOne) {
  const QString today = QStringLiteral("1405/10/01");
  struct Case {
    const char* name;
    std::function<void(DriverForm&)> act;  // ends in the edit state, before Save
    QString stored;                        // Name|Mobile|Date afterwards
  } cases[] = {
      {"renamed, then another line clicked",
       [](DriverForm& form) {
         Click(form.Cmd_Edit);
         Retype(form.Text1, QStringLiteral("حسن"));
         SelectRow(form, 1);
       },
       QStringLiteral("حسن|0912 111|1401/02/03\n%1|0935 222|1402/05/06").arg(kReza)},
      {"the date button in browse, then Edit on another line",
       [](DriverForm& form) {
         Click(form.Cmd_GetDate);
         SelectRow(form, 1);
         Click(form.Cmd_Edit);
       },
       QStringLiteral("%1|0912 111|%3\n%2|0935 222|1402/05/06").arg(kHasan, kReza, today)},
      {"typed on two lines",
       [](DriverForm& form) {
         Click(form.Cmd_Edit);
         Retype(form.Text3, QStringLiteral("0912 999"));
         SelectRow(form, 1);
         Retype(form.Text3, QStringLiteral("0935 999"));
       },
       QStringLiteral("%1|0912 999|1401/02/03\n%2|0935 999|1402/05/06").arg(kHasan, kReza)},
  };
  for (const Case& c : cases) {
    // The cases share one database, so both records are put back before the next form reads them.
    ws.Exec(QStringLiteral("UPDATE Driver SET Name='%1', Mobile='0912 111', Date='1401/02/03' "
                           "WHERE ID=1; UPDATE Driver SET Name='%2', Mobile='0935 222', "
                           "Date='1402/05/06' WHERE ID=2")
                .arg(kHasan, kReza));
    DriverForm& form = ShowActive<DriverForm>();
    c.act(form);
    Click(form.Cmd_Save);
    EXPECT_TRUE(boxes.Shown().isEmpty()) << c.name;
    EXPECT_FALSE(form.Cmd_Save->isEnabled()) << c.name;  // back to browse
    EXPECT_EQ(Stored(), c.stored) << c.name;
    EXPECT_EQ(Listed(form), c.stored) << c.name;
    // The line that was current when Save was pressed stays current.
    EXPECT_EQ(form.Adodc1.CurrentRow(), 1) << c.name;
    EXPECT_TRUE(form.Adodc1.ChangedRows().empty()) << c.name;
    form.Unload();
    // Carries out deferred deletions now, so that the next case starts with a form of its own; the
    // reference must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// A changed line that fails a check is shown with its box; nothing is written.
TEST_F(DriverEdits, AChangedLineThatFailsItsCheckIsShownAndNothingIsWritten) {
  const QString before = Stored();
  DriverForm& form = ShowActive<DriverForm>();
  Click(form.Cmd_Edit);
  // Two blanks count as no name, although the box is not empty.
  Retype(form.Text1, QStringLiteral("  "));
  SelectRow(form, 1);
  Retype(form.Text3, QStringLiteral("0935 999"));
  Click(form.Cmd_Save);
  EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Warning, kNameNeeded)}));
  EXPECT_EQ(form.Adodc1.CurrentRow(), 0);
  EXPECT_EQ(form.DataGrid1->currentIndex().row(), 0);
  EXPECT_EQ(QApplication::focusWidget(), form.Text1);
  EXPECT_TRUE(form.Cmd_Save->isEnabled());
  EXPECT_EQ(Stored(), before);

  // Put right, both lines are written by one Save.
  Type(form.Text1, QStringLiteral("حسن"));
  // The two blanks are still in the box and the typing lands behind them, so the name passes and
  // is stored with them.
  Click(form.Cmd_Save);
  EXPECT_EQ(Stored(),
            QStringLiteral("  حسن|0912 111|1401/02/03\n%1|0935 999|1402/05/06").arg(kReza));
}

// A refused write of one of them writes none of them and keeps both changes.
TEST_F(DriverEdits, ARefusedWriteOfOneLineWritesNoneAndKeepsTheChanges) {
  const QString before = Stored();
  // ABORT undoes just the statement that hit it. For the table to stay as it was, an update of ID
  // 1 made earlier in the same Save must be rolled back too.
  ws.Exec(
      QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Driver WHEN NEW.ID = 2 "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  DriverForm& form = ShowActive<DriverForm>();
  Click(form.Cmd_Edit);
  Retype(form.Text3, QStringLiteral("0912 999"));
  SelectRow(form, 1);
  Retype(form.Text3, QStringLiteral("0935 999"));
  Click(form.Cmd_Save);
  EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Error, kWriteFailed)}));
  EXPECT_EQ(Stored(), before);
  EXPECT_TRUE(form.Cmd_Save->isEnabled());
  EXPECT_EQ(form.Adodc1.ChangedRows(), std::vector<int>({0, 1}));
  ws.Exec(QStringLiteral("DROP TRIGGER refuse"));
  // Nothing is retyped: both lines are still marked as changed, so this Save has all it needs.
  Click(form.Cmd_Save);
  EXPECT_EQ(Stored(),
            QStringLiteral("%1|0912 999|1401/02/03\n%2|0935 999|1402/05/06").arg(kHasan, kReza));
}

}  // namespace
