// A second copy of the program's start-up, started by the shell tests as a
// real process. Its one argument chooses what it does:
//   start: runs Main with scripted boxes and prints what happened;
//   crash: runs Main, then dies without any clean-up;
//   end:   prints, ends the program, prints again.
// The line it prints begins with "CHILD " so that Qt's messages don't matter.
#include <signal.h>

#include <QApplication>
#include <QList>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/Module1.h"
#include "shell/Openers.h"
#include "shell/Screen.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shell_child start|crash|end\n");
    return 2;
  }
  const char* mode = argv[1];
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Look::Install();
  if (std::strcmp(mode, "end") == 0) {
    std::printf("CHILD before\n");
    EndProgram();
    std::printf("CHILD after\n");
    std::exit(3);
  }
  if (std::strcmp(mode, "start") != 0 && std::strcmp(mode, "crash") != 0) {
    std::fprintf(stderr, "shell_child: unknown mode %s\n", mode);
    return 2;
  }
  ScriptedBoxes boxes;
  int opened = 0;
  for (ScreenId id : {ScreenId::LoginForm, ScreenId::LoadForm, ScreenId::MainForm})
    Openers::Set(id, [&opened] { ++opened; });
  const bool started = Module1::Main();
  if (std::strcmp(mode, "crash") == 0) ::raise(SIGKILL);
  QString line = QStringLiteral("CHILD started=%1 opened=%2 boxes=%3")
                     .arg(started)
                     .arg(opened)
                     .arg(boxes.Shown().size());
  for (const ShownBox& box : boxes.Shown())
    line += QStringLiteral(" [%1|%2|%3]").arg(int(box.kind)).arg(box.text, box.title);
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
  std::_Exit(started ? 0 : 1);
}
