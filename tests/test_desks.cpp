// Two desks on one database: what another desk wrote between this desk's read
// and its confirm is found by the write itself, and the screen says why it
// did not do what was asked. Each test runs on the SQLite file and on a
// PostgreSQL server, the other desk a process of its own (desk_child).
#include <QCollator>
#include <QScrollBar>
#include <QSignalSpy>
#include <thread>

#include "drivers/DriverForm.h"
#include "subscribers/NewForm.h"
#include "tests/ServicesFixture.h"
#include "tests/support/DeskChild.h"
#include "tests/support/Engines.h"
#include "tests/support/PgServer.h"

namespace {

const QString kSent = QStringLiteral(" اين راننده هم اکنون براي سرويس ديگري اعزام شده است ");
const QString kBusy =
    QStringLiteral(" اين راننده در حال سرويس دادن است و امکان حذف اطلاعات آن از ليست وجود ندارد ");

// This desk's screens and the other desk on one database, the file or the
// server (server_, set before SetUp).
class TwoDesks : public Services {
 public:
  void SetUp() override {
    Services::SetUp();
    if (server_) ws.UseServer();
  }
  void TearDown() override {
    delete Loaded<DriverForm>();
    delete Loaded<NewForm>();
    Services::TearDown();
  }

  // What the other desk does, in a process of its own, each as its screens
  // write it.
  void OtherDesk(const QStringList& command) {
    const QString answer = DeskChild::Run(ws.Database(), command);
    ASSERT_FALSE(answer.contains(QStringLiteral("failed"))) << answer.toStdString();
  }
  void OtherDeskSends(const QString& driver) {
    OtherDesk({QStringLiteral("dispatch"), QStringLiteral("1"), driver, QStringLiteral("9")});
  }
  void OtherDeskEnds(const QString& service, const QString& driver) {
    OtherDesk({QStringLiteral("end"), service, driver, QStringLiteral("09:30")});
  }
  void OtherDeskDeletes(const QString& table, const QString& key) {
    OtherDesk({QStringLiteral("delete"), table, key});
  }

 protected:
  bool server_ = false;
};

// A test on both engines.
class Desks : public TwoDesks, public ::testing::WithParamInterface<EngineKind> {
 public:
  Desks() { server_ = GetParam() == EngineKind::Server; }
};
DV_ON_BOTH_ENGINES(Desks);

// A table of cases, each on both engines.
template <class Case>
class DesksWith : public TwoDesks,
                  public ::testing::WithParamInterface<std::tuple<EngineKind, Case>> {
 public:
  DesksWith() { server_ = std::get<0>(this->GetParam()) == EngineKind::Server; }
  static const Case& TheCase() { return std::get<1>(DesksWith::GetParam()); }
};

// ------------------------------------------------ a driver sent meanwhile

struct SentCase {
  const char* name;
  int mode;  // 1: a new trip; 2: the trip's driver changed
};
void PrintTo(const SentCase& c, std::ostream* out) { *out << c.name; }

class DriverSentMeanwhile : public DesksWith<SentCase> {};

// Naser is free as the editor lists him; before OK, the other desk sends him.
// The group fails whole, the box says why, and the editor stays with
// everything typed, its list read again without him.
TEST_P(DriverSentMeanwhile, TheGroupFailsWholeAndTheEditorStays) {
  const SentCase& c = TheCase();
  const QString hasan = AddDriver(kHasan, true);
  const QString naser = AddDriver(kNaser);
  const QString reza = AddDriver(kReza);
  AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/09/30"), QStringLiteral("08:15"));
  const auto act = [&](NewService& editor) {
    EXPECT_EQ(Offered(editor), QStringList({kNaser, kReza}));
    ChooseDriver(editor, 0);
    Retype(editor.Text2, QStringLiteral("10:20"));
    Retype(editor.Text3, QStringLiteral("1405/10/02"));
    const QString services = ServiceRows();
    OtherDeskSends(kNaser);
    const QString theirs = ServiceRows();
    ASSERT_NE(theirs, services);
    Click(editor.Cmd_OK);
    EXPECT_EQ(Lines(boxes), QStringList{Line(BoxKind::Warning, kSent, kWarning)});
    EXPECT_EQ(ServiceRows(), theirs);  // no trip of this desk, the old one unchanged
    EXPECT_EQ(
        DriverRows(),
        QStringLiteral("%1|%2|1\n%3|%4|1\n%5|%6|0").arg(hasan, kHasan, naser, kNaser, reza, kReza));
    ASSERT_TRUE(Loaded<NewService>());
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.DataCombo1->Text(), kNaser);
    EXPECT_EQ(editor.Text1->text(), QStringLiteral("4"));
    EXPECT_EQ(editor.Text2->text(), QStringLiteral("10:20"));
    EXPECT_EQ(editor.Text3->text(), QStringLiteral("1405/10/02"));
    EXPECT_EQ(Offered(editor), QStringList({kReza}));
    // Another driver, chosen from the list as it is now, goes.
    ChooseDriver(editor, 0);
    Click(editor.Cmd_OK);
    EXPECT_FALSE(Loaded<NewService>());
  };
  if (c.mode == 1) {
    OpenEditor(QStringLiteral("4"), act);
  } else {
    ServiceForm& list = ShowList();
    SelectRow(list, 0);
    OnDialog<NewService>(list.Cmd_Edit, act);
  }
  EXPECT_EQ(Busy(reza), QStringLiteral("1"));
  EXPECT_EQ(
      ws.Scalar(QStringLiteral("SELECT count(*) FROM Service WHERE DriverName='%1'").arg(kNaser)),
      QStringLiteral("1"));
  EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT count(*) FROM Service")),
            c.mode == 1 ? QStringLiteral("3") : QStringLiteral("2"));
}

DV_CASES_ON_BOTH_ENGINES(Desks, DriverSentMeanwhile,
                         ::testing::Values(SentCase{"NewTrip", 1}, SentCase{"ChangedDriver", 2}));

// The trip's own driver, kept when the trip is changed, is no driver sent
// elsewhere: the change is written.
TEST_P(Desks, AChangedTripKeepsItsOwnBusyDriver) {
  AddDriver(kHasan, true);
  const QString trip = AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/09/30"),
                                  QStringLiteral("08:15"));
  ServiceForm& list = ShowList();
  OnDialog<NewService>(list.Cmd_Edit, [&](NewService& editor) {
    Retype(editor.Text2, QStringLiteral("08:45"));
    Click(editor.Cmd_OK);
    EXPECT_FALSE(Loaded<NewService>());
  });
  EXPECT_TRUE(boxes.Shown().isEmpty());
  EXPECT_EQ(ServiceRows(), QStringLiteral("%1|4|%2|1405/09/30|08:45|NULL").arg(trip, kHasan));
}

// ------------------------------------------ a trip ended or deleted meanwhile

struct GoneCase {
  const char* name;
  bool deleted;  // else ended
};
void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.name; }

class TripGoneMeanwhile : public DesksWith<GoneCase> {
 public:
  // Naser's open trip, listed; then the other desk ends or deletes it, and
  // sends Naser on a new trip.
  void Seed() {
    naser = AddDriver(kNaser, true);
    trip = AddService(QStringLiteral("4"), kNaser, QStringLiteral("1405/09/30"),
                      QStringLiteral("08:15"));
  }
  void OtherDeskActs() {
    if (TheCase().deleted) {
      OtherDeskDeletes(QStringLiteral("service"), trip);
      OtherDesk(
          {QStringLiteral("set"), QStringLiteral("driver"), naser, QStringLiteral("Vaziyat=0")});
    } else {
      OtherDeskEnds(trip, naser);
    }
    OtherDeskSends(kNaser);
  }
  QString naser, trip;
};

// Nothing is written and nobody is freed: Naser, out on the new trip, stays
// busy. The box says why, and the list shows what the other desk did.
TEST_P(TripGoneMeanwhile, EndingItWritesNothing) {
  Seed();
  ServiceForm& list = ShowList();
  OnDialog<EndForm>(list.Cmd_End, [&](EndForm& end) {
    Retype(end.Text1, QStringLiteral("10:00"));
    OtherDeskActs();
    const QString theirs = ServiceRows();
    Click(end.Cmd_OK);
    EXPECT_EQ(Lines(boxes), QStringList{Line(BoxKind::Warning, EndForm::EndedOrGone, kWarning)});
    EXPECT_EQ(ServiceRows(), theirs);
    EXPECT_FALSE(Loaded<EndForm>());
  });
  EXPECT_EQ(Busy(naser), QStringLiteral("1"));
  EXPECT_EQ(Column(list, 4), TheCase().deleted ? QStringList({QString()})
                                               : QStringList({QStringLiteral("09:30"), QString()}));
}

// An ended trip is still deleted, freeing nobody; a deleted one leaves
// nothing to do, which the box says. Naser stays busy either way.
TEST_P(TripGoneMeanwhile, DeletingItDoesWhatIsStillTrue) {
  Seed();
  ServiceForm& list = ShowList();
  OtherDeskActs();
  boxes.Answer(BoxAnswer::Yes);
  Click(list.Cmd_Del);
  QStringList shown{Line(BoxKind::Question, kDeleteOpen, kDeleteTitle)};
  if (TheCase().deleted) shown << Line(BoxKind::Warning, EndForm::EndedOrGone, kWarning);
  EXPECT_EQ(Lines(boxes), shown);
  EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT count(*) FROM Service WHERE ServiceID=%1").arg(trip)),
            QStringLiteral("0"));
  EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT count(*) FROM Service")), QStringLiteral("1"));
  EXPECT_EQ(Busy(naser), QStringLiteral("1"));
  EXPECT_EQ(Column(list, 4), QStringList({QString()}));  // the other desk's new trip
}

// The list shows Naser's trip open; the other desk ends it before this desk
// confirms a change to it. Nothing of the change is written, Naser stays free
// as the return left him, the box says why and the list shows the return.
TEST_P(Desks, ATripEndedMeanwhileIsNotChanged) {
  const QString naser = AddDriver(kNaser, true);
  const QString trip = AddService(QStringLiteral("4"), kNaser, QStringLiteral("1405/09/30"),
                                  QStringLiteral("08:15"));
  ServiceForm& list = ShowList();
  OnDialog<NewService>(list.Cmd_Edit, [&](NewService& editor) {
    Retype(editor.Text2, QStringLiteral("08:45"));
    OtherDeskEnds(trip, naser);
    Click(editor.Cmd_OK);
    EXPECT_EQ(Lines(boxes), QStringList{Line(BoxKind::Warning, EndForm::EndedOrGone, kWarning)});
    EXPECT_FALSE(Loaded<NewService>());
  });
  EXPECT_EQ(ServiceRows(), QStringLiteral("%1|4|%2|1405/09/30|08:15|'09:30'").arg(trip, kNaser));
  EXPECT_EQ(Busy(naser), QStringLiteral("0"));
  EXPECT_EQ(Column(list, 4), QStringList({QStringLiteral("09:30")}));
}

DV_CASES_ON_BOTH_ENGINES(Desks, TripGoneMeanwhile,
                         ::testing::Values(GoneCase{"Ended", false}, GoneCase{"Deleted", true}));

// ------------------------------------------------- the driver screen

// Naser is listed free; the other desk sends him before the delete is
// confirmed: refused with the busy box, as if he had been listed busy.
TEST_P(Desks, ADriverSentMeanwhileIsNotDeleted) {
  AddDriver(kHasan);
  const QString naser = AddDriver(kNaser);
  DriverForm& form = ShowActive<DriverForm>();
  SelectRow(form, 1);
  EXPECT_FALSE(form.Check1->isChecked());
  OtherDeskSends(kNaser);
  boxes.Answer(BoxAnswer::Yes);
  Click(form.Cmd_Del);
  EXPECT_EQ(Lines(boxes),
            (QStringList{Line(BoxKind::Question, kDeleteQuestion, QStringLiteral("Delete Driver")),
                         Line(BoxKind::Error, kBusy, kWarning)}));
  EXPECT_EQ(Busy(naser), QStringLiteral("1"));
  EXPECT_EQ(form.Text1->text(), kNaser);
  EXPECT_TRUE(form.Check1->isChecked());  // read again
}

// Renaming him would leave his new trip under a name no driver has: refused
// with the busy box, the edit state kept with the name typed.
TEST_P(Desks, ADriverSentMeanwhileIsNotRenamed) {
  const QString hasan = AddDriver(kHasan);
  const QString naser = AddDriver(kNaser);
  ws.Exec(QStringLiteral("UPDATE Driver SET Date='1405/01/01'"));
  DriverForm& form = ShowActive<DriverForm>();
  SelectRow(form, 1);
  Click(form.Cmd_Edit);
  Retype(form.Text1, QStringLiteral("ناصر ک"));
  OtherDeskSends(kNaser);
  Click(form.Cmd_Save);
  EXPECT_EQ(Lines(boxes), QStringList{Line(BoxKind::Error, kBusy, kWarning)});
  EXPECT_EQ(DriverRows(), QStringLiteral("%1|%2|0\n%3|%4|1").arg(hasan, kHasan, naser, kNaser));
  EXPECT_EQ(form.Text1->text(), QStringLiteral("ناصر ک"));
  EXPECT_TRUE(form.Cmd_Save->isEnabled());
  // Another field of his is no rename: it is written.
  Click(form.Cmd_Cancel);
  boxes.Clear();
  SelectRow(form, 1);
  Click(form.Cmd_Edit);
  Retype(form.Text2, QStringLiteral("021 999"));
  Click(form.Cmd_Save);
  EXPECT_TRUE(boxes.Shown().isEmpty());
  EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT HomeTel FROM Driver WHERE ID=%1").arg(naser)),
            QStringLiteral("021 999"));
}

// ------------------------------------------------- the subscriber editor

// The subscriber is deleted by the other desk while being edited: the write
// finds no row, says so, and the editor stays with what was typed.
TEST_P(Desks, ASubscriberDeletedMeanwhileIsNotWrittenBack) {
  ws.Exec(QStringLiteral("INSERT INTO Moshtarak(Name, Tel, Address) VALUES ('%1', '0935', 'کرج')")
              .arg(kReza));
  const QString reza = ws.Scalar(QStringLiteral("SELECT max(ID) FROM Moshtarak"));
  Module1::SubscriberMode = 2;
  Module1::EditSubscriberID = reza;
  WhenShown<NewForm>([&](NewForm& form) {
    Retype(form.Text3, QStringLiteral("0936"));
    OtherDeskDeletes(QStringLiteral("subscriber"), reza);
    Click(form.Cmd_OK);
    EXPECT_EQ(Lines(boxes), QStringList{Line(BoxKind::Error, kWriteFailed, kWarning)});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Text3->text(), QStringLiteral("0936"));
    Click(form.Cmd_Cancel);
  });
  Form<NewForm>().ShowModal();
  EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT count(*) FROM Moshtarak")), QStringLiteral("0"));
}

// ------------------------------------------------- two groups on the server at once

// The server's groups wait for the rows another group holds. The other desk
// ends Naser's trip and is held inside its group (the server sleeps after
// writing the return time) while this desk confirms a change to the same trip,
// keeping Naser: both groups take the trip's row before the driver's, so this
// one waits for the other's commit and then finds the trip ended (the box
// that says so, nothing written); neither is chosen as the victim of a
// deadlock.
class DesksOnServer : public TwoDesks {
 public:
  DesksOnServer() { server_ = true; }
};

TEST_F(DesksOnServer, TwoGroupsOnOneTripAndItsDriverWaitRatherThanDeadlock) {
  const QString naser = AddDriver(kNaser, true);
  const QString trip = AddService(QStringLiteral("4"), kNaser, QStringLiteral("1405/09/30"),
                                  QStringLiteral("08:15"));
  ws.Exec(
      QStringLiteral("CREATE FUNCTION hold() RETURNS trigger LANGUAGE plpgsql AS "
                     "$$BEGIN PERFORM pg_sleep(2); RETURN NULL; END$$;"
                     "CREATE TRIGGER hold AFTER UPDATE ON Service FOR EACH ROW "
                     "WHEN (NEW.BackTime IS NOT NULL) EXECUTE FUNCTION hold()"));
  DeskChild other(ws.Database(), {QStringLiteral("serve")});
  other.Send(QStringLiteral("count service"));
  ASSERT_EQ(other.Answer(), QStringLiteral("count 1"));
  ServiceForm& list = ShowList();
  SelectRow(list, 0);
  OnDialog<NewService>(list.Cmd_Edit, [&](NewService& editor) {
    Retype(editor.Text2, QStringLiteral("10:20"));
    other.Send(QStringLiteral("end %1 %2 09:30").arg(trip, naser));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return ws.Scalar(QStringLiteral(
                     "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'")) ==
                 QLatin1String("1");
        },
        5000));  // the other desk holds the trip's row
    Click(editor.Cmd_OK);
    EXPECT_FALSE(Loaded<NewService>());
  });
  EXPECT_EQ(other.Answer(), QStringLiteral("done"));
  EXPECT_EQ(Lines(boxes), QStringList{Line(BoxKind::Warning, EndForm::EndedOrGone, kWarning)});
  EXPECT_EQ(ServiceRows(), QStringLiteral("%1|4|%2|1405/09/30|08:15|'09:30'").arg(trip, kNaser));
  EXPECT_EQ(Busy(naser), QStringLiteral("0"));
}

// Two desks save edits of the same two drivers at once. The other desk
// writes the first driver and sleeps inside its group; this desk's Save, its
// current line the second driver, takes the drivers in the order of their
// keys as every Save does: it waits for the other desk's commit, and both
// groups are written; neither is the victim of a deadlock.
TEST_F(DesksOnServer, TwoSavesOfTheSameDriversWaitRatherThanDeadlock) {
  const QString hasan = AddDriver(kHasan);
  const QString naser = AddDriver(kNaser);
  ws.Exec(QStringLiteral("UPDATE Driver SET Date='1405/01/01'"));
  DriverForm& form = ShowActive<DriverForm>();
  Click(form.Cmd_Edit);
  Retype(form.Text5, QStringLiteral("پيکان"));
  SelectRow(form, 1);
  Retype(form.Text5, QStringLiteral("پرايد"));
  std::thread other([&] {
    PgServer::Shared().Exec(ws.Database(),
                            QStringLiteral("BEGIN; UPDATE Driver SET Mobile='0912' WHERE ID=%1; "
                                           "SELECT pg_sleep(1.5); UPDATE Driver SET Mobile='0935' "
                                           "WHERE ID=%2; COMMIT")
                                .arg(hasan, naser));
  });
  const bool held = QTest::qWaitFor(
      [&] {
        return ws.Scalar(QStringLiteral(
                   "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'")) ==
               QLatin1String("1");
      },
      5000);
  if (held) Click(form.Cmd_Save);
  other.join();
  ASSERT_TRUE(held);
  EXPECT_TRUE(boxes.Shown().isEmpty()) << Lines(boxes).join('\n').toStdString();
  EXPECT_EQ(ws.Rows(QStringLiteral("SELECT ID, Car, Mobile FROM Driver ORDER BY ID")),
            QStringLiteral("%1|پيکان|0912\n%2|پرايد|0935").arg(hasan, naser));
}

// ------------------------------------------------- two desks at one instant

// Two desks, each a process with its service editor open on the same free
// driver, click OK at the same instant, round after round: one trip goes,
// the other desk is told the driver was sent, and no open trip ever has a
// free driver.
TEST_P(Desks, TwoDesksConfirmingTheSameFreeDriverTogetherSendHimOnce) {
  constexpr int kRounds = 200;
  DeskChild a(ws.Database(), {QStringLiteral("editor"), QStringLiteral("4")});
  DeskChild b(ws.Database(), {QStringLiteral("editor"), QStringLiteral("5")});
  int wonByA = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const QString driver = QStringLiteral("driver-%1").arg(round);
    const QString id = AddDriver(driver);
    for (DeskChild* desk : {&a, &b}) desk->Send(QStringLiteral("open ") + driver);
    ASSERT_EQ(a.Answer(), QStringLiteral("ready"));
    ASSERT_EQ(b.Answer(), QStringLiteral("ready"));
    const QString at = QString::number(QDateTime::currentMSecsSinceEpoch() + 20);
    for (DeskChild* desk : {&a, &b}) desk->Send(QStringLiteral("ok ") + at);
    const QStringList answers{a.Answer(), b.Answer()};
    ASSERT_EQ(answers.count(QStringLiteral("written")), 1) << answers.join('/').toStdString();
    ASSERT_TRUE(answers.contains((QStringLiteral("refused ") + kSent).trimmed()))
        << answers.join('/').toStdString();
    wonByA += answers[0] == QStringLiteral("written");
    ASSERT_EQ(
        ws.Scalar(QStringLiteral("SELECT count(*) FROM Service WHERE DriverName='%1'").arg(driver)),
        QStringLiteral("1"));
    ASSERT_EQ(Busy(id), QStringLiteral("1"));
  }
  a.Send(QStringLiteral("quit"));
  b.Send(QStringLiteral("quit"));
  EXPECT_EQ(a.Finish(), 0);
  EXPECT_EQ(b.Finish(), 0);
  EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT count(*) FROM Service")), QString::number(kRounds));
  EXPECT_EQ(ws.Scalar(QStringLiteral(
                "SELECT count(*) FROM Service JOIN Driver ON Driver.Name = Service.DriverName "
                "WHERE (BackTime IS NULL OR BackTime = '') AND Vaziyat = FALSE")),
            QStringLiteral("0"));
  // Both desks won some rounds: they did race.
  EXPECT_GT(wonByA, 0);
  EXPECT_LT(wonByA, kRounds);
}

// ------------------------------------------------- seeing the other desks

// The dispatcher leaves for another program and comes back to the window.
void AwayAndBack(QWidget& window) {
  QApplication::setActiveWindow(nullptr);
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  QApplication::setActiveWindow(&window);
}

class Watching : public Desks {
 public:
  // Forty trips, Hasan's, Naser's and Reza's in turn, more than the grid
  // shows; the list shown, sorted by driver, the seventh trip current.
  ServiceForm& SortedList() {
    for (int i = 1; i <= kTrips; ++i)
      AddService(QString::number(i),
                 i % 3 == 0   ? kHasan
                 : i % 3 == 1 ? kNaser
                              : kReza,
                 QStringLiteral("1405/10/01"), QStringLiteral("08:%1").arg(i, 2, 10, QChar('0')));
    ServiceForm& list = ShowList();
    Click(list.Cmd4);
    SelectRow(list, 6);
    return list;
  }
  static constexpr int kTrips = 40;
  static QString Current(ServiceForm& list) {
    return list.Adodc1.Field(QStringLiteral("ServiceID"));
  }
};
DV_ON_BOTH_ENGINES(Watching);

// Another desk's trip shows within two seconds without a click here; the
// list stays sorted, the same trip current, the grid where it was.
TEST_P(Watching, TheActiveListShowsAnotherDesksTripBySelf) {
  AddDriver(kNaser);
  ServiceForm& list = SortedList();
  const QString current = Current(list);
  QScrollBar* scroll = list.DataGrid1->verticalScrollBar();
  scroll->setValue(2);
  ASSERT_EQ(scroll->value(), 2);
  QSignalSpy resets(&list.Adodc1, &RecordSource::RowsAboutToReset);
  OtherDeskSends(kNaser);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return list.DataGrid1->model()->rowCount() == kTrips + 1; }, 2000));
  EXPECT_GE(resets.count(), 1);  // read, then sorted again
  QStringList drivers = Column(list, 1);
  EXPECT_EQ(drivers.count(kNaser), kTrips / 3 + 2);
  QStringList sorted = drivers;
  std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    return QCollator(QLocale(QLocale::Persian)).compare(a, b) < 0;
  });
  EXPECT_EQ(drivers, sorted);
  EXPECT_EQ(Current(list), current);
  EXPECT_EQ(scroll->value(), 2);
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

// Nothing is read while nothing changed, nor for a change of other tables,
// nor while the list is not the window the dispatcher works in, nor while a
// dialog is open over it.
TEST_P(Watching, TheListIsNotReadWhenItNeedNotBe) {
  const QString naser = AddDriver(kNaser);
  ServiceForm& list = SortedList();
  QSignalSpy resets(&list.Adodc1, &RecordSource::RowsAboutToReset);
  QTest::qWait(ServiceForm::kWatchInterval + 300);
  OtherDesk(
      {QStringLiteral("set"), QStringLiteral("driver"), naser, QStringLiteral("Mobile=0912")});
  QTest::qWait(ServiceForm::kWatchInterval + 300);
  EXPECT_EQ(resets.count(), 0);

  QApplication::setActiveWindow(nullptr);
  OtherDeskSends(kNaser);
  QTest::qWait(ServiceForm::kWatchInterval + 300);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(list.DataGrid1->model()->rowCount(), kTrips);
  // Back from another program: read at once, keeping the sort and the row.
  const QString current = Current(list);
  AwayAndBack(list);
  EXPECT_GE(resets.count(), 1);
  EXPECT_EQ(list.DataGrid1->model()->rowCount(), kTrips + 1);
  EXPECT_EQ(Current(list), current);

  // With the return-time screen open over it, the list waits; it reads when
  // the screen closes (its activate step).
  OnDialog<EndForm>(list.Cmd_End, [&](EndForm&) {
    OtherDeskSends(kNaser);
    QTest::qWait(ServiceForm::kWatchInterval + 300);
    EXPECT_EQ(list.DataGrid1->model()->rowCount(), kTrips + 1);
  });
  EXPECT_EQ(list.DataGrid1->model()->rowCount(), kTrips + 2);
}

// The main window reads again when the dispatcher comes back to it from
// another program, after another desk added a subscriber.
TEST_P(Desks, TheMainWindowShowsAnotherDesksSubscriberOnReturning) {
  ws.Exec(QStringLiteral("INSERT INTO Moshtarak (Name, Tel, Address) VALUES ('%1', '1', 'x'), "
                         "('%2', '2', 'y')")
              .arg(kHasan, kReza));
  const QString reza = ws.Scalar(QStringLiteral("SELECT max(ID) FROM Moshtarak"));
  MainForm& main = ShowActive<MainForm>();
  SelectRow(main, 1);
  EXPECT_EQ(main.LCount->text(), QStringLiteral("2"));
  OtherDesk({QStringLiteral("add"), QStringLiteral("subscriber"), QStringLiteral("Name=") + kNaser,
             QStringLiteral("Tel=3"), QStringLiteral("Address=z")});
  QApplication::setActiveWindow(nullptr);
  AwayAndBack(main);
  EXPECT_EQ(main.DataGrid1->model()->rowCount(), 3);
  EXPECT_EQ(main.LCount->text(), QStringLiteral("3"));
  EXPECT_EQ(main.Adodc1.Field(QStringLiteral("ID")), reza);  // still current
  // Coming back with nothing written reads nothing.
  QSignalSpy resets(&main.Adodc1, &RecordSource::RowsAboutToReset);
  AwayAndBack(main);
  EXPECT_EQ(resets.count(), 0);
}

}  // namespace
