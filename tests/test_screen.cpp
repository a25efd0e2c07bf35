// The screen base: load, activate, hide and unload steps, the modal loop, the
// keys a screen leaves to its controls; and the splash screen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "shell/LoadForm.h"
#include "shell/Openers.h"
#include "shell/Screen.h"
#include "tests/support/TestSupport.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

namespace {

// ------------------------------------------------------------ screen base

// A screen that counts its steps and has a box, a check box and a button.
class Probe : public Screen {
  Q_OBJECT
 public:
  // Serials start at 1 and run on across the tests of one process. A Child is a Probe too and
  // takes a number from the same counter, so tests compare serials with each other, not with fixed
  // numbers.
  Probe() : serial(++made) {
    SetClientTwips(3000, 1500);
    Text1 = new QLineEdit(this);
    Text1->setGeometry(TwipsRect(120, 120, 1500, 315));
    Check1 = new QCheckBox(this);
    Check1->setGeometry(TwipsRect(120, 600, 1500, 315));
    Cmd_OK = new ColourButton("OK", ButtonLook::Dialog(), this);
    Cmd_OK->setGeometry(TwipsRect(1800, 120, 1000, 375));
    connect(Cmd_OK, &QPushButton::clicked, this, [this] { ++clicks; });
  }
  using Screen::SetFixedSingle;
  using Screen::SetFixedToolWindow;
  static inline int made = 0;
  const int serial;
  int loads = 0, activates = 0, clicks = 0, unloadAsks = 0;
  // The answer UnloadStep gives: false keeps the screen open when its close box is used.
  bool allowClose = true;
  // Runs inside ActivateStep after the count has gone up, so it already sees the new value. It may
  // be left empty, and calling an empty std::function would throw, hence the test there.
  std::function<void()> onActivate;
  QLineEdit* Text1;
  QCheckBox* Check1;
  ColourButton* Cmd_OK;

 protected:
  void LoadStep() override { ++loads; }
  void ActivateStep() override {
    ++activates;
    if (onActivate) onActivate();
  }
  bool UnloadStep() override {
    ++unloadAsks;
    return allowClose;
  }
};

// A second kind, opened modally from a Probe.
class Child : public Probe {
  Q_OBJECT
};

void Settle() {
  // processEvents alone does not deliver a deleteLater posted outside a running event loop, so
  // those deletions are sent by name first. After this, a QPointer to an unloaded screen is null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

TEST(Screen, FormLoadsOnceAndFirstTouchLoads) {
  Workspace ws(false);
  EXPECT_EQ(Loaded<Probe>(), nullptr);
  Probe& first = Form<Probe>();
  first.Text1->setText("x");  // a touch of a control through Form loads it
  Probe& again = Form<Probe>();
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(first.loads, 1);
  // Loading and activating are separate: a screen that was touched but not shown has run its load
  // step alone.
  EXPECT_EQ(first.activates, 0);
  EXPECT_FALSE(first.isVisible());
  EXPECT_EQ(Loaded<Probe>(), &first);
}

TEST(Screen, ActivateOnOpenAndWhenAModalChildReturnsButNotAfterABox) {
  Workspace ws(false);
  Probe& owner = Form<Probe>();
  owner.ShowModeless();
  EXPECT_EQ(owner.activates, 1);
  EXPECT_EQ(Screen::Active(), &owner);

  Screen* activeInside = nullptr;
  // Has to be set before ShowModal, which does not return until the child is hidden or unloaded;
  // the handler runs while the modal loop does.
  WhenShown<Child>([&](Child& child) {
    activeInside = Screen::Active();
    EXPECT_EQ(child.activates, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), &child);
    child.HideScreen();
  });
  Form<Child>().ShowModal();
  // Hiding left the child loaded, so Form gives back the instance the handler saw.
  EXPECT_EQ(activeInside, &Form<Child>());
  // One activation from opening the owner and one from the return of the modal child.
  EXPECT_EQ(owner.activates, 2);
  EXPECT_EQ(Screen::Active(), &owner);

  // A real message box over the screen, closed as a user does.
  WhenShown<QMessageBox>([](QMessageBox& box) { box.defaultButton()->click(); });
  EXPECT_EQ(ShowBox(BoxKind::Warning, " w ", "Warning"), BoxAnswer::Ok);
  // An activation still waiting in the event queue would be counted here, before the check.
  Settle();
  EXPECT_EQ(owner.activates, 2);
}

TEST(Screen, HideKeepsValuesAndReopeningSkipsTheLoadStep) {
  Workspace ws(false);
  WhenShown<Probe>([](Probe& screen) {
    Type(screen.Text1, "abc");
    screen.Check1->setChecked(true);
    screen.HideScreen();
  });
  Form<Probe>().ShowModal();
  Probe& screen = Form<Probe>();
  EXPECT_FALSE(screen.isVisible());
  EXPECT_EQ(screen.Text1->text(), "abc");

  // This handler sets nothing, so the text and the tick checked below can come only from the first
  // showing.
  WhenShown<Probe>([](Probe& s) { s.HideScreen(); });
  screen.ShowModal();
  EXPECT_EQ(screen.loads, 1);
  // Both showings activate the screen, while the load step ran for the first alone.
  EXPECT_EQ(screen.activates, 2);
  EXPECT_TRUE(screen.Check1->isChecked());
}

TEST(Screen, UnloadDiscardsAndTheNextFormIsFresh) {
  Workspace ws(false);
  WhenShown<Probe>([](Probe& screen) {
    Type(screen.Text1, "abc");
    screen.Unload();
  });
  Form<Probe>().ShowModal();  // returns when the screen unloads itself
  // The unloaded screen is no longer found, though its object may still await deletion. If made is
  // 5 here, the fresh screen must be number 6. Had the screen stayed loaded, -1 would ask for
  // serial 0, which no screen has, and the check would fail.
  const int firstSerial = Loaded<Probe>() ? -1 : Probe::made;
  QPointer<Probe> gone = LoadedInstance<Probe>();
  Settle();
  EXPECT_TRUE(gone.isNull());

  Probe& fresh = Form<Probe>();
  EXPECT_EQ(fresh.serial, firstSerial + 1);
  EXPECT_EQ(fresh.loads, 1);
  EXPECT_EQ(fresh.Text1->text(), "");
}

TEST(Screen, UnloadStepMayCancelTheCloseBox) {
  Workspace ws(false);
  Probe& screen = Form<Probe>();
  screen.ShowModeless();
  screen.allowClose = false;
  EXPECT_FALSE(screen.close());
  EXPECT_TRUE(screen.isVisible());
  EXPECT_FALSE(screen.IsUnloaded());
  EXPECT_EQ(Loaded<Probe>(), &screen);

  screen.allowClose = true;
  QPointer<Probe> watch(&screen);
  EXPECT_TRUE(screen.close());
  // Deletion waits for Settle, so the object can still be read here. It was asked twice: once for
  // the refused close and once for this one.
  EXPECT_EQ(watch->unloadAsks, 2);
  EXPECT_EQ(Loaded<Probe>(), nullptr);
  Settle();
  EXPECT_TRUE(watch.isNull());
}

TEST(Screen, EscapeClosesNothingAndEnterBelongsToTheFocusedControl) {
  Workspace ws(false);
  int escapesSurvived = 0;
  WhenShown<Probe>([&](Probe& screen) {
    QTest::keyClick(screen.Text1, Qt::Key_Escape);
    // Escape goes to a control and then to the screen itself, since either path might close it.
    QTest::keyClick(&screen, Qt::Key_Escape);
    // A close that had only been queued would take effect here, before the screen is looked at.
    Settle();
    if (screen.isVisible() && !screen.IsUnloaded()) ++escapesSurvived;
    PressEnter(screen.Text1);  // no default button takes it
    EXPECT_EQ(screen.clicks, 0);
    PressEnter(screen.Cmd_OK);  // a focused button is pressed by Enter
    EXPECT_EQ(screen.clicks, 1);
    screen.HideScreen();
  });
  Form<Probe>().ShowModal();
  // The count is checked outside the handler, so the test also fails when the handler never ran.
  EXPECT_EQ(escapesSurvived, 1);
  // Neither Escape nor HideScreen asks the unload step.
  EXPECT_EQ(Form<Probe>().unloadAsks, 0);
}

TEST(Screen, ActivateStepThatUnloadsEndsTheModalAtOnce) {
  Workspace ws(false);
  Probe& owner = Form<Probe>();
  owner.ShowModeless();
  // Form loads the child to set the hook, and ShowModal below then activates that same instance,
  // which unloads itself before anyone could close it.
  Form<Child>().onActivate = [] { Form<Child>().Unload(); };
  Form<Child>().ShowModal();  // must not block
  EXPECT_EQ(Loaded<Child>(), nullptr);
  // The owner is activated again even though the child ended during its own activation.
  EXPECT_EQ(owner.activates, 2);
}

// ------------------------------------------------------------ splash screen

TEST(LoadForm, OpensTheMainWindowAfterExactlyTwoHundredTicksAndGoes) {
  Workspace ws(false);
  int mainOpened = 0;
  bool splashStillLoadedWhenMainOpened = false;
  // Stands in for the real main window, so the test can count openings without building one.
  Openers::Set(ScreenId::MainForm, [&] {
    ++mainOpened;
    // Noted inside the opener because the splash is gone by the time the test goes on.
    splashStillLoadedWhenMainOpened = Loaded<LoadForm>() != nullptr;
  });
  LoadForm& splash = Form<LoadForm>();
  splash.ShowModeless();
  EXPECT_TRUE(splash.Timer2.isActive());
  splash.Timer2.stop();  // the test ticks by hand
  QPointer<LoadForm> watch(&splash);
  for (int tick = 1; tick < 200; ++tick) splash.Timer2_Timer();
  EXPECT_EQ(mainOpened, 0);
  // 199 ticks of 0.5 make 99.5, which a float holds exactly, so plain equality works. The bar
  // takes whole numbers and shows 99; the 200th tick reaches 100.
  EXPECT_EQ(splash.Value(), 99.5f);
  EXPECT_EQ(splash.PBar->value(), 99);
  EXPECT_TRUE(splash.isVisible());

  splash.Timer2_Timer();
  EXPECT_EQ(mainOpened, 1);
  // Closing the last open screen ends the run, so the main window has to open while the splash is
  // still loaded.
  EXPECT_TRUE(splashStillLoadedWhenMainOpened);
  EXPECT_EQ(Loaded<LoadForm>(), nullptr);
  EXPECT_FALSE(watch->isVisible());
  EXPECT_FALSE(watch->Timer2.isActive());
  watch->Timer2_Timer();  // a late tick changes nothing
  EXPECT_EQ(mainOpened, 1);
  Settle();
  EXPECT_TRUE(watch.isNull());
}

TEST(LoadForm, TimerRunsFromTheLoadStep) {
  Workspace ws(false);
  int mainOpened = 0;
  Openers::Set(ScreenId::MainForm, [&] { ++mainOpened; });
  Form<LoadForm>().ShowModeless();
  QTRY_COMPARE_WITH_TIMEOUT(mainOpened, 1, 30000);
  Settle();
  // Time for a surplus tick to open the main window a second time, which the next check would
  // catch.
  QTest::qWait(50);
  EXPECT_EQ(mainOpened, 1);
  EXPECT_EQ(Loaded<LoadForm>(), nullptr);
}

TEST(LoadForm, BorderlessSplashOfTheGivenSize) {
  Workspace ws(false);
  LoadForm& splash = Form<LoadForm>();
  splash.Timer2.stop();
  EXPECT_EQ(splash.size(), QSize(497, 376));
  EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
  // Window types share bits, so the type is masked out and compared whole; testFlag could not tell
  // a Tool from other types.
  EXPECT_EQ(splash.windowFlags() & Qt::WindowType_Mask, Qt::Tool);  // not in the task bar
  EXPECT_EQ(splash.Label1->text(), "در حال بار گذاري ...");
  EXPECT_EQ(splash.PBar->minimum(), 0);
  EXPECT_EQ(splash.PBar->maximum(), 100);
  EXPECT_EQ(splash.PBar->value(), 0);
  // 464 + 32 = 496 and 373 + 1 = 374, so this mark ends one pixel from the right edge and two from
  // the bottom of the 497 x 376 splash.
  EXPECT_EQ(splash.Lines[7]->geometry(), QRect(464, 373, 32, 1));
  const QImage shot = splash.grab().toImage();
  SaveShot(shot, QStringLiteral("splash"));
  // The picture is drawn: the top and the bottom differ, and the label's
  // colour shows.
  EXPECT_NE(shot.pixelColor(250, 20), shot.pixelColor(250, 300));
}

// The program starts painting the picture before the splash screen is built;
// the screen shows that picture at its first paint, the same as one it
// paints itself.
TEST(LoadForm, APicturePaintedAheadIsTheOneShown) {
  Workspace ws(false);
  QImage painted;
  {
    LoadForm& splash = Form<LoadForm>();
    splash.Timer2.stop();
    // The reference: with no picture made ahead, this splash paints its own.
    painted = splash.Picture1->grab().toImage();
    splash.Unload();
    // The first splash must be destroyed before the next is built, so that Form makes a new one.
    Settle();
  }
  // Made before the second splash and kept alive in a named variable while that splash is built
  // and painted.
  const SplashPictureAhead ahead;
  LoadForm& splash = Form<LoadForm>();
  splash.Timer2.stop();
  const QImage shown = splash.Picture1->grab().toImage();
  EXPECT_EQ(shown.size(), QSize(497, 376));
  EXPECT_EQ(shown, painted);
  splash.Unload();
  Settle();
}

TEST(LoadForm, CornerMarksTakeTheSystemScrollBarColour) {
  Workspace ws(false);
  const QPalette system = QApplication::palette();
  QPalette marked = system;
  marked.setColor(QPalette::Mid, QColor(10, 120, 230));
  // The palette belongs to the whole application. It is changed before the splash is built and put
  // back right after the grab, so later tests see the old colours.
  QApplication::setPalette(marked);
  LoadForm& splash = Form<LoadForm>();
  splash.Timer2.stop();
  const QImage shot = splash.grab().toImage();
  QApplication::setPalette(system);
  for (QFrame* line : splash.Lines) {
    // The picture shows the whole splash, so the middle of the mark is translated from the mark's
    // own coordinates.
    const QPoint inside = line->mapTo(&splash, line->rect().center());
    EXPECT_EQ(shot.pixelColor(inside), QColor(10, 120, 230)) << line->objectName().toStdString();
  }
  delete &splash;
}

// Runs the program's event loop with step queued; the loop's exit code, or 99
// when the run had to be stopped after 2 s.
int RunLoop(const std::function<void()>& step, int stopAfterMs = 2000) {
  // A zero timer fires once exec() is running. A quit asked for before that would have no effect
  // on the loop.
  QTimer::singleShot(0, step);
  // Local to the call, so a run that ends early takes its timer along and cannot stop a later run.
  QTimer stop;
  stop.setSingleShot(true);
  QObject::connect(&stop, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  stop.start(stopAfterMs);
  return QApplication::exec();
}

TEST(Screen, ClosingTheLastScreenEndsTheRun) {
  Workspace ws(false);
  EXPECT_EQ(RunLoop([] {
              Form<Probe>().SetFixedSingle();
              Form<Probe>().ShowModeless();
              Form<Probe>().close();
            }),
            0);
  // The splash screen counts as an open screen.
  EXPECT_EQ(RunLoop(
                [] {
                  Form<Probe>().SetFixedSingle();
                  Form<Probe>().ShowModeless();
                  // Stopped so that the splash stays open for the whole 300 ms instead of running
                  // on towards the main window.
                  Form<LoadForm>().Timer2.stop();
                  Form<LoadForm>().ShowModeless();
                  // The splash is still open, so the loop goes on until the 300 ms timer ends it
                  // with 99. The short limit is there because this run is expected to use it up.
                  Form<Probe>().close();
                },
                300),
            99);
}

}  // namespace

#include "test_screen.moc"
