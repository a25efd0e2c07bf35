// dorvanta-db import, run as the real tool on Jet files written for each test:
// what comes over and how exactly, the keys the new database gives next, a
// table over many pages, and the files it refuses with nothing created.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>

#include "data/FileSystem.h"
#include "data/Queries.h"
#include "tests/support/ImportRun.h"
#include "tests/support/JetFixture.h"
#include "tests/support/PgServer.h"
#include "tests/support/Sql.h"
#include "tools/Import.h"

namespace {

using JetFixture::Column;

struct Outcome {
  int status = -1;
  QString out, err;
};

Outcome RunProgram(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(120000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

// The tool, run by the prefix's program when one is given (setpriv ...).
Outcome RunTool(const QStringList& arguments, const QStringList& prefix = {}) {
  const QString tool = QStringLiteral(DV_TOOL);
  return prefix.isEmpty()
             ? RunProgram(tool, arguments)
             : RunProgram(prefix.first(), prefix.mid(1) + QStringList{tool} + arguments);
}

// What the tool itself said on standard error (libmdb adds lines of its own
// about a damaged file), its warnings left out.
QString Said(const QString& err) {
  QStringList lines;
  for (const QString& line : err.split('\n', Qt::SkipEmptyParts))
    if (line.startsWith(QStringLiteral("dorvanta-db: ")) &&
        !line.startsWith(QStringLiteral("dorvanta-db: warning: ")))
      lines << line + '\n';
  return lines.join(QString());
}

QByteArray Digest(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// tables with the table at index holding count rows of its own columns: keys
// 1 to count, texts naming the row, every second flag set; with rows, the
// middle one grew and was moved, and the autonumber field is the last key.
QJsonArray WithRows(QJsonArray tables, int index, int count) {
  QJsonObject table = tables[index].toObject();
  QJsonArray rows;
  for (int i = 1; i <= count; ++i) {
    QJsonArray row;
    for (const QJsonValue& column : table["columns"].toArray()) {
      const QString type = column.toObject()["type"].toString();
      if (type == QLatin1String("long"))
        row.append(i);
      else if (type == QLatin1String("bool"))
        row.append(i % 2 == 0);
      else
        row.append(QStringLiteral("ردیف %1").arg(i));
    }
    rows.append(row);
  }
  table["rows"] = rows;
  table["deleted"] = QJsonArray();
  table["moved"] = count ? QJsonArray{count / 2} : QJsonArray();
  table["autonumber"] = count;
  tables[index] = table;
  return tables;
}

// The file at path with page number page overwritten by bytes (zeros when
// empty), or swapped with page other.
void ChangePage(const QString& path, int page, const QByteArray& bytes = {}, int other = -1) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray data = file.readAll();
  const QByteArray was = data.mid(page * JetFixture::kPage, JetFixture::kPage);
  if (other >= 0) {
    data.replace(page * JetFixture::kPage, JetFixture::kPage,
                 data.mid(other * JetFixture::kPage, JetFixture::kPage));
    data.replace(other * JetFixture::kPage, JetFixture::kPage, was);
  } else {
    data.replace(page * JetFixture::kPage, JetFixture::kPage,
                 bytes.isEmpty() ? QByteArray(JetFixture::kPage, '\0') : bytes);
  }
  file.seek(0);
  file.write(data);
}

QList<int> DataPages(const QString& path, int table) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? JetFixture::DataPages(file.readAll(), table)
                                        : QList<int>();
}

// An import running as a process of its own, stopped (SIGSTOP) while it
// writes its temporary file beside target, which it holds locked by then.
class StoppedImport {
 public:
  StoppedImport(const QString& legacy, const QString& target) {
    const QString folder = QFileInfo(target).absolutePath();
    const int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, folder.toLocal8Bit().constData(), IN_CREATE);
    // As from a shell in the foreground, whatever this test was started from.
    process.setChildProcessModifier([] {
      for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    });
    process.start(QStringLiteral(DV_TOOL), {QStringLiteral("import"), legacy, target});
    process.waitForStarted();
    alignas(inotify_event) char events[4096];
    pollfd ready{watch, POLLIN, 0};
    while (temporary.isEmpty() && poll(&ready, 1, 30000) == 1) {
      const ssize_t got = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        const QString name = QString::fromLocal8Bit(event->len ? event->name : "");
        if (temporary.isEmpty() && name.contains(QStringLiteral(".import-")) &&
            name.indexOf('-', name.indexOf(QStringLiteral(".import-")) + 8) < 0) {
          Signal(SIGSTOP);
          temporary = folder + '/' + name;
        }
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    close(watch);
    // Stopped before it took its lock: on a little further.
    for (int tries = 0; !temporary.isEmpty() && tries < 1000 && !Locked(); ++tries) {
      Signal(SIGCONT);
      QThread::usleep(100);
      Signal(SIGSTOP);
    }
    // Not too late: the import has not put NEW in place yet.
    stopped = !temporary.isEmpty() && Locked() && State() == 'T' && !QFileInfo::exists(target);
  }
  // An import stopped so; on a loaded machine the stop may come too late, and
  // the import is tried again (from a folder as it was).
  static std::unique_ptr<StoppedImport> Catch(const QString& legacy, const QString& target) {
    for (int attempt = 0;; ++attempt) {
      auto import = std::make_unique<StoppedImport>(legacy, target);
      if (import->stopped || attempt == 20) return import;
      const QString temporary = import->temporary;
      import.reset();
      for (const char* end : {"", "-wal", "-shm", "-journal"}) {
        QFile::remove(target + end);
        if (!temporary.isEmpty()) QFile::remove(temporary + end);
      }
    }
  }
  ~StoppedImport() {
    Signal(SIGKILL);
    process.waitForFinished();
  }
  // Sends signal; waits until a stop has taken hold.
  void Signal(int signal) {
    if (process.state() == QProcess::NotRunning) return;
    kill(pid_t(process.processId()), signal);
    for (int tries = 0; signal == SIGSTOP && tries < 10000; ++tries) {
      const char state = State();
      if (state == 'T' || state == 'Z' || state == 0) break;
      QThread::usleep(100);
    }
  }
  bool Locked() const {
    const int fd = open(temporary.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    const bool locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) close(fd);
    return locked;
  }
  Outcome Finish() {
    Signal(SIGCONT);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }

  QProcess process;
  QString temporary;
  bool stopped = false;

 private:
  char State() const {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process.processId()));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() ? text[close + 2] : 0;
  }
};

// The agency with enough trips that an import runs for a while.
QJsonArray ManyTrips() {
  QJsonArray tables = WithRows(JetFixture::Agency(), 2, 20000);
  return tables;
}

class ImportTool : public ::testing::Test {
 public:
  void SetUp() override { ASSERT_TRUE(dir_->isValid()); }
  QString Path(const char* name) const { return dir_->filePath(QString::fromUtf8(name)); }
  QStringList Files() const { return QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden); }
  QString Legacy(const QJsonArray& tables, const char* name = "old.mdb") const {
    const QString path = Path(name);
    const QString error = JetFixture::Write(path, tables);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return path;
  }

  std::unique_ptr<QTemporaryDir> dir_ = std::make_unique<QTemporaryDir>();
};

TEST_F(ImportTool, BringsEveryRowOverExactly) {
  ASSERT_EQ(JetFixture::kFullName.size(), 20);
  ASSERT_EQ(JetFixture::kFullTel.size(), 20);
  ASSERT_EQ(JetFixture::kFullAddress.size(), 80);
  const QString legacy = Legacy(JetFixture::Agency());
  const QByteArray before = Digest(legacy);
  const QString target = Path("db.mdb");

  const Outcome run = RunTool({QStringLiteral("import"), legacy, target});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, QStringLiteral("Moshtarak: 4 rows\nDriver: 3 rows\nService: 3 rows\n"
                                    "created %1\n")
                         .arg(target));
  EXPECT_TRUE(run.err.contains(QStringLiteral("column Moshtarak.Note is not imported")))
      << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(QStringLiteral("table Tanzimat is not imported")));
  EXPECT_EQ(Digest(legacy), before);
  EXPECT_EQ(Files(), (QStringList{QStringLiteral("db.mdb"), QStringLiteral("old.mdb")}));

  // Texts exactly as stored, blanks included; an empty box stays empty (NULL,
  // as the program stores a box the dispatcher left empty); the deleted
  // subscriber 9 stays deleted.
  EXPECT_EQ(Sql(target, QStringLiteral("SELECT * FROM Moshtarak ORDER BY ID")),
            QStringLiteral("1|%1|۰۲۱۸۸۷۷۶۶۵۵|تهران، میدان ونک\n"
                           "2|O'Brien|021-555 1234|NULL\n"
                           "5|%2|%3|%4\n"
                           "7|  رضا  |NULL|کرج")
                .arg(JetFixture::kZwnjName, JetFixture::kFullName, JetFixture::kFullTel,
                     JetFixture::kFullAddress));
  EXPECT_EQ(Sql(target, QStringLiteral("SELECT * FROM Driver ORDER BY ID")),
            QStringLiteral("1|حسن|NULL|۰۹۱۲۱۲۳۴۵۶۷|تهران|پژو ۴۰۵|1399/01/15|1\n"
                           "2|O'Neil|021-1|NULL|NULL|Peykan|1400/12/29|0\n"
                           "4|مجید|NULL|NULL|NULL|NULL|1401/07/01|0"));
  EXPECT_EQ(Sql(target, QStringLiteral("SELECT * FROM Service ORDER BY ServiceID")),
            QStringLiteral("1|1|حسن|1402/05/01|08:30|NULL\n"
                           "2|2|O'Neil|1402/05/01|09:00|10:15\n"
                           "4|10|مجید|1402/05/02|11:05|12:40"));
  // The keys given next are above every key the earlier program gave,
  // deleted ones included (the last its autonumber fields gave: 10, 5 and 8).
  EXPECT_EQ(Sql(target, QStringLiteral("SELECT name, seq FROM sqlite_sequence ORDER BY name")),
            QStringLiteral("Driver|5\nMoshtarak|10\nService|8"));
  EXPECT_EQ(Sql(target, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
  // The telephone index comes whole with the subscribers, and finds a caller
  // by the digits of a number written in Persian digits or with dashes.
  EXPECT_EQ(Sql(target, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
  EXPECT_EQ(Sql(target, QStringLiteral("SELECT ID FROM Moshtarak INDEXED BY SubscriberTelIndex "
                                       "WHERE " DV_TEL_DIGITS
                                       " IN ('02188776655', '0215551234') ORDER BY ID")),
            QStringLiteral("1\n2"));
}

// Into a server: the same rows and keys as into a file, the next keys above
// every key the earlier program gave; a password is refused before anything
// is read, and no file stays behind either way.
TEST_F(ImportTool, IntoAServerBringsTheSameRowsAndKeys) {
  PgServer& server = PgServer::Shared();
  const QString legacy = Legacy(JetFixture::Agency());
  const QString file = Path("db.mdb");
  ASSERT_EQ(RunTool({QStringLiteral("import"), legacy, file}).status, 0);
  const QString db = server.NewDatabase();
  const Outcome run = RunTool({QStringLiteral("import"), legacy, db});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.startsWith(QStringLiteral("Moshtarak: 4 rows\nDriver: 3 rows\n"
                                                "Service: 3 rows\ncopied %1 into host=")
                                     .arg(legacy)))
      << run.out.toStdString();
  for (const char* query :
       {"SELECT ID, Name, coalesce(Tel, 'NULL'), coalesce(Address, 'NULL') FROM Moshtarak "
        "ORDER BY ID",
        "SELECT ID, Name, coalesce(Mobile, 'NULL'), Date, CASE WHEN Vaziyat THEN 1 ELSE 0 END "
        "FROM Driver ORDER BY ID",
        "SELECT ServiceID, MoshtarakCode, DriverName, ServiceDate, GetTime, "
        "coalesce(BackTime, 'NULL') FROM Service ORDER BY ServiceID"})
    EXPECT_EQ(server.Exec(db, QString::fromUtf8(query)), Sql(file, QString::fromUtf8(query)))
        << query;
  EXPECT_EQ(server.Scalar(db, "INSERT INTO Moshtarak (Name) VALUES ('n') RETURNING ID"), "11");
  EXPECT_EQ(server.Scalar(db, "INSERT INTO Service (DriverName) VALUES ('n') RETURNING ServiceID"),
            "9");

  const Outcome refused = RunTool({QStringLiteral("import"), legacy, db + " password=secret"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.contains(QStringLiteral("holds a password")))
      << refused.err.toStdString();
  EXPECT_FALSE(refused.err.contains(QStringLiteral("secret")));
  EXPECT_EQ(Files(), (QStringList{QStringLiteral("db.mdb"), QStringLiteral("old.mdb")}));
}

// On a terminal (a pseudo-terminal from script(1)), progress per table; the
// counts come at the end. Without one, only the counts.
TEST_F(ImportTool, ShowsProgressOnATerminal) {
  const QString legacy = Legacy(JetFixture::Agency());
  const Outcome run =
      RunProgram(QStringLiteral("script"),
                 {QStringLiteral("-qec"),
                  QStringLiteral("'%1' import '%2' '%3'").arg(DV_TOOL, legacy, Path("db.mdb")),
                  QStringLiteral("/dev/null")});
  ASSERT_EQ(run.status, 0) << run.out.toStdString();
  const QString shown = QString(run.out).remove(QLatin1Char('\r'));
  EXPECT_TRUE(
      shown.contains(QStringLiteral("Moshtarak: 4 of 4 rows\nDriver: 3 of 3 rows\n"
                                    "Service: 3 of 3 rows\n")))
      << shown.toStdString();
  EXPECT_FALSE(RunTool({QStringLiteral("import"), legacy, Path("again.mdb")})
                   .err.contains(QStringLiteral(" of ")));
}

TEST_F(ImportTool, KeysComeAfterTheHighestKeyWhenTheCounterIsBehind) {
  // A counter behind the keys (a file repaired by hand): the keys decide.
  QJsonArray tables = JetFixture::Agency();
  QJsonObject driver = tables[1].toObject();
  driver["autonumber"] = 2;
  tables[1] = driver;
  const QString target = Path("db.mdb");
  ASSERT_EQ(RunTool({QStringLiteral("import"), Legacy(tables), target}).status, 0);
  EXPECT_EQ(Sql(target, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name='Driver'")),
            QStringLiteral("4"));
}

// Rows go over 128 a batch: a table of 0, 128 or 256 rows ends where a batch
// ends, and comes over whole, the moved row included.
TEST_F(ImportTool, TablesOfWholeBatchesComeOverWhole) {
  for (int count : {0, 128, 256}) {
    SCOPED_TRACE(count);
    dir_ = std::make_unique<QTemporaryDir>();
    QJsonArray tables = JetFixture::Agency();
    for (int table = 0; table < 3; ++table) tables = WithRows(tables, table, count);
    const QString target = Path("db.mdb");
    const Outcome run = RunTool({QStringLiteral("import"), Legacy(tables), target});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Moshtarak: %1 rows\nDriver: %1 rows\nService: %1 rows\n"
                                      "created %2\n")
                           .arg(count)
                           .arg(target));
    const QString whole = QStringLiteral("%1|%2|%1").arg(count).arg(count * (count + 1) / 2);
    EXPECT_EQ(Sql(target, QStringLiteral("SELECT count(*), ifnull(sum(ID), 0), ifnull(max(ID), 0) "
                                         "FROM Moshtarak")),
              whole);
    EXPECT_EQ(Sql(target, QStringLiteral("SELECT count(*), ifnull(sum(ID), 0), ifnull(max(ID), 0), "
                                         "ifnull(sum(Vaziyat), 0) FROM Driver")),
              whole + QStringLiteral("|%1").arg(count / 2));
    EXPECT_EQ(Sql(target, QStringLiteral("SELECT count(*), ifnull(sum(ServiceID), 0), "
                                         "ifnull(max(ServiceID), 0) FROM Service")),
              whole);
    EXPECT_EQ(
        Sql(target, QStringLiteral("SELECT Name FROM Moshtarak WHERE ID = %1").arg(count / 2)),
        count ? QStringLiteral("ردیف %1").arg(count / 2) : QString());
  }
}

// The autonumber field holds the last key given: when that subscriber was
// deleted since, the next subscriber still gets a key of its own.
TEST_F(ImportTool, TheKeyOfADeletedLastSubscriberIsNotGivenAgain) {
  QJsonArray tables = WithRows(JetFixture::Agency(), 0, 5);
  QJsonObject subscribers = tables[0].toObject();
  QJsonArray rows = subscribers["rows"].toArray();
  subscribers["deleted"] = QJsonArray{rows.last()};  // 5, still on its page
  rows.removeLast();
  subscribers["rows"] = rows;
  subscribers["moved"] = QJsonArray();
  tables[0] = subscribers;
  const QString target = Path("db.mdb");
  ASSERT_EQ(RunTool({QStringLiteral("import"), Legacy(tables), target}).status, 0);
  EXPECT_EQ(Sql(target, QStringLiteral("SELECT max(ID) FROM Moshtarak")), QStringLiteral("4"));
  Sql(target, QStringLiteral("INSERT INTO Moshtarak (Name) VALUES ('new')"));
  EXPECT_EQ(Sql(target, QStringLiteral("SELECT ID FROM Moshtarak WHERE Name = 'new'")),
            QStringLiteral("6"));
}

// A data page lost to damage: refused, naming the table and both counts;
// --salvage imports what can be read and tells what was left behind, and the
// keys read on either side of the lost page.
TEST_F(ImportTool, SalvageImportsWhatCanBeReadAndTellsWhatWasLeft) {
  const QString legacy = Legacy(WithRows(JetFixture::Agency(), 2, 600));
  const QList<int> pages = DataPages(legacy, 3);
  ASSERT_GE(pages.size(), 5);
  QFile::copy(legacy, Path("whole.mdb"));
  // The last row of a page whose offset points beyond the page: libmdb
  // cannot read it.
  const auto unreadable = [&](int page) {
    QFile file(legacy);
    file.open(QIODevice::ReadOnly);
    QByteArray bytes =
        file.read(qint64(page + 1) * JetFixture::kPage).mid(page * JetFixture::kPage);
    file.close();
    const int rows = qFromLittleEndian<quint16>(bytes.constData() + 12);
    qToLittleEndian<quint16>(0x1FFF, bytes.data() + 14 + 2 * (rows - 1));
    ChangePage(legacy, page, bytes);
  };
  struct Case {
    const char* name;
    int page;     // the data page of Service damaged
    bool zeroed;  // zeroed, else its last row unreadable
    const char*
        gap;  // what the salvage says of the gap (%1, %2: keys read on either side; %3 the page)
  };
  const Case cases[] = {
      {"first page lost", 0, true,
       "before key %2 (the first read): page %3 is not one of its data pages"},
      {"a middle page lost", 2, true,
       "between keys %1 and %2: page %3 is not one of its data pages"},
      {"a row unreadable", 1, false, "between keys %1 and %2: 1 row of page %3 unreadable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(legacy);
    ASSERT_TRUE(QFile::copy(Path("whole.mdb"), legacy));
    if (c.zeroed)
      ChangePage(legacy, pages[c.page]);
    else
      unreadable(pages[c.page]);
    // The rows that mdbtools reads of the damaged file, and where keys are missing.
    const JetFixture::Export exported = JetFixture::MdbExport(legacy, QStringLiteral("Service"));
    QList<int> keys;
    for (const QStringList& row : exported.rows) keys << row[0].toInt();
    std::sort(keys.begin(), keys.end());
    int before = 0, after = 0;
    for (int i = 0; i < keys.size() && !after; ++i)
      if (keys[i] != (i ? keys[i - 1] : 0) + 1) before = i ? keys[i - 1] : 0, after = keys[i];
    ASSERT_GT(after, 0);
    const int read = int(keys.size());
    ASSERT_LT(read, 600);

    const QString target = Path("db.mdb");
    Outcome run = RunTool({QStringLiteral("import"), legacy, target});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Said(run.err),
              QStringLiteral("dorvanta-db: %1: table Service says it has 600 rows; %2 "
                             "were read; nothing was created (--salvage imports the "
                             "rows that can be read)\n")
                  .arg(legacy)
                  .arg(read));
    EXPECT_FALSE(QFileInfo::exists(target));

    run = RunTool({QStringLiteral("import"), QStringLiteral("--salvage"), legacy, target});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Moshtarak: 4 rows\nDriver: 3 rows\nService: %1 rows\n"
                                      "created %2\n")
                           .arg(read)
                           .arg(target));
    const QString salvage = QStringLiteral("dorvanta-db: salvage: %1: table ").arg(legacy);
    EXPECT_EQ(Said(run.err),
              salvage + QStringLiteral("Moshtarak: no row left behind\n") + salvage +
                  QStringLiteral("Driver: no row left behind\n") + salvage +
                  QStringLiteral("Service: %1 of 600 rows left behind\n").arg(600 - read) +
                  salvage + QStringLiteral("Service: ") +
                  QString::fromUtf8(c.gap)
                      .replace(QStringLiteral("%1"), QString::number(before))
                      .replace(QStringLiteral("%2"), QString::number(after))
                      .replace(QStringLiteral("%3"), QString::number(pages[c.page])) +
                  '\n')
        << run.err.toStdString();
    QStringList stored;
    for (int key : keys) stored << QString::number(key);
    EXPECT_EQ(Sql(target, QStringLiteral("SELECT ServiceID FROM Service ORDER BY ServiceID")),
              stored.join('\n'));
    QFile::remove(target);
  }
}

// Ctrl-C and SIGTERM stop the import and remove its temporary file: nothing
// is left beside NEW.
TEST_F(ImportTool, AnImportStoppedByCtrlCOrSigtermLeavesNothing) {
  const QString legacy = Legacy(ManyTrips());
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const auto import = StoppedImport::Catch(legacy, Path("db.mdb"));
    ASSERT_TRUE(import->stopped);
    EXPECT_TRUE(Files().contains(QFileInfo(import->temporary).fileName()));
    import->Signal(signal);
    import->Finish();
    EXPECT_EQ(import->process.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("old.mdb")})
        << Files().join(' ').toStdString() << " " << import->temporary.toStdString();
  }
}

// A killed import leaves its temporary file; the next import into that folder
// removes it and says so, and leaves the file of an import still running.
TEST_F(ImportTool, TheNextImportRemovesTheFileOfAKilledOne) {
  const QString legacy = Legacy(ManyTrips()), target = Path("db.mdb");
  const auto running = StoppedImport::Catch(legacy, Path("other.mdb"));
  ASSERT_TRUE(running->stopped);
  QString killed;
  {
    const auto import = StoppedImport::Catch(legacy, target);
    ASSERT_TRUE(import->stopped);
    killed = import->temporary;
    import->Signal(SIGKILL);
    import->Finish();
  }
  ASSERT_EQ(Files(),
            (QStringList{QFileInfo(killed).fileName(), QFileInfo(running->temporary).fileName(),
                         QStringLiteral("old.mdb")}))
      << Files().join(' ').toStdString();

  const Outcome next = RunTool({QStringLiteral("import"), legacy, target});
  EXPECT_EQ(next.status, 0) << next.err.toStdString();
  EXPECT_EQ(Said(next.err),
            QStringLiteral("dorvanta-db: removed %1, left by an import that was stopped before "
                           "it ended\n")
                .arg(killed));
  EXPECT_EQ(Files(), (QStringList{QFileInfo(running->temporary).fileName(),
                                  QStringLiteral("db.mdb"), QStringLiteral("old.mdb")}));
  const Outcome other = running->Finish();
  EXPECT_EQ(other.status, 0) << other.err.toStdString();
  EXPECT_FALSE(other.err.contains(QStringLiteral("removed")));
  EXPECT_EQ(Files(), (QStringList{QStringLiteral("db.mdb"), QStringLiteral("old.mdb"),
                                  QStringLiteral("other.mdb")}));
  EXPECT_EQ(Sql(Path("other.mdb"), QStringLiteral("SELECT count(*) FROM Service")),
            QStringLiteral("20000"));
}

TEST_F(ImportTool, SchemaIsTheOneDorvantaDbCreateMakes) {
  const QString target = Path("db.mdb"), empty = Path("empty.mdb");
  ASSERT_EQ(RunTool({QStringLiteral("import"), Legacy(JetFixture::Agency()), target}).status, 0);
  ASSERT_EQ(RunTool({QStringLiteral("create"), empty}).status, 0);
  const QString schema = QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name");
  EXPECT_EQ(Sql(target, schema), Sql(empty, schema));
}

// 20,000 trips with Persian texts fill hundreds of data pages; every row of the
// page chain comes over, and mdb-export reads the writer's file alike.
TEST_F(ImportTool, ReadsATableOverManyPages) {
  QJsonArray services;
  for (int i = 1; i <= 20000; ++i)
    services.append(QJsonArray{i, QString::number(i % 997), QStringLiteral("راننده %1").arg(i % 40),
                               QStringLiteral("1402/%1/%2").arg(i % 12 + 1).arg(i % 28 + 1),
                               QStringLiteral("۱۰:%1").arg(i % 60), QJsonValue()});
  QJsonArray tables = JetFixture::Agency();
  QJsonObject service = tables[2].toObject();
  service["rows"] = services;
  service["autonumber"] = 20000;
  tables[2] = service;
  const QString legacy = Legacy(tables), target = Path("db.mdb");
  ASSERT_GT(QFileInfo(legacy).size() / 4096, 300);

  const Outcome run = RunTool({QStringLiteral("import"), legacy, target});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("Service: 20000 rows")));
  EXPECT_EQ(Sql(target, QStringLiteral("SELECT count(*), sum(ServiceID), min(ServiceID), "
                                       "max(ServiceID) FROM Service")),
            QStringLiteral("20000|200010000|1|20000"));
  EXPECT_EQ(
      Sql(target, QStringLiteral("SELECT * FROM Service WHERE ServiceID IN (1, 12345, 20000)")),
      QStringLiteral("1|1|راننده 1|1402/2/2|۱۰:1|NULL\n"
                     "12345|381|راننده 25|1402/10/26|۱۰:45|NULL\n"
                     "20000|60|راننده 0|1402/9/9|۱۰:20|NULL"));

  QProcess exporter;
  exporter.start(QStringLiteral("mdb-export"), {legacy, QStringLiteral("Service")});
  ASSERT_TRUE(exporter.waitForFinished(60000));
  const QStringList lines = QString::fromUtf8(exporter.readAllStandardOutput()).split('\n');
  ASSERT_EQ(lines.size(), 20002);  // the heading, the rows, the empty end
  // The trip that the Agency's table has moved (its second row) comes last.
  EXPECT_EQ(lines[12345], QStringLiteral("12346,\"382\",\"راننده 26\",\"1402/11/27\",\"۱۰:46\","));
  EXPECT_EQ(lines[20000], QStringLiteral("2,\"2\",\"راننده 2\",\"1402/3/3\",\"۱۰:2\","));
}

// What the writer writes, mdbtools' own reader reads back.
TEST_F(ImportTool, WriterFilesReadBackThroughMdbExport) {
  const QString legacy = Legacy(JetFixture::Agency());
  QProcess exporter;
  exporter.start(QStringLiteral("mdb-export"), {legacy, QStringLiteral("Driver")});
  ASSERT_TRUE(exporter.waitForFinished(60000));
  EXPECT_EQ(QString::fromUtf8(exporter.readAllStandardOutput()),
            QStringLiteral("ID,Name,HomeTel,Mobile,Address,Car,Date,Vaziyat\n"
                           "1,\"حسن\",,\"۰۹۱۲۱۲۳۴۵۶۷\",\"تهران\",\"پژو ۴۰۵\",\"1399/01/15\",1\n"
                           "2,\"O'Neil\",\"021-1\",,,\"Peykan\",\"1400/12/29\",0\n"
                           "4,\"مجید\",,,,,\"1401/07/01\",0\n"));
  QProcess tables;
  tables.start(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), legacy});
  ASSERT_TRUE(tables.waitForFinished(60000));
  EXPECT_EQ(QString::fromUtf8(tables.readAllStandardOutput()),
            QStringLiteral("Moshtarak\nDriver\nService\nTanzimat\n"));

  // Its slots as Access writes them (the files of tests/fixtures/jet-samples):
  // the deleted subscriber 0xC000; the moved trip a pointer slot 0x4000 whose
  // row pointer names the trip's new place, where its slot is 0x8000 alone;
  // mdbtools reads the trip there, after the others.
  QFile file(legacy);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const auto word = [&](int page, int at) {
    return qFromLittleEndian<quint16>(bytes.constData() + page * JetFixture::kPage + at);
  };
  const auto flags = [&](int page, int slot) { return word(page, 14 + 2 * slot) & 0xE000; };
  const QList<int> subscribers = JetFixture::DataPages(bytes, 1);
  const QList<int> trips = JetFixture::DataPages(bytes, 3);
  ASSERT_EQ(subscribers.size(), 1);
  ASSERT_EQ(trips.size(), 2);
  EXPECT_EQ(word(subscribers[0], 12), 5);
  EXPECT_EQ(flags(subscribers[0], 4), 0xC000);
  EXPECT_EQ(flags(trips[0], 1), 0x4000);
  const int pointer = word(trips[0], 14 + 2 * 1) & 0x1FFF;
  EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + trips[0] * JetFixture::kPage + pointer),
            quint32(trips[1]) << 8 | 0);
  EXPECT_EQ(flags(trips[1], 0), 0x8000);
  const JetFixture::Export service = JetFixture::MdbExport(legacy, QStringLiteral("Service"));
  QStringList keys;
  for (const QStringList& row : service.rows) keys << row[0];
  EXPECT_EQ(keys, (QStringList{QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("2")}));
}

// A Jet 3 file keeps its texts in the Windows code page of the machine that
// wrote it: Windows Arabic unless told otherwise.
TEST_F(ImportTool, ReadsAJet3FileInItsCodePage) {
  const QString name = QStringLiteral("علي\u200Cرضا کريمي");  // Arabic yeh, as cp1256 has it
  const QJsonValue null;
  const QJsonArray tables{
      JetFixture::Table(
          "Moshtarak",
          {Column("ID", "long", 0, true), Column("Name", "text", 20), Column("Tel", "text", 20),
           Column("Address", "text", 80)},
          JetFixture::Rows({{3, name, QStringLiteral("021-88"), QStringLiteral("تهران")}}), 3,
          JetFixture::Rows({{2, QStringLiteral("O'Brien"), null, null}})),
      JetFixture::Table(
          "Driver",
          {Column("ID", "long", 0, true), Column("Name", "text", 20), Column("HomeTel", "text", 20),
           Column("Mobile", "text", 20), Column("Address", "text", 80), Column("Car", "text", 80),
           Column("Date", "text", 10), Column("Vaziyat", "bool")},
          JetFixture::Rows({{1, QStringLiteral("حسن"), null, null, null, QStringLiteral("پيکان"),
                             QStringLiteral("1380/01/01"), true}}),
          1),
      JetFixture::Table(
          "Service",
          {Column("ServiceID", "long", 0, true), Column("MoshtarakCode", "text", 10),
           Column("DriverName", "text", 20), Column("ServiceDate", "text", 10),
           Column("GetTime", "text", 10), Column("BackTime", "text", 10)},
          JetFixture::Rows({{1, QStringLiteral("3"), QStringLiteral("حسن"),
                             QStringLiteral("1380/01/02"), QStringLiteral("08:00"), null}}),
          1)};
  const QString legacy = Path("old.mdb");
  const QString error = JetFixture::Write(legacy, tables, QStringLiteral("cp1256"));
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();

  const QString target = Path("db.mdb");
  const Outcome run = RunTool({QStringLiteral("import"), legacy, target});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(Sql(target, QStringLiteral("SELECT * FROM Moshtarak")),
            QStringLiteral("3|%1|021-88|تهران").arg(name));
  EXPECT_EQ(Sql(target, QStringLiteral("SELECT * FROM Driver")),
            QStringLiteral("1|حسن|NULL|NULL|NULL|پيکان|1380/01/01|1"));
  EXPECT_EQ(Sql(target, QStringLiteral("SELECT seq FROM sqlite_sequence ORDER BY name")),
            QStringLiteral("1\n3\n1"));

  // Read as Western European, the same bytes are other letters.
  const QString western = Path("western.mdb");
  ASSERT_EQ(RunTool({QStringLiteral("import"), QStringLiteral("--codepage"),
                     QStringLiteral("CP1252"), legacy, western})
                .status,
            0);
  const QString misread = Sql(western, QStringLiteral("SELECT Name FROM Moshtarak"));
  EXPECT_NE(misread, name);
  EXPECT_EQ(misread.size(), name.size());
}

// Each file the import refuses: exit status 1, a message naming the path and
// the reason, and nothing created beside it.
TEST_F(ImportTool, RefusesWhatItCannotBringOverAndCreatesNothing) {
  const auto without = [](int table, const char* column) {
    QJsonArray tables = JetFixture::Agency();
    QJsonObject t = tables[table].toObject();
    QJsonArray columns = t["columns"].toArray(), rows = t["rows"].toArray();
    for (int c = 0; c < columns.size(); ++c)
      if (columns[c].toObject()["name"].toString() == QLatin1String(column)) {
        columns.removeAt(c);
        for (auto&& row : rows) {
          QJsonArray r = row.toArray();
          r.removeAt(c);
          row = r;
        }
      }
    t["columns"] = columns;
    t["rows"] = rows;
    t["deleted"] = QJsonArray();
    tables[table] = t;
    return tables;
  };
  // The column of the table stored as another type, its values as that
  // type takes them (texts for a text or binary column).
  const auto retyped = [](int table, const char* column, const char* type) {
    QJsonArray tables = JetFixture::Agency();
    QJsonObject t = tables[table].toObject();
    QJsonArray columns = t["columns"].toArray();
    const bool text = type == QLatin1String("text") || type == QLatin1String("binary");
    for (int c = 0; c < columns.size(); ++c) {
      QJsonObject col = columns[c].toObject();
      if (col["name"].toString() != QLatin1String(column)) continue;
      col["type"] = type;
      col["size"] = 20;
      columns[c] = col;
      for (const char* list : {"rows", "deleted"}) {
        QJsonArray rows = t[list].toArray();
        for (auto&& row : rows) {
          QJsonArray r = row.toArray();
          if (text && r[c].isDouble()) r[c] = QString::number(r[c].toInt());
          if (!text && r[c].isString()) r[c] = r[c].toString().size();
          row = r;
        }
        t[list] = rows;
      }
    }
    t["columns"] = columns;
    tables[table] = t;
    return tables;
  };
  struct Case {
    const char* name;
    std::function<QString(ImportTool&)> legacy;  // writes the file, returns its path
    const char* reason;
    QStringList prefix = {};
  };
  const std::vector<Case> cases = {
      {"not a Jet file",
       [](ImportTool& t) {
         QFile f(t.Path("old.mdb"));
         f.open(QIODevice::WriteOnly);
         f.write("ID,Name\n1,Ali\n");
         return f.fileName();
       },
       "not a Jet database file"},
      {"the program's own database",
       [](ImportTool& t) {
         RunTool({QStringLiteral("create"), t.Path("old.mdb")});
         return t.Path("old.mdb");
       },
       "not a Jet database file"},
      {"truncated inside a page",
       [](ImportTool& t) {
         const QString path = t.Legacy(JetFixture::Agency());
         QFile(path).resize(QFileInfo(path).size() - 1000);
         return path;
       },
       "truncated"},
      {"truncated at a page end",
       [](ImportTool& t) {
         const QString path = t.Legacy(JetFixture::Agency());
         // The last table's three pages and the last page of Service.
         QFile(path).resize(QFileInfo(path).size() - 4 * 4096);
         return path;
       },
       "(truncated)"},
      {"exactly two whole pages",
       [](ImportTool& t) {
         const QString path = t.Legacy(JetFixture::Agency());
         QFile(path).resize(2 * JetFixture::kPage);
         return path;
       },
       "truncated: it holds only 2 pages of 4096 bytes, and a Jet database begins its catalog "
       "on page 2"},
      {"a missing column", [&](ImportTool& t) { return t.Legacy(without(0, "Tel")); },
       "table Moshtarak has no column Tel"},
      {"a text column stored as binary",
       [&](ImportTool& t) { return t.Legacy(retyped(0, "Name", "binary")); },
       "table Moshtarak: column Name is of type Binary, where the import takes Text or Memo"},
      {"a text column stored as an OLE object",
       [&](ImportTool& t) { return t.Legacy(retyped(2, "ServiceDate", "ole")); },
       "table Service: column ServiceDate is of type OLE Object, where the import takes Text or "
       "Memo"},
      {"a key stored as text", [&](ImportTool& t) { return t.Legacy(retyped(1, "ID", "text")); },
       "table Driver: column ID is of type Text, where the import takes a whole number (Byte, "
       "Integer or Long Integer)"},
      {"the flag stored as a number",
       [&](ImportTool& t) { return t.Legacy(retyped(1, "Vaziyat", "long")); },
       "table Driver: column Vaziyat is of type Long Integer, where the import takes Yes/No"},
      {"a data page lost",
       [](ImportTool& t) {
         const QString path = t.Legacy(JetFixture::Agency());
         ChangePage(path, DataPages(path, 3).first());
         return path;
       },
       "table Service says it has 3 rows; 1 were read; nothing was created (--salvage imports "
       "the rows that can be read)"},
      {"two pages swapped",
       [](ImportTool& t) {
         const QString path = t.Legacy(JetFixture::Agency());
         ChangePage(path, DataPages(path, 2).first(), {}, DataPages(path, 3).first());
         return path;
       },
       "table Driver says it has 3 rows; 0 were read"},
      {"a missing table",
       [](ImportTool& t) {
         QJsonArray tables = JetFixture::Agency();
         tables.removeAt(2);
         return t.Legacy(tables);
       },
       "it has no table Service"},
      {"a key given twice",
       [](ImportTool& t) {
         QJsonArray tables = JetFixture::Agency();
         QJsonObject driver = tables[1].toObject();
         QJsonArray rows = driver["rows"].toArray();
         QJsonArray again = rows[1].toArray();
         again[1] = QStringLiteral("another O'Neil");
         rows.append(again);
         driver["rows"] = rows;
         tables[1] = driver;
         return t.Legacy(tables);
       },
       "table Driver: key 2 appears twice; nothing was created"},
      {"a key twice in a table read by several threads",
       [](ImportTool& t) {
         QJsonArray services;
         for (int i = 1; i <= 20000; ++i)
           services.append(QJsonArray{i == 20000 ? 5 : i, QString::number(i % 997),
                                      QStringLiteral("راننده %1").arg(i % 40),
                                      QStringLiteral("1402/%1/%2").arg(i % 12 + 1).arg(i % 28 + 1),
                                      QStringLiteral("۱۰:%1").arg(i % 60), QJsonValue()});
         QJsonArray tables = JetFixture::Agency();
         QJsonObject service = tables[2].toObject();
         service["rows"] = services;
         tables[2] = service;
         return t.Legacy(tables);
       },
       "table Service: key 5 appears twice; nothing was created"},
      {"no such file", [](ImportTool& t) { return t.Path("missing.mdb"); },
       "No such file or directory"},
      {"unreadable",
       [](ImportTool& t) {
         const QString path = t.Legacy(JetFixture::Agency());
         QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
         QFile::setPermissions(t.dir_->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::ExeOther);
         return path;
       },
       "Permission denied",
       {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
        QStringLiteral("--clear-groups")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_ = std::make_unique<QTemporaryDir>();
    const QString legacy = c.legacy(*this);
    const QStringList before = Files();
    const Outcome run = RunTool({QStringLiteral("import"), legacy, Path("db.mdb")}, c.prefix);
    EXPECT_EQ(run.status, 1);
    // The error is the last line (warnings about what is left behind may come first).
    const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("dorvanta-db: %1: ").arg(legacy)))
        << run.err.toStdString();
    EXPECT_TRUE(lines.last().contains(QString::fromUtf8(c.reason))) << run.err.toStdString();
    EXPECT_EQ(Files(), before);
  }
}

TEST_F(ImportTool, RefusesAnExistingTargetAndLeavesItAsItWas) {
  const QString legacy = Legacy(JetFixture::Agency()), target = Path("db.mdb");
  {
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the agency's current data");
  }
  const QByteArray before = Digest(target);
  const Outcome run = RunTool({QStringLiteral("import"), legacy, target});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            QStringLiteral("dorvanta-db: %1 already exists; nothing was changed\n").arg(target));
  EXPECT_EQ(Digest(target), before);
  EXPECT_EQ(Files(), (QStringList{QStringLiteral("db.mdb"), QStringLiteral("old.mdb")}));
}

TEST_F(ImportTool, AnUnknownCodePageIsRefused) {
  const QString legacy = Legacy(JetFixture::Agency());
  const Outcome run = RunTool({QStringLiteral("import"), QStringLiteral("--codepage"),
                               QStringLiteral("NO-SUCH-PAGE"), legacy, Path("db.mdb")});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("unknown code page NO-SUCH-PAGE")));
  EXPECT_FALSE(QFileInfo::exists(Path("db.mdb")));
}

TEST_F(ImportTool, RefusesATargetOnANetworkShare) {
  const QString legacy = Legacy(JetFixture::Agency()), target = Path("db.mdb");
  FileSystem::SetTypeProbe([](const QString&) { return std::optional<long long>(0x6969); });  // NFS
  const ImportRun run = RunImport(legacy, target, stdout);
  FileSystem::SetTypeProbe({});
  const QString& message = run.err;
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(message.contains(QStringLiteral("lies on a network filesystem (NFS)")))
      << message.toStdString();
  EXPECT_FALSE(QFileInfo::exists(target));
}

}  // namespace
