/*
 * Opens, checks and copies SQLite files, and puts finished files in place under names not yet
 * taken. A copy runs through CopyToTemporary, which opens the source, copies its pages, closes
 * both connections, then reopens the result to check it and syncs it to disk. PlaceNew gives that
 * file its final name and syncs the folder. PlaceNew does not sync the contents itself, so a
 * caller with a file from elsewhere calls Sync first. Failures come back as text through a
 * pointer, and printing them is left to the caller.
 */
#include "tools/ToolSupport.h"

#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

namespace Tool {

int Fail(const QString& message) {
  std::fprintf(stderr, "dorvanta-db: %s\n", message.toLocal8Bit().constData());
  return 1;
}

void Say(const QString& message) {
  std::fprintf(stdout, "%s\n", message.toLocal8Bit().constData());
  // Output to a file or pipe is buffered, so without the flush these lines could land after later
  // ones on standard error.
  std::fflush(stdout);
}

int Usage(const char* text, bool asked) {
  std::fputs(text, asked ? stdout : stderr);
  return asked ? 0 : 2;
}

bool AsksForHelp(const QStringList& arguments) {
  return arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"));
}

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

bool Exists(const QString& path) {
  struct stat st {};
  // lstat looks at a link itself rather than at its target, which is why a dangling link counts as
  // present.
  return ::lstat(Native(path).constData(), &st) == 0;
}

QString FolderOf(const QString& path) {
  // "a/b.db" gives "a", and a bare "b.db" gives ".", so the result can be opened and synced as a
  // folder.
  const QString folder = QFileInfo(path).path();
  return folder.isEmpty() ? QStringLiteral(".") : folder;
}

// SQLite reads the contents only with the first statement, so a file that is no database may still
// open here and fail later.
sqlite3* OpenExisting(const QString& path, QString* error) {
  struct stat st {};
  if (::stat(Native(path).constData(), &st) != 0) {
    *error = QStringLiteral("cannot open %1: %2").arg(path, qt_error_string(errno));
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = QStringLiteral("%1 is not a file").arg(path);
    return nullptr;
  }
  // Read-write where allowed, though nothing is written: the last connection
  // to close then removes the -wal and -shm files it made, as the program's
  // own connections do. A file that cannot be written is read as it is.
  sqlite3* db = nullptr;
  // Read-write is tried first and skipped when the file's permissions forbid it. Read-only also
  // serves as the second try when the first open fails.
  for (const int flags : {SQLITE_OPEN_READWRITE, SQLITE_OPEN_READONLY}) {
    if (::access(Native(path).constData(), W_OK) != 0 && flags == SQLITE_OPEN_READWRITE) continue;
    // sqlite3_open_v2 usually hands back a connection even when it fails, so the one from the
    // first round is closed here. Closing null does nothing.
    sqlite3_close(db);
    db = nullptr;
    if (sqlite3_open_v2(Native(path).constData(), &db, flags, nullptr) == SQLITE_OK) break;
  }
  // This covers a null handle too: SQLite reports that as out of memory, not as OK.
  if (sqlite3_errcode(db) != SQLITE_OK) {
    *error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  // Statements wait up to ten seconds for another connection's lock before they report busy.
  sqlite3_busy_timeout(db, 10000);
  return db;
}

// With immutable=1 SQLite takes no locks and does not look for changes, so this is only for a file
// nobody writes meanwhile. That is also why no busy timeout is set.
sqlite3* OpenAlone(const QString& path, QString* error) {
  struct stat st {};
  if (::stat(Native(path).constData(), &st) != 0) {
    *error = QStringLiteral("cannot open %1: %2").arg(path, qt_error_string(errno));
    return nullptr;
  }
  // The name as a URI: '%', '?' and '#' of a file name are escaped.
  const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + "?immutable=1";
  // The path "/a/50%.db" becomes "file:/a/50%25.db?immutable=1". Slashes are left as they are, to
  // keep the path's structure.
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
      SQLITE_OK) {
    *error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  return db;
}

sqlite3* OpenToRead(const QString& path, QString* error, bool* alone) {
  bool ignored = false;
  if (!alone) alone = &ignored;
  *alone = false;
  // One companion file is enough to show that the database may be in use or has changes outside
  // the main file, so it is opened with its log and locks.
  for (const char* companion : {"-wal", "-shm", "-journal"})
    if (Exists(path + QLatin1String(companion))) return OpenExisting(path, error);
  struct stat st {};
  // A failing stat is passed over here, because OpenAlone repeats it and words the error.
  if (::stat(Native(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *error = QStringLiteral("%1 is not a file").arg(path);
    return nullptr;
  }
  *alone = true;
  return OpenAlone(path, error);
}

namespace {

// A statement's single number, or -1.
long long Number(sqlite3* db, const QByteArray& sql) {
  // A failed prepare, a failed step and an empty result all give -1, so callers must ask for
  // numbers that cannot be negative. Finalizing a null statement does nothing.
  sqlite3_stmt* statement = nullptr;
  long long value = -1;
  if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    value = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return value;
}

quint32 BigEndian(const QByteArray& bytes, int at, int size) {
  quint32 value = 0;
  // The bytes 0x10 0x00 give 0x10 * 256 + 0 = 4096. The cast to quint8 keeps bytes from 0x80 up
  // from turning negative, and at + size must lie within bytes.
  for (int i = 0; i < size; ++i) value = value << 8 | quint8(bytes[at + i]);
  return value;
}

}  // namespace

// Compares the size on disk with what the header and the engine say, which shows missing or
// surplus bytes at the end of the file.
bool FileWhole(const QString& path, sqlite3* db, bool alone, QString* problem) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *problem = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    return false;
  }
  const long long size = file.size();
  const QByteArray header = file.read(100);
  // What is no database at all is the engine's to say.
  if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
    return true;
  // The page size is a two-byte field at offset 16. It cannot hold 65536, so the format stores 1
  // for that size.
  long long pageSize = BigEndian(header, 16, 2);
  if (pageSize == 1) pageSize = 65536;
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 1000 & 999 is
  // not.
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
    *problem = QStringLiteral("%1: the header names a page size of %2 bytes, which no database has")
                   .arg(path)
                   .arg(pageSize);
    return false;
  }
  // A result of -1 means the engine could not answer, and the header's size is then used
  // unchallenged.
  const long long engineSize = Number(db, "PRAGMA page_size");
  if (engineSize > 0 && engineSize != pageSize) {
    *problem = QStringLiteral("%1: the header names pages of %2 bytes, the database has %3")
                   .arg(path)
                   .arg(pageSize)
                   .arg(engineSize);
    return false;
  }
  // The file's own count, valid when written by the same change as the file.
  const long long headerPages =
      BigEndian(header, 24, 4) == BigEndian(header, 92, 4) ? BigEndian(header, 28, 4) : 0;
  // Read alone, the file is the whole database: exactly its pages. In use,
  // the log beside it may hold pages the file has not taken yet, and a
  // checkpoint running meanwhile writes the header before the pages after
  // it: only whole pages can be asked of it.
  const long long counted = alone ? Number(db, "PRAGMA page_count") : -1;
  // Zero pages means the count is unknown or must not be judged, and then only the remainder test
  // below applies. For a file read alone the engine's count comes first, the header's second.
  const long long pages = !alone ? 0 : counted > 0 ? counted : headerPages;
  const long long expected = pages * pageSize;
  QString found;
  // With 3 pages of 4096 bytes, 12288 are expected: 12000 fails this test, 8192 is too short and
  // 16384 too long.
  if (size % pageSize != 0)
    found = QStringLiteral("not a whole number of its %1-byte pages").arg(pageSize);
  else if (pages > 0 && size < expected)
    found = QStringLiteral("shorter than its %1 pages of %2 bytes (%3 bytes)")
                .arg(pages)
                .arg(pageSize)
                .arg(expected);
  else if (pages > 0 && size > expected)
    found = QStringLiteral("longer than its %1 pages of %2 bytes (%3 bytes)")
                .arg(pages)
                .arg(pageSize)
                .arg(expected);
  if (found.isEmpty()) return true;
  *problem = QStringLiteral("%1 is %2 bytes, %3: the file was cut short or added to")
                 .arg(path)
                 .arg(size)
                 .arg(found);
  return false;
}

// Tables are sorted by name, so two results can be compared as plain text. If the list cannot be
// read, the error text stands in for a table name.
QString Contents(sqlite3* db) {
  QStringList tables;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE "
                         "'sqlite_%' ORDER BY name",
                         -1, &statement, nullptr) == SQLITE_OK)
    while (sqlite3_step(statement) == SQLITE_ROW)
      tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  else
    tables << QStringLiteral("(unreadable: %1)").arg(QString::fromUtf8(sqlite3_errmsg(db)));
  sqlite3_finalize(statement);
  QStringList lines;
  for (const QString& table : tables) {
    // A name read from the file itself, quoted as an identifier.
    QString quoted = table;
    // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
    // early.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    const QByteArray from = " FROM \"" + quoted.toUtf8() + "\"";
    // An empty table shows 0 and 0. A count that cannot be taken shows -1, as does the last row of
    // a table made WITHOUT ROWID.
    lines << QStringLiteral("%1: %2 rows, the last %3")
                 .arg(table)
                 .arg(Number(db, "SELECT count(*)" + from))
                 .arg(Number(db, "SELECT ifnull(max(rowid), 0)" + from));
  }
  return lines.join(QLatin1Char('\n'));
}

bool IntegrityHolds(sqlite3* db, QString* problems) {
  sqlite3_stmt* statement = nullptr;
  QStringList found;
  // step carries the prepare result first and each row's result after that, so one test at the end
  // tells whether the check ran to completion.
  int step = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
  if (step == SQLITE_OK) {
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
      found << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  }
  const bool ran = step == SQLITE_DONE;
  if (!ran) found << QString::fromUtf8(sqlite3_errmsg(db));
  sqlite3_finalize(statement);
  // A good database gives exactly one row, "ok". A check that broke off is a failure even if its
  // rows so far looked fine.
  if (ran && found == QStringList{QStringLiteral("ok")}) return true;
  *problems = found.join(QStringLiteral("; "));
  return false;
}

namespace {

void RemoveWithCompanions(const QString& path) {
  // Names that do not exist are passed over. The calls may change errno, so callers use or save it
  // before coming here.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    ::unlink(Native(path + QLatin1String(suffix)).constData());
}

}  // namespace

// The source of a backup may be in use, so it is opened with its log; a backup being restored is
// opened so that, where possible, nothing is created beside it.
QString CopyToTemporary(const QString& source, const QString& target, CopyFor use, QString* error) {
  bool alone = false;
  sqlite3* from =
      use == CopyFor::Restore ? OpenToRead(source, error, &alone) : OpenExisting(source, error);
  if (!from) return QString();

  // The temporary file is made in target's folder, so that PlaceNew can link it within one file
  // system. mkstemp writes the name it chose into pattern itself.
  QByteArray pattern = Native(target) + ".partial-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    *error = QStringLiteral("cannot create a file in %1: %2")
                 .arg(FolderOf(target), qt_error_string(errno));
    sqlite3_close(from);
    return QString();
  }
  ::close(fd);
  const QString temporary = QFile::decodeName(pattern);

  sqlite3* to = nullptr;
  // The file exists and is empty, which SQLite accepts as an empty database, so no create flag is
  // needed.
  int rc = sqlite3_open_v2(pattern.constData(), &to, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
      rc = sqlite3_errcode(to);
    } else {
      // All pages in one step, inside one read transaction on the source: a
      // consistent snapshot, while the source's writers go on (WAL). A step
      // that meets a lock is tried again for a while.
      for (int waited = 0;; waited += 50) {
        rc = sqlite3_backup_step(backup, -1);
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waited >= 30000) break;
        QThread::msleep(50);
      }
      // Finish must run after any outcome, to release the backup. It does not report a step that
      // ended busy or locked, so its result replaces rc only after a completed copy.
      const int finished = sqlite3_backup_finish(backup);
      if (rc == SQLITE_DONE) rc = finished;
    }
    // The copy takes the source's journal mode with its pages: set its own.
    if (rc == SQLITE_DONE || rc == SQLITE_OK) {
      const char* mode =
          use == CopyFor::Backup ? "PRAGMA journal_mode=DELETE" : "PRAGMA journal_mode=WAL";
      rc = sqlite3_exec(to, mode, nullptr, nullptr, nullptr);
    }
  }
  if (rc != SQLITE_OK && rc != SQLITE_DONE) {
    // Either connection may have failed, so the destination's error is used if it has one,
    // otherwise the source's.
    const char* message =
        to && sqlite3_errcode(to) != SQLITE_OK ? sqlite3_errmsg(to) : sqlite3_errmsg(from);
    *error = QStringLiteral("cannot copy %1: %2").arg(source, QString::fromUtf8(message));
  }
  // Closing the only connection to the copy folds its log into the file, so the checks and the
  // sync below see the whole database in one file.
  sqlite3_close(to);
  sqlite3_close(from);
  if (rc != SQLITE_OK && rc != SQLITE_DONE) {
    RemoveWithCompanions(temporary);
    return QString();
  }

  QString problems;
  // A fresh connection checks what the file holds. The copy is treated as alone, since nothing
  // else uses its temporary name, and its size must therefore match its page count exactly.
  sqlite3* copy = OpenExisting(temporary, error);
  const bool sound =
      copy && IntegrityHolds(copy, &problems) && FileWhole(temporary, copy, true, &problems);
  sqlite3_close(copy);
  if (!sound) {
    // If the copy could not be opened, OpenExisting has already set the error.
    if (copy)
      *error = QStringLiteral("the copy of %1 fails the integrity check: %2").arg(source, problems);
    RemoveWithCompanions(temporary);
    return QString();
  }
  if (!Sync(temporary)) {
    *error = QStringLiteral("cannot write %1 to disk: %2").arg(temporary, qt_error_string(errno));
    RemoveWithCompanions(temporary);
    return QString();
  }
  return temporary;
}

bool PlaceNew(const QString& temporary, const QString& target, QString* error) {
  const QByteArray from = Native(temporary), to = Native(target);
  // link(2) never replaces an existing name. Where the file system has no
  // hard links (FAT), rename without replacing.
  int rc = ::link(from.constData(), to.constData());
  // A name already taken ends the attempt; other link failures lead to the rename, which refuses
  // an existing name as well.
  if (rc != 0 && errno != EEXIST)
    rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
  // errno is saved at once because the cleanup changes it. After a successful link the cleanup
  // removes only the temporary name, and the file lives on as target.
  const int problem = errno;
  RemoveWithCompanions(temporary);
  if (rc != 0) {
    *error = problem == EEXIST
                 ? QStringLiteral("%1 already exists; nothing was written").arg(target)
                 : QStringLiteral("cannot write %1: %2").arg(target, qt_error_string(problem));
    return false;
  }
  // A new name is durable only once its folder is synced. If that fails the result is false
  // although target already exists.
  if (!Sync(FolderOf(target))) {
    *error = QStringLiteral("cannot write the folder of %1 to disk: %2")
                 .arg(target, qt_error_string(errno));
    return false;
  }
  return true;
}

bool Sync(const QString& path) {
  // Opening read-only is enough for fsync and is the only way to open a folder.
  const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace Tool
