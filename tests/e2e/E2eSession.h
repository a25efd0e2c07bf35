#pragma once
// End-to-end support: the real dorvanta binary on a private X display, driven
// as a person would, through the window manager, the keyboard and the mouse.
//
// An E2eSession owns, for one test:
//  - an Xvfb server on a free display (1280x1024x24), openbox on it, and the
//    keyboard layouts us,ir (so that xdotool types Persian text, the
//    zero-width non-joiner and Persian digits intact);
//  - a temporary program folder holding copies of dorvanta and dorvanta-db and
//    a fresh empty database db.mdb beside them;
//  - fresh configuration and runtime folders (XDG_CONFIG_HOME,
//    XDG_RUNTIME_DIR, HOME), so the settings store starts without keys.
// It ends every program it started and its X server when destroyed.
//
// Windows are the window manager's top-level clients, named by their X window
// id and found by their exact title. Keys and text go to the window that has
// the keyboard focus, as they would for a person at the keyboard. The program
// handles input in its own time: wait for an effect (a window shown or gone,
// WaitFor on Rows or Setting) before checking it.
//
// A new test program is a file tests/e2e/e2e_<name>.cpp (no build file to
// edit); its tests use the fixture E2eTest:
//
//   class Drivers : public E2eTest {};
//   TEST_F(Drivers, NewDriverIsSaved) {
//     session.WithoutPassword();
//     E2eProgram* program = nullptr;
//     const QString main = session.StartTo(program, "Dorvanta");
//     ASSERT_FALSE(main.isEmpty());
//     session.ClickAtTwips(main, x, y);  // a button's centre in the screen's layout
//     session.Type("...");
//     session.Screenshot("drivers-new");
//     EXPECT_TRUE(session.WaitRows("...", expected));
//   }
#include <gtest/gtest.h>
#include <QByteArray>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "widgets/Geometry.h"

class PgServer;

// One running copy of the program.
class E2eProgram {
 public:
  qint64 Pid() const { return pid_; }
  // True while the process runs.
  bool Running();
  // Waits for the process to end; false when it still runs after timeoutMs.
  bool WaitExit(int timeoutMs = 10000);
  // After the end: the exit status, and whether it ended normally (not by a
  // signal or a crash).
  int ExitCode() const { return process_.exitCode(); }
  bool EndedNormally() const { return process_.exitStatus() == QProcess::NormalExit; }
  // Everything the program wrote to standard output and error so far.
  QString Output();
  // The files mapped into the running process (its /proc/<pid>/maps): the
  // libraries and modules it has loaded.
  QString Maps() const;

 private:
  friend class E2eSession;
  QProcess process_;
  qint64 pid_ = 0;
  QByteArray output_;
};

class E2eSession {
 public:
  E2eSession();
  ~E2eSession();
  E2eSession(const E2eSession&) = delete;
  E2eSession& operator=(const E2eSession&) = delete;

  // Whether the display, the window manager and the program folder are ready;
  // otherwise Problem() says what failed. Tests start with
  // ASSERT_TRUE(session.Ready()) << session.Problem().toStdString();
  bool Ready() const { return problem_.isEmpty(); }
  QString Problem() const { return problem_; }

  QString Display() const { return display_; }
  QString ProgramFolder() const;
  QString DatabasePath() const;  // db.mdb in the program folder
  QString ConfigFolder() const;  // XDG_CONFIG_HOME of the program
  QString ConfigPath() const;    // the settings store: Tevrolin.conf there

  // Starts another copy of the program from the program folder.
  E2eProgram& StartProgram();
  // Starts a copy as a second desk on the same database: another account's
  // configuration, runtime and home folders (its settings store a copy of
  // this one's as it is now).
  E2eProgram& StartSecondDesk();
  // Starts a program (found on PATH when not a path) with the program's
  // environment on this display, for example an installed copy.
  E2eProgram& StartCommand(const QString& program, const QStringList& arguments = {});
  // The same, then waits for its first window with this title; "" (and a
  // failed expectation telling what was shown) when none shows.
  QString StartTo(E2eProgram*& program, const QString& title, int timeoutMs = 20000);

  // The settings store, read afresh ("" when the key is missing), and written
  // (fixtures, before the program starts). Keys of the group [Dorvanta].
  QString Setting(const QString& key) const;
  bool HasSetting(const QString& key) const;
  void WriteSetting(const QString& key, const QString& value) const;
  // The whole settings file as bytes ("" when it does not exist).
  QByteArray ConfigBytes() const;
  // Settings saying that no password is set, so the program goes straight to
  // the splash screen and then to the main window.
  void WithoutPassword() const;

  // The program opens this server (a database.conf in the program folder,
  // and no db.mdb); Exec, Rows and Scalar then work on the server.
  void UseServer(const QString& conninfo);
  // The same with a new database on server holding the program's tables;
  // false (and a failed expectation) when it cannot be made.
  bool UseNewServerDatabase(PgServer& server);

  // The database, through its own connection: SQL for fixtures, and the rows
  // of a query with columns joined by '|' (checks). A failure fails the test.
  void Exec(const QString& sql) const;
  QStringList Rows(const QString& sql) const;
  QString Scalar(const QString& sql) const;  // first column of the first row, or ""
  // True once the query gives the expected rows; false when it does not within timeoutMs.
  bool WaitRows(const QString& sql, const QStringList& expected, int timeoutMs = 5000) const;

  // Top-level windows, as X window ids. pid 0 means any program.
  QStringList Windows(qint64 pid = 0) const;
  QString Title(const QString& window, bool* exists = nullptr) const;
  QStringList Titles(qint64 pid = 0) const;
  // The titles of all windows joined by " | ", for failure messages.
  std::string ShownTitles() const;
  qint64 WindowPid(const QString& window) const;
  // The window with exactly this title, once it is shown; "" when none shows
  // within timeoutMs.
  QString WaitWindow(const QString& title, int timeoutMs = 15000, qint64 pid = 0) const;
  // The first window that satisfies test; "" on time-out.
  QString WaitWindowWhere(const std::function<bool(const QString& window)>& test,
                          int timeoutMs = 15000) const;
  // The window of program pid with exactly this title, once it is shown,
  // given the keyboard focus and a moment to paint; "" (and a failed
  // expectation telling what was shown) when none shows within timeoutMs
  // (as long as a program's start may take under the sanitizers on a
  // loaded machine: it is waited for only when the window is late).
  QString Opened(const QString& title, qint64 pid, int timeoutMs = 20000) const;
  // True once the window is gone (closed, hidden or destroyed).
  bool WaitWindowGone(const QString& window, int timeoutMs = 10000) const;
  // Client area in screen pixels.
  QRect Geometry(const QString& window) const;
  QString ActiveWindow() const;
  // Raises the window and gives it the keyboard focus; false when it did not
  // get it.
  bool Activate(const QString& window, int timeoutMs = 5000) const;
  // Asks the window manager to close the window, as its close box does.
  void CloseBox(const QString& window) const;

  // Input, as a person gives it: text typed and keys pressed go to the window
  // with the focus; a click lands at (x, y) pixels from the top-left corner of
  // the window's client area. Key names are xdotool's ("Return", "Tab",
  // "Escape", "y", "alt+F4", "BackSpace").
  void Type(const QString& text) const;
  void Key(const QString& keys) const;
  void ClickAt(const QString& window, int x, int y) const;
  // A click at a position given in twips inside the client area (15 twips per
  // pixel), as the screens' layouts are written.
  void ClickAtTwips(const QString& window, int x, int y) const;
  // A click in the middle of a control's place in the client area, taken
  // from the screen's layout header (e.g. NewFormLayout::Cmd_OK).
  void ClickOn(const QString& window, const Place& place) const;

  // Saves a picture of the whole display as <build>/screenshots/<name>.png and
  // returns its path.
  QString Screenshot(const QString& name) const;

  // Polls test every 50 ms until it holds or timeoutMs passes.
  static bool WaitFor(const std::function<bool()>& test, int timeoutMs);
  // Lets timeMs pass while Qt's events are handled.
  static void Pause(int timeMs);

  // Runs a tool against the display (DISPLAY, a UTF-8 locale) and returns
  // its standard output; exit code in *code when given.
  QString Run(const QString& program, const QStringList& arguments, int* code = nullptr,
              int timeoutMs = 10000) const;

 private:
  struct Child;
  bool StartDisplay();
  bool PrepareFolder();
  QProcessEnvironment ProgramEnvironment() const;
  E2eProgram& StartWith(const QString& command, const QStringList& arguments,
                        const QProcessEnvironment& environment, const QString& folder);

  QString problem_;
  QString display_;
  QString conninfo_;    // the server's, once UseServer
  QTemporaryDir root_;  // program/, config/, runtime/, home/ and the logs
  std::unique_ptr<Child> xvfb_, windowManager_;
  std::vector<std::unique_ptr<E2eProgram>> programs_;
};

// A fixture with one session, checked ready before the test body runs.
class E2eTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(session.Ready()) << session.Problem().toStdString(); }
  E2eSession session;
};

template <class Param>
class E2eTestWithParam : public E2eTest, public testing::WithParamInterface<Param> {};
