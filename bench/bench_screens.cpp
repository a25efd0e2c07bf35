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

#include "data/Database.h"
#include "data/Queries.h"
#include "data/RecordSource.h"
#include "data/Schema.h"
#include "services/ServiceForm.h"
#include "shell/Module1.h"
#include "subscribers/MainForm.h"
#include "widgets/Look.h"

namespace {

constexpr int64_t kServices = 1'000'000;
constexpr int64_t kSubscribers = 100'000;

// Rows made by the engine itself: Persian names from 30 first and 20 last
// names, dates 14yy/MM/dd, times HH:mm, one trip in twenty not yet back.
const char* const kFill = R"sql(
PRAGMA synchronous=OFF;
BEGIN;
CREATE TEMP TABLE First(i INTEGER PRIMARY KEY, v TEXT);
CREATE TEMP TABLE Last(i INTEGER PRIMARY KEY, v TEXT);
INSERT INTO First(v) VALUES ('علی'),('محمد'),('حسین'),('رضا'),('مهدی'),('حسن'),('امیر'),
  ('سعید'),('مجید'),('جواد'),('پرویز'),('بهرام'),('کاوه'),('گودرز'),('ژیان'),('چنگیز'),
  ('فرهاد'),('بیژن'),('داریوش'),('سیاوش'),('کامران'),('نادر'),('هوشنگ'),('منصور'),('اکبر'),
  ('اصغر'),('یوسف'),('ابراهیم'),('عباس'),('قاسم');
INSERT INTO Last(v) VALUES ('احمدی'),('محمدی'),('حسینی'),('رضایی'),('کریمی'),('جعفری'),
  ('پورمحمد'),('چراغی'),('ژاله‌وند'),('گلستانی'),('نوروزی'),('صادقی'),('رحیمی'),('موسوی'),
  ('هاشمی'),('کاظمی'),('قربانی'),('طاهری'),('عسگری'),('باقری');
-- h(i, k): a fixed scatter of the row number, so that every run holds the same rows.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1),
h(i, a, b, c, d, e, f, g) AS (
  SELECT i, (i * 7919) % 2147483647, (i * 104729) % 2147483647, (i * 1299709) % 2147483647,
         (i * 15485863) % 2147483647, (i * 179424673) % 2147483647, (i * 32452843) % 2147483647,
         (i * 49979687) % 2147483647 FROM n)
INSERT INTO Service (MoshtarakCode, DriverName, ServiceDate, GetTime, BackTime)
SELECT a % ?2 + 1,
       (SELECT v FROM First WHERE First.i = b % 30 + 1) || ' ' ||
       (SELECT v FROM Last WHERE Last.i = c % 20 + 1),
       printf('14%02d/%02d/%02d', d % 6, e % 12 + 1, (d / 7) % 30 + 1),
       printf('%02d:%02d', f % 24, (f / 24) % 60),
       CASE WHEN h.i % 20 = 0 THEN NULL ELSE printf('%02d:%02d', g % 24, (g / 24) % 60) END
FROM h;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2)
INSERT INTO Moshtarak (Name, Tel, Address)
SELECT (SELECT v FROM First WHERE First.i = (n.i * 104729) % 30 + 1) || ' ' ||
       (SELECT v FROM Last WHERE Last.i = (n.i / 30) % 20 + 1),
       printf('0912%07d', (n.i * 15485863) % 10000000),
       printf('تهران، خیابان آزادی، پلاک %d', (n.i * 7919) % 300 + 1)
FROM n;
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
    sqlite3_bind_int64(st, 1, kServices);
    sqlite3_bind_int64(st, 2, kSubscribers);
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    sqlite3_finalize(st);
  }
}

// db.mdb in a folder of its own, built once; ConnStr names it.
const QString& DatabaseFile() {
  static QTemporaryDir folder;
  static const QString path = [] {
    const QString file = QDir(folder.path()).filePath(QStringLiteral("db.mdb"));
    QString error;
    if (!Schema::CreateDatabase(file, &error)) {
      fprintf(stderr, "%s\n", qPrintable(error));
      abort();
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    Run(db, kFill);
    sqlite3_close(db);
    return file;
  }();
  Module1::ConnStr = Module1::ConnectionText(folder.path());
  return path;
}

// A record source of its own over the same database, as the baseline.
struct Source {
  Connection connection;
  RecordSource source{connection};
  explicit Source(const QString& query) {
    DatabaseFile();
    source.SetConnectionString(Module1::ConnStr);
    source.SetRecordSource(query);
    if (!source.Refresh()) abort();
  }
};

template <class T>
T& Shown() {
  DatabaseFile();
  T& screen = Form<T>();
  screen.ShowModeless();
  QCoreApplication::processEvents();
  return screen;
}

template <class T>
void Discard(T& screen) {
  delete &screen;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each screen action is timed in turn with its baseline, the record
// source's own work on a record source of its own, in the same iterations:
// the state of the process (its heap, its caches) is the same for both.
// The action's time is the benchmark's time, the baseline's the counter
// baseline_ns (per iteration).
template <class Action, class Baseline>
void Paired(benchmark::State& state, Action action, Baseline baseline) {
  using Clock = std::chrono::steady_clock;
  double baselineNs = 0;
  for (auto _ : state) {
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
      [&] { benchmark::DoNotOptimize(alone.source.Refresh()); });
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

// Kilobytes of the process's resident set: now, or its peak.
long ResidentKb(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(int(strlen(field))).trimmed().split(' ')[0].toLong();
  return -1;
}

// What the process grows by, at its peak, while the service list opens over
// the million services, shows them and reads them again (as when a dialog
// closes), against the bytes of their texts.
void ServiceListMemory(benchmark::State& state) {
  DatabaseFile();
  double peak = 0;
  for (auto _ : state) {
    // Resets the peak to the present resident set.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
      state.SkipWithError("the peak resident set cannot be reset");
      return;
    }
    clear.close();
    const long before = ResidentKb("VmRSS:");
    ServiceForm& list = Shown<ServiceForm>();
    list.repaint();
    list.Cmd_refresh->click();
    list.repaint();
    peak = double(ResidentKb("VmHWM:") - before) * 1024;
    Discard(list);
  }
  sqlite3* db = nullptr;
  sqlite3_open_v2(QFile::encodeName(DatabaseFile()).constData(), &db, SQLITE_OPEN_READONLY,
                  nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT sum(length(CAST(ServiceID AS BLOB)) + length(CAST(MoshtarakCode AS "
                     "BLOB)) + length(CAST(DriverName AS BLOB)) + length(CAST(ServiceDate AS "
                     "BLOB)) + length(CAST(GetTime AS BLOB)) + ifnull(length(CAST(BackTime AS "
                     "BLOB)), 0)) FROM Service",
                     -1, &st, nullptr);
  sqlite3_step(st);
  state.counters["peak_bytes"] = peak;
  state.counters["text_bytes"] = double(sqlite3_column_int64(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
}

void ServiceFormActivate(benchmark::State& state) {
  ActivateStep<ServiceForm>(state, Queries::Services);
}
void MainFormActivate(benchmark::State& state) {
  ActivateStep<MainForm>(state, Queries::Subscribers);
}

BENCHMARK(ServiceFormActivate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MainFormActivate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SortButton)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ServiceListMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Look::Install();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
