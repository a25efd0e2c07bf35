#pragma once
// A fresh database file in a temporary folder, a connection and a record
// source over it, for the data layer's tests and the bound controls' tests.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "data/Database.h"
#include "data/RecordSource.h"
#include "data/Schema.h"
#include "tests/support/Sql.h"

class DataTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("db.mdb"));
    Fresh();
  }
  // A new empty database in place of the old one (for tables of cases).
  void Fresh() {
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path_ + QLatin1String(suffix));
    QString error;
    ASSERT_TRUE(Schema::CreateDatabase(path_, &error)) << error.toStdString();
  }

  // The connection text as start-up writes it: the folder joined with a backslash.
  QString ConnStr() const {
    return QStringLiteral(
               "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1\\db.mdb;Persist "
               "Security Info=False")
        .arg(dir_.path());
  }
  QString Exec(const QString& sql) const { return Sql(path_, sql); }

  // Points a record source at the database and runs the query.
  void Load(RecordSource& source, const QString& query) {
    source.SetConnectionString(ConnStr());
    source.SetRecordSource(query);
    ASSERT_TRUE(source.Refresh());
  }
  void Load(RecordSource& source, const QString& query, const QString& value) {
    source.SetConnectionString(ConnStr());
    source.SetRecordSource(query, value);
    ASSERT_TRUE(source.Refresh());
  }

  void AddSubscribers(const QStringList& names) {
    for (const QString& name : names) {
      QString quoted = name;
      quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
      Exec(QStringLiteral("INSERT INTO Moshtarak (Name, Tel) VALUES ('%1', '021')").arg(quoted));
    }
  }

  // The values of one field in the record source's present order.
  static QStringList Column(const RecordSource& source, const QString& field) {
    QStringList values;
    for (int row = 0; row < source.RecordCount(); ++row)
      values << source.FieldAt(row, source.ColumnIndex(field));
    return values;
  }

  QTemporaryDir dir_;
  QString path_;
  Connection connection_;
  RecordSource source_{connection_};
};
