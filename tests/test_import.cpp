// dorvanta-db import, run as the real tool on Jet files written for each test:
// what comes over and how exactly, the keys the new database gives next, a
// table over many pages, and the files it refuses with nothing created.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "data/FileSystem.h"
#include "tests/support/JetFixture.h"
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

QByteArray Digest(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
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
  // deleted ones included (its autonumber counters: 11, 6 and 9).
  EXPECT_EQ(Sql(target, QStringLiteral("SELECT name, seq FROM sqlite_sequence ORDER BY name")),
            QStringLiteral("Driver|5\nMoshtarak|10\nService|8"));
  EXPECT_EQ(Sql(target, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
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
  service["autonumber"] = 20001;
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
  EXPECT_EQ(lines[12345], QStringLiteral("12345,\"381\",\"راننده 25\",\"1402/10/26\",\"۱۰:45\","));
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
          JetFixture::Rows({{3, name, QStringLiteral("021-88"), QStringLiteral("تهران")}}), 4,
          JetFixture::Rows({{2, QStringLiteral("O'Brien"), null, null}})),
      JetFixture::Table(
          "Driver",
          {Column("ID", "long", 0, true), Column("Name", "text", 20), Column("HomeTel", "text", 20),
           Column("Mobile", "text", 20), Column("Address", "text", 80), Column("Car", "text", 80),
           Column("Date", "text", 10), Column("Vaziyat", "bool")},
          JetFixture::Rows({{1, QStringLiteral("حسن"), null, null, null, QStringLiteral("پيکان"),
                             QStringLiteral("1380/01/01"), true}}),
          2),
      JetFixture::Table(
          "Service",
          {Column("ServiceID", "long", 0, true), Column("MoshtarakCode", "text", 10),
           Column("DriverName", "text", 20), Column("ServiceDate", "text", 10),
           Column("GetTime", "text", 10), Column("BackTime", "text", 10)},
          JetFixture::Rows({{1, QStringLiteral("3"), QStringLiteral("حسن"),
                             QStringLiteral("1380/01/02"), QStringLiteral("08:00"), null}}),
          2)};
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
      {"a missing column", [&](ImportTool& t) { return t.Legacy(without(0, "Tel")); },
       "table Moshtarak has no column Tel"},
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
  Import::Options options;
  options.legacy = legacy.toStdString();
  options.target = target.toStdString();
  char* text = nullptr;
  size_t size = 0;
  FILE* err = open_memstream(&text, &size);
  const int status = Import::Run(options, stdout, err);
  std::fclose(err);
  FileSystem::SetTypeProbe({});
  const QString message = QString::fromUtf8(text, qsizetype(size));
  std::free(text);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(message.contains(QStringLiteral("lies on a network filesystem (NFS)")))
      << message.toStdString();
  EXPECT_FALSE(QFileInfo::exists(target));
}

}  // namespace
