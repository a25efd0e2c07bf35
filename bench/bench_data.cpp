// The record source against the engine itself, over databases of 10,000,
// 100,000 and 1,000,000 services built here with realistic Persian values.
// scripts/bench compares the figures with the goals in bench/goals.txt.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>
#include <map>
#include <random>
#include <string>

#include "bench/BenchSupport.h"
#include "data/Database.h"
#include "data/Queries.h"
#include "data/RecordSource.h"
#include "data/Schema.h"
#include "widgets/Binding.h"

namespace {

// Times the refresh, sort and search of a RecordSource, and sets its refresh beside a bare SQLite
// step loop and a QtSql query over the same files. Database() fills one file per size at its first
// request and returns the same path afterwards, so benchmarks of one size share their data. Loaded
// holds a source that has already been read once, and PlainDb a raw connection, so opening and
// first reading stay outside the timed loops. RefreshWithGrid and RefreshVsEngine hand two actions
// to Paired, which times them in the same iterations. main must create the QApplication before the
// benchmarks run, because one of them shows a widget.
const char* const kFirstNames[] = {
    "علی",    "محمد",  "حسین",  "رضا",   "مهدی", "حسن",   "امیر",  "سعید",    "مجید",   "جواد",
    "پرویز",  "بهرام", "کاوه",  "گودرز", "ژیان", "چنگیز", "فرهاد", "بیژن",    "داریوش", "سیاوش",
    "کامران", "نادر",  "هوشنگ", "منصور", "اکبر", "اصغر",  "یوسف",  "ابراهیم", "عباس",   "قاسم"};
const char* const kLastNames[] = {"احمدی",   "محمدی",  "حسینی",
                                  "رضایی",   "کریمی",  "جعفری",
                                  "پورمحمد", "چراغی",  "ژاله‌وند",
                                  "گلستانی", "نوروزی", "صادقی",
                                  "رحیمی",   "موسوی",  "هاشمی",
                                  "کاظمی",   "قربانی", "طاهری",
                                  "عسگری",   "باقری"};
const char* const kStreets[] = {"خیابان آزادی",    "خیابان انقلاب", "میدان ونک",
                                "بلوار کشاورز",    "خیابان شریعتی", "خیابان پاسداران",
                                "خیابان ژاندارمری"};

// Temporary folder that lives as long as the benchmarks run.
QTemporaryDir& Folder() {
  // Built at the first call and destroyed at process exit, which removes the database files with
  // it.
  static QTemporaryDir dir;
  return dir;
}

QString ConnectionText(const QString& path) {
  return QStringLiteral(
             "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security Info=False")
      .arg(path);
}

// Accepts the success codes of open, prepare, exec and step alike. Anything else ends the process,
// since timings over a half-filled database would mean nothing.
void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    fprintf(stderr, "bench database: %s\n", sqlite3_errmsg(db));
    abort();
  }
}

// A database with `rows` services and `rows / 10` subscribers, built once per size.
QString Database(int64_t rows) {
  // Keyed by the number of services. An entry is added only after the file is committed and
  // closed, so a path found here belongs to a complete database.
  static std::map<int64_t, QString> built;
  if (auto it = built.find(rows); it != built.end()) return it->second;
  const QString path = Folder().filePath(QStringLiteral("db-%1.mdb").arg(rows));
  QString error;
  if (!Schema::CreateDatabase(path, &error)) {
    fprintf(stderr, "%s\n", qPrintable(error));
    abort();
  }
  sqlite3* db = nullptr;
  // Opened without SQLITE_OPEN_CREATE: the file and its tables must already exist from
  // Schema::CreateDatabase.
  Check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
  // One transaction around all inserts, without waiting for the disk; otherwise each of up to a
  // million rows would be a commit of its own.
  Check(sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr), db);
  // Seeded with the row count, so a size draws the same sequence of numbers at every run and its
  // figures stay comparable.
  std::mt19937 random(rows);
  // Gives 0 to n - 1; n must be above zero because it is the divisor.
  const auto pick = [&](int n) { return int(random() % unsigned(n)); };
  const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  const auto name = [&] {
    return QString::fromUtf8(kFirstNames[pick(std::size(kFirstNames))]) + QLatin1Char(' ') +
           QString::fromUtf8(kLastNames[pick(std::size(kLastNames))]);
  };
  const auto time = [&] { return two(pick(24)) + QLatin1Char(':') + two(pick(60)); };
  // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone when the
  // lambda returns. A null QString is bound as an empty text, not as NULL.
  const auto bindText = [](sqlite3_stmt* st, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
  };

  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db,
                           "INSERT INTO Service (MoshtarakCode, DriverName, ServiceDate, GetTime, "
                           "BackTime) VALUES (?,?,?,?,?)",
                           -1, &st, nullptr),
        db);
  // One subscriber for ten services: 10,000 services give 1,000. The minimum of 1 keeps pick()
  // from dividing by zero below ten rows.
  const int subscribers = int(std::max<int64_t>(rows / 10, 1));
  for (int64_t i = 0; i < rows; ++i) {
    bindText(st, 1, QString::number(1 + pick(subscribers)));
    bindText(st, 2, name());
    // Years 1400 to 1405, months 1 to 12, days 1 to 30. Picks of 3, 6 and 8 give 1403/07/09; the
    // padding makes text order the same as date order.
    bindText(st, 3,
             QStringLiteral("14%1/%2/%3").arg(two(pick(6)), two(1 + pick(12)), two(1 + pick(30))));
    bindText(st, 4, time());
    // About one trip in twenty gets an empty return time.
    bindText(st, 5, pick(20) == 0 ? QString() : time());
    Check(sqlite3_step(st), db);
    // A statement that has been stepped must be reset before new values can be bound for the next
    // row.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Check(sqlite3_prepare_v2(db, "INSERT INTO Moshtarak (Name, Tel, Address) VALUES (?,?,?)", -1, &st,
                           nullptr),
        db);
  for (int i = 0; i < subscribers; ++i) {
    bindText(st, 1, name());
    // Seven digits padded with zeros, so 42 becomes 09120000042 and all numbers have eleven
    // digits.
    bindText(st, 2,
             QStringLiteral("0912%1").arg(int(random() % 10000000), 7, 10, QLatin1Char('0')));
    bindText(st, 3,
             QStringLiteral("تهران، %1، پلاک %2")
                 .arg(QString::fromUtf8(kStreets[pick(std::size(kStreets))]))
                 .arg(1 + pick(300)));
    Check(sqlite3_step(st), db);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  // Has to come before the close, which would otherwise roll back every inserted row.
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
  return built[rows] = path;
}

// The plain engine: every column's text of every row copied into one string.
std::string StepAll(sqlite3* db, const char* sql, size_t reserve = 0) {
  std::string all;
  all.reserve(reserve);  // the baseline does not pay for its own growth
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    const int columns = sqlite3_column_count(st);
    for (int c = 0; c < columns; ++c) {
      // The text is asked for before its byte count, so the count is that of the UTF-8 form. A
      // NULL column gives a null pointer and a count of 0, and adds nothing.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
      all.append(text ? text : "", size_t(sqlite3_column_bytes(st, c)));
    }
  }
  sqlite3_finalize(st);
  return all;
}

// The plain engine's own connection to a database file.
struct PlainDb {
  sqlite3* db = nullptr;
  explicit PlainDb(const QString& path) {
    // SQLITE_OPEN_NOMUTEX leaves out the connection's own locking, so one PlainDb must not be used
    // by two threads at once.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
  }
  ~PlainDb() { sqlite3_close(db); }
  // The destructor closes the handle, so a copy would close it a second time.
  PlainDb(const PlainDb&) = delete;
  PlainDb& operator=(const PlainDb&) = delete;
};

struct Loaded {
  Connection connection;
  // Declared after connection because it is constructed from it: members are built in this order
  // and destroyed in reverse.
  RecordSource source{connection};
  Loaded(int64_t rows, const QString& query) {
    source.SetConnectionString(ConnectionText(Database(rows)));
    source.SetRecordSource(query);
    if (!source.Refresh()) abort();
    source.RecordCount();  // the rows read, as a grid over them would
  }
};

void Refresh(benchmark::State& state) {
  Loaded loaded(state.range(0), Queries::Services);
  for (auto _ : state) benchmark::DoNotOptimize(FullRefresh(loaded.source, Queries::Services));
  PlainDb connection(Database(state.range(0)));
  // Counters are filled after the loop, so the extra pass of StepAll is not timed. snapshot_bytes
  // beside text_bytes shows what the source holds against the bare text.
  state.counters["rows"] = loaded.source.RecordCount();
  state.counters["snapshot_bytes"] = double(loaded.source.SnapshotBytes());
  state.counters["text_bytes"] = double(StepAll(connection.db, "SELECT * FROM Service").size());
}

void StepBaseline(benchmark::State& state) {
  PlainDb connection(Database(state.range(0)));
  // An untimed pass finds the size to reserve, so each timed pass allocates its string once.
  const size_t bytes = StepAll(connection.db, "SELECT * FROM Service").size();
  for (auto _ : state) {
    std::string all = StepAll(connection.db, "SELECT * FROM Service", bytes);
    benchmark::DoNotOptimize(all.data());
  }
}

// QtSql's forward-only query: one QVariant per cell.
void QtSqlForwardOnly(benchmark::State& state) {
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(Database(state.range(0)));
    // After an error reported here the loop below runs no iterations.
    if (!db.open()) state.SkipWithError("QSQLITE did not open the database");
    for (auto _ : state) {
      QSqlQuery query(db);
      query.setForwardOnly(true);
      query.exec(Queries::Services);
      QVector<QVariant> cells;
      // The column count is written out, so it has to follow any change to the columns
      // Queries::Services selects.
      while (query.next())
        for (int c = 0; c < 6; ++c) cells.append(query.value(c));
      benchmark::DoNotOptimize(cells.data());
    }
  }
  // Stands outside the inner block because Qt wants every QSqlDatabase and QSqlQuery on the
  // connection destroyed before its name is removed.
  QSqlDatabase::removeDatabase(QStringLiteral("bench"));
}

void SortBy(benchmark::State& state, const char* field) {
  Loaded loaded(state.range(0), Queries::Services);
  // Sorts the same source again and again, without a fresh load in between.
  for (auto _ : state) benchmark::DoNotOptimize(loaded.source.Sort(QString::fromLatin1(field)));
}

void RefreshSubscribers(benchmark::State& state) {
  // Database() divides by ten again: 100,000 becomes 1,000,000 services with 100,000 subscribers,
  // the same file the largest service benchmarks use.
  Loaded loaded(state.range(0) * 10, Queries::Subscribers);
  for (auto _ : state) benchmark::DoNotOptimize(FullRefresh(loaded.source, Queries::Subscribers));
  state.counters["rows"] = loaded.source.RecordCount();
}

// The main screen's search for a code: the last subscriber, from the first row.
void FindLastSubscriber(benchmark::State& state) {
  Loaded loaded(state.range(0) * 10, Queries::Subscribers);
  RecordSource& source = loaded.source;
  const QString last =
      source.FieldAt(source.RecordCount() - 1, source.ColumnIndex(QStringLiteral("ID")));
  for (auto _ : state) {
    // Gives each search the same start; otherwise it would begin wherever the previous iteration
    // left the current row.
    source.SetCurrentRow(0);
    if (!source.Find(QStringLiteral("ID"), last)) state.SkipWithError("not found");
  }
}

// Refresh with a grid shown over the record source, painted at its first and
// its last line: the grid costs next to nothing however many rows there are.
// Timed in the same iterations as a Refresh of a record source without a grid
// (the counter baseline_ns).
void RefreshWithGrid(benchmark::State& state) {
  Loaded loaded(state.range(0), Queries::Services);
  // A second source with no grid attached, so the baseline carries none of the grid's work.
  Loaded alone(state.range(0), Queries::Services);
  RecordGrid grid(loaded.source, {{QStringLiteral("کد"), QStringLiteral("MoshtarakCode"), 1200},
                                  {QStringLiteral("راننده"), QStringLiteral("DriverName"), 2400},
                                  {QStringLiteral("تاریخ"), QStringLiteral("ServiceDate"), 1500},
                                  {QStringLiteral("رفت"), QStringLiteral("GetTime"), 900},
                                  {QStringLiteral("برگشت"), QStringLiteral("BackTime"), 900}});
  grid.resize(800, 600);
  grid.show();
  // Lets the first show and layout finish before timing starts.
  QCoreApplication::processEvents();
  Paired(
      state,
      [&] {
        FullRefresh(loaded.source, Queries::Services);
        // repaint() paints at once, where update() would leave the painting to the event loop,
        // outside the timed action.
        grid.repaint();
        loaded.source.MoveLast();
        grid.repaint();
      },
      [&] { FullRefresh(alone.source, Queries::Services); });
}

// Refresh against the plain engine, in the same iterations (the counter
// baseline_ns): the separate Refresh and StepBaseline figures move with
// whatever else the process did between them.
void RefreshVsEngine(benchmark::State& state) {
  Loaded loaded(state.range(0), Queries::Services);
  PlainDb connection(Database(state.range(0)));
  const size_t bytes = StepAll(connection.db, "SELECT * FROM Service").size();
  Paired(
      state, [&] { FullRefresh(loaded.source, Queries::Services); },
      [&] {
        std::string all = StepAll(connection.db, "SELECT * FROM Service", bytes);
        benchmark::DoNotOptimize(all.data());
      });
}

const int64_t kSizes[] = {10'000, 100'000, 1'000'000};

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t rows : kSizes) b->Arg(rows);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(StepBaseline)->Apply(Sizes);
BENCHMARK(Refresh)->Apply(Sizes);
BENCHMARK(QtSqlForwardOnly)->Apply(Sizes);
// With manual time the benchmark reports the time handed to it instead of the whole iteration,
// which also contains the baseline.
BENCHMARK(RefreshWithGrid)->Apply(Sizes)->UseManualTime();
BENCHMARK(RefreshVsEngine)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime();
// The second argument only names the variant, as in SortBy/DriverName/10000; the third is passed
// on as field.
BENCHMARK_CAPTURE(SortBy, DriverName, "DriverName")->Apply(Sizes);
BENCHMARK_CAPTURE(SortBy, GetTime, "GetTime")->Apply(Sizes);
BENCHMARK_CAPTURE(SortBy, MoshtarakCode, "MoshtarakCode")->Apply(Sizes);
// Argument: subscribers (the database with ten times as many services).
BENCHMARK(RefreshSubscribers)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(FindLastSubscriber)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must precede the QApplication, which picks its platform while being constructed. A value
  // already set is kept, so the windows can be shown on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the options it knows; anything left over ends the run with status 1
  // before a benchmark starts.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
