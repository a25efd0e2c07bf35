// Start-up: from the start of the process to its first window mapped on the X
// server (an Xvfb of its own), for the program in a program folder of its own
// with an empty database, against the smallest Qt Widgets program showing one
// window (bench/minimal/), the two started in turn in the same iterations.
// session_bus:1 gives both a session bus of their own, as a desktop session
// does; session_bus:0 has none, and each start then first tries to launch one
// (dbus-launch) when its first window is built, which the yardstick does only
// after its window is mapped. scripts/bench compares the figures with the goal
// in bench/goals_startup.txt.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "data/Schema.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            int keepFd = -1) {
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  posix_spawn_file_actions_adddup2(&actions, null, 1);
  posix_spawn_file_actions_adddup2(&actions, null, 2);
  if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(null);
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// An X server of its own (and a session bus, when asked), a connection to the
// X server that hears every window mapped, a program folder with the program
// and an empty database, and fresh configuration and runtime folders.
struct Bench {
  QTemporaryDir root;
  pid_t xvfb = -1, bus = -1;
  std::string display;
  xcb_connection_t* x = nullptr;
  std::vector<std::string> environment;
  std::string program;

  // Starts a server that writes one line on descriptor 3 when it is ready
  // (the display's number, the bus's address); the line, or "" on failure.
  static std::string StartServer(const std::vector<std::string>& args, pid_t* pid) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    std::vector<std::string> inherited;
    for (char** e = environ; *e; ++e) inherited.push_back(*e);
    *pid = Spawn(args, inherited, fds[1]);
    close(fds[1]);
    std::string line;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    return line;
  }

  bool Start(bool sessionBus) {
    const std::string number = StartServer(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, &xvfb);
    if (number.empty()) return false;
    display = ":" + number;
    std::string busAddress;
    if (sessionBus) {
      busAddress = StartServer({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, &bus);
      if (busAddress.empty()) return false;
    }
    x = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(x)) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const QDir folder(root.path());
    for (const char* sub : {"program", "config", "runtime"}) folder.mkpath(QLatin1String(sub));
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    program = folder.filePath(QStringLiteral("program/dorvanta")).toStdString();
    if (!QFile::copy(QStringLiteral(DV_PROGRAM), QString::fromStdString(program))) return false;
    QString error;
    if (!Schema::CreateDatabase(folder.filePath(QStringLiteral("program/db.mdb")), &error))
      return false;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("DISPLAY=", 0) && entry.rfind("QT_QPA_PLATFORM=", 0) &&
          entry.rfind("XDG_CONFIG_HOME=", 0) && entry.rfind("XDG_RUNTIME_DIR=", 0) &&
          entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0))
        environment.push_back(entry);
    }
    if (sessionBus) environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress);
    environment.push_back("DISPLAY=" + display);
    environment.push_back("QT_QPA_PLATFORM=xcb");
    environment.push_back("XDG_CONFIG_HOME=" +
                          folder.filePath(QStringLiteral("config")).toStdString());
    environment.push_back("XDG_RUNTIME_DIR=" +
                          folder.filePath(QStringLiteral("runtime")).toStdString());
    return true;
  }

  // Seconds from the start of the process to its first window mapped.
  double TimeToFirstWindow(const std::string& path) {
    const auto start = Clock::now();
    const pid_t pid = Spawn({path}, environment);
    if (pid <= 0) return -1;
    double seconds = -1;
    while (xcb_generic_event_t* event = xcb_wait_for_event(x)) {
      const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
      free(event);
      if (mapped) {
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        break;
      }
    }
    Stop(pid);
    xcb_aux_sync();
    return seconds;
  }

  // Waits until the server has dealt with everything so far, and forgets the
  // events of the window that went.
  void xcb_aux_sync() {
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(x)) free(event);
  }

  ~Bench() {
    if (x) xcb_disconnect(x);
    Stop(bus);
    Stop(xvfb);
  }
};

void StartUp(benchmark::State& state) {
  Bench bench;
  if (!bench.Start(state.range(0) != 0)) {
    state.SkipWithError("no X server, session bus or program folder");
    return;
  }
  // Once each first: the first start writes the settings, and both find the
  // fonts and libraries in the system's caches.
  bench.TimeToFirstWindow(bench.program);
  bench.TimeToFirstWindow(DV_MINIMAL);
  double minimalNs = 0;
  for (auto _ : state) {
    const double program = bench.TimeToFirstWindow(bench.program);
    const double minimal = bench.TimeToFirstWindow(DV_MINIMAL);
    if (program < 0 || minimal < 0) {
      state.SkipWithError("a window was not mapped");
      return;
    }
    state.SetIterationTime(program);
    minimalNs += minimal * 1e9;
  }
  state.counters["baseline_ns"] = benchmark::Counter(minimalNs, benchmark::Counter::kAvgIterations);
}

BENCHMARK(StartUp)
    ->ArgName("session_bus")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
