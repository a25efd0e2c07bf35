// The caller's window over a real database, with the main window open behind
// it, driven by keys and clicks.
#include <gtest/gtest.h>

#include <QTest>

#include "callerid/CallerId.h"
#include "data/ServerSchema.h"
#include "tests/SubscribersFixture.h"
#include "tests/support/DataFixture.h"
#include "widgets/Look.h"

namespace {

const QString kNoSubscriber = QStringLiteral(" مشترک با اين شماره ثبت نشده است ");

class CallerWindow : public Subscribers {
 protected:
  void SetUp() override {
    Subscribers::SetUp();
    if (onServer_) {
      conninfo_ = PgServer::Shared().NewDatabase();
      QString error;
      ASSERT_TRUE(ServerSchema::Create(conninfo_, {}, false, &error)) << error.toStdString();
      Module1::ConnStr = Connection::ServerConnectionText(conninfo_);
    }
    // (The server gives the keys itself unless told to take these.)
    Exec(
        QStringLiteral("INSERT INTO Moshtarak(ID, Name, Tel, Address) %3 VALUES"
                       "(3, '%1', '۰۹۱۲ ۱۱۱ ۲۲۳۳', 'تهران، خيابان آزادي'),"
                       "(7, '%2', '+98 912 111 2233', 'کرج'),"
                       "(12, 'O''Brien', '8877-6655', 'قم')")
            .arg(kAli, kMaryam, onServer_ ? QStringLiteral("OVERRIDING SYSTEM VALUE") : QString()));
    Exec(QStringLiteral(
        "INSERT INTO Service(MoshtarakCode, DriverName, ServiceDate, GetTime, BackTime) VALUES"
        "('3', 'حسن', '1405/09/01', '08:00', '09:00'), ('12', 'رضا', '1405/09/02', '10:00', ''),"
        "('3', 'رضا', '1405/09/03', '11:15', '12:00'), ('3', 'حسن', '1405/09/04', '07:30', ''),"
        "('3', 'مهدي', '1405/10/01', '18:45', '')"));
    CallerId::Start(MainForm::ForCalls());
  }
  void TearDown() override {
    CallerId::Stop();
    Subscribers::TearDown();
  }

  // Runs SQL on the test's database, the file or the server's.
  void Exec(const QString& sql) const {
    if (onServer_)
      PgServer::Shared().Exec(conninfo_, sql);
    else
      ws.Exec(sql);
  }

  CallerForm& Call(const QString& number) {
    CallerId::Deliver(number);
    CallerForm* window = CallerId::Window();
    EXPECT_TRUE(window && window->isVisible());
    QApplication::setActiveWindow(window);
    return *window;
  }

  // The trips shown, a line each, as "date|departure|driver" (the marks that
  // keep the date and the time left to right taken out).
  static QStringList Trips(CallerForm& window) {
    QStringList lines = window.TripsText().split(u'\n');
    lines.removeFirst();  // the caption
    for (QString& line : lines) {
      line.remove(QChar(0x2066)).remove(QChar(0x2069));
      line = line.split(QStringLiteral("    ")).join(u'|');
    }
    return lines;
  }

  static QStringList Column(RecordSource& source, const char* field) {
    QStringList values;
    for (int row = 0; row < source.RecordCount(); ++row)
      values << source.FieldAt(row, source.ColumnIndex(QString::fromLatin1(field)));
    return values;
  }

  bool onServer_ = false;
  QString conninfo_;  // on the server
};

// The same test on the file and on a server database.
class CallerWindowOnBoth : public CallerWindow, public ::testing::WithParamInterface<EngineKind> {
 public:
  CallerWindowOnBoth() { onServer_ = GetParam() == EngineKind::Server; }
};

TEST_P(CallerWindowOnBoth, OneMatchShowsTheSubscriberAndEnterOpensItsNewTrip) {
  MainForm& main = ShowMain();
  CallerForm& window = Call(QStringLiteral("021 8877 6655"));
  EXPECT_TRUE(window.NumberText().contains(QStringLiteral("021 8877 6655")));
  EXPECT_TRUE(window.Matches->isVisible());
  EXPECT_EQ(window.NoMatchText(), QString());
  EXPECT_EQ(Column(window.Subscribers, "ID"), QStringList({"12"}));
  EXPECT_EQ(Trips(window), QStringList({"1405/09/02|10:00|رضا"}));
  // What the window paints itself is told to a screen reader.
  EXPECT_EQ(window.accessibleDescription(), window.NumberText() + u'\n' + window.TripsText());
  EXPECT_EQ(window.font().family(), Look::Tahoma(9).family());
  EXPECT_EQ(window.layoutDirection(), Qt::RightToLeft);
  EXPECT_FALSE(window.isModal());
  SaveShot(window, QStringLiteral("caller-one-match"));

  QTest::keyClick(window.Matches, Qt::Key_Return);
  EXPECT_EQ(serviceFor, QStringList({"12"}));
  EXPECT_EQ(main.Adodc1.Field(QStringLiteral("ID")), QStringLiteral("12"));
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(Lines(boxes), QStringList());
}

TEST_P(CallerWindowOnBoth, TwoMatchesEachWithItsLastThreeTrips) {
  ShowMain();
  CallerForm& window = Call(QStringLiteral("۰۰۹۸۹۱۲۱۱۱۲۲۳۳"));
  EXPECT_EQ(Column(window.Subscribers, "ID"), QStringList({"3", "7"}));
  // The newest three of subscriber 3's four trips, newest first.
  EXPECT_EQ(Trips(window),
            QStringList({"1405/10/01|18:45|مهدي", "1405/09/04|07:30|حسن", "1405/09/03|11:15|رضا"}));
  SaveShot(window, QStringLiteral("caller-two-matches"));

  QTest::keyClick(window.Matches, Qt::Key_Down);
  EXPECT_EQ(window.Subscribers.Field(QStringLiteral("ID")), QStringLiteral("7"));
  EXPECT_EQ(window.TripsText(), QStringLiteral("سرويسي براي اين مشترک ثبت نشده است"));
  DoubleClickCell(*window.Matches, 1, 1);
  EXPECT_EQ(serviceFor, QStringList({"7"}));
}

DV_ON_BOTH_ENGINES(CallerWindowOnBoth);

TEST_F(CallerWindow, NoMatchOffersTheSubscriberEditorWithTheTelephone) {
  MainForm& main = ShowMain();
  CallerForm& window = Call(QStringLiteral("09350001122"));
  EXPECT_EQ(window.NoMatchText(), kNoSubscriber);
  EXPECT_TRUE(window.CmdNewSubscriber->isVisible());
  EXPECT_FALSE(window.Matches->isVisible());
  SaveShot(window, QStringLiteral("caller-no-match"));
  bool checked = false;
  OnEditor([&](NewForm& form) {
    EXPECT_EQ(Module1::SubscriberMode, 1);
    EXPECT_EQ(form.Text1->text(), QString());
    EXPECT_EQ(form.Text2->text(), QString());
    EXPECT_EQ(form.Text3->text(), QStringLiteral("09350001122"));
    Type(form.Text2, QStringLiteral("حسن"));
    Type(form.Text4, QStringLiteral("اصفهان"));
    Click(form.Cmd_OK);
    Click(form.Cmd_OK);
    checked = true;
  });
  Click(window.CmdNewSubscriber);
  ASSERT_TRUE(checked);
  EXPECT_EQ(ws.Rows("SELECT Name, Tel FROM Moshtarak WHERE ID > 12"),
            QStringLiteral("حسن|09350001122"));
  EXPECT_EQ(main.LCount->text(), QStringLiteral("4"));
  // The next call of the number finds the new subscriber.
  EXPECT_EQ(Column(Call(QStringLiteral("+989350001122")).Subscribers, "Name"),
            QStringList({"حسن"}));
}

// After each change, what is on the screen is what a fresh drawing of the
// whole window shows: the number, the trips and the no-match text that the
// window paints itself, and the lines of the grids, right to left.
TEST_F(CallerWindow, WhatChangesIsPaintedAgainOnTheScreen) {
  ShowMain();
  CallerForm& window = Call(QStringLiteral("09121112233"));
  const auto same = [&] {
    QCoreApplication::processEvents();
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    return shown.convertToFormat(QImage::Format_RGB32) ==
           window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  EXPECT_TRUE(same());
  QTest::keyClick(window.Matches, Qt::Key_Down);  // the second match, of no trips
  EXPECT_EQ(window.TripsText(), QStringLiteral("سرويسي براي اين مشترک ثبت نشده است"));
  EXPECT_TRUE(same());
  Call(QStringLiteral("09350001122"));  // a number of no subscriber, on top
  EXPECT_EQ(window.NoMatchText(), kNoSubscriber);
  EXPECT_TRUE(same());
  ClickCell(*window.CallList, 1, 0);  // back to the first call
  EXPECT_EQ(window.NoMatchText(), QString());
  EXPECT_TRUE(same());
}

TEST_F(CallerWindow, CallsWaitNewestFirstAndEscapeClosesWritingNothing) {
  ShowMain();
  const QString before = ws.Rows("SELECT * FROM Moshtarak") + ws.Rows("SELECT * FROM Service");
  Call(QStringLiteral("88776655"));
  Call(QStringLiteral("0912x"));
  CallerForm& window = Call(QStringLiteral("09121112233"));
  EXPECT_EQ(window.Calls(), QStringList({"09121112233", "0912x", "88776655"}));
  EXPECT_EQ(Column(window.Subscribers, "ID"), QStringList({"3", "7"}));

  // An earlier call chosen in the list is shown; a number that is no number
  // is shown as received and matches nothing.
  ClickCell(*window.CallList, 1, 0);
  EXPECT_TRUE(window.NumberText().contains(QStringLiteral("0912x")));
  EXPECT_NE(window.NoMatchText(), QString());

  // A handled call leaves the list; the others stay, the newest shown.
  ClickCell(*window.CallList, 2, 0);
  EXPECT_EQ(Column(window.Subscribers, "ID"), QStringList({"12"}));
  QTest::keyClick(window.Matches, Qt::Key_Enter);
  EXPECT_EQ(serviceFor, QStringList({"12"}));
  EXPECT_EQ(window.Calls(), QStringList({"09121112233", "0912x"}));
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(Column(window.Subscribers, "ID"), QStringList({"3", "7"}));

  QTest::keyClick(window.Matches, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.Calls(), QStringList());
  EXPECT_EQ(ws.Rows("SELECT * FROM Moshtarak") + ws.Rows("SELECT * FROM Service"), before);
  EXPECT_EQ(Lines(boxes), QStringList());
}

TEST_F(CallerWindow, SubscriberAddedSinceTheListWasReadIsFoundForItsTrip) {
  MainForm& main = ShowMain();
  ws.Exec(
      QStringLiteral("INSERT INTO Moshtarak(ID, Name, Tel, Address) VALUES"
                     "(40, 'x', '09190000000', 'y')"));
  CallerForm& window = Call(QStringLiteral("09190000000"));
  QTest::keyClick(window.Matches, Qt::Key_Return);
  EXPECT_EQ(serviceFor, QStringList({"40"}));
  EXPECT_EQ(main.LCount->text(), QStringLiteral("4"));
}

// The main window's own checks hold: a subscriber deleted (at another desk)
// since the call came, and gone from the main window's list since, is the
// new-service button's box.
TEST_F(CallerWindow, SubscriberGoneSinceTheCallGetsTheButtonsOwnBox) {
  MainForm& main = ShowMain();
  CallerForm& window = Call(QStringLiteral("88776655"));
  ws.Exec(QStringLiteral("DELETE FROM Moshtarak WHERE ID=12"));
  main.ShowModeless();  // its list read again
  ASSERT_EQ(main.LCount->text(), QStringLiteral("2"));
  QTest::keyClick(window.Matches, Qt::Key_Return);
  EXPECT_EQ(serviceFor, QStringList());
  EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Warning, kPickOne)}));
}

// Before the main window is up (the login screen), a call is shown, and
// waits: Enter and the new-subscriber button do nothing yet.
TEST_F(CallerWindow, CallBeforeTheMainWindowWaitsInTheList) {
  CallerForm& window = Call(QStringLiteral("88776655"));
  QTest::keyClick(window.Matches, Qt::Key_Return);
  CallerForm& other = Call(QStringLiteral("09350001122"));
  Click(other.CmdNewSubscriber);
  EXPECT_EQ(serviceFor, QStringList());
  EXPECT_EQ(Loaded<NewForm>(), nullptr);
  EXPECT_EQ(window.Calls(), QStringList({"09350001122", "88776655"}));
  EXPECT_TRUE(window.isVisible());
  // Once it is up, the waiting call is taken.
  ShowMain();
  ClickCell(*window.CallList, 1, 0);
  QApplication::setActiveWindow(&window);
  QTest::keyClick(window.Matches, Qt::Key_Return);
  EXPECT_EQ(serviceFor, QStringList({"12"}));
  EXPECT_EQ(window.Calls(), QStringList({"09350001122"}));
}

// A look-up that fails (here: a file without the trips' table) is not
// taken for a number of no subscriber.
TEST_F(CallerWindow, UnreadableDatabaseIsNotANumberOfNoSubscriber) {
  ShowMain();
  ws.Exec(QStringLiteral("DROP TABLE Service"));
  CallerForm& window = Call(QStringLiteral("88776655"));
  EXPECT_EQ(window.NoMatchText(), kUnreadable);
  EXPECT_FALSE(window.CmdNewSubscriber->isVisible());
  EXPECT_FALSE(window.Matches->isVisible());
}

// Closed by Escape or by its close box, the window comes back whole at the
// next call: shown, and painted all over with the new call's number.
TEST_F(CallerWindow, AfterItIsClosedTheNextCallShowsTheWindowPaintedWhole) {
  ShowMain();
  // What the window and its parts paint, in the window's coordinates.
  struct Paints : QObject {
    QWidget* window = nullptr;
    QRegion painted;
    bool eventFilter(QObject* object, QEvent* event) override {
      if (event->type() == QEvent::Paint)
        painted += static_cast<QPaintEvent*>(event)->region().translated(
            static_cast<QWidget*>(object)->mapTo(window, QPoint()));
      return false;
    }
    void Watch(QWidget* w) {
      window = w;
      painted = QRegion();
      w->installEventFilter(this);
      for (QWidget* part : w->findChildren<QWidget*>()) part->installEventFilter(this);
    }
  } paints;
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Escape");
    CallerForm& window = Call(QStringLiteral("88776655"));
    QCoreApplication::processEvents();
    if (closeBox)
      window.close();
    else
      QTest::keyClick(window.Matches, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.Calls(), QStringList());

    paints.Watch(&window);
    CallerForm& again = Call(QStringLiteral("09121112233"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(again.isVisible());
    EXPECT_EQ(again.Calls(), QStringList({"09121112233"}));
    EXPECT_TRUE(again.NumberText().contains(QStringLiteral("09121112233")));
    EXPECT_EQ(paints.painted.intersected(again.rect()), QRegion(again.rect()));
    again.close();
    for (QObject* part : again.findChildren<QObject*>()) part->removeEventFilter(&paints);
    again.removeEventFilter(&paints);
  }
}

}  // namespace
