#include "shell/Ending.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdlib>

#include "data/Database.h"
#include "data/LogFold.h"
#include "shell/Module1.h"
#include "shell/Screen.h"

namespace Ending {

namespace {

int wakeUp[2] = {-1, -1};

// Only what is safe in a signal handler: one byte into the pipe, which the
// event loop reads.
void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  if (::write(wakeUp[1], &byte, 1) < 0) {
    // The pipe is full: an ending is already on its way.
  }
  errno = saved;
}

}  // namespace

void FoldLog() { LogFold::Fold(Connection::PathFromConnectionText(Module1::ConnStr)); }

void Arm() {
  std::atexit(FoldLog);
  if (wakeUp[0] >= 0 || ::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier =
      new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] { EndProgram(); });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
}

}  // namespace Ending
