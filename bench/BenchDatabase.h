#pragma once
// The large database of the screen benchmarks: 1,000,000 services, 100,000
// subscribers and 1,000 drivers, made by the engine itself (the same rows at
// every run), in db.mdb in a folder of its own; ConnStr names it.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "data/Schema.h"
#include "shell/Module1.h"
#include "shell/Screen.h"

namespace bench {

inline constexpr int64_t kServices = 1'000'000;
inline constexpr int64_t kSubscribers = 100'000;
inline constexpr int64_t kDrivers = 1'000;

// Thirty first and twenty last Persian names, in the temporary tables First
// and Last of the connection that runs this, for the fills to combine.
inline const char* const kNames = R"sql(
CREATE TEMP TABLE First(i INTEGER PRIMARY KEY, v TEXT);
CREATE TEMP TABLE Last(i INTEGER PRIMARY KEY, v TEXT);
INSERT INTO First(v) VALUES ('علی'),('محمد'),('حسین'),('رضا'),('مهدی'),('حسن'),('امیر'),
  ('سعید'),('مجید'),('جواد'),('پرویز'),('بهرام'),('کاوه'),('گودرز'),('ژیان'),('چنگیز'),
  ('فرهاد'),('بیژن'),('داریوش'),('سیاوش'),('کامران'),('نادر'),('هوشنگ'),('منصور'),('اکبر'),
  ('اصغر'),('یوسف'),('ابراهیم'),('عباس'),('قاسم');
INSERT INTO Last(v) VALUES ('احمدی'),('محمدی'),('حسینی'),('رضایی'),('کریمی'),('جعفری'),
  ('پورمحمد'),('چراغی'),('ژاله‌وند'),('گلستانی'),('نوروزی'),('صادقی'),('رحیمی'),('موسوی'),
  ('هاشمی'),('کاظمی'),('قربانی'),('طاهری'),('عسگری'),('باقری');
)sql";

// Rows made by the engine itself (after kNames): Persian names from the 30
// first and 20 last names, dates 14yy/MM/dd, times HH:mm, one trip in twenty
// not yet back.
inline const char* const kFill = R"sql(
PRAGMA synchronous=OFF;
BEGIN;
-- h(i, k): a fixed scatter of the row number, so that every run holds the same rows.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1),
h(i, a, b, c, d, e, f, g) AS (
  SELECT i, (i * 7919) % 2147483647, (i * 104729) % 2147483647, (i * 1299709) % 2147483647,
         (i * 15485863) % 2147483647, (i * 179424673) % 2147483647, (i * 32452843) % 2147483647,
         (i * 49979687) % 2147483647 FROM n)
INSERT INTO Service (MoshtarakCode, DriverName, ServiceDate, GetTime, BackTime)
SELECT a % ?2 + 1,
       (SELECT v FROM First WHERE First.i = b % 30 + 1) || ' ' ||
       (SELECT v FROM Last WHERE Last.i = c % 20 + 1),
       printf('14%02d/%02d/%02d', d % 6, e % 12 + 1, (d / 7) % 30 + 1),
       printf('%02d:%02d', f % 24, (f / 24) % 60),
       CASE WHEN h.i % 20 = 0 THEN NULL ELSE printf('%02d:%02d', g % 24, (g / 24) % 60) END
FROM h;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2)
INSERT INTO Moshtarak (Name, Tel, Address)
SELECT (SELECT v FROM First WHERE First.i = (n.i * 104729) % 30 + 1) || ' ' ||
       (SELECT v FROM Last WHERE Last.i = (n.i / 30) % 20 + 1),
       printf('0912%07d', (n.i * 15485863) % 10000000),
       printf('تهران، خیابان آزادی، پلاک %d', (n.i * 7919) % 300 + 1)
FROM n;
-- Drivers named as the trips name them (600 names), then numbered; all free.
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?3 - 1)
INSERT INTO Driver (Name, Mobile, Car, Vaziyat)
SELECT (SELECT v FROM First WHERE First.i = n.i % 30 + 1) || ' ' ||
       (SELECT v FROM Last WHERE Last.i = (n.i / 30) % 20 + 1) ||
       CASE WHEN n.i < 600 THEN '' ELSE ' ' || (n.i / 600 + 1) END,
       printf('0935%07d', n.i), 'پژو ۴۰۵', 0
FROM n;
COMMIT;
)sql";

inline void Run(sqlite3* db, const char* sql) {
  while (sql && *sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, &sql) != SQLITE_OK) {
      fprintf(stderr, "bench database: %s\n", sqlite3_errmsg(db));
      abort();
    }
    if (!st) continue;
    sqlite3_bind_int64(st, 1, kServices);
    sqlite3_bind_int64(st, 2, kSubscribers);
    sqlite3_bind_int64(st, 3, kDrivers);
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    sqlite3_finalize(st);
  }
}

// db.mdb in a folder of its own, built once; ConnStr names it.
inline const QString& DatabaseFile() {
  static QTemporaryDir folder;
  static const QString path = [] {
    const QString file = QDir(folder.path()).filePath(QStringLiteral("db.mdb"));
    QString error;
    if (!Schema::CreateDatabase(file, &error)) {
      fprintf(stderr, "%s\n", qPrintable(error));
      abort();
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    Run(db, kNames);
    Run(db, kFill);
    sqlite3_close(db);
    return file;
  }();
  Module1::ConnStr = Module1::ConnectionText(folder.path());
  return path;
}

// A screen of the program over that database, loaded and shown without a
// modal loop; Discard unloads it.
template <class T>
T& Shown() {
  DatabaseFile();
  T& screen = Form<T>();
  screen.ShowModeless();
  QCoreApplication::processEvents();
  return screen;
}

template <class T>
void Discard(T& screen) {
  delete &screen;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The bytes of every cell's text in Service, as the snapshot holds them.
inline double ServiceTextBytes() {
  sqlite3* db = nullptr;
  sqlite3_open_v2(QFile::encodeName(DatabaseFile()).constData(), &db, SQLITE_OPEN_READONLY,
                  nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT sum(length(CAST(ServiceID AS BLOB)) + length(CAST(MoshtarakCode AS "
                     "BLOB)) + length(CAST(DriverName AS BLOB)) + length(CAST(ServiceDate AS "
                     "BLOB)) + length(CAST(GetTime AS BLOB)) + ifnull(length(CAST(BackTime AS "
                     "BLOB)), 0)) FROM Service",
                     -1, &st, nullptr);
  sqlite3_step(st);
  const double bytes = double(sqlite3_column_int64(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return bytes;
}

}  // namespace bench
