#pragma once
// Jet database files of the earlier program for the tests, written by
// tests/support/jet4_writer.py (its path comes from the build as
// DV_JET_WRITER), and the agency that most import tests bring over.
#include <stdlib.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace JetFixture {

// libmdb takes its code page and output encoding from the environment, which
// the import's reader sets: for a test that reads in its own process, put
// back as it was.
class KeepEnvironment {
 public:
  KeepEnvironment() {
    for (const char* name : kNames) before_[name] = getenv(name) ? getenv(name) : kUnset;
  }
  ~KeepEnvironment() {
    for (const auto& [name, value] : before_)
      value == kUnset ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  static constexpr const char* kNames[] = {"MDB_JET3_CHARSET", "MDBICONV"};
  static constexpr const char* kUnset = "\x01unset";
  std::map<std::string, std::string> before_;
};

inline QJsonObject Column(const char* name, const char* type, int size = 0,
                          bool autonumber = false) {
  QJsonObject column{{"name", name}, {"type", type}};
  if (size) column["size"] = size;
  if (autonumber) column["auto"] = true;
  return column;
}

// Rows for Table (a brace list of one QJsonArray would copy that array instead).
inline QJsonArray Rows(std::initializer_list<QJsonArray> rows) {
  QJsonArray out;
  for (const QJsonArray& row : rows) out.append(row);
  return out;
}

// A table: its columns in file order, its rows, rows left deleted on the page,
// the table definition's autonumber field (the last value given), and the
// rows (their index in rows) that grew and were moved to another page.
inline QJsonObject Table(const char* name, const QJsonArray& columns, const QJsonArray& rows,
                         int autonumber, const QJsonArray& deleted = {},
                         const QJsonArray& moved = {}) {
  return {{"name", name},       {"columns", columns},       {"rows", rows},
          {"deleted", deleted}, {"autonumber", autonumber}, {"moved", moved}};
}

// Writes the tables into a new Jet 4 file at path (a Jet 3 file with its texts
// in jet3CodePage, a Python code page name, when given); returns the writer's
// complaint, empty when it was written.
inline QString Write(const QString& path, const QJsonArray& tables,
                     const QString& jet3CodePage = {}) {
  QProcess writer;
  writer.start(QStringLiteral("python3"), {QStringLiteral(DV_JET_WRITER), path});
  QJsonObject description{{"tables", tables}};
  if (!jet3CodePage.isEmpty()) description["jet3"] = jet3CodePage;
  writer.write(QJsonDocument(description).toJson(QJsonDocument::Compact));
  writer.closeWriteChannel();
  if (!writer.waitForFinished(120000) || writer.exitCode() != 0)
    return QStringLiteral("jet4_writer: ") + QString::fromUtf8(writer.readAllStandardError());
  return {};
}

// The pages of a Jet 4 file of the writer (4096 bytes each) that hold the rows
// of its table-th table definition, in file order (0: the catalog's).
inline constexpr int kPage = 4096;
inline QList<int> DataPages(const QByteArray& file, int table) {
  QList<int> definitions, pages;
  const auto at = [&](int page) {
    return reinterpret_cast<const uchar*>(file.constData()) + page * kPage;
  };
  for (int page = 0; page < file.size() / kPage; ++page)
    if (at(page)[0] == 0x02) definitions << page;
  if (table >= definitions.size()) return pages;
  for (int page = 0; page < file.size() / kPage; ++page)
    if (at(page)[0] == 0x01 &&
        qFromLittleEndian<quint32>(at(page) + 4) == quint32(definitions[table]))
      pages << page;
  return pages;
}

// A table as mdb-export (mdbtools' own reader) reads it: its column names and
// its rows, each value as printed, quotes taken off (an empty value, null or
// a zero-length text alike, as the empty text). Texts of a Jet 3 file are
// read in the iconv code page jet3CodePage. ok: mdb-export ended normally
// with status 0 (a damaged file may end it early; the rows printed are kept).
struct Export {
  QStringList columns;
  QList<QStringList> rows;
  bool ok = false;
};

// Each table of each file (files by tables, file by file) as mdb-export reads
// it, the runs side by side.
inline QList<Export> MdbExport(const QStringList& paths, const QStringList& tables,
                               const QString& jet3CodePage = QStringLiteral("CP1256")) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("MDB_JET3_CHARSET"), jet3CodePage);
  environment.insert(QStringLiteral("MDBICONV"), QStringLiteral("UTF-8"));
  std::vector<std::unique_ptr<QProcess>> exporters;
  for (const QString& path : paths)
    for (const QString& table : tables) {
      exporters.push_back(std::make_unique<QProcess>());
      exporters.back()->setProcessEnvironment(environment);
      exporters.back()->setStandardErrorFile(QProcess::nullDevice());
      exporters.back()->start(QStringLiteral("mdb-export"), {path, table});
    }
  QList<Export> out;
  for (const auto& exporter : exporters) {
    const bool ended = exporter->waitForFinished(60000);
    if (!ended) exporter->kill(), exporter->waitForFinished();
    // Its CSV: fields by commas, rows by line ends, a quoted field's quote
    // doubled and its line ends kept.
    const QString text = QString::fromUtf8(exporter->readAllStandardOutput());
    QList<QStringList> lines;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text[i];
      if (quoted) {
        if (c != QLatin1Char('"'))
          field += c;
        else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
          field += c, ++i;
        else
          quoted = false;
      } else if (c == QLatin1Char('"')) {
        quoted = true;
      } else if (c == QLatin1Char(',')) {
        row << field, field.clear();
      } else if (c == QLatin1Char('\n')) {
        row << field, field.clear();
        lines << row, row.clear();
      } else {
        field += c;
      }
    }
    Export table;
    if (!lines.isEmpty()) table.columns = lines.takeFirst();
    table.rows = lines;  // a last line cut short by a crash is left out
    table.ok = ended && exporter->exitStatus() == QProcess::NormalExit && exporter->exitCode() == 0;
    out << table;
  }
  return out;
}

inline Export MdbExport(const QString& path, const QString& table,
                        const QString& jet3CodePage = QStringLiteral("CP1256")) {
  return MdbExport(QStringList{path}, QStringList{table}, jet3CodePage).first();
}

// The three tables of a small agency, each column at the most that the
// program's boxes take, with what a Persian agency typed over the years:
// letters with the zero-width non-joiner, Persian and Arabic-Indic digits, an
// apostrophe, blanks kept around a name, empty boxes. Keys have gaps; the last
// subscriber given (10) was deleted, and 9 is deleted but still on its page,
// so the next subscriber key is 11. Driver 1 (حسن) is out on service 1, which
// is open; service 2 of the free driver O'Neil is ended, and grew: the engine
// moved it to a page of its own, leaving a pointer in its place.
inline const QString kZwnjName = QStringLiteral("علی\u200Cرضا محمدی");
inline const QString kFullName =
    QStringLiteral("ابوالفضل پورمحمدی‌نژ");          // 20 letters
inline const QString kFullTel = QStringLiteral("۰۲۱-۸۸۷۷۶۶۵ داخلی ۱۲");  // 20
inline const QString kFullAddress =
    QString(QStringLiteral("تهران، خیابان ولیعصر، کوچه ٣٤، پلاک ۱۲ ")).repeated(3).left(80);

inline QJsonArray Agency() {
  const QJsonValue null;
  const QJsonArray subscribers{
      QJsonArray{kZwnjName, 1, QStringLiteral("تهران، میدان ونک"), QStringLiteral("۰۲۱۸۸۷۷۶۶۵۵"),
                 QStringLiteral("مشتری قدیمی")},
      QJsonArray{QStringLiteral("O'Brien"), 2, null, QStringLiteral("021-555 1234"), null},
      QJsonArray{kFullName, 5, kFullAddress, kFullTel, null},
      QJsonArray{QStringLiteral("  رضا  "), 7, QStringLiteral("کرج"), null, null},
  };
  const QJsonArray drivers{
      QJsonArray{1, QStringLiteral("حسن"), null, QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"),
                 QStringLiteral("تهران"), QStringLiteral("پژو ۴۰۵"), QStringLiteral("1399/01/15"),
                 true},
      QJsonArray{2, QStringLiteral("O'Neil"), QStringLiteral("021-1"), null, null,
                 QStringLiteral("Peykan"), QStringLiteral("1400/12/29"), false},
      QJsonArray{4, QStringLiteral("مجید"), null, null, null, null, QStringLiteral("1401/07/01"),
                 false},
  };
  const QJsonArray services{
      QJsonArray{1, QStringLiteral("1"), QStringLiteral("حسن"), QStringLiteral("1402/05/01"),
                 QStringLiteral("08:30"), null},
      QJsonArray{2, QStringLiteral("2"), QStringLiteral("O'Neil"), QStringLiteral("1402/05/01"),
                 QStringLiteral("09:00"), QStringLiteral("10:15")},
      QJsonArray{4, QStringLiteral("10"), QStringLiteral("مجید"), QStringLiteral("1402/05/02"),
                 QStringLiteral("11:05"), QStringLiteral("12:40")},
  };
  return {
      // Moshtarak in another column order than the program's, with a column
      // the program has no use for.
      Table("Moshtarak",
            {Column("Name", "text", 20), Column("ID", "long", 0, true),
             Column("Address", "text", 80), Column("Tel", "text", 20), Column("Note", "text", 50)},
            subscribers, 10, Rows({{QStringLiteral("حذف شده"), 9, null, null, null}})),
      Table(
          "Driver",
          {Column("ID", "long", 0, true), Column("Name", "text", 20), Column("HomeTel", "text", 20),
           Column("Mobile", "text", 20), Column("Address", "text", 80), Column("Car", "text", 80),
           Column("Date", "text", 10), Column("Vaziyat", "bool")},
          drivers, 5),
      Table("Service",
            {Column("ServiceID", "long", 0, true), Column("MoshtarakCode", "text", 10),
             Column("DriverName", "text", 20), Column("ServiceDate", "text", 10),
             Column("GetTime", "text", 10), Column("BackTime", "text", 10)},
            services, 8, {}, {1}),
      // A table of the earlier program that has no place here.
      Table("Tanzimat", {Column("Kelid", "text", 20)}, Rows({{QStringLiteral("x")}}), 0),
  };
}

}  // namespace JetFixture
