// The service screens on a PostgreSQL server (a private one on a Unix socket,
// 1,000,000 services, 100,000 subscribers, 1,000 drivers), with the same
// figures on the SQLite file beside them (argument 0: the file, 1: the
// server):
// - one Refresh of the service list against the fastest plain libpq read of
//   the same query, COPY (query) TO STDOUT through PQgetCopyData, nothing
//   kept (server only);
// - a Refresh with nothing changed anywhere since the last (the activate
//   step of the list), against one Refresh that reads the whole list;
// - the service editor opened from the main window, and its OK for a new
//   trip until the main window has read its list again, each against one
//   Refresh of the whole list.
// scripts/bench compares the figures with the goals in bench/goals_server.txt.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>

#include "bench/BenchDatabase.h"
#include "bench/BenchScreens.h"
#include "bench/BenchSupport.h"
#include "data/Queries.h"
#include "data/ServerSchema.h"
#include "services/NewService.h"
#include "services/ServiceForm.h"
#include "shell/Module1.h"
#include "shell/Openers.h"
#include "subscribers/MainForm.h"
#include "tests/support/PgServer.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

namespace {

using bench::Alternate;
using bench::Clock;
using bench::Seconds;

// The rows, made by the server itself (the same at every run).
const char* const kServerFill = R"sql(
ALTER TABLE Service DISABLE TRIGGER service_changes;
ALTER TABLE Moshtarak DISABLE TRIGGER moshtarak_changes;
ALTER TABLE Driver DISABLE TRIGGER driver_changes;
CREATE TEMP TABLE First(i int, v text);
CREATE TEMP TABLE Last(i int, v text);
INSERT INTO First SELECT row_number() OVER (), v FROM unnest(ARRAY['علی','محمد','حسین','رضا',
  'مهدی','حسن','امیر','سعید','مجید','جواد','پرویز','بهرام','کاوه','گودرز','ژیان','چنگیز','فرهاد',
  'بیژن','داریوش','سیاوش','کامران','نادر','هوشنگ','منصور','اکبر','اصغر','یوسف','ابراهیم','عباس',
  'قاسم']) v;
INSERT INTO Last SELECT row_number() OVER (), v FROM unnest(ARRAY['احمدی','محمدی','حسینی',
  'رضایی','کریمی','جعفری','پورمحمد','چراغی','ژاله‌وند','گلستانی','نوروزی','صادقی','رحیمی',
  'موسوی','هاشمی','کاظمی','قربانی','طاهری','عسگری','باقری']) v;
INSERT INTO Service (MoshtarakCode, DriverName, ServiceDate, GetTime, BackTime)
SELECT ((n * 7919) % 100000 + 1)::text,
       (SELECT v FROM First WHERE First.i = (n * 104729) % 30 + 1) || ' ' ||
       (SELECT v FROM Last WHERE Last.i = (n * 1299709) % 20 + 1),
       '14' || lpad(((n * 15485863) % 6)::text, 2, '0') || '/' ||
         lpad(((n * 179424673) % 12 + 1)::text, 2, '0') || '/' ||
         lpad((((n * 15485863) / 7) % 30 + 1)::text, 2, '0'),
       lpad(((n * 32452843) % 24)::text, 2, '0') || ':' ||
         lpad((((n * 32452843) / 24) % 60)::text, 2, '0'),
       CASE WHEN n % 20 = 0 THEN NULL ELSE lpad(((n * 49979687) % 24)::text, 2, '0') || ':' ||
         lpad((((n * 49979687) / 24) % 60)::text, 2, '0') END
FROM generate_series(1::bigint, 1000000) g(n);
INSERT INTO Moshtarak (Name, Tel, Address)
SELECT (SELECT v FROM First WHERE First.i = n % 30 + 1) || ' ' ||
       (SELECT v FROM Last WHERE Last.i = n % 20 + 1), '0912' || lpad(n::text, 7, '0'),
       'تهران، خیابان ' || n FROM generate_series(1, 100000) g(n);
INSERT INTO Driver (Name, Mobile, Vaziyat)
SELECT (SELECT v FROM First WHERE First.i = n % 30 + 1) || ' ' || n, '0935' || lpad(n::text, 7, '0'),
       false FROM generate_series(1, 1000) g(n);
ALTER TABLE Service ENABLE TRIGGER service_changes;
ALTER TABLE Moshtarak ENABLE TRIGGER moshtarak_changes;
ALTER TABLE Driver ENABLE TRIGGER driver_changes;
)sql";

const QString& ServerConnInfo() {
  static PgServer server;
  static const QString conninfo = [] {
    const QString database = server.NewDatabase();
    QString error;
    if (!ServerSchema::Create(database, {}, false, &error)) {
      fprintf(stderr, "%s\n", qPrintable(error));
      abort();
    }
    PGconn* db = PQconnectdb(database.toUtf8().constData());
    PQclear(PQexec(db, "BEGIN"));
    PGresult* filled = PQexec(db, kServerFill);
    if (PQresultStatus(filled) != PGRES_COMMAND_OK) {
      fprintf(stderr, "%s\n", PQerrorMessage(db));
      abort();
    }
    PQclear(filled);
    PQclear(PQexec(db, "COMMIT"));
    PQclear(PQexec(db, "VACUUM ANALYZE"));
    PQfinish(db);
    return database;
  }();
  return conninfo;
}

// The program's connection text for the engine of the benchmark's argument.
QString ConnStrOf(int64_t engine) {
  return engine ? Connection::ServerConnectionText(ServerConnInfo())
                : Module1::ConnectionText(QFileInfo(bench::DatabaseFile()).path());
}

using Loaded = bench::ServiceList;

// The plain read: every row of the query through COPY, nothing kept.
size_t CopyAll(PGconn* db, const char* query) {
  PQclear(PQexec(db, (std::string("COPY (") + query + ") TO STDOUT").c_str()));
  size_t bytes = 0;
  char* buffer = nullptr;
  int size;
  while ((size = PQgetCopyData(db, &buffer, 0)) > 0) {
    bytes += size_t(size);
    PQfreemem(buffer);
  }
  while (PGresult* result = PQgetResult(db)) PQclear(result);
  return bytes;
}

void ServerRefreshVsCopy(benchmark::State& state) {
  Loaded loaded(ConnStrOf(1));
  PGconn* db = PQconnectdb(ServerConnInfo().toUtf8().constData());
  size_t bytes = 0;
  Paired(
      state, [&] { FullRefresh(loaded.source, Queries::Services); },
      [&] { bytes = CopyAll(db, "SELECT * FROM Service"); });
  PQfinish(db);
  state.counters["rows"] = loaded.source.RecordCount();
  state.counters["copy_bytes"] = double(bytes);
}

// The list's activate step with nothing changed: its Refresh of the same
// query.
void ActivateUnchanged(benchmark::State& state) {
  const QString connStr = ConnStrOf(state.range(0));
  Loaded list(connStr);
  list.source.SetRecordSource(Queries::Services);
  list.source.Refresh();
  list.source.RecordCount();
  Alternate(state, connStr, [&] {
    const auto start = Clock::now();
    if (!list.source.Refresh() || list.source.RecordCount() == 0) abort();
    return Seconds(start, Clock::now());
  });
}

MainForm& MainWindow(const QString& connStr) {
  Module1::ConnStr = connStr;
  MainForm& main = Form<MainForm>();
  main.ShowModeless();
  QCoreApplication::processEvents();
  return main;
}

// The editor opened in new mode by the main window's "new service" button,
// until it is painted.
void EditorOpen(benchmark::State& state) {
  const QString connStr = ConnStrOf(state.range(0));
  MainForm& main = MainWindow(connStr);
  Alternate(state, connStr, [&] { return bench::EditorOpenSeconds(main); });
  bench::Discard(main);
}

// OK in the new-mode editor for a new trip, until the main window has read
// its list again and painted it.
void ConfirmNew(benchmark::State& state) {
  const QString connStr = ConnStrOf(state.range(0));
  MainForm& main = MainWindow(connStr);
  Connection connection;
  RecordSource drivers(connection);
  drivers.SetConnectionString(connStr);
  drivers.SetRecordSource(Queries::FreeDrivers);
  // A box would wait for a person: it ends the run, saying what it said.
  ScriptedBoxes boxes;
  boxes.OnNextBox([](const ShownBox& box) {
    fprintf(stderr, "bench: a box: %s\n", qPrintable(box.text));
    abort();
  });
  Alternate(state, connStr, [&] {
    // A driver still free (earlier runs sent the first ones).
    drivers.Refresh();
    return bench::ConfirmNewSeconds(
        main, drivers.FieldAt(0, drivers.ColumnIndex(QStringLiteral("Name"))));
  });
  bench::Discard(main);
}

// The service list's own look at what other desks wrote (its watch), after
// another desk (a connection of its own) added a trip, and with nothing
// changed: on the server the notice carries the trip's key. (The figures
// of the file are bench_screens'.)
void ListSeesAnotherDesk(benchmark::State& state, bool add) {
  const QString connStr = ConnStrOf(state.range(0));
  Module1::ConnStr = connStr;
  ServiceForm& list = Form<ServiceForm>();
  list.ShowModeless();
  QCoreApplication::processEvents();
  const int before = list.Adodc1.RecordCount();
  // Not one of the program's connections: to the list, a desk elsewhere.
  PGconn* desk = PQconnectdb(ServerConnInfo().toUtf8().constData());
  int resets = 0;
  QObject::connect(&list.Adodc1, &RecordSource::RowsAboutToReset, [&] { ++resets; });
  Alternate(state, connStr, [&] {
    if (add) PQclear(PQexec(desk, "INSERT INTO Service (DriverName) VALUES ('x')"));
    const auto start = Clock::now();
    list.ReadOtherDesks();
    return Seconds(start, Clock::now());
  });
  PQfinish(desk);
  const int grown = list.Adodc1.RecordCount() - before;
  if (add ? grown != int(state.iterations()) : resets != 0)
    state.SkipWithError("the list did not show what the other desk wrote, or read for nothing");
  bench::Discard(list);
}
void ListSeesAnotherDesksTrip(benchmark::State& state) { ListSeesAnotherDesk(state, true); }
void ListLooksWithNothingChanged(benchmark::State& state) { ListSeesAnotherDesk(state, false); }

BENCHMARK(ListSeesAnotherDesksTrip)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ListLooksWithNothingChanged)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ServerRefreshVsCopy)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ActivateUnchanged)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(EditorOpen)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ConfirmNew)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWindowBenchmarks(argc, argv, []() -> std::optional<int> {
    Openers::Set(ScreenId::NewService, [] { Form<NewService>().ShowModal(); });
    return std::nullopt;
  });
}
