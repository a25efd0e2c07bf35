// The screens over a file that fails them and beside another desk: a bad
// sector under the lists, the dispatch and the end of a trip; and the log
// while the service editor stands open as desk_child (a real process)
// dispatches.
#include <QFileInfo>
#include <QTimer>

#include "drivers/DriverForm.h"
#include "tests/ServicesFixture.h"
#include "tests/support/DeskChild.h"
#include "tests/support/FaultVfs.h"

namespace {

class ServiceDesks : public Services {
 public:
  void SetUp() override {
    Services::SetUp();
    FaultVfs::Install();
  }
  void TearDown() override {
    FaultVfs::FailPages(ws.DatabasePath(), {});
    delete Loaded<DriverForm>();
    Services::TearDown();
  }

  // n rows in table, wide enough to fill many pages, all in the file itself.
  void Fill(const char* table, int n) {
    const QString wide = QStringLiteral("printf('%.300c', 'x')");
    const QString rows =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) ")
            .arg(n);
    const QString insert =
        QLatin1String(table) == QLatin1String("Moshtarak")
            ? QStringLiteral(
                  "INSERT INTO Moshtarak (Name, Tel, Address) SELECT 'name ' || i, "
                  "'021', %1 FROM n")
        : QLatin1String(table) == QLatin1String("Driver")
            ? QStringLiteral(
                  "INSERT INTO Driver (Name, Address, Vaziyat) SELECT 'driver ' || i, "
                  "%1, 1 FROM n")
            : QStringLiteral(
                  "INSERT INTO Service (MoshtarakCode, DriverName, ServiceDate, "
                  "GetTime, BackTime) SELECT i, %1, '1405/10/01', '08:00', '09:00' "
                  "FROM n");
    ws.Exec(rows + insert.arg(wide));
    ws.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  // From now on a page of the table's rows after its first ones cannot be read.
  void BadSectorUnder(const char* table) {
    const auto pages = FaultVfs::LeafPages(ws.DatabasePath(), QLatin1String(table));
    ASSERT_GE(pages.size(), 3u) << table;
    FaultVfs::FailPages(ws.DatabasePath(), {pages[pages.size() / 2]});
  }
  QString Unreadable() const {
    return Line(BoxKind::Error,
                kUnreadable + LeftToRight(QFileInfo(ws.DatabasePath()).absoluteFilePath()));
  }
};

TEST_F(ServiceDesks, AListWhoseReadFailsPartWayShowsTheUnreadableBox) {
  struct Case {
    const char* name;
    const char* table;
    std::function<void(ServiceDesks&)> open;
  } cases[] = {
      {"main window", "Moshtarak", [](ServiceDesks&) { ShowActive<MainForm>(); }},
      {"service list", "Service", [](ServiceDesks& t) { t.ShowList(); }},
      {"driver screen", "Driver", [](ServiceDesks&) { ShowActive<DriverForm>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(c.table, 600);
    BadSectorUnder(c.table);
    boxes.Clear();
    c.open(*this);
    EXPECT_EQ(Lines(boxes), QStringList({Unreadable()}));
    FaultVfs::FailPages(ws.DatabasePath(), {});
    delete Loaded<MainForm>();
    delete Loaded<ServiceForm>();
    delete Loaded<DriverForm>();
  }
}

TEST_F(ServiceDesks, TheSearchSaysNothingOfACodeItCouldNotLookFor) {
  ws.DropChangeLog();  // a commit elsewhere has the list read whole
  Fill("Moshtarak", 600);
  MainForm& main = ShowActive<MainForm>();
  ASSERT_EQ(main.LCount->text(), QStringLiteral("600"));
  // Another desk adds a subscriber: the search reads the list afresh, and
  // meets the bad sector.
  EXPECT_EQ(DeskChild::Run(ws.DatabasePath(), {"add", "subscriber", "Name=late"}), "added 601");
  BadSectorUnder("Moshtarak");
  Type(main.Text1, QStringLiteral("5"));
  Click(main.CmdSearch);
  EXPECT_EQ(Lines(boxes), QStringList({Unreadable()}));
}

TEST_F(ServiceDesks, ADispatchWhoseDriverCannotBeReadWritesNothing) {
  const QString hasan = AddDriver(QStringLiteral("Hasan"));
  Fill("Driver", 300);
  OpenEditor(QStringLiteral("6"), [&](NewService& editor) {
    ChooseDriver(editor, 0);
    ASSERT_EQ(editor.DataCombo1->Text(), QStringLiteral("Hasan"));
    BadSectorUnder("Driver");
    Click(editor.Cmd_OK);
  });
  EXPECT_EQ(ServiceRows(), QString());
  EXPECT_EQ(Busy(hasan), QStringLiteral("0"));
  ASSERT_FALSE(boxes.Shown().isEmpty());
  EXPECT_EQ(Lines(boxes)[0], Line(BoxKind::Error, kWriteFailed));
}

TEST_F(ServiceDesks, TheEndOfATripWhoseDriverCannotBeReadWritesNothing) {
  const QString hasan = AddDriver(QStringLiteral("Hasan"), true);
  Fill("Driver", 300);
  AddService(QStringLiteral("6"), QStringLiteral("Hasan"), QStringLiteral("1405/10/01"),
             QStringLiteral("08:00"));
  ServiceForm& list = ShowList();
  SelectRow(list, 0);
  BadSectorUnder("Driver");
  // Were the return-time screen opened, the dispatcher would type a time.
  QTimer typist;
  QObject::connect(&typist, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* end = qobject_cast<EndForm*>(w); end && end->isVisible()) {
        typist.stop();
        Retype(end->Text1, QStringLiteral("10:00"));
        Click(end->Cmd_OK);
        if (Loaded<EndForm>()) Click(end->Cmd_Cancel);
        return;
      }
  });
  typist.start(20);
  Click(list.Cmd_End);
  typist.stop();
  EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT quote(BackTime) FROM Service")),
            QStringLiteral("NULL"));
  EXPECT_EQ(Busy(hasan), QStringLiteral("1"));
  EXPECT_EQ(Lines(boxes), QStringList({Unreadable()}));
}

// The editor stands open while the other desk makes 2,000 dispatches: the log
// is folded into the file as it goes, and stays small once the editor closes.
TEST_F(ServiceDesks, AnOpenEditorKeepsNoReadThatHoldsTheLogOfAnotherDesksDispatches) {
  AddDriver(QStringLiteral("Hasan"));
  Fill("Service", 200);
  const QString log = ws.DatabasePath() + QStringLiteral("-wal");
  constexpr qint64 kKept = 8 << 20;  // the log's size limit
  DeskChild other(ws.DatabasePath(), {"serve"}, {QStringLiteral("--synchronous=NORMAL")});
  OpenEditor(QStringLiteral("6"), [&](NewService&) {
    other.Send(QStringLiteral("dispatch 2000 Hasan"));
    EXPECT_EQ(other.Answer(120'000), "dispatched 2000");
    EXPECT_LE(QFileInfo(log).size(), kKept);
  });
  ASSERT_FALSE(Loaded<NewService>());
  other.Send(QStringLiteral("dispatch 1000 Hasan"));
  EXPECT_EQ(other.Answer(120'000), "dispatched 1000");
  EXPECT_LE(QFileInfo(log).size(), kKept);
  EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT count(*) FROM Service")), QStringLiteral("3200"));
}

}  // namespace
