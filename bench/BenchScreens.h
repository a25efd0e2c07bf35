#pragma once
// What the benchmark programs over the program's windows share.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "bench/BenchSupport.h"
#include "services/NewService.h"
#include "shell/Screen.h"
#include "subscribers/MainForm.h"
#include "widgets/Look.h"

namespace bench {

// Runs act on the modal editor as soon as its modal loop runs.
inline void OnEditor(std::function<void(NewService&)> act) {
  QTimer::singleShot(0, [act] {
    if (auto* editor = qobject_cast<NewService*>(Screen::Active())) {
      act(*editor);
    } else {
      fprintf(stderr, "bench: no service editor open (%s)\n",
              Screen::Active() ? Screen::Active()->metaObject()->className() : "none");
      abort();
    }
  });
}

// The seconds from open, which opens the service editor, to the editor
// painted; the editor is then cancelled.
inline double EditorOpenSeconds(const std::function<void()>& open) {
  Clock::time_point shown;
  OnEditor([&](NewService& editor) {
    editor.repaint();
    shown = Clock::now();
    editor.Cmd_Cancel_Click();
  });
  const auto start = Clock::now();
  open();
  return Seconds(start, shown);
}

// The same for the editor in new mode from the main window's "new service"
// button.
inline double EditorOpenSeconds(MainForm& main) {
  return EditorOpenSeconds([&] { main.Button4->click(); });
}

// The seconds from OK in the editor the main window's "new service" button
// opens, the driver given, to the main window's grid painted again.
inline double ConfirmNewSeconds(MainForm& main, const QString& driver) {
  Clock::time_point start;
  OnEditor([&](NewService& editor) {
    editor.DataCombo1->SetText(driver);
    start = Clock::now();
    editor.Cmd_OK_Click();
  });
  main.Button4->click();
  main.DataGrid1->repaint();
  return Seconds(start, Clock::now());
}

// The main of a benchmark program over windows: the application offscreen
// unless a display is asked for, the program's look, then setUp; a setUp that
// returns an exit code ends the program with it before any benchmark runs.
inline int RunWindowBenchmarks(int argc, char** argv,
                               const std::function<std::optional<int>()>& setUp = {}) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Look::Install();
  if (setUp)
    if (const std::optional<int> code = setUp()) return *code;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
