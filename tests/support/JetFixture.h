#pragma once
// Jet database files of the earlier program for the tests, written by
// tests/support/jet4_writer.py (its path comes from the build as
// DV_JET_WRITER), and the agency that most import tests bring over.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <initializer_list>

namespace JetFixture {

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
// and the table definition's next autonumber value.
inline QJsonObject Table(const char* name, const QJsonArray& columns, const QJsonArray& rows,
                         int autonumber, const QJsonArray& deleted = {}) {
  return {{"name", name},
          {"columns", columns},
          {"rows", rows},
          {"deleted", deleted},
          {"autonumber", autonumber}};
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

// The three tables of a small agency, each column at the most that the
// program's boxes take, with what a Persian agency typed over the years:
// letters with the zero-width non-joiner, Persian and Arabic-Indic digits, an
// apostrophe, blanks kept around a name, empty boxes. Keys have gaps; the last
// subscriber (9) is deleted but still on its page, and 10 was deleted before,
// so the next subscriber key is 11. Driver 1 (حسن) is out on service 1, which
// is open; service 2 of the free driver O'Neil is ended.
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
            subscribers, 11, Rows({{QStringLiteral("حذف شده"), 9, null, null, null}})),
      Table(
          "Driver",
          {Column("ID", "long", 0, true), Column("Name", "text", 20), Column("HomeTel", "text", 20),
           Column("Mobile", "text", 20), Column("Address", "text", 80), Column("Car", "text", 80),
           Column("Date", "text", 10), Column("Vaziyat", "bool")},
          drivers, 6),
      Table("Service",
            {Column("ServiceID", "long", 0, true), Column("MoshtarakCode", "text", 10),
             Column("DriverName", "text", 20), Column("ServiceDate", "text", 10),
             Column("GetTime", "text", 10), Column("BackTime", "text", 10)},
            services, 9),
      // A table of the earlier program that has no place here.
      Table("Tanzimat", {Column("Kelid", "text", 20)}, Rows({{QStringLiteral("x")}}), 0),
  };
}

}  // namespace JetFixture
