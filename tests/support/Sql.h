#pragma once
// SQL on a database file through a connection of the test's own, for checks
// and fixtures of the tests that work on real files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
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

// A connection of the test's own to an existing database file, open while it
// lives.
class SqliteFile {
 public:
  explicit SqliteFile(const QString& path) {
    EXPECT_EQ(
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK)
        << path.toStdString();
  }
  ~SqliteFile() { sqlite3_close(db_); }
  void Exec(const QString& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
        << sql.toStdString() << ": " << (error ? error : "");
    sqlite3_free(error);
  }
  // The rows of the query: columns joined by '|', rows by '\n', NULL as "".
  QString Rows(const QString& sql) {
    QStringList rows;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &s, nullptr), SQLITE_OK);
    while (sqlite3_step(s) == SQLITE_ROW) {
      QStringList columns;
      for (int i = 0; i < sqlite3_column_count(s); ++i)
        columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
      rows << columns.join('|');
    }
    sqlite3_finalize(s);
    return rows.join('\n');
  }
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;
  sqlite3* db_ = nullptr;
};
