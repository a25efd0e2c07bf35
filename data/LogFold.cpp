#include "data/LogFold.h"

#include <sqlite3.h>

#include <QFile>

namespace LogFold {

bool Fold(const QString& path) {
  if (path.isEmpty()) return false;
  sqlite3* db = nullptr;
  // Never created, and no busy timeout: a lock held elsewhere is a reason to
  // leave the log as it is, not to wait.
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  // A checkpoint on a connection that has read nothing finds no log to fold:
  // the first read opens it.
  bool whole = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) ==
               SQLITE_OK;
  int logFrames = -1, folded = -1;
  whole = whole && sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames,
                                             &folded) == SQLITE_OK;
  sqlite3_close(db);
  return whole;
}

}  // namespace LogFold
