// The day's sheet over a million services: one day of 1,000 trips among
// 1,000,000, read with and without the index on the date, against one
// Refresh of the service list over the same file.
// scripts/bench compares the figures with the goals in bench/goals_daysheet.txt.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "bench/BenchDatabase.h"
#include "bench/BenchScreens.h"
#include "bench/BenchSupport.h"
#include "data/Database.h"
#include "data/Queries.h"
#include "data/RecordSource.h"
#include "data/Schema.h"
#include "services/DaySheetForm.h"
#include "shell/Module1.h"
#include "widgets/Look.h"

namespace {

constexpr int64_t kServices = 1'000'000;
const QString kDay = QStringLiteral("1405/10/01");

// After bench::kNames: every thousandth trip is on the day (1,000 of them);
// the others spread over other dates (years 1400 to 1404: the day is never
// among them). 600 driver names, times HH:mm, one trip in twenty not yet
// back. The same rows at every run.
const char* const kFill = R"sql(
PRAGMA synchronous=OFF;
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1),
h(i, b, c, d, e, f, g) AS (
  SELECT i, (i * 104729) % 2147483647, (i * 1299709) % 2147483647,
         (i * 15485863) % 2147483647, (i * 179424673) % 2147483647, (i * 32452843) % 2147483647,
         (i * 49979687) % 2147483647 FROM n)
INSERT INTO Service (MoshtarakCode, DriverName, ServiceDate, GetTime, BackTime)
SELECT b % 100000 + 1,
       (SELECT v FROM First WHERE First.i = b % 30 + 1) || ' ' ||
       (SELECT v FROM Last WHERE Last.i = c % 20 + 1),
       CASE WHEN h.i % 1000 = 0 THEN ?2
            ELSE printf('14%02d/%02d/%02d', d % 5, e % 12 + 1, (d / 7) % 30 + 1) END,
       printf('%02d:%02d', f % 24, (f / 24) % 60),
       CASE WHEN h.i % 20 = 0 THEN NULL ELSE printf('%02d:%02d', g % 24, (g / 24) % 60) END
FROM h;
COMMIT;
)sql";

void Run(sqlite3* db, const char* sql) {
  while (sql && *sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, &sql) != SQLITE_OK) {
      fprintf(stderr, "bench database: %s\n", sqlite3_errmsg(db));
      abort();
    }
    if (!st) continue;
    if (sqlite3_bind_parameter_count(st) >= 2) {
      sqlite3_bind_int64(st, 1, kServices);
      const QByteArray day = kDay.toUtf8();
      sqlite3_bind_text(st, 2, day.constData(), int(day.size()), SQLITE_TRANSIENT);
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    if (sqlite3_finalize(st) != SQLITE_OK) {
      fprintf(stderr, "bench database: %s\n", sqlite3_errmsg(db));
      abort();
    }
  }
}

// A database as dorvanta-db creates it, filled; without the index on the
// date when indexed is false, as in a file made before the index existed.
// Returns the connection text of its folder.
QString Database(bool indexed) {
  static QTemporaryDir folders[2];
  static QString texts[2];
  QString& text = texts[indexed];
  if (text.isEmpty()) {
    const QString folder = folders[indexed].path();
    const QString file = QDir(folder).filePath(QStringLiteral("db.mdb"));
    QString error;
    if (!Schema::CreateDatabase(file, &error)) {
      fprintf(stderr, "%s\n", qPrintable(error));
      abort();
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (!indexed) Run(db, "DROP INDEX IF EXISTS ServiceDateIndex;");
    Run(db, bench::kNames);
    Run(db, kFill);
    sqlite3_close(db);
    text = Module1::ConnectionText(folder);
  }
  return text;
}

// The sheet of the day as the dispatcher asks for it again after a trip was
// written (here from outside the program: the sheet then reads its day
// afresh): the grouped query, the figures, the table and the chart,
// offscreen. Timed in the same iterations as one Refresh of the service list
// reading the whole table (the counter baseline_ns), over the same file.
void DaySheet(benchmark::State& state) {
  const QString connection = Database(state.range(0) != 0);
  Module1::ConnStr = connection;
  auto sheet = std::make_unique<DaySheetForm>();
  sheet->RunLoadStep();
  sheet->Text1->setText(kDay);
  sheet->show();
  sheet->Cmd_Show_Click();
  QCoreApplication::processEvents();
  Connection listConnection;
  RecordSource list(listConnection);
  list.SetConnectionString(connection);
  sqlite3* writer = nullptr;
  sqlite3_open_v2(QFile::encodeName(Connection::PathFromConnectionText(connection)).constData(),
                  &writer, SQLITE_OPEN_READWRITE, nullptr);
  Paired(
      state,
      [&] {
        sheet->Cmd_Show_Click();
        QCoreApplication::processEvents();
      },
      [&] { FullRefresh(list, Queries::Services); },
      [&] {
        Run(writer,
            "UPDATE Service SET BackTime = CASE BackTime WHEN '23:58' THEN '23:59' ELSE '23:58' "
            "END WHERE ServiceID = 1;");
      });
  sqlite3_close(writer);
  state.counters["trips"] = sheet->Tally().total.trips;
  state.counters["drivers"] = double(sheet->Tally().lines.size());
}

}  // namespace

// Each iteration also reads the whole list once: a fixed number keeps the run short.
BENCHMARK(DaySheet)->ArgName("indexed")->Arg(1)->Arg(0)->UseManualTime()->Iterations(11)->Unit(
    benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::RunWindowBenchmarks(argc, argv); }
