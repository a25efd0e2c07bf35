// The session's settings store and database, read and written as a test's
// fixtures and checks, beside the program that uses them.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <gtest/gtest.h>
#include <QFile>
#include <QSettings>

#include "data/ServerSchema.h"
#include "tests/e2e/E2eSession.h"
#include "tests/support/PgServer.h"

// Reads and writes the program's settings and database from the test's side, opening the settings
// file or a database connection afresh for each call and closing it before returning. Exec and
// Rows pick the engine by conninfo_: empty means the SQLite file, otherwise the server; Scalar and
// WaitRows go through Rows and so follow the same choice. UseServer must therefore come before any
// fixture meant for the server. SQL errors are recorded with ADD_FAILURE, which does not stop the
// test, so callers still get a result, possibly empty.
QString E2eSession::Setting(const QString& key) const {
  return QSettings(ConfigPath(), QSettings::IniFormat).value("Dorvanta/" + key).toString();
}

bool E2eSession::HasSetting(const QString& key) const {
  return QSettings(ConfigPath(), QSettings::IniFormat).contains("Dorvanta/" + key);
}

void E2eSession::WriteSetting(const QString& key, const QString& value) const {
  QSettings settings(ConfigPath(), QSettings::IniFormat);
  settings.setValue("Dorvanta/" + key, value);
  // Writes the value to disk before returning, so a program started next reads it.
  settings.sync();
}

QByteArray E2eSession::ConfigBytes() const {
  QFile file(ConfigPath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {

// A connection of the test's own to the program's database.
class TestConnection {
 public:
  explicit TestConnection(const QString& path) {
    // Without SQLITE_OPEN_CREATE a missing file is an error here, not a new empty database.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
      ADD_FAILURE() << "cannot open " << path.toStdString() << ": " << sqlite3_errmsg(db_);
    // Waits up to 5 seconds for a lock the running program holds, instead of failing at once.
    sqlite3_busy_timeout(db_, 5000);
  }
  ~TestConnection() { sqlite3_close(db_); }
  sqlite3* db_ = nullptr;
};

}  // namespace

void E2eSession::UseServer(const QString& conninfo) {
  conninfo_ = conninfo;
  QFile conf(ProgramFolder() + "/database.conf");
  if (!conf.open(QIODevice::WriteOnly) || conf.write(conninfo.toUtf8() + "\n") < 0)
    ADD_FAILURE() << "cannot write " << conf.fileName().toStdString();
  // The program must never open the file beside it.
  QFile::remove(DatabasePath());
}

bool E2eSession::UseNewServerDatabase(PgServer& server) {
  if (!server.Running()) {
    ADD_FAILURE() << "no test server:\n" << server.Log().toStdString();
    return false;
  }
  const QString database = server.NewDatabase();
  QString error;
  // On failure conninfo_ is left as it was, so the session does not switch to the server.
  if (!ServerSchema::Create(database, {}, false, &error)) {
    ADD_FAILURE() << error.toStdString();
    return false;
  }
  UseServer(database);
  return true;
}

namespace {

// SQL on the server: the rows of the last statement (a Boolean as 1 or 0, no
// value as NULL).
QStringList ServerRows(const QString& conninfo, const QString& sql) {
  PGconn* db = PQconnectdb(conninfo.toUtf8().constData());
  // Several statements in one string run as a single transaction unless they contain their own
  // BEGIN or COMMIT. After a failed connection the result is null, which libpq reports as an error
  // with no rows.
  PGresult* result = PQexec(db, sql.toUtf8().constData());
  QStringList rows;
  if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK)
    ADD_FAILURE() << sql.toStdString() << ": " << PQerrorMessage(db);
  for (int row = 0; row < PQntuples(result); ++row) {
    QStringList columns;
    for (int c = 0; c < PQnfields(result); ++c) {
      const QString value = QString::fromUtf8(PQgetvalue(result, row, c));
      // PQgetvalue gives an empty string for a null, so PQgetisnull is asked first. Booleans
      // arrive as t or f; a driver row with t becomes "ناصر|1", the same text SQLite gives.
      columns << (PQgetisnull(result, row, c) ? QStringLiteral("NULL")
                  : PQftype(result, c) == 16  ? (value == "t" ? "1" : "0")
                                              : value);
    }
    rows << columns.join('|');
  }
  PQclear(result);
  PQfinish(db);
  return rows;
}

}  // namespace

void E2eSession::Exec(const QString& sql) const {
  if (!conninfo_.isEmpty()) {
    ServerRows(conninfo_, sql);
    return;
  }
  TestConnection c(DatabasePath());
  char* error = nullptr;
  // Runs every statement up to the first error; those before it stay committed unless the SQL
  // opens a transaction.
  if (sqlite3_exec(c.db_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
    ADD_FAILURE() << sql.toStdString() << ": " << (error ? error : "");
  sqlite3_free(error);
}

QStringList E2eSession::Rows(const QString& sql) const {
  if (!conninfo_.isEmpty()) return ServerRows(conninfo_, sql);
  TestConnection c(DatabasePath());
  QStringList rows;
  sqlite3_stmt* statement = nullptr;
  // Compiles only the first statement of sql; text after it is ignored.
  if (sqlite3_prepare_v2(c.db_, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql.toStdString() << ": " << sqlite3_errmsg(c.db_);
    return rows;
  }
  int step;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    QStringList columns;
    // A NULL column becomes an empty string here, whereas ServerRows writes NULL.
    for (int i = 0; i < sqlite3_column_count(statement); ++i)
      columns << QString::fromUtf8(
          reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
    rows << columns.join('|');
  }
  if (step != SQLITE_DONE) ADD_FAILURE() << sql.toStdString() << ": " << sqlite3_errmsg(c.db_);
  // Must come before c is destroyed: sqlite3_close refuses a connection with an unfinalized
  // statement.
  sqlite3_finalize(statement);
  return rows;
}

QString E2eSession::Scalar(const QString& sql) const {
  const QStringList rows = Rows(sql);
  // Cuts at the first '|', so "7|ناصر" gives "7", and a value containing '|' is shortened.
  return rows.isEmpty() ? QString() : rows.first().section('|', 0, 0);
}

void E2eSession::WithoutPassword() const {
  WriteSetting("Password", "");
  WriteSetting("PassTik", "NO");
}

bool E2eSession::WaitRows(const QString& sql, const QStringList& expected, int timeoutMs) const {
  // Compares the rows in order, so a query giving several needs ORDER BY. An SQL error in any poll
  // fails the test even if a later poll matches.
  return WaitFor([&] { return Rows(sql) == expected; }, timeoutMs);
}
