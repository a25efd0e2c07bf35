// What the dispatcher waits for around the service screens, over the large
// database (1,000,000 services, 100,000 subscribers, 1,000 drivers),
// offscreen: the service list's opening, the service editor's opening from the
// list and from the main window, the confirming of a new and of an edited
// service until the screen beneath has read its list again, the sort by each
// column, and the peak memory of the program (in a process of its own). Each
// time is taken in the same iterations as one Refresh of the service list
// that reads the whole table (the counter baseline_ns).
// scripts/bench compares the figures with the goals in bench/goals_dialogs.txt.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>

#include "bench/BenchDatabase.h"
#include "bench/BenchScreens.h"
#include "bench/BenchSupport.h"
#include "data/Queries.h"
#include "services/NewService.h"
#include "services/ServiceForm.h"
#include "shell/Module1.h"
#include "shell/Openers.h"
#include "subscribers/MainForm.h"
#include "widgets/Look.h"

namespace {

using bench::Clock;
using bench::DatabaseFile;
using bench::Discard;
using bench::OnEditor;
using bench::Seconds;
using bench::Shown;

// Each iteration runs the baseline, a whole read of the service list, then
// the action, which returns the seconds of what it times.
void Alternate(benchmark::State& state, const std::function<double()>& action) {
  DatabaseFile();
  bench::Alternate(state, Module1::ConnStr, action);
}

// The service list's whole opening: load step, show, activate step, the grid
// painted with its first lines.
void ServiceListOpening(benchmark::State& state) {
  Alternate(state, [] {
    const auto start = Clock::now();
    ServiceForm& list = Form<ServiceForm>();
    list.ShowModeless();
    list.DataGrid1->repaint();
    const double seconds = Seconds(start, Clock::now());
    Discard(list);
    return seconds;
  });
}

// The editor opened for the current service of the list, until it is painted.
void EditorOpenFromList(benchmark::State& state) {
  ServiceForm& list = Shown<ServiceForm>();
  list.Adodc1.SetCurrentRow(list.Adodc1.RecordCount() / 2);
  Alternate(state, [&] { return bench::EditorOpenSeconds([&] { list.Cmd_Edit_Click(); }); });
  Discard(list);
}

// The editor opened in new mode by the main window's "new service" button.
void EditorOpenFromMain(benchmark::State& state) {
  MainForm& main = Shown<MainForm>();
  Alternate(state, [&] { return bench::EditorOpenSeconds(main); });
  Discard(main);
}

// A driver still free: each confirm sends one, and a driver sent by an
// earlier confirm (of this run or of an earlier repetition) would be refused
// with a box that waits for a person.
QString FreeDriverName() {
  Connection connection;
  RecordSource drivers(connection);
  drivers.SetConnectionString(Module1::ConnStr);
  drivers.SetRecordSource(Queries::FreeDrivers);
  drivers.Refresh();
  return drivers.FieldAt(0, drivers.ColumnIndex(QStringLiteral("Name")));
}

// OK in the new-mode editor, until the main window has read its list again
// and painted it.
void ConfirmNewService(benchmark::State& state) {
  MainForm& main = Shown<MainForm>();
  Alternate(state, [&] { return bench::ConfirmNewSeconds(main, FreeDriverName()); });
  Discard(main);
}

// OK in the editor opened from the list (one service and its driver
// written), until the list has read its rows again and painted them.
void ConfirmEdit(benchmark::State& state) {
  ServiceForm& list = Shown<ServiceForm>();
  int turn = 0;
  Alternate(state, [&] {
    list.Adodc1.SetCurrentRow((turn++ * 7919) % list.Adodc1.RecordCount());
    Clock::time_point start;
    OnEditor([&](NewService& editor) {
      start = Clock::now();
      editor.Cmd_OK_Click();
    });
    list.Cmd_Edit_Click();
    list.DataGrid1->repaint();
    return Seconds(start, Clock::now());
  });
  Discard(list);
}

// A click of one sort button and the list painted in its new order.
void SortColumn(benchmark::State& state, const char* field) {
  ServiceForm& list = Shown<ServiceForm>();
  ColourButton* const buttons[] = {list.Cmd5, list.Cmd4, list.Cmd3, list.Cmd2, list.Cmd1};
  const char* const fields[] = {"MoshtarakCode", "DriverName", "ServiceDate", "GetTime",
                                "BackTime"};
  ColourButton* button = nullptr;
  for (size_t i = 0; i < std::size(fields); ++i)
    if (qstrcmp(fields[i], field) == 0) button = buttons[i];
  Alternate(state, [&] {
    const auto start = Clock::now();
    button->click();
    list.DataGrid1->repaint();
    return Seconds(start, Clock::now());
  });
  Discard(list);
}

// In a process of its own: the main window shown, then the service list
// opened over it, sorted by three columns, and the editor opened over it.
// Prints what the process grew by at its peak over the main window alone, and
// its whole peak, in bytes.
int MemoryChild() {
  Module1::ConnStr = Module1::ConnectionText(qEnvironmentVariable("DV_BENCH_FOLDER"));
  MainForm& main = Form<MainForm>();
  main.ShowModeless();
  main.repaint();
  if (!ResetPeakResident()) return 1;
  const long before = ResidentKb("VmRSS:");
  long peak = 0;
  QTimer::singleShot(0, [&] {
    auto* list = qobject_cast<ServiceForm*>(Screen::Active());
    if (!list) abort();
    list->repaint();
    for (ColourButton* sort : {list->Cmd5, list->Cmd4, list->Cmd3}) {
      sort->click();
      list->repaint();
    }
    OnEditor([&](NewService& editor) {
      editor.repaint();
      peak = ResidentKb("VmHWM:");
      editor.Cmd_Cancel_Click();
    });
    list->Cmd_Edit_Click();
    list->Cmd_back_Click();
  });
  main.Button6->click();
  printf("%ld %ld\n", (peak - before) * 1024, peak * 1024);
  return 0;
}

void ProgramPeakMemory(benchmark::State& state) {
  const QString file = DatabaseFile();
  double grown = 0, whole = 0;
  for (auto _ : state) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DV_BENCH_MEMORY_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("DV_BENCH_FOLDER"), QFileInfo(file).absolutePath());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
      state.SkipWithError("the measuring process failed");
      return;
    }
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    grown = figures.value(0).toDouble();
    whole = figures.value(1).toDouble();
  }
  state.counters["peak_bytes"] = grown;
  state.counters["program_peak_bytes"] = whole;
  state.counters["text_bytes"] = bench::ServiceTextBytes();
}

// Each iteration also reads the whole list once (the baseline): a fixed
// number of iterations keeps the run short.
BENCHMARK(ServiceListOpening)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorOpenFromList)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorOpenFromMain)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(ConfirmNewService)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(ConfirmEdit)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
// The sorts: seven clicks each, timed by hand.
void SevenTimed(benchmark::internal::Benchmark* b) {
  b->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(SortColumn, MoshtarakCode, "MoshtarakCode")->Apply(SevenTimed);
BENCHMARK_CAPTURE(SortColumn, DriverName, "DriverName")->Apply(SevenTimed);
BENCHMARK_CAPTURE(SortColumn, ServiceDate, "ServiceDate")->Apply(SevenTimed);
BENCHMARK_CAPTURE(SortColumn, GetTime, "GetTime")->Apply(SevenTimed);
BENCHMARK_CAPTURE(SortColumn, BackTime, "BackTime")->Apply(SevenTimed);
BENCHMARK(ProgramPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWindowBenchmarks(argc, argv, []() -> std::optional<int> {
    // The main window opens these two as the program does.
    Openers::Set(ScreenId::NewService, [] { Form<NewService>().ShowModal(); });
    Openers::Set(ScreenId::ServiceForm, [] { Form<ServiceForm>().ShowModal(); });
    if (!qEnvironmentVariableIsEmpty("DV_BENCH_MEMORY_CHILD")) return MemoryChild();
    return std::nullopt;
  });
}
