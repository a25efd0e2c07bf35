// The list screens over a large database (1,000,000 services, 100,000
// subscribers), offscreen, against their record source's own work: the
// screens' activate steps, a sort button, and the memory of the shown list.
// scripts/bench compares the figures with the goals in bench/goals_screens.txt.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "bench/BenchDatabase.h"
#include "bench/BenchScreens.h"
#include "bench/BenchSupport.h"
#include "data/Database.h"
#include "data/Queries.h"
#include "data/RecordSource.h"
#include "data/Schema.h"
#include "services/ServiceForm.h"
#include "shell/Module1.h"
#include "subscribers/MainForm.h"
#include "widgets/Look.h"

namespace {

using bench::DatabaseFile;
using bench::Discard;
using bench::Shown;

// A record source of its own over the same database, as the baseline.
struct Source {
  Connection connection;
  RecordSource source{connection};
  explicit Source(const QString& query) {
    DatabaseFile();
    source.SetConnectionString(Module1::ConnStr);
    source.SetRecordSource(query);
    if (!source.Refresh()) abort();
    source.RecordCount();  // the rows read, as a grid over them would
  }
};

// The activate step as the screen base runs it at an opening, and the grid
// painted with the first lines of the list, against Refresh alone.
template <class T>
void ActivateStep(benchmark::State& state, const QString& query) {
  Source alone(query);
  T& screen = Shown<T>();
  Paired(
      state,
      [&] {
        screen.ShowModeless();
        screen.DataGrid1->repaint();
      },
      [&] { FullRefresh(alone.source, query); });
  state.counters["rows"] = screen.Adodc1.RecordCount();
  Discard(screen);
}

// A click of the driver and the departure buttons in turn, and the list
// painted in its new order, against Sort alone by the same fields.
void SortButton(benchmark::State& state) {
  Source alone(Queries::Services);
  ServiceForm& list = Shown<ServiceForm>();
  ColourButton* const buttons[] = {list.Cmd4, list.Cmd2};
  const QString fields[] = {QStringLiteral("DriverName"), QStringLiteral("GetTime")};
  int turn = 0;
  Paired(
      state,
      [&] {
        buttons[turn % 2]->click();
        list.DataGrid1->repaint();
        ++turn;
      },
      [&] { benchmark::DoNotOptimize(alone.source.Sort(fields[turn % 2])); });
  Discard(list);
}

// What the process grows by, at its peak, while the service list opens over
// the million services, shows them and reads them again (as when a dialog
// closes), against the bytes of their texts.
void ServiceListMemory(benchmark::State& state) {
  DatabaseFile();
  double peak = 0;
  for (auto _ : state) {
    if (!ResetPeakResident()) {
      state.SkipWithError("the peak resident set cannot be reset");
      return;
    }
    const long before = ResidentKb("VmRSS:");
    ServiceForm& list = Shown<ServiceForm>();
    list.repaint();
    list.Cmd_refresh->click();
    list.repaint();
    peak = double(ResidentKb("VmHWM:") - before) * 1024;
    Discard(list);
  }
  state.counters["peak_bytes"] = peak;
  state.counters["text_bytes"] = bench::ServiceTextBytes();
}

void ServiceFormActivate(benchmark::State& state) {
  ActivateStep<ServiceForm>(state, Queries::Services);
}
void MainFormActivate(benchmark::State& state) {
  ActivateStep<MainForm>(state, Queries::Subscribers);
}

// Another desk's commit, made by a connection of its own (to the list, one
// from elsewhere), before each iteration.
struct OtherDesk {
  sqlite3* db = nullptr;
  OtherDesk() {
    sqlite3_open_v2(QFile::encodeName(DatabaseFile()).constData(), &db, SQLITE_OPEN_READWRITE,
                    nullptr);
  }
  ~OtherDesk() { sqlite3_close(db); }
  void Dispatch() {
    sqlite3_exec(db,
                 "BEGIN IMMEDIATE; UPDATE Driver SET Vaziyat=1 WHERE ID=1; INSERT INTO Service "
                 "(MoshtarakCode, DriverName, ServiceDate, GetTime) VALUES ('7', 'x', "
                 "'1405/10/01', '09:00'); COMMIT",
                 nullptr, nullptr, nullptr);
  }
};

// The service list's own look at what other desks wrote, as its watch makes
// it, after another desk added a trip (read: the new trip, by the change
// log) and when nothing changed (a look only), against one Refresh.
void ServiceListReadsAnotherDesksTrip(benchmark::State& state) {
  Source alone(Queries::Services);
  ServiceForm& list = Shown<ServiceForm>();
  OtherDesk desk;
  const int before = list.Adodc1.RecordCount();
  Paired(
      state, [&] { list.ReadOtherDesks(); }, [&] { FullRefresh(alone.source, Queries::Services); },
      [&] { desk.Dispatch(); });
  if (list.Adodc1.RecordCount() != before + int(state.iterations()))
    state.SkipWithError("the list did not show the other desk's trips");
  Discard(list);
}

void ServiceListLooksWithNothingChanged(benchmark::State& state) {
  Source alone(Queries::Services);
  ServiceForm& list = Shown<ServiceForm>();
  int resets = 0;
  QObject::connect(&list.Adodc1, &RecordSource::RowsAboutToReset, [&] { ++resets; });
  Paired(
      state, [&] { list.ReadOtherDesks(); }, [&] { FullRefresh(alone.source, Queries::Services); });
  if (resets != 0) state.SkipWithError("the list was read with nothing changed");
  Discard(list);
}

BENCHMARK(ServiceListReadsAnotherDesksTrip)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ServiceListLooksWithNothingChanged)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ServiceFormActivate)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(MainFormActivate)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(SortButton)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ServiceListMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunWindowBenchmarks(argc, argv); }
