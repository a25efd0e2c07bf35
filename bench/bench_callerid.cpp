// The caller ID at the agency's size (100,000 subscribers, 1,000,000 trips):
// from a number arriving to the caller's window painted with its subscriber
// and the last three trips, against one Refresh of the main window's
// subscriber list reading the whole table, timed in the same iterations.
// scripts/bench compares the figure with the goal in bench/goals_callerid.txt.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench/BenchDatabase.h"
#include "bench/BenchScreens.h"
#include "bench/BenchSupport.h"
#include "callerid/CallerId.h"
#include "data/Queries.h"
#include "subscribers/MainForm.h"
#include "widgets/Look.h"

namespace {

// Counts the paints of a window.
struct Paints : QObject {
  int64_t count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    count += event->type() == QEvent::Paint;
    return false;
  }
};

// The telephone the bench database gives subscriber n, written as a caller-ID
// unit may send it.
QString NumberOf(int64_t n) {
  return QStringLiteral("+98 912 %1").arg((n * 15485863) % 10000000, 7, 10, QLatin1Char('0'));
}

// open:0, the window closed before each call (as the call before it was
// handled): the window is shown and painted whole. open:1, an earlier call
// still waiting in it: the call goes on top of its list and is painted.
void CallToWindow(benchmark::State& state) {
  const bool open = state.range(0) != 0;
  bench::DatabaseFile();
  Connection connection;
  RecordSource alone(connection);
  alone.SetConnectionString(Module1::ConnStr);
  MainForm& main = bench::Shown<MainForm>();
  CallerId::Start(MainForm::ForCalls());
  CallerId::Deliver(NumberOf(1));  // the window built once, as at the first call
  QCoreApplication::processEvents();
  Paints paints;
  CallerId::Window()->installEventFilter(&paints);
  int64_t call = 0;
  int64_t matches = 0, trips = 0;
  Paired(
      state,
      [&] {
        CallerId::Deliver(NumberOf(1 + (call * 7919) % bench::kSubscribers));
        // Painted: the window system's exposure of a window shown (its whole
        // paint) or the window's update handled, as the event loop does.
        QCoreApplication::processEvents();
        matches += CallerId::Window()->Subscribers.RecordCount();
        trips += CallerId::Window()->TripsText().count(u'\n');
      },
      [&] { FullRefresh(alone, Queries::Subscribers); },
      [&] {
        if (!open) {
          CallerId::Window()->close();
          QCoreApplication::processEvents();
        }
        ++call;
      });
  state.counters["matches"] = double(matches) / double(state.iterations());
  state.counters["trips"] = double(trips) / double(state.iterations());
  // The window's own paints per call (at least one: it was painted).
  state.counters["paints"] = double(paints.count) / double(state.iterations());
  CallerId::Stop();
  bench::Discard(main);
}

BENCHMARK(CallToWindow)
    ->ArgName("open")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunWindowBenchmarks(argc, argv); }
