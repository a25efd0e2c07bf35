// The application shell: start-up, a second copy, the end of the program, the
// settings store and the clock.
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
#include "shell/LoadForm.h"
#include "shell/Module1.h"
#include "shell/Openers.h"
#include "shell/Screen.h"
#include "shell/Settings.h"
#include "tests/support/TestSupport.h"
#include "widgets/ColourButton.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"
#include "widgets/ThemedPanel.h"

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

// A second copy is the helper program shell_child (tests/shell_child.cpp),
// started with one of its modes; it shares this process's XDG_* folders.
struct ChildResult {
  int exitCode;
  QString output;
  bool crashed;
};

ChildResult RunChild(const char* mode) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();  // shares XDG_* folders
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  child.start(QStringLiteral(DV_SHELL_CHILD), {QString::fromLatin1(mode)});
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

// A claim that cannot be made (here the lock's name is taken by a folder) is
// no sign of another copy: the program starts without the refusal.
TEST(Main, ALockFileThatCannotBeOpenedDoesNotRefuseTheStart) {
  Workspace ws;
  ASSERT_TRUE(QDir().mkpath(ws.Folder() + "/runtime/dorvanta.lock"));
  ScriptedBoxes boxes;
  OpenLog log;
  EXPECT_TRUE(Module1::Main());
  EXPECT_TRUE(boxes.Shown().isEmpty());
  EXPECT_EQ(log.opened, QList<ScreenId>{ScreenId::LoginForm});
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

}  // namespace
