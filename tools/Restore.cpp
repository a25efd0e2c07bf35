// dorvanta-db restore BACKUP DB
#include <errno.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>

#include "data/DatabaseLock.h"
#include "tools/Commands.h"
#include "tools/ToolSupport.h"

namespace Commands {

namespace {

const char kUsage[] =
    "usage: dorvanta-db restore BACKUP DB\n"
    "  puts a copy of the backup file BACKUP in place of the database file DB.\n"
    "  BACKUP must pass 'dorvanta-db check'. Refused while any copy of the\n"
    "  program has DB open: close the program on every account first. The\n"
    "  replaced database is kept beside it as DB.before-restore (refused when\n"
    "  that file exists already). When DB is a symbolic link, the file it\n"
    "  points to is replaced and the link stays. DB changes in one step: it is\n"
    "  either the old database or the whole restored one.\n";

// Folds the write-ahead log into the old database, so that the kept file is
// complete without it. False when the old database cannot take it (a damaged
// file: its log is then kept beside it).
bool FoldLog(const QString& path, QString* error) {
  sqlite3* db = Tool::OpenExisting(path, error);
  if (!db) return false;
  int logFrames = -1, folded = -1;
  const int rc =
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &folded);
  if (rc != SQLITE_OK) *error = QString::fromUtf8(sqlite3_errmsg(db));
  sqlite3_close(db);
  return rc == SQLITE_OK;
}

}  // namespace

int Restore(const QStringList& arguments) {
  if (Tool::AsksForHelp(arguments) || arguments.size() != 2)
    return Tool::Usage(kUsage, Tool::AsksForHelp(arguments));
  const QString& backup = arguments[0];
  const QString nothing = QStringLiteral("; nothing was changed");

  QStringList problems;
  if (!Commands::DatabaseSound(backup, &problems)) {
    for (const QString& problem : problems) Tool::Fail(problem);
    return Tool::Fail(backup + QStringLiteral(" is not a sound Dorvanta database") + nothing);
  }

  // The file that the program opens: a link's target.
  const QFileInfo named(arguments[1]);
  const QString db = named.isSymLink() ? named.canonicalFilePath() : arguments[1];
  if (db.isEmpty())
    return Tool::Fail(arguments[1] + QStringLiteral(" is a link to nothing") + nothing);
  const bool replacing = Tool::Exists(db);
  const QString kept = db + QStringLiteral(".before-restore");
  if (replacing && Tool::Exists(kept))
    return Tool::Fail(kept + QStringLiteral(" exists from an earlier restore; move it away first") +
                      nothing);

  DatabaseLock lock;
  QString error;
  if (replacing) {
    switch (lock.TryExclusive(db, &error)) {
      case DatabaseLock::Result::Held:
        break;
      case DatabaseLock::Result::Busy:
        return Tool::Fail(db +
                          QStringLiteral(" is open in a running copy of Dorvanta; close the "
                                         "program on every account and try again") +
                          nothing);
      case DatabaseLock::Result::Failed:
        return Tool::Fail(error + nothing);
    }
  }

  // Copy first: until the copy is complete and checked, DB is untouched.
  const QString temporary = Tool::CopyToTemporary(backup, db, &error);
  if (temporary.isEmpty()) return Tool::Fail(error + nothing);
  const QByteArray tmp = Tool::Native(temporary), target = Tool::Native(db);
  struct stat old {};
  if (replacing && ::stat(target.constData(), &old) == 0) {
    if (::chown(tmp.constData(), old.st_uid, old.st_gid) != 0) {
      // Only root may give the file away; an owner restoring keeps his own.
    }
    ::chmod(tmp.constData(), old.st_mode & 07777);
  } else {
    ::chmod(tmp.constData(), 0660);
  }

  bool logKept = false;
  if (replacing) {
    if (!FoldLog(db, &error)) {
      Tool::Fail(QStringLiteral("cannot fold the log of %1 into it (%2); the log is kept too")
                     .arg(db, error));
    }
    // The old database keeps its name until the new one takes it.
    if (::link(target.constData(), Tool::Native(kept).constData()) != 0) {
      const int problem = errno;
      ::unlink(tmp.constData());
      return Tool::Fail(
          QStringLiteral("cannot keep %1 as %2: %3").arg(db, kept, qt_error_string(problem)) +
          nothing);
    }
    // A log left beside the new file would be read into it: it goes with the
    // old one.
    const QByteArray log = target + "-wal";
    struct stat st {};
    if (::stat(log.constData(), &st) == 0) {
      if (st.st_size > 0) {
        logKept =
            ::rename(log.constData(), Tool::Native(kept + QStringLiteral("-wal")).constData()) == 0;
      } else {
        ::unlink(log.constData());
      }
    }
    ::unlink((target + "-shm").constData());
  }
  if (::rename(tmp.constData(), target.constData()) != 0) {
    const int problem = errno;
    ::unlink(tmp.constData());
    if (logKept)
      ::rename(Tool::Native(kept + QStringLiteral("-wal")).constData(),
               (target + "-wal").constData());
    if (replacing) ::unlink(Tool::Native(kept).constData());
    return Tool::Fail(QStringLiteral("cannot write %1: %2").arg(db, qt_error_string(problem)) +
                      nothing);
  }
  Tool::Sync(Tool::FolderOf(db));
  if (replacing)
    Tool::Say(QStringLiteral("%1 restored from %2; the replaced database is kept as %3%4")
                  .arg(db, backup, kept,
                       logKept ? QStringLiteral(" (with its log %1-wal)").arg(kept) : QString()));
  else
    Tool::Say(QStringLiteral("%1 restored from %2").arg(db, backup));
  return 0;
}

}  // namespace Commands
