// dorvanta-db restore BACKUP DB | BACKUP CONNINFO
#include <errno.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>

#include "data/DatabaseConf.h"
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
    "  either the old database or the whole restored one. The restored file\n"
    "  gets the replaced one's owner, group and mode (refused when it cannot:\n"
    "  run it as root), and the program's WAL journal; the kept file holds\n"
    "  every row by itself, its log folded into it.\n"
    "usage: dorvanta-db restore BACKUP CONNINFO\n"
    "  restores the backup file BACKUP of 'dorvanta-db backup CONNINFO ...' into\n"
    "  the new, empty PostgreSQL database CONNINFO (createdb makes one) with the\n"
    "  server's pg_restore, in one transaction: on any error nothing of it stays.\n"
    "  The tables belong to the role that restores; the rights granted in the\n"
    "  backup are restored (their roles must exist on the server). Then checks\n"
    "  the tables as 'dorvanta-db check' does.\n";

// Folds the write-ahead log into the old database and proves that the file
// alone now holds every committed row: what it holds read with its log, and
// read alone after the fold, are the same. False when the old database cannot
// take it (a damaged file: its log is then kept beside it).
bool FoldLog(const QString& path, QString* error) {
  sqlite3* db = Tool::OpenExisting(path, error);
  if (!db) return false;
  // The first read opens the log: a checkpoint before it would find none to
  // fold and answer done.
  const QString withLog = Tool::Contents(db);
  const int rc =
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (rc != SQLITE_OK) *error = QString::fromUtf8(sqlite3_errmsg(db));
  sqlite3_close(db);
  if (rc != SQLITE_OK) return false;
  sqlite3* alone = Tool::OpenAlone(path, error);
  if (!alone) return false;
  const QString byItself = Tool::Contents(alone);
  sqlite3_close(alone);
  if (byItself != withLog) {
    *error =
        QStringLiteral("the file alone holds\n%1\nand with its log\n%2").arg(byItself, withLog);
    return false;
  }
  return true;
}

}  // namespace

int Restore(const QStringList& arguments) {
  if (!Tool::AsksForHelp(arguments) && arguments.size() > 1 &&
      DatabaseConf::IsConnInfo(arguments[1]))
    return RestoreToServer(arguments, kUsage);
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
  const QString temporary = Tool::CopyToTemporary(backup, db, Tool::CopyFor::Restore, &error);
  if (temporary.isEmpty()) return Tool::Fail(error + nothing);
  const QByteArray tmp = Tool::Native(temporary), target = Tool::Native(db);
  struct stat old {
  }, made{};
  if (replacing && ::stat(target.constData(), &old) == 0) {
    // Only root may give a file away: a member restoring would own the
    // database and could shut the others out.
    errno = EPERM;
    const bool given = ::chown(tmp.constData(), old.st_uid, old.st_gid) == 0 &&
                       ::chmod(tmp.constData(), old.st_mode & 07777) == 0 &&
                       ::stat(tmp.constData(), &made) == 0 && made.st_uid == old.st_uid &&
                       made.st_gid == old.st_gid && (made.st_mode & 07777) == (old.st_mode & 07777);
    if (!given) {
      const int problem = errno;
      ::unlink(tmp.constData());
      return Tool::Fail(QStringLiteral("cannot give the restored file the owner, group and mode "
                                       "of %1 (%2); run the restore as root")
                            .arg(db, qt_error_string(problem)) +
                        nothing);
    }
  } else {
    ::chmod(tmp.constData(), 0660);
  }

  bool logKept = false;
  if (replacing) {
    if (!FoldLog(db, &error)) {
      Tool::Fail(QStringLiteral("cannot fold the log of %1 into it (%2); the log is kept beside it")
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
