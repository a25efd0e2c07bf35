#pragma once
// A fresh database file in a temporary folder, a connection and a record
// source over it, for the data layer's tests and the bound controls' tests.
// EngineTest runs the same test on both engines: the file, and a fresh
// database on the test process's own PostgreSQL server.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "data/Database.h"
#include "data/RecordSource.h"
#include "data/Schema.h"
#include "data/ServerSchema.h"
#include "tests/support/Engines.h"
#include "tests/support/PgServer.h"
#include "tests/support/Sql.h"

class DataTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("db.mdb"));
    Fresh();
  }
  // A new empty database in place of the old one (for tables of cases); on
  // the server, made with CREATE DATABASE's serverOptions.
  void Fresh(const QString& serverOptions = QString()) {
    if (server_) {
      conninfo_ = PgServer::Shared().NewDatabase(serverOptions);
      QString error;
      ASSERT_TRUE(ServerSchema::Create(conninfo_, {}, false, &error)) << error.toStdString();
      return;
    }
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path_ + QLatin1String(suffix));
    QString error;
    ASSERT_TRUE(Schema::CreateDatabase(path_, &error)) << error.toStdString();
  }

  // The connection text as start-up writes it: the folder joined with a backslash.
  QString ConnStr() const {
    if (server_) return Connection::ServerConnectionText(conninfo_);
    return QStringLiteral(
               "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1\\db.mdb;Persist "
               "Security Info=False")
        .arg(dir_.path());
  }
  // Runs SQL on a connection of its own: the rows of the last statement, their
  // fields joined by '|' (an empty field NULL, a Boolean 1 or 0), rows by a
  // line break.
  QString Exec(const QString& sql) const { return server_ ? ServerSql(sql) : Sql(path_, sql); }
  bool OnServer() const { return server_; }
  // The file as made before the change log: without its table and triggers.
  void DropChangeLog() const {
    for (const char* table : {"Moshtarak", "Driver", "Service"})
      for (const char* what : {"Insert", "Update", "Delete"})
        Exec(QStringLiteral("DROP TRIGGER ChangeLog%1%2").arg(table, what));
    Exec(QStringLiteral("DROP TRIGGER ChangeLogTrim; DROP TABLE ChangeLog"));
  }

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
  bool server_ = false;
  QString conninfo_;  // on the server
  Connection connection_;
  RecordSource source_{connection_};

 private:
  QString ServerSql(const QString& sql) const {
    PGconn* db = PQconnectdb(conninfo_.toUtf8().constData());
    PGresult* result = PQexec(db, sql.toUtf8().constData());
    QStringList rows;
    if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK)
      ADD_FAILURE() << PQerrorMessage(db) << " in: " << sql.toStdString();
    for (int row = 0; row < PQntuples(result); ++row) {
      QStringList fields;
      for (int c = 0; c < PQnfields(result); ++c) {
        const QString value = QString::fromUtf8(PQgetvalue(result, row, c));
        if (PQgetisnull(result, row, c))
          fields << QStringLiteral("NULL");
        else if (PQftype(result, c) == 16)
          fields << (value == QLatin1String("t") ? QStringLiteral("1") : QStringLiteral("0"));
        else
          fields << value;
      }
      rows << fields.join(QLatin1Char('|'));
    }
    PQclear(result);
    PQfinish(db);
    return rows.join(QLatin1Char('\n'));
  }
};

// The same test on the file and on the server.
class EngineTest : public DataTest, public ::testing::WithParamInterface<EngineKind> {
 public:
  EngineTest() { server_ = GetParam() == EngineKind::Server; }
};
