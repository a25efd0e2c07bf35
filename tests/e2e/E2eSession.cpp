/*
 * Runs the program under test on a private X display and drives it from outside, as a user would.
 * Constructing a session makes a temporary folder tree, brings up Xvfb, then the keyboard layout
 * and openbox, and last copies the binaries and creates the database; the first step that fails
 * leaves its reason in problem_ and the later ones are skipped. Programs then run as child
 * processes, while windows are found, read, clicked and typed into by short-lived command-line
 * tools started through Run. Since those tools answer at once, waiting is done by polling through
 * WaitFor. The destructor kills what still runs and reports.
 */
#include "tests/e2e/E2eSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <string>

namespace {

// Where the build put the binaries under test and where screenshots go.
const char* const kProgram = DV_E2E_PROGRAM;
const char* const kTool = DV_E2E_TOOL;
const char* const kSheets = DV_E2E_SHEETS;
const char* const kSerial = DV_E2E_SERIAL;
const char* const kPg = DV_E2E_PG;
const char* const kScreenshots = DV_E2E_SHOTS;

// Gives a null string when the file cannot be opened, so a missing log or an ended process's /proc
// entry reads like an empty text.
QString ReadText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Window ids as decimal texts, the form `xdotool getactivewindow` prints.
QString DecimalId(const QString& id) { return QString::number(id.toULongLong(nullptr, 0)); }

}  // namespace

// A helper process (the X server, the window manager) started with fork and
// exec, so that it can be handed a descriptor and dies with this process.
struct E2eSession::Child {
  pid_t pid = -1;
  QString name, log;

  // Asks with SIGTERM first and polls for 100 x 20 ms, about two seconds, before SIGKILL. The
  // waitpid calls also reap the child, so no zombie stays behind. A pid of -1, left by a fork that
  // failed, is skipped: kill would take it as every process it may signal.
  ~Child() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return;
      QThread::msleep(20);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }

  bool Alive() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

  // Starts arguments[0] from PATH with env, standard output and error going to
  // log. passFd, when not -1, is handed over as descriptor 3.
  static std::unique_ptr<Child> Start(const QStringList& arguments, const QProcessEnvironment& env,
                                      const QString& log, int passFd = -1) {
    auto child = std::make_unique<Child>();
    child->name = arguments.first();
    child->log = log;
    // Everything the child needs is prepared before fork.
    std::vector<std::string> args, vars;
    for (const QString& a : arguments) args.push_back(a.toStdString());
    for (const QString& v : env.toStringList()) vars.push_back(v.toStdString());
    // These hold pointers into the strings of args and vars, so neither vector may change from
    // here until exec. The closing null pointers are what execvpe needs to find the ends.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& v : vars) envp.push_back(v.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const std::string logPath = log.toStdString();
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid == 0) {
      // The death signal covers only a parent that ends after this call. If it ended between fork
      // and here, getppid already differs from the pid taken before the fork, and the child leaves
      // by itself.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in = open("/dev/null", O_RDONLY);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      if (in >= 0) dup2(in, 0);
      // dup2 gives the copy a cleared close-on-exec flag, but does nothing when source and target
      // are the same descriptor. A pipe end that already is 3 therefore has its flag cleared by
      // hand, or exec would close it.
      if (passFd == 3)
        fcntl(3, F_SETFD, 0);
      else if (passFd >= 0)
        dup2(passFd, 3);
      execvpe(argv[0], argv.data(), envp.data());
      // Reached only when exec failed. _exit ends the copy without running the test program's exit
      // handlers or flushing its buffers a second time.
      _exit(127);
    }
    child->pid = pid;
    return child;
  }
};

// QProcess learns of an exit only while its events are handled or a wait function runs. The wait
// of 0 ms lets it take notice without blocking, so the state read afterwards is current.
bool E2eProgram::Running() {
  if (process_.state() == QProcess::NotRunning) return false;
  process_.waitForFinished(0);
  return process_.state() != QProcess::NotRunning;
}

bool E2eProgram::WaitExit(int timeoutMs) {
  return E2eSession::WaitFor([this] { return !Running(); }, timeoutMs);
}

// readAll empties the channel, so the bytes are gathered in output_ and each call returns
// everything since the start. Decoding the whole buffer each time keeps a UTF-8 character intact
// when it was split between two reads.
QString E2eProgram::Output() {
  output_ += process_.readAll();
  return QString::fromUtf8(output_);
}

QString E2eProgram::Maps() const { return ReadText(QString("/proc/%1/maps").arg(pid_)); }

E2eSession::E2eSession() {
  if (!root_.isValid()) {
    problem_ = "no temporary folder";
    return;
  }
  QDir root(root_.path());
  for (const char* folder : {"program", "config", "runtime", "home", "cache", "data"})
    root.mkpath(folder);
  // The XDG rules ask for a runtime folder that only its owner can enter, mode 0700.
  QFile::setPermissions(root_.filePath("runtime"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  if (StartDisplay()) PrepareFolder();
}

E2eSession::~E2eSession() {
  for (auto& program : programs_) {
    if (program->Running()) {
      program->process_.kill();
      program->process_.waitForFinished(5000);
    }
    // Under the sanitizers a fault in the program shows only in its output.
    const QString output = program->Output();
    if (output.contains("ERROR: AddressSanitizer") || output.contains("runtime error:"))
      ADD_FAILURE() << "the sanitizers reported a fault in dorvanta (pid " << program->pid_ << ")";
  }
  // Checked after the loop above, so that a sanitizer report found there also brings out the logs.
  // The outputs are still at hand because Output keeps what it has read.
  if (!::testing::Test::HasFailure()) return;
  for (auto& program : programs_)
    fprintf(stderr, "--- output of dorvanta (pid %lld):\n%s\n", program->pid_,
            program->Output().toUtf8().constData());
  for (Child* child : {windowManager_.get(), xvfb_.get()})
    if (child)
      fprintf(stderr, "--- log of %s:\n%s\n", qPrintable(child->name),
              ReadText(child->log).toUtf8().constData());
}

bool E2eSession::StartDisplay() {
  int fds[2];
  // With O_CLOEXEC neither end leaks into programs started later; Xvfb gets its end only through
  // Child::Start's passFd.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    problem_ = "pipe failed";
    return false;
  }
  xvfb_ = Child::Start(
      {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
      QProcessEnvironment::systemEnvironment(), root_.filePath("xvfb.log"), fds[1]);
  // Our copy of the write end must go, or an Xvfb that dies early would never give end-of-file and
  // the loop below would run its full 20 seconds.
  close(fds[1]);
  // Xvfb writes the number of the display it took once it accepts clients.
  QByteArray number;
  QElapsedTimer clock;
  clock.start();
  // The number may come in pieces, so only the newline marks it complete: "99\n" becomes display
  // ":99". Polling in steps of 200 ms keeps the time limit in force while nothing arrives, and a
  // read of 0 bytes means Xvfb has closed its end.
  while (!number.endsWith('\n') && clock.elapsed() < 20000) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[16];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, n);
  }
  close(fds[0]);
  if (!number.endsWith('\n')) {
    problem_ = "Xvfb did not start: " + ReadText(xvfb_->log);
    return false;
  }
  // Must be set before the first Run, since ProgramEnvironment puts it into DISPLAY for each tool
  // and program.
  display_ = ":" + QString::fromLatin1(number.trimmed());

  int code = 0;
  Run("setxkbmap", {"-layout", "us,ir"}, &code);
  if (code != 0) {
    problem_ = "setxkbmap -layout us,ir failed";
    return false;
  }
  windowManager_ = Child::Start({"openbox", "--sm-disable"}, ProgramEnvironment(),
                                root_.filePath("openbox.log"));
  // wmctrl -m fails as long as no window manager answers, so its first success shows that openbox
  // has taken over the display. Passing a code keeps the failed tries from counting as test
  // failures.
  const bool managed = WaitFor(
      [this] {
        int code = 0;
        Run("wmctrl", {"-m"}, &code);
        return code == 0;
      },
      20000);
  if (!managed) {
    problem_ = "openbox did not start: " + ReadText(windowManager_->log);
    return false;
  }
  return true;
}

bool E2eSession::PrepareFolder() {
  for (const char* binary : {kProgram, kTool, kSheets, kSerial, kPg}) {
    const QString target = ProgramFolder() + "/" + QFileInfo(binary).fileName();
    // QFile::copy takes the permissions along, so the copies stay executable. The programs are
    // later started from this folder by fixed names.
    if (!QFile::copy(binary, target)) {
      problem_ = QString("cannot copy %1 to the program folder").arg(binary);
      return false;
    }
  }
  int code = 0;
  const QString out =
      Run(ProgramFolder() + "/dorvanta-db", {"create", DatabasePath()}, &code, 30000);
  if (code != 0 || !QFile::exists(DatabasePath())) {
    problem_ = "dorvanta-db create failed: " + out;
    return false;
  }
  return true;
}

QProcessEnvironment E2eSession::ProgramEnvironment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Inherited values of these could lead a program to the developer's own desktop session, or
  // scale its screens so that the fixed 15 twips to a pixel of ClickAtTwips no longer held.
  for (const char* name : {"WAYLAND_DISPLAY", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS",
                           "XAUTHORITY", "QT_SCALE_FACTOR", "QT_FONT_DPI"})
    env.remove(name);
  env.insert("DISPLAY", display_);
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("NO_AT_BRIDGE", "1");
  env.insert("LC_ALL", "C.UTF-8");
  env.insert("HOME", root_.filePath("home"));
  env.insert("XDG_CONFIG_HOME", ConfigFolder());
  env.insert("XDG_RUNTIME_DIR", root_.filePath("runtime"));
  env.insert("XDG_CACHE_HOME", root_.filePath("cache"));
  env.insert("XDG_DATA_HOME", root_.filePath("data"));
  return env;
}

QString E2eSession::ProgramFolder() const { return root_.filePath("program"); }
QString E2eSession::DatabasePath() const { return ProgramFolder() + "/db.mdb"; }
QString E2eSession::ConfigFolder() const { return root_.filePath("config"); }
QString E2eSession::ConfigPath() const { return ConfigFolder() + "/Tevrolin.conf"; }

E2eProgram& E2eSession::StartProgram() { return StartCommand(ProgramFolder() + "/dorvanta"); }

// The second desk has its own home, settings and runtime folder but runs from the same program
// folder, and so beside the same database file. Its settings are a copy of the first desk's as
// they stand now; later changes to either do not reach the other.
E2eProgram& E2eSession::StartSecondDesk() {
  QDir root(root_.path());
  for (const char* folder : {"desk2/config", "desk2/runtime", "desk2/home"}) root.mkpath(folder);
  QFile::setPermissions(root_.filePath("desk2/runtime"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString settings = root_.filePath("desk2/config/Tevrolin.conf");
  // QFile::copy never overwrites, so the settings of an earlier second desk have to go first.
  QFile::remove(settings);
  QFile::copy(ConfigPath(), settings);
  QProcessEnvironment env = ProgramEnvironment();
  env.insert("HOME", root_.filePath("desk2/home"));
  env.insert("XDG_CONFIG_HOME", root_.filePath("desk2/config"));
  env.insert("XDG_RUNTIME_DIR", root_.filePath("desk2/runtime"));
  return StartWith(ProgramFolder() + "/dorvanta", {}, env, root_.filePath("desk2/home"));
}

E2eProgram& E2eSession::StartCommand(const QString& command, const QStringList& arguments) {
  return StartWith(command, arguments, ProgramEnvironment(), root_.filePath("home"));
}

E2eProgram& E2eSession::StartWith(const QString& command, const QStringList& arguments,
                                  const QProcessEnvironment& environment, const QString& folder) {
  auto program = std::make_unique<E2eProgram>();
  QProcess& process = program->process_;
  process.setProgram(command);
  process.setArguments(arguments);
  process.setWorkingDirectory(folder);
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start();
  if (!process.waitForStarted(10000)) ADD_FAILURE() << "dorvanta did not start";
  // Kept now because QProcess reports 0 once the process has ended, while the failure messages
  // still need the number.
  program->pid_ = process.processId();
  // The list owns the program through a pointer, so the reference returned stays good when later
  // starts make the list grow.
  programs_.push_back(std::move(program));
  return *programs_.back();
}

// Status is the tool's exit code, or -1 when it did not start, ran out of time or crashed. A
// caller that passes code takes over judging it; without code, anything but 0 is recorded as a
// test failure. Standard output is returned in either case.
QString E2eSession::Run(const QString& program, const QStringList& arguments, int* code,
                        int timeoutMs) const {
  QProcess process;
  process.setProcessEnvironment(ProgramEnvironment());
  process.start(program, arguments);
  int status = -1;
  if (!process.waitForStarted(10000)) {
    status = -1;
  } else if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished(2000);
  } else if (process.exitStatus() == QProcess::NormalExit) {
    status = process.exitCode();
  }
  if (code)
    *code = status;
  else if (status != 0)
    ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString()
                  << " failed: " << process.readAllStandardError().toStdString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList E2eSession::Windows(qint64 pid) const {
  // wmctrl reads the window manager's client list and then each client's
  // properties; a window destroyed between the two (a box just closed, still
  // listed until openbox has handled its end) makes it fail with BadWindow and
  // print nothing. That is no listing at all, not an empty screen: ask again
  // once openbox has caught up.
  QString list;
  const bool listed = WaitFor(
      [&] {
        int code = 0;
        list = Run("wmctrl", {"-l"}, &code);
        return code == 0;
      },
      10000);
  if (!listed) ADD_FAILURE() << "wmctrl -l kept failing";
  QStringList windows;
  for (const QString& line : list.split('\n', Qt::SkipEmptyParts)) {
    // wmctrl prints ids in hexadecimal and xdotool in decimal: 0x01e00003 becomes 31457283. All
    // ids handed out are decimal, so they can be compared as text.
    const QString id = DecimalId(line.section(' ', 0, 0));
    if (pid == 0 || WindowPid(id) == pid) windows << id;
  }
  return windows;
}

QString E2eSession::Title(const QString& window, bool* exists) const {
  int code = 0;
  QString title = Run("xdotool", {"getwindowname", window}, &code);
  // Only the newline xdotool adds is removed. Trimming would spoil the titles that begin with
  // spaces or consist of one.
  if (title.endsWith('\n')) title.chop(1);
  if (exists) *exists = code == 0;
  return title;
}

QStringList E2eSession::Titles(qint64 pid) const {
  QStringList titles;
  for (const QString& window : Windows(pid)) {
    // A window listed a moment ago may be gone by now (a screen closing): it
    // has no title to report, not an empty one.
    bool exists = false;
    const QString title = Title(window, &exists);
    if (exists) titles << title;
  }
  return titles;
}

// A window that is gone or names no process gives text that is no number, hence 0, and no test
// failure.
qint64 E2eSession::WindowPid(const QString& window) const {
  int code = 0;
  return Run("xdotool", {"getwindowpid", window}, &code).trimmed().toLongLong();
}

QString E2eSession::WaitWindow(const QString& title, int timeoutMs, qint64 pid) const {
  return WaitWindowWhere(
      [&](const QString& window) {
        return Title(window) == title && (pid == 0 || WindowPid(window) == pid);
      },
      timeoutMs);
}

// Asks the test about each listed window in every round and takes the first match; the result is
// empty when time runs out. A window may close between listing and testing, so the test has to
// cope with an id that no longer exists.
QString E2eSession::WaitWindowWhere(const std::function<bool(const QString&)>& test,
                                    int timeoutMs) const {
  QString found;
  WaitFor(
      [&] {
        for (const QString& window : Windows())
          if (test(window)) {
            found = window;
            return true;
          }
        return false;
      },
      timeoutMs);
  return found;
}

// A window that does not appear is recorded as a failure but does not stop the test: the caller
// gets an empty id back.
QString E2eSession::Opened(const QString& title, qint64 pid, int timeoutMs) const {
  const QString window = WaitWindow(title, timeoutMs, pid);
  EXPECT_FALSE(window.isEmpty()) << "\"" << title.toStdString()
                                 << "\" not shown; windows: " << ShownTitles();
  if (!window.isEmpty()) {
    EXPECT_TRUE(Activate(window));
  }
  Pause(300);  // let it paint
  return window;
}

// The id must be in the decimal form Windows returns; a hexadecimal one would never be in the list
// and count as gone at once.
bool E2eSession::WaitWindowGone(const QString& window, int timeoutMs) const {
  return WaitFor([&] { return !Windows().contains(window); }, timeoutMs);
}

QRect E2eSession::Geometry(const QString& window) const {
  QRect r;
  const QString shell = Run("xdotool", {"getwindowgeometry", "--shell", window});
  // The move calls keep the size and the set calls keep the corner, so the lines may come in any
  // order. Lines with other keys are ignored.
  for (const QString& line : shell.split('\n')) {
    const int value = line.section('=', 1).toInt();
    if (line.startsWith("X=")) r.moveLeft(value);
    if (line.startsWith("Y=")) r.moveTop(value);
    if (line.startsWith("WIDTH=")) r.setWidth(value);
    if (line.startsWith("HEIGHT=")) r.setHeight(value);
  }
  return r;
}

QString E2eSession::ActiveWindow() const {
  int code = 0;
  return Run("xdotool", {"getactivewindow"}, &code).trimmed();
}

bool E2eSession::Activate(const QString& window, int timeoutMs) const {
  Run("xdotool", {"windowactivate", window});
  // xdotool returns once the request is sent, so the window manager's answer is awaited here. Keys
  // sent earlier could land in another window.
  return WaitFor([&] { return ActiveWindow() == window; }, timeoutMs);
}

void E2eSession::CloseBox(const QString& window) const { Run("wmctrl", {"-i", "-c", window}); }

void E2eSession::Type(const QString& text) const {
  // The keys go to whichever window has the focus. "--" lets a text begin with a hyphen. The limit
  // grows with the length: 50 characters take about 2 s at 40 ms each and are allowed 15 s.
  Run("xdotool", {"type", "--delay", "40", "--", text}, nullptr, 10000 + 100 * text.size());
}

void E2eSession::Key(const QString& keys) const {
  // Spaces separate strokes, and keys pressed together are joined by a plus: "ctrl+a Delete" is
  // two strokes.
  Run("xdotool", QStringList{"key", "--delay", "40"} + keys.split(' ', Qt::SkipEmptyParts));
}

void E2eSession::ClickAt(const QString& window, int x, int y) const {
  Run("xdotool", {"mousemove", "--window", window, QString::number(x), QString::number(y), "sleep",
                  "0.1", "click", "1"});
}

void E2eSession::ClickAtTwips(const QString& window, int x, int y) const {
  // At 96 dpi a pixel is 15 twips; adding 7 rounds to the nearest one: 1507 gives 100, 1508 gives
  // 101.
  ClickAt(window, (x + 7) / 15, (y + 7) / 15);
}

void E2eSession::ClickOn(const QString& window, const Place& place) const {
  ClickAtTwips(window, place.CentreX(), place.CentreY());
}

QString E2eSession::Screenshot(const QString& name) const {
  QDir().mkpath(kScreenshots);
  const QString path = QString(kScreenshots) + "/" + name + ".png";
  Run("import", {"-window", "root", path}, nullptr, 30000);
  return path;
}

bool E2eSession::WaitFor(const std::function<bool()>& test, int timeoutMs) {
  // Built with the sanitizers, the programs run several times slower, and a
  // start under a full machine's load has been seen to take longer than a
  // plain build's wait: each wait lasts that many times longer there.
  const qint64 limit = qint64(timeoutMs) * DV_E2E_SLOWER;
  QElapsedTimer clock;
  clock.start();
  // The test comes before the clock, so it runs at least once even with a limit of 0, and a slow
  // test can stretch the wait past the limit.
  for (;;) {
    if (test()) return true;
    if (clock.elapsed() > limit) return false;
    Pause(50);
  }
}

void E2eSession::Pause(int timeMs) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < timeMs) {
    // Handling events while waiting lets QProcess go on collecting the programs' output and notice
    // their exits.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(10);
  }
}

QString E2eSession::StartTo(E2eProgram*& program, const QString& title, int timeoutMs) {
  // Set before the wait, so the caller can reach the program even when its window never shows.
  // Unlike Opened, this does not activate the window.
  program = &StartProgram();
  const QString window = WaitWindow(title, timeoutMs, program->Pid());
  EXPECT_FALSE(window.isEmpty()) << "\"" << title.toStdString()
                                 << "\" not shown; windows: " << ShownTitles() << "\n"
                                 << program->Output().toStdString();
  return window;
}

std::string E2eSession::ShownTitles() const { return Titles().join(" | ").toStdString(); }
