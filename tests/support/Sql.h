#pragma once
// SQL on a database file through a connection of the test's own, for checks
// and fixtures of the tests that work on real files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QString>
#include <QStringList>

// Runs SQL through a connection of its own; returns the rows of the last
// statement, columns joined by '|', rows by '\n'.
inline QString Sql(const QString& path, const QString& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  QStringList rows;
  char* message = nullptr;
  const int rc = sqlite3_exec(
      db, sql.toUtf8().constData(),
      [](void* out, int n, char** values, char**) {
        QStringList row;
        for (int i = 0; i < n; ++i) row << QString::fromUtf8(values[i] ? values[i] : "NULL");
        static_cast<QStringList*>(out)->append(row.join(QLatin1Char('|')));
        return 0;
      },
      &rows, &message);
  EXPECT_EQ(rc, SQLITE_OK) << sql.toStdString() << ": " << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
  return rows.join(QLatin1Char('\n'));
}
