#include "data/Schema.h"

#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "data/FileSystem.h"
#include "data/Queries.h"

namespace Schema {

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
const char* const kCreateIndexes =
    "CREATE INDEX ServiceDateIndex ON Service (ServiceDate);"
    "CREATE INDEX SubscriberTelIndex ON Moshtarak (" DV_TEL_DIGITS
    ");"
    "CREATE INDEX ServiceSubscriberIndex ON Service (MoshtarakCode);";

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
  ok = ok && sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &message) == SQLITE_OK;
  ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, &message) == SQLITE_OK;
  ok = ok && sqlite3_exec(db, kCreateStatements, nullptr, nullptr, &message) == SQLITE_OK;
  ok = ok && sqlite3_exec(db, kCreateIndexes, nullptr, nullptr, &message) == SQLITE_OK;
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, &message) == SQLITE_OK;
  if (!ok)
    *error = QStringLiteral("cannot create %1: %2")
                 .arg(path, QString::fromUtf8(message ? message
                                              : db    ? sqlite3_errmsg(db)
                                                      : "?"));
  sqlite3_free(message);
  ok = sqlite3_close(db) == SQLITE_OK && ok;
  if (!ok) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
  }
  return ok;
}

}  // namespace Schema
