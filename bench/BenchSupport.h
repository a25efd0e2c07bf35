#pragma once
// What the benchmark programs share.
#include <benchmark/benchmark.h>

#include <QString>

#include "data/RecordSource.h"

// A Refresh that reads the whole query, as the baseline of the screens'
// figures: a record source keeps its rows when nothing changed since its last
// read, so the query is spelt anew (a space after it) at each call. The rows
// are read, as a grid over them would.
inline bool FullRefresh(RecordSource& source, const QString& query) {
  static bool spaced = false;
  spaced = !spaced;
  source.SetRecordSource(spaced ? query + QLatin1Char(' ') : query);
  const bool ok = source.Refresh();
  benchmark::DoNotOptimize(source.RecordCount());
  return ok;
}
