// The application shell: start-up, the settings store, the screen life cycle,
// message boxes, the clock, the splash screen and the shared look.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "data/Database.h"
#include "shell/Clock.h"
#include "shell/ColourButton.h"
#include "shell/LoadForm.h"
#include "shell/Look.h"
#include "shell/MessageBox.h"
#include "shell/Module1.h"
#include "shell/Openers.h"
#include "shell/Screen.h"
#include "shell/Settings.h"
#include "shell/ThemedPanel.h"
#include "tests/support/TestSupport.h"

namespace {

const QString kRefusal =
    QStringLiteral(" برنامه درحال اجرا بوده و امکان اجراي همزمان آن وجود ندارد ");

QString StoreFile(const Workspace& ws) { return ws.Folder() + "/config/Tevrolin.conf"; }

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Another writer puts this text into the settings file behind the program's back.
bool WriteStore(const Workspace& ws, const char* text) {
  QFile file(StoreFile(ws));
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) > 0;
}

// Openers that only note which screen start-up asked for.
struct OpenLog {
  QList<ScreenId> opened;
  OpenLog() {
    for (ScreenId id : {ScreenId::LoginForm, ScreenId::LoadForm, ScreenId::MainForm})
      Openers::Set(id, [this, id] { opened << id; });
  }
};

// ------------------------------------------------------------------- clock

TEST(Clock, SolarHijriDateAndTwentyFourHourTime) {
  const struct {
    QDate date;
    QTime time;
    const char* dateText;
    const char* timeText;
  } cases[] = {
      {{2026, 12, 22}, {9, 5}, "1405/10/01", "09:05"},
      {{2025, 3, 21}, {0, 0}, "1404/01/01", "00:00"},  // Nowruz
      {{2025, 3, 20}, {23, 59}, "1403/12/30", "23:59"},
      {{2009, 12, 25}, {13, 7}, "1388/10/04", "13:07"},
  };
  for (const auto& c : cases) {
    const QDateTime at(c.date, c.time);
    EXPECT_EQ(Clock::DateText(at), QString(c.dateText)) << c.dateText;
    EXPECT_EQ(Clock::TimeText(at), QString(c.timeText)) << c.timeText;
  }
}

TEST(Clock, FixedMomentUntilUnfrozen) {
  Workspace ws(false);
  Clock::SetFixed(QDateTime(QDate(2026, 12, 22), QTime(9, 5, 59)));
  EXPECT_EQ(Clock::DateText(), "1405/10/01");
  EXPECT_EQ(Clock::TimeText(), "09:05");
  Clock::SetFixed(QDateTime());
  EXPECT_EQ(Clock::DateText(), Clock::DateText(QDateTime::currentDateTime()));
}

// ---------------------------------------------------------- settings store

TEST(Settings, MissingKeyIsEmptyAndSavesReachTheFile) {
  Workspace ws(false);
  EXPECT_EQ(Settings::Read("PassTik"), "");
  EXPECT_TRUE(Settings::Save("PassTik", " NO "));
  EXPECT_EQ(Settings::Read("PassTik"), " NO ");
  const QByteArray file = FileBytes(StoreFile(ws));
  EXPECT_TRUE(file.contains("[Dorvanta]")) << file.toStdString();
  EXPECT_TRUE(file.contains("PassTik")) << file.toStdString();
}

TEST(Settings, EveryReadGoesToTheFile) {
  Workspace ws(false);
  Settings::Save("Password", "first");
  EXPECT_EQ(Settings::Read("Password"), "first");
  ASSERT_TRUE(WriteStore(ws, "[Dorvanta]\nPassword=changed elsewhere\nPassTik=YES\n"));
  EXPECT_EQ(Settings::Read("Password"), "changed elsewhere");
  EXPECT_EQ(Settings::Read("PassTik"), "YES");
}

// An INI value with commas is a list to Qt; it still reads as the text it is,
// so a hand-edited PassTik leads to the login screen, not to the first-run reset.
TEST(Settings, AValueWithCommasReadsAsItsText) {
  Workspace ws(false);
  ASSERT_TRUE(WriteStore(ws, "[Dorvanta]\nPassTik=YES, again\nPassword=a, b, c\n"));
  EXPECT_EQ(Settings::Read("PassTik"), "YES, again");
  EXPECT_EQ(Settings::Read("Password"), "a, b, c");
}

// Places where the file cannot be written, also by root.
TEST(Settings, ASaveThatCannotReachTheFileSaysSo) {
  const std::function<void(const Workspace&)> blockers[] = {
      [](const Workspace& ws) { ASSERT_TRUE(QDir().mkdir(StoreFile(ws))); },
      [](const Workspace& ws) {
        QFile plain(ws.Folder() + "/plain");
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(plain.fileName() + "/config"));
      },
  };
  for (const auto& block : blockers) {
    Workspace ws(false);
    block(ws);
    EXPECT_FALSE(Settings::Save("PassTik", "NO"));
    EXPECT_EQ(Settings::Read("PassTik"), "");
  }
}

// ---------------------------------------------------------------- start-up

struct StartCase {
  const char* name;
  const char* passTik;   // nullptr: key missing
  const char* password;  // nullptr: key missing
  ScreenId opens;
  bool bootstraps;  // Password := "" and PassTik := "NO" afterwards
};

TEST(Main, RoutesOnTheValueReadAndBootstrapsOnlyAMissingTick) {
  const StartCase cases[] = {
      {"first run", nullptr, nullptr, ScreenId::LoginForm, true},
      {"no password", "NO", "", ScreenId::LoadForm, false},
      {"password set", "YES", "pbkdf2-sha256$1$00$00", ScreenId::LoginForm, false},
      {"lower case no", "no", "", ScreenId::LoginForm, false},
      {"blank before", " NO", "", ScreenId::LoginForm, false},
      {"blank after", "NO ", "", ScreenId::LoginForm, false},
      {"tick missing, password kept", nullptr, "SECRET", ScreenId::LoginForm, true},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    if (c.password) Settings::Save("Password", c.password);
    if (c.passTik) Settings::Save("PassTik", c.passTik);
    const QByteArray before = FileBytes(StoreFile(ws));
    Module1::ConnStr.clear();
    OpenLog log;

    EXPECT_TRUE(Module1::Main());

    EXPECT_EQ(log.opened, QList<ScreenId>{c.opens});
    EXPECT_EQ(Module1::ConnStr, Module1::ConnectionText(Module1::ProgramFolder()));
    if (c.bootstraps) {
      EXPECT_EQ(Settings::Read("Password"), "");
      EXPECT_EQ(Settings::Read("PassTik"), "NO");
    } else {
      EXPECT_EQ(FileBytes(StoreFile(ws)), before) << "the store was written";
    }
  }
}

TEST(Main, SecondStartAfterTheFirstRunGoesStraightToTheSplash) {
  Workspace ws;
  OpenLog log;
  ASSERT_TRUE(Module1::Main());
  Module1::ReleaseInstance();  // the first copy has ended
  ASSERT_TRUE(Module1::Main());
  EXPECT_EQ(log.opened, (QList<ScreenId>{ScreenId::LoginForm, ScreenId::LoadForm}));
}

TEST(Main, ConnectionTextNamesDbMdbInTheFolderAsGiven) {
  EXPECT_EQ(Module1::ConnectionText("D:\\Agency"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=D:\\Agency\\db.mdb;"
            "Persist Security Info=False");
  EXPECT_EQ(Module1::ConnectionText("/opt/agency "),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/agency \\db.mdb;"
            "Persist Security Info=False");
  EXPECT_EQ(Connection::PathFromConnectionText(Module1::ConnectionText("/opt/agency")),
            "/opt/agency/db.mdb");
}

// ------------------------------------------- a second copy, a real process

// What a copy started by a test does, chosen by DORVANTA_SHELL_CHILD:
//   start: runs Main with scripted boxes and prints what happened;
//   crash: runs Main, then dies without any clean-up;
//   end:   prints, ends the program, prints again.
// The line it prints begins with "CHILD " so that Qt's messages don't matter.
TEST(ShellChild, Run) {
  const QByteArray mode = qgetenv("DORVANTA_SHELL_CHILD");
  if (mode.isEmpty()) GTEST_SKIP() << "runs only as a copy started by another test";
  if (mode == "end") {
    std::printf("CHILD before\n");
    EndProgram();
    std::printf("CHILD after\n");
    std::exit(3);
  }
  ScriptedBoxes boxes;
  OpenLog log;
  const bool started = Module1::Main();
  if (mode == "crash") ::raise(SIGKILL);
  QString line = QStringLiteral("CHILD started=%1 opened=%2 boxes=%3")
                     .arg(started)
                     .arg(log.opened.size())
                     .arg(boxes.Shown().size());
  for (const ShownBox& box : boxes.Shown())
    line += QStringLiteral(" [%1|%2|%3]").arg(int(box.kind)).arg(box.text, box.title);
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
  std::_Exit(started ? 0 : 1);
}

struct ChildResult {
  int exitCode;
  QString output;
  bool crashed;
};

ChildResult RunChild(const char* mode) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();  // shares XDG_* folders
  env.insert("DORVANTA_SHELL_CHILD", mode);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ShellChild.Run"});
  EXPECT_TRUE(child.waitForFinished(30000));
  QString out;
  for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split('\n'))
    if (line.startsWith("CHILD ")) out += line.mid(6) + '\n';
  return {child.exitCode(), out.trimmed(), child.exitStatus() == QProcess::CrashExit};
}

TEST(Main, SecondCopyShowsTheRefusalAndTouchesNothing) {
  Workspace ws;
  Settings::Save("PassTik", "YES");
  OpenLog log;
  ASSERT_TRUE(Module1::Main());  // this process is the running copy
  const QByteArray store = FileBytes(StoreFile(ws));

  const ChildResult second = RunChild("start");
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_EQ(second.output, QStringLiteral("started=0 opened=0 boxes=1 [%1|%2|Warning !]")
                               .arg(int(BoxKind::Error))
                               .arg(kRefusal));
  EXPECT_EQ(FileBytes(StoreFile(ws)), store);
  EXPECT_EQ(log.opened, QList<ScreenId>{ScreenId::LoginForm});

  // Once the running copy has ended, a new copy starts.
  Module1::ReleaseInstance();
  const ChildResult later = RunChild("start");
  EXPECT_EQ(later.exitCode, 0);
  EXPECT_EQ(later.output, "started=1 opened=1 boxes=0");
}

TEST(Main, CopyThatCrashedDoesNotBlockTheNextStart) {
  Workspace ws;
  const ChildResult crashed = RunChild("crash");
  EXPECT_TRUE(crashed.crashed);
  EXPECT_TRUE(QFile::exists(ws.Folder() + "/runtime/dorvanta.lock"));
  ScriptedBoxes boxes;
  OpenLog log;
  EXPECT_TRUE(Module1::Main());
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST(EndProgram, EndsAtOnceWithStatusZero) {
  const ChildResult ended = RunChild("end");
  EXPECT_FALSE(ended.crashed);
  EXPECT_EQ(ended.exitCode, 0);
  EXPECT_EQ(ended.output, "before");
}

TEST(EndProgram, TestsReplaceTheEnding) {
  Workspace ws(false);
  int ends = 0;
  SetEndProgramHook([&] { ++ends; });
  EndProgram();
  EXPECT_EQ(ends, 1);
}

// ------------------------------------------------------------ screen base

// A screen that counts its steps and has a box, a check box and a button.
class Probe : public Screen {
  Q_OBJECT
 public:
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
  bool allowClose = true;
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
  WhenShown<Child>([&](Child& child) {
    activeInside = Screen::Active();
    EXPECT_EQ(child.activates, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), &child);
    child.HideScreen();
  });
  Form<Child>().ShowModal();
  EXPECT_EQ(activeInside, &Form<Child>());
  EXPECT_EQ(owner.activates, 2);
  EXPECT_EQ(Screen::Active(), &owner);

  // A real message box over the screen, closed as a user does.
  WhenShown<QMessageBox>([](QMessageBox& box) { box.defaultButton()->click(); });
  EXPECT_EQ(ShowBox(BoxKind::Warning, " w ", "Warning"), BoxAnswer::Ok);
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

  WhenShown<Probe>([](Probe& s) { s.HideScreen(); });
  screen.ShowModal();
  EXPECT_EQ(screen.loads, 1);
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
    QTest::keyClick(&screen, Qt::Key_Escape);
    Settle();
    if (screen.isVisible() && !screen.IsUnloaded()) ++escapesSurvived;
    PressEnter(screen.Text1);  // no default button takes it
    EXPECT_EQ(screen.clicks, 0);
    PressEnter(screen.Cmd_OK);  // a focused button is pressed by Enter
    EXPECT_EQ(screen.clicks, 1);
    screen.HideScreen();
  });
  Form<Probe>().ShowModal();
  EXPECT_EQ(escapesSurvived, 1);
  EXPECT_EQ(Form<Probe>().unloadAsks, 0);
}

TEST(Screen, ActivateStepThatUnloadsEndsTheModalAtOnce) {
  Workspace ws(false);
  Probe& owner = Form<Probe>();
  owner.ShowModeless();
  Form<Child>().onActivate = [] { Form<Child>().Unload(); };
  Form<Child>().ShowModal();  // must not block
  EXPECT_EQ(Loaded<Child>(), nullptr);
  EXPECT_EQ(owner.activates, 2);
}

// ----------------------------------------------------------- message boxes

TEST(MessageBox, ScriptedAnswersThenDefaults) {
  ScriptedBoxes boxes;
  boxes.Answer(BoxAnswer::No);
  ShownBox seen{};
  boxes.OnNextBox([&](const ShownBox& box) { seen = box; });
  EXPECT_EQ(ShowBox(BoxKind::Question, " q ", "Delete Driver"), BoxAnswer::No);
  EXPECT_EQ(seen.text, " q ");
  seen = {};
  EXPECT_EQ(ShowBox(BoxKind::Question, "a", "b"), BoxAnswer::Yes);
  EXPECT_EQ(seen.text, "");  // the hook ran once only
  EXPECT_EQ(ShowBox(BoxKind::ExitQuestion, "a", " "), BoxAnswer::No);
  EXPECT_EQ(ShowBox(BoxKind::Error, "a", "b"), BoxAnswer::Ok);
  EXPECT_EQ(ShowBox(BoxKind::Warning, "a", "b"), BoxAnswer::Ok);
  ASSERT_EQ(boxes.Shown().size(), 5);
  EXPECT_EQ(boxes.Shown()[0].kind, BoxKind::Question);
  EXPECT_EQ(boxes.Shown()[0].title, "Delete Driver");
  EXPECT_EQ(boxes.Shown()[2].title, " ");
}

TEST(MessageBox, RealBoxesHaveTheirIconButtonsDefaultAndExactTexts) {
  const struct {
    BoxKind kind;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton byDefault;
    BoxAnswer onEnter;
  } cases[] = {
      {BoxKind::Error, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, BoxAnswer::Ok},
      {BoxKind::Warning, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, BoxAnswer::Ok},
      {BoxKind::Question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
       QMessageBox::Yes, BoxAnswer::Yes},
      {BoxKind::ExitQuestion, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
       QMessageBox::No, BoxAnswer::No},
  };
  const QString text = QStringLiteral(" <b>آيا</b> &amp; مطمئن هستيد ؟ ");
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    bool checked = false;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
      checked = true;
      EXPECT_EQ(box.icon(), c.icon);
      EXPECT_EQ(box.standardButtons(), c.buttons);
      EXPECT_EQ(box.standardButton(box.defaultButton()), c.byDefault);
      EXPECT_EQ(box.text(), text);
      EXPECT_EQ(box.textFormat(), Qt::PlainText);
      EXPECT_EQ(box.windowTitle(), " Warninng ! ");
      EXPECT_EQ(box.layoutDirection(), Qt::RightToLeft);
      QTest::keyClick(&box, Qt::Key_Escape);  // Escape answers No or OK, never Yes
      if (box.isVisible()) QTest::keyClick(box.focusWidget(), Qt::Key_Return);
    });
    const BoxAnswer answer = ShowBox(c.kind, text, " Warninng ! ");
    EXPECT_TRUE(checked);
    EXPECT_NE(answer, BoxAnswer::Yes);
  }
  // Enter answers with the default button.
  for (const auto& c : cases) {
    WhenShown<QMessageBox>(
        [](QMessageBox& box) { QTest::keyClick(box.focusWidget(), Qt::Key_Return); });
    EXPECT_EQ(ShowBox(c.kind, "t", "t"), c.onEnter) << int(c.kind);
  }
  // The other button answers No.
  WhenShown<QMessageBox>([](QMessageBox& box) { box.button(QMessageBox::No)->click(); });
  EXPECT_EQ(ShowBox(BoxKind::Question, "t", "t"), BoxAnswer::No);
}

// ------------------------------------------------------------ splash screen

TEST(LoadForm, OpensTheMainWindowAfterExactlyTwoHundredTicksAndGoes) {
  Workspace ws(false);
  int mainOpened = 0;
  bool splashStillLoadedWhenMainOpened = false;
  Openers::Set(ScreenId::MainForm, [&] {
    ++mainOpened;
    splashStillLoadedWhenMainOpened = Loaded<LoadForm>() != nullptr;
  });
  LoadForm& splash = Form<LoadForm>();
  splash.ShowModeless();
  EXPECT_TRUE(splash.Timer2.isActive());
  splash.Timer2.stop();  // the test ticks by hand
  QPointer<LoadForm> watch(&splash);
  for (int tick = 1; tick < 200; ++tick) splash.Timer2_Timer();
  EXPECT_EQ(mainOpened, 0);
  EXPECT_EQ(splash.Value(), 99.5f);
  EXPECT_EQ(splash.PBar->value(), 99);
  EXPECT_TRUE(splash.isVisible());

  splash.Timer2_Timer();
  EXPECT_EQ(mainOpened, 1);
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
  EXPECT_EQ(splash.windowFlags() & Qt::WindowType_Mask, Qt::Tool);  // not in the task bar
  EXPECT_EQ(splash.Label1->text(), "در حال بار گذاري ...");
  EXPECT_EQ(splash.PBar->minimum(), 0);
  EXPECT_EQ(splash.PBar->maximum(), 100);
  EXPECT_EQ(splash.PBar->value(), 0);
  EXPECT_EQ(splash.Lines[7]->geometry(), QRect(464, 373, 32, 1));
  const QImage shot = splash.grab().toImage();
  SaveShot(shot, QStringLiteral("splash"));
  // The picture is drawn: the top and the bottom differ, and the label's
  // colour shows.
  EXPECT_NE(shot.pixelColor(250, 20), shot.pixelColor(250, 300));
}

TEST(LoadForm, CornerMarksTakeTheSystemScrollBarColour) {
  Workspace ws(false);
  const QPalette system = QApplication::palette();
  QPalette marked = system;
  marked.setColor(QPalette::Mid, QColor(10, 120, 230));
  QApplication::setPalette(marked);
  LoadForm& splash = Form<LoadForm>();
  splash.Timer2.stop();
  const QImage shot = splash.grab().toImage();
  QApplication::setPalette(system);
  for (QFrame* line : splash.Lines) {
    const QPoint inside = line->mapTo(&splash, line->rect().center());
    EXPECT_EQ(shot.pixelColor(inside), QColor(10, 120, 230)) << line->objectName().toStdString();
  }
  delete &splash;
}

// Runs the program's event loop with step queued; the loop's exit code, or 99
// when the run had to be stopped after 2 s.
int RunLoop(const std::function<void()>& step, int stopAfterMs = 2000) {
  QTimer::singleShot(0, step);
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
                  Form<LoadForm>().Timer2.stop();
                  Form<LoadForm>().ShowModeless();
                  Form<Probe>().close();
                },
                300),
            99);
}

// ----------------------------------------------------------------- the look

TEST(Look, PicturesAreNeverNullAndTahomaFallsBackToAPersianFont) {
  for (const char* name : {"dialog-ok", "dialog-cancel", "edit-find", "list-add", "document-edit",
                           "edit-delete", "document-save", "go-previous", "view-refresh",
                           "application-exit", "no-such-picture-here"}) {
    const QIcon icon = Look::Picture(name);
    EXPECT_FALSE(icon.pixmap(16).isNull()) << name;
  }
  EXPECT_FALSE(Look::WindowIcon().pixmap(32).isNull());
  const QFontInfo info(Look::Tahoma(9.75, true));
  EXPECT_TRUE(info.family() == "Tahoma" || info.family() == "Noto Sans Arabic" ||
              info.family() == "DejaVu Sans")
      << info.family().toStdString();
  EXPECT_TRUE(info.bold());
  EXPECT_EQ(Twips(7455), 497);
  EXPECT_EQ(Twips(240), 16);
}

TEST(ColourButton, BackgroundFollowsThePointer) {
  Workspace ws(false);
  Probe& screen = Form<Probe>();
  screen.ShowModeless();
  ColourButton* button = screen.Cmd_OK;
  const QPoint middle(4, button->height() / 2);
  const QColor normal = button->grab().toImage().pixelColor(middle);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(button, &enter);
  EXPECT_TRUE(button->Hovered());
  const QColor over = button->grab().toImage().pixelColor(middle);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  EXPECT_FALSE(button->Hovered());
  // violet normally, green under the pointer
  EXPECT_GT(normal.red(), normal.green());
  EXPECT_GT(over.green(), over.red());

  // A picture-only button shows its picture.
  ColourButton picture(QString(), ButtonLook::Small(), &screen);
  picture.resize(30, 30);
  picture.SetPicture(Look::Picture("edit-find"));
  ColourButton plain(QString(), ButtonLook::Small(), &screen);
  plain.resize(30, 30);
  EXPECT_NE(picture.grab().toImage(), plain.grab().toImage());
  if (qEnvironmentVariableIsSet("DORVANTA_SHOTS")) {
    picture.move(150, 100);
    screen.Cmd_OK->SetPicture(Look::Picture("dialog-ok"));
    screen.Cmd_OK->setFocus();
    SaveShot(screen, QStringLiteral("buttons"));
  }
}

TEST(ThemedPanel, PaintsItsColoursAndHoldsControls) {
  ThemedPanel panel;
  panel.resize(200, 100);
  auto* box = new QLineEdit(&panel);
  box->move(10, 40);
  panel.move(50, 50);
  EXPECT_EQ(box->mapTo(&panel, QPoint()), QPoint(10, 40));
  const QImage shot = panel.grab().toImage();
  SaveShot(shot, QStringLiteral("panel"));
  EXPECT_EQ(shot.pixelColor(100, 0).rgb(), PanelColours().border.rgb());
  EXPECT_NE(shot.pixelColor(150, 5), shot.pixelColor(150, 95));
}

}  // namespace

#include "test_shell.moc"
