/*
 * Holds the SQL that defines the database and the two routines that apply it: one makes a new
 * file, the other adds what an existing file lacks. Both run the same texts, so an upgraded file
 * gets the indexes and the change log of a new one. Each does its schema work in one transaction
 * with its steps chained on ok, so the first failure skips the rest and its message is the one
 * reported. Triggers inside the database fill the change log, so recording a change does not
 * depend on which program wrote it.
 */
#include "data/Schema.h"

#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cstdlib>

#include "data/FileSystem.h"
#include "data/Queries.h"

namespace Schema {

// AUTOINCREMENT never hands out the key of a deleted row again, so a logged key cannot come to
// mean a different new row. RecordSource::ReadChanges also relies on growing keys: it appends a
// row it does not hold only when the key is past the last one read.
const char* const kCreateStatements =
    "CREATE TABLE Moshtarak ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Tel TEXT, Address TEXT);"
    "CREATE TABLE Driver ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, HomeTel TEXT, Mobile TEXT, Address TEXT, "
    "Car TEXT, Date TEXT, Vaziyat BOOLEAN NOT NULL DEFAULT 0);"
    "CREATE TABLE Service ("
    "ServiceID INTEGER PRIMARY KEY AUTOINCREMENT, MoshtarakCode TEXT, DriverName TEXT, "
    "ServiceDate TEXT, GetTime TEXT, BackTime TEXT);";

// The day's sheet reads one date's trips among all of them; the caller ID
// finds subscribers by telephone and a subscriber's last trips.
#define DV_TEL_INDEX "CREATE INDEX SubscriberTelIndex ON Moshtarak (" DV_TEL_DIGITS ")"
#define DV_TRIPS_INDEX "CREATE INDEX ServiceSubscriberIndex ON Service (MoshtarakCode)"
#define DV_DATE_INDEX "CREATE INDEX ServiceDateIndex ON Service (ServiceDate)"
const char* const kCreateIndexes = DV_DATE_INDEX ";" DV_TEL_INDEX ";" DV_TRIPS_INDEX ";";
// Each name must equal the one inside its statement, because UpgradeDatabase looks the index up by
// name and runs the statement when that name is absent. Only the name is compared: a changed
// definition under an old name does not reach existing files.
const Index kIndexes[3] = {{"ServiceDateIndex", DV_DATE_INDEX},
                           {"SubscriberTelIndex", DV_TEL_INDEX},
                           {"ServiceSubscriberIndex", DV_TRIPS_INDEX}};
#undef DV_TEL_INDEX
#undef DV_TRIPS_INDEX
#undef DV_DATE_INDEX

// The table and all its triggers have names that begin with this text, so new parts of the log
// must keep to it.
const char* const kChangeLogPrefix = "ChangeLog";

// Makes the three triggers that log a table's changed keys, within the writer's own transaction,
// so a rolled back write leaves no entry. An update that moves a key logs both: ID 5 changed to 9
// gives rows 5 and 9, while an update that keeps ID 5 gives just 5.
#define DV_LOGGED(table, key)                                                      \
  "CREATE TRIGGER ChangeLog" table "Insert AFTER INSERT ON " table                 \
  " BEGIN INSERT INTO ChangeLog (TableName, RowKey) VALUES ('" table "', NEW." key \
  "); END;"                                                                        \
  "CREATE TRIGGER ChangeLog" table "Update AFTER UPDATE ON " table                 \
  " BEGIN INSERT INTO ChangeLog (TableName, RowKey) SELECT '" table "', OLD." key  \
  " WHERE OLD." key " IS NOT NEW." key                                             \
  ";"                                                                              \
  " INSERT INTO ChangeLog (TableName, RowKey) VALUES ('" table "', NEW." key       \
  "); END;"                                                                        \
  "CREATE TRIGGER ChangeLog" table "Delete AFTER DELETE ON " table                 \
  " BEGIN INSERT INTO ChangeLog (TableName, RowKey) VALUES ('" table "', OLD." key "); END;"

// Every 4096th row trims the log to its last 65,536.
const char* const kCreateChangeLog =
    "CREATE TABLE ChangeLog ("
    "Seq INTEGER PRIMARY KEY AUTOINCREMENT, TableName TEXT NOT NULL, RowKey INTEGER NOT NULL);"
    "CREATE TRIGGER ChangeLogTrim AFTER INSERT ON ChangeLog WHEN NEW.Seq % 4096 = 0"
    " BEGIN DELETE FROM ChangeLog WHERE Seq <= NEW.Seq - 65536; END;" DV_LOGGED("Moshtarak", "ID")
        DV_LOGGED("Driver", "ID") DV_LOGGED("Service", "ServiceID");

#undef DV_LOGGED

namespace {

// The count of the first column of sql's first row into *count.
int Count(void* count, int, char** values, char**) {
  *static_cast<int*>(count) = values[0] ? std::atoi(values[0]) : 0;
  // Any other value would make sqlite3_exec stop and report SQLITE_ABORT.
  return 0;
}

}  // namespace

bool UpgradeDatabase(const QString& path, QStringList* added, QString* error) {
  added->clear();
  sqlite3* db = nullptr;
  char* message = nullptr;
  const QByteArray file = QFile::encodeName(path);
  int has = 0;
  // Without SQLITE_OPEN_CREATE a missing file is a failure, not a new empty database.
  bool ok = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  if (ok) sqlite3_busy_timeout(db, 5000);
  // The file is tested inside the write lock: two upgrades at once add it once.
  ok = ok && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, &message) == SQLITE_OK;
  ok = ok && sqlite3_exec(db,
                          "SELECT count(*) FROM sqlite_schema WHERE type='table' AND name IN "
                          "('Moshtarak','Driver','Service')",
                          Count, &has, &message) == SQLITE_OK;
  // All three tables must be there; with two of them the count is 2 and the file is refused before
  // any change.
  if (ok && has != 3) {
    *error = QStringLiteral(
                 "%1 is not the program's database (it lacks its tables); nothing "
                 "was changed")
                 .arg(path);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return false;
  }
  int logged = 0;
  ok = ok && sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema WHERE name='ChangeLog'", Count,
                          &logged, &message) == SQLITE_OK;
  // The table and its triggers come from one text run in one transaction, so the table's name
  // stands for them all.
  if (ok && !logged) {
    ok = sqlite3_exec(db, kCreateChangeLog, nullptr, nullptr, &message) == SQLITE_OK;
    *added << QStringLiteral("the change log");
  }
  for (const Index& index : kIndexes) {
    int present = 0;
    ok = ok && sqlite3_exec(db,
                            QByteArray("SELECT count(*) FROM sqlite_schema WHERE type='index' AND "
                                       "name='") +
                                index.name + "'",
                            Count, &present, &message) == SQLITE_OK;
    if (ok && !present) {
      ok = sqlite3_exec(db, index.create, nullptr, nullptr, &message) == SQLITE_OK;
      *added << QStringLiteral("the index %1").arg(QLatin1String(index.name));
    }
  }
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, &message) == SQLITE_OK;
  // Names were listed even for a statement that then failed, so the list is emptied here.
  if (!ok) {
    added->clear();
    *error = QStringLiteral("cannot upgrade %1: %2; nothing was changed")
                 .arg(path, QString::fromUtf8(message ? message
                                              : db    ? sqlite3_errmsg(db)
                                                      : "?"));
    // SQLite ends the transaction itself after some errors; autocommit is off only while one is
    // still open.
    if (db && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3_free(message);
  sqlite3_close(db);
  return ok;
}

bool CreateDatabase(const QString& path, QString* error) {
  if (const QString network = FileSystem::NetworkFileSystem(path); !network.isEmpty()) {
    *error = QStringLiteral(
                 "%1 lies on a network filesystem (%2); its write-ahead log needs memory shared "
                 "between the programs that open it, which a network share does not give. Put "
                 "the database on a local disk; nothing was created")
                 .arg(path, network);
    return false;
  }
  const QByteArray file = QFile::encodeName(path);
  // O_EXCL: an existing file (or link) at path is refused and left as it is.
  const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  // exists() follows links and is false for a dangling one, which O_EXCL refuses too, hence the
  // isSymLink test.
  if (fd < 0) {
    *error = QFileInfo(path).exists() || QFileInfo(path).isSymLink()
                 ? QStringLiteral("%1 already exists; nothing was changed").arg(path)
                 : QStringLiteral("cannot create %1: %2").arg(path, qt_error_string(errno));
    return false;
  }
  ::close(fd);

  sqlite3* db = nullptr;
  char* message = nullptr;
  bool ok = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  // The journal mode cannot be switched to WAL inside a transaction, so this comes before BEGIN.
  ok = ok && sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &message) == SQLITE_OK;
  ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, &message) == SQLITE_OK;
  ok = ok && sqlite3_exec(db, kCreateStatements, nullptr, nullptr, &message) == SQLITE_OK;
  ok = ok && sqlite3_exec(db, kCreateIndexes, nullptr, nullptr, &message) == SQLITE_OK;
  ok = ok && sqlite3_exec(db, kCreateChangeLog, nullptr, nullptr, &message) == SQLITE_OK;
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, &message) == SQLITE_OK;
  if (!ok)
    *error = QStringLiteral("cannot create %1: %2")
                 .arg(path, QString::fromUtf8(message ? message
                                              : db    ? sqlite3_errmsg(db)
                                                      : "?"));
  sqlite3_free(message);
  // The close stands first so that it runs even when ok is already false.
  ok = sqlite3_close(db) == SQLITE_OK && ok;
  // O_EXCL showed that this call made the file, so removing it cannot destroy an earlier database;
  // a later attempt then finds the path free.
  if (!ok) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
  }
  return ok;
}

}  // namespace Schema
