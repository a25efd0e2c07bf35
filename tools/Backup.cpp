// dorvanta-db backup DB DEST
// dorvanta-db backup --nightly CONFIG
// dorvanta-db backup CONNINFO DEST
#include <sys/stat.h>
#include <unistd.h>

#include <QCalendar>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "data/DatabaseConf.h"
#include "tools/Commands.h"
#include "tools/ToolSupport.h"

namespace Commands {

namespace {

// Shared by all three forms: Backup prints it, and BackupOfServer receives it as an argument.
const char kUsage[] =
    "usage: dorvanta-db backup DB DEST\n"
    "       dorvanta-db backup --nightly CONFIG\n"
    "  writes a consistent copy of the database file DB to the new file DEST,\n"
    "  also while the program is using DB (SQLite's online backup: the program\n"
    "  goes on working meanwhile), and runs the integrity check on the copy.\n"
    "  Refuses an existing DEST. DEST appears only once the copy is complete\n"
    "  and checked; on any failure nothing is left behind. DEST is one\n"
    "  self-contained file (rollback journal, no log beside it), readable also\n"
    "  from read-only storage.\n"
    "  --nightly: the backup of the day (dorvanta-backup.service), as CONFIG\n"
    "  (/etc/dorvanta/backup.conf) says: 'database = FILE' into\n"
    "  'folder = FOLDER' as db-YYYY-MM-DD.mdb, keeping the last 'keep = N'\n"
    "  dated copies there and removing the older ones. A server's CONNINFO as\n"
    "  the database is backed up as 'backup CONNINFO DEST' does, into\n"
    "  db-YYYY-MM-DD.dump.\n"
    "usage: dorvanta-db backup CONNINFO DEST\n"
    "  writes a backup of the PostgreSQL database CONNINFO to the new file DEST\n"
    "  with the server's pg_dump (custom format; the desks go on working\n"
    "  meanwhile), read back whole by pg_restore --list before DEST appears.\n"
    "  Refuses an existing DEST; on any failure nothing is left behind.\n";

// The copy of db as the new file destination; false once a message said why
// not.
bool Copy(const QString& db, const QString& destination) {
  // Checked before any copying, so that an existing DEST is refused at once.
  if (Tool::Exists(destination)) {
    Tool::Fail(destination + QStringLiteral(" already exists; nothing was written"));
    return false;
  }
  QString error;
  // An empty name means failure, with the reason in error. Working on a temporary file lets the
  // group and mode be set before the copy gets its final name.
  const QString temporary = Tool::CopyToTemporary(db, destination, Tool::CopyFor::Backup, &error);
  if (temporary.isEmpty()) {
    Tool::Fail(error + QStringLiteral("; nothing was written"));
    return false;
  }
  // The copy is as readable as the database itself (mkstemp made it private).
  struct stat source {};
  // The mask keeps only read and write for owner and group: a database with mode 0644 gives a copy
  // with 0640. If stat fails, the copy keeps the mode it was created with.
  if (::stat(Tool::Native(db).constData(), &source) == 0) {
    // The -1 leaves the owner as it is; only the group changes.
    if (::chown(Tool::Native(temporary).constData(), -1, source.st_gid) != 0) {
      // Not in the database's group: the copy keeps the administrator's group.
    }
    ::chmod(Tool::Native(temporary).constData(), source.st_mode & 0660);
  }
  if (!Tool::PlaceNew(temporary, destination, &error)) {
    Tool::Fail(error);
    return false;
  }
  return true;
}

// The settings of a nightly run. A key missing from CONFIG leaves the default given here.
struct Nightly {
  QString database = QStringLiteral("/var/lib/dorvanta/db.mdb");
  QString folder = QStringLiteral("/var/backups/dorvanta");
  // Counts files, not days, so a gap in the nightly runs does not make older copies expire.
  int keep = 30;
};

// "key = value" lines; '#' begins a comment. A key it does not know is an
// error, so that a misspelt setting is not silently ignored.
bool ReadConfig(const QString& path, Nightly* nightly, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    return false;
  }
  int number = 0;
  while (!file.atEnd()) {
    // Blank and comment lines count too, so the number in the message is the one an editor shows.
    ++number;
    // Everything from the first '#' is cut, so "keep = 7 # a week" becomes "keep = 7", and a value
    // cannot contain '#'.
    const QString line =
        QString::fromUtf8(file.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
    if (line.isEmpty()) continue;
    const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
    // Takes all that follows the first '=', so a value may contain more of them: "database =
    // host=srv dbname=x" gives "host=srv dbname=x".
    const QString value = line.section(QLatin1Char('='), 1).trimmed();
    bool ok = line.contains(QLatin1Char('=')) && !value.isEmpty();
    if (ok && key == QLatin1String("database"))
      nightly->database = value;
    else if (ok && key == QLatin1String("folder"))
      nightly->folder = value;
    else if (ok && key == QLatin1String("keep"))
      nightly->keep = value.toInt(&ok);
    else
      ok = false;
    // The default passes this test, so the second half can only fail on a keep line. A keep of 0
    // would let RunNightly remove the copy it has just made. On false, settings from earlier lines
    // are already stored, so the caller must not use them.
    if (!ok || nightly->keep < 1) {
      *error = QStringLiteral(
                   "%1, line %2: '%3' is not 'database = FILE', 'folder = FOLDER' or "
                   "'keep = N' (N at least 1)")
                   .arg(path)
                   .arg(number)
                   .arg(line);
      return false;
    }
  }
  return true;
}

// Makes the day's copy if it is not there yet, then prunes the folder. A failed backup returns
// before the pruning, so old copies are not given up for a new one that was never made.
int RunNightly(const QString& config) {
  Nightly nightly;
  QString error;
  if (!ReadConfig(config, &nightly, &error))
    return Tool::Fail(error + QStringLiteral("; nothing was written"));
  if (!QDir().mkpath(nightly.folder))
    return Tool::Fail(
        QStringLiteral("cannot make the folder %1; nothing was written").arg(nightly.folder));

  // Read once, so the file name and the messages agree even when the backup runs past midnight.
  const QDate today = QDate::currentDate();
  // The Jalali date appears only in messages, padded with zeros: 25 December 2009 reads
  // 1388/10/04. File names use the Gregorian date.
  const QCalendar::YearMonthDay solar = QCalendar(QCalendar::System::Jalali).partsFromDate(today);
  const QString solarDate = QStringLiteral("%1/%2/%3")
                                .arg(solar.year, 4, 10, QLatin1Char('0'))
                                .arg(solar.month, 2, 10, QLatin1Char('0'))
                                .arg(solar.day, 2, 10, QLatin1Char('0'));
  // A server's database goes through its own dump.
  const bool server = DatabaseConf::IsConnInfo(nightly.database);
  const QString name = QStringLiteral("db-%1.%2")
                           .arg(today.toString(QStringLiteral("yyyy-MM-dd")),
                                server ? QStringLiteral("dump") : QStringLiteral("mdb"));
  const QString destination = QDir(nightly.folder).filePath(name);
  // A second run on the same day is no error: the first copy stands, and the pruning below still
  // runs, so a removal that failed earlier is tried again.
  if (Tool::Exists(destination)) {
    Tool::Say(QStringLiteral("%1 of %2 (%3) was made already")
                  .arg(destination, today.toString(Qt::ISODate), solarDate));
  } else {
    if (server) {
      if (BackupOfServer({nightly.database, destination}, kUsage) != 0) return 1;
      Tool::Say(QStringLiteral("the server's database backed up to %1 on %2 (%3)")
                    .arg(destination, today.toString(Qt::ISODate), solarDate));
    } else {
      if (!Copy(nightly.database, destination)) return 1;
      Tool::Say(QStringLiteral("%1 backed up to %2 on %3 (%4), integrity check ok")
                    .arg(nightly.database, destination, today.toString(Qt::ISODate), solarDate));
    }
  }

  // The dated copies, oldest first: the names sort as their dates.
  static const QRegularExpression dated(QStringLiteral("^db-\\d{4}-\\d{2}-\\d{2}\\.(mdb|dump)$"));
  QStringList copies;
  // Only names that match the whole pattern are candidates for removal; other files in the folder
  // are neither counted nor touched. Copies of both kinds count together towards keep.
  for (const QString& file : QDir(nightly.folder).entryList(QDir::Files, QDir::Name))
    if (dated.match(file).hasMatch()) copies << file;
  // A failed removal is remembered here while the loop goes on with the next file, so one stubborn
  // copy does not block the others.
  int status = 0;
  while (copies.size() > nightly.keep) {
    // takeFirst shortens the list whether or not the removal succeeds, so the loop ends. With keep
    // at 30 and 32 copies, the two oldest go.
    const QString oldest = QDir(nightly.folder).filePath(copies.takeFirst());
    if (QFile::remove(oldest))
      Tool::Say(
          QStringLiteral("removed %1, beyond the last %2 backups").arg(oldest).arg(nightly.keep));
    else
      status = Tool::Fail(QStringLiteral("cannot remove the old backup %1").arg(oldest));
  }
  return status;
}

}  // namespace

int Backup(const QStringList& arguments) {
  // The server form is sorted out first and gets the arguments unchecked, before the count of two
  // is tested below. The isEmpty test must come before arguments[0] is read.
  if (!Tool::AsksForHelp(arguments) && !arguments.isEmpty() &&
      DatabaseConf::IsConnInfo(arguments[0]))
    return BackupOfServer(arguments, kUsage);
  if (Tool::AsksForHelp(arguments) || arguments.size() != 2)
    return Tool::Usage(kUsage, Tool::AsksForHelp(arguments));
  // Exactly two arguments are certain by now, so arguments[1] exists. A database file really named
  // --nightly has to be given as ./--nightly.
  if (arguments[0] == QLatin1String("--nightly")) return RunNightly(arguments[1]);
  const QString& db = arguments[0];
  const QString& destination = arguments[1];
  // Copy has already printed the reason, so only the exit status is left to give.
  if (!Copy(db, destination)) return 1;
  Tool::Say(QStringLiteral("%1 backed up to %2 (integrity check ok)").arg(db, destination));
  return 0;
}

}  // namespace Commands
