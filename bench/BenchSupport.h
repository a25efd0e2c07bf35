#pragma once
// What the benchmark programs share.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstring>

#include "data/Database.h"
#include "data/Queries.h"
#include "data/RecordSource.h"

// A Refresh that reads the whole query, as the baseline of the screens'
// figures: a record source keeps its rows when nothing changed since its last
// read, so the query is spelt anew at each call (followed by 1 to 64 spaces,
// never as the call before it spelt it, whichever record source that was, nor
// as the bare query a source may have been given first). The rows are read,
// as a grid over them would.
inline bool FullRefresh(RecordSource& source, const QString& query) {
  static unsigned calls = 0;
  source.SetRecordSource(query + QString(qsizetype(1 + calls++ % 64), QLatin1Char(' ')));
  const bool ok = source.Refresh();
  benchmark::DoNotOptimize(source.RecordCount());
  return ok;
}

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A record source of its own over the connection text, the whole service
// list read once.
struct ServiceList {
  Connection connection;
  RecordSource source{connection};
  explicit ServiceList(const QString& connStr) {
    source.SetConnectionString(connStr);
    if (!FullRefresh(source, Queries::Services)) abort();
  }
};

// Each iteration runs the baseline, a whole read of the service list over
// connStr, then the action, which returns the seconds of what it times
// (set-up and closing around it are not timed).
inline void Alternate(benchmark::State& state, const QString& connStr,
                      const std::function<double()>& action) {
  ServiceList baseline(connStr);
  double baselineNs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    FullRefresh(baseline.source, Queries::Services);
    baselineNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    state.SetIterationTime(action());
  }
  state.counters["baseline_ns"] =
      benchmark::Counter(baselineNs, benchmark::Counter::kAvgIterations);
}

}  // namespace bench

// An action is timed in turn with its baseline in the same iterations, so
// that the state of the process (its heap, its caches) is the same for both.
// The action's time is the benchmark's time, the baseline's the counter
// baseline_ns (per iteration). prepare runs untimed before each iteration.
template <class Action, class Baseline, class Prepare>
void Paired(benchmark::State& state, Action action, Baseline baseline, Prepare prepare) {
  using Clock = std::chrono::steady_clock;
  double baselineNs = 0;
  for (auto _ : state) {
    prepare();
    const auto start = Clock::now();
    baseline();
    const auto middle = Clock::now();
    action();
    const auto end = Clock::now();
    baselineNs += std::chrono::duration<double, std::nano>(middle - start).count();
    state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
  }
  state.counters["baseline_ns"] =
      benchmark::Counter(baselineNs, benchmark::Counter::kAvgIterations);
}

template <class Action, class Baseline>
void Paired(benchmark::State& state, Action action, Baseline baseline) {
  Paired(state, action, baseline, [] {});
}

// Kilobytes of the process's resident set: now ("VmRSS:") or its peak
// ("VmHWM:"); -1 when it cannot be read.
inline long ResidentKb(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(int(strlen(field))).trimmed().split(' ')[0].toLong();
  return -1;
}

// Resets the peak resident set to the present one; false when it cannot.
inline bool ResetPeakResident() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}
