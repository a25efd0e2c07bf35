// dorvanta-db create / check / backup / restore / upgrade on a PostgreSQL server.
#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "data/ServerSchema.h"
#include "tools/Commands.h"
#include "tools/ServerSupport.h"
#include "tools/ToolSupport.h"

namespace Commands {

namespace {

// Rolls back what the server did in this session's transaction.
void Abandon(Tool::Server& server) { server.Run(QStringLiteral("ROLLBACK")); }

// The key each table's identity gives next is above its highest key.
QStringList KeysBehind(Tool::Server& server) {
  // A sequence that has not been used yet (is_called false) gives last_value itself next, a used
  // one gives one more. With a highest key of 7, a used sequence at 5 gives 6 next, which is
  // reported because inserts would run into keys already taken; at 7 it gives 8 and passes. An
  // empty table counts as 0, so a fresh sequence at 1 passes.
  QStringList problems;
  for (const ServerSchema::Table& table : ServerSchema::Tables()) {
    // This has to run outside a transaction: inside one, PostgreSQL refuses further statements
    // after a failed one, so the tables after it would be skipped in silence.
    QStringList rows;
    if (!server.Run(QStringLiteral("SELECT (SELECT coalesce(max(%1), 0) FROM %2), "
                                   "CASE WHEN is_called THEN last_value + 1 ELSE last_value END "
                                   "FROM %3")
                        .arg(QLatin1String(table.key), QLatin1String(table.name),
                             ServerSchema::SequenceOf(table)),
                    {}, &rows) ||
        rows.isEmpty())
      continue;  // the schema's differences say what is missing
    const qint64 highest = rows[0].section(QLatin1Char('|'), 0, 0).toLongLong();
    const qint64 next = rows[0].section(QLatin1Char('|'), 1, 1).toLongLong();
    if (next <= highest)
      problems << QStringLiteral("the next key of %1 (%2) is not above its highest key (%3)")
                      .arg(QLatin1String(table.name))
                      .arg(next)
                      .arg(highest);
  }
  return problems;
}

}  // namespace

// The tables, the rights and, where needed, the role are made in one transaction, so a failure at
// any step leaves the server as it was and the message can say so.
int CreateOnServer(const QStringList& arguments, const char* usage) {
  QStringList positional;
  QString role;
  if (!Tool::ServerArguments(arguments, 1, &positional, &role)) return Tool::Usage(usage, false);
  const QString nothing = QStringLiteral("; nothing was created");
  Tool::Server server(positional[0]);
  if (!server.Ok()) return Tool::Fail(server.Error() + nothing);
  // Roles belong to the whole server, not to one database, so the role may be there already from
  // another database. Create is then told not to make it again, and the closing message differs.
  const bool roleExists =
      server.Value(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = $1"), {role}) ==
      QLatin1String("1");
  QString error;
  if (!server.Run(QStringLiteral("BEGIN")) ||
      !ServerSchema::Create(server.Handle(), role, !roleExists, &error) ||
      !server.Run(QStringLiteral("COMMIT"))) {
    // Create reports through error, while BEGIN and COMMIT leave their reason in the server
    // object. It is copied before the rollback, which is itself a statement and may overwrite
    // Error().
    if (error.isEmpty()) error = server.Error();
    Abandon(server);
    return Tool::Fail(QStringLiteral("%1: %2").arg(server.Where(), error) + nothing);
  }
  Tool::Say(QStringLiteral("created the program's tables in %1").arg(server.Where()));
  Tool::Say(roleExists ? QStringLiteral("the role %1 was given the desks' rights").arg(role)
                       : QStringLiteral("created the role %1 with the desks' rights (it cannot log "
                                        "in: make each desk's login role a member of it)")
                             .arg(role));
  return 0;
}

// Unlike upgrade, this opens no transaction, so a table whose keys cannot be read does not spoil
// the queries that follow. Problems are gathered from both checks before any is printed, and the
// administrator sees them together.
int CheckOnServer(const QStringList& arguments, const char* usage) {
  QStringList positional;
  QString role;
  if (!Tool::ServerArguments(arguments, 1, &positional, &role)) return Tool::Usage(usage, false);
  Tool::Server server(positional[0]);
  if (!server.Ok()) return Tool::Fail(server.Error());
  QStringList problems;
  QString error;
  // False here means the comparison could not be made; differences that were found come back in
  // problems with a true result.
  if (!ServerSchema::Differences(server.Handle(), role, &problems, &error))
    return Tool::Fail(QStringLiteral("%1: cannot read the tables: %2").arg(server.Where(), error));
  problems << KeysBehind(server);
  if (!problems.isEmpty()) {
    // Fail is called here for its printed line alone. The exit status comes from the last call,
    // after the list.
    for (const QString& problem : problems)
      Tool::Fail(server.Where() + QStringLiteral(": ") + problem);
    return Tool::Fail(server.Where() + QStringLiteral(" is not a sound Dorvanta database"));
  }
  Tool::Say(QStringLiteral("%1: the program's tables, their notices and the rights of %2 are as "
                           "create makes them")
                .arg(server.Where(), role));
  return 0;
}

// Create makes the change notices with the tables; a database made before
// the caller ID's indexes gets them. Anything else that differs is the
// administrator's to mend: listed, nothing changed.
int UpgradeOnServer(const QStringList& arguments, const char* usage) {
  if (arguments.size() != 1) return Tool::Usage(usage, false);
  const QString nothing = QStringLiteral("; nothing was changed");
  Tool::Server server(arguments[0]);
  if (!server.Ok()) return Tool::Fail(server.Error() + nothing);
  QStringList problems;
  QString error;
  // The transaction starts before the comparison, so each exit below has to end it, by Abandon or
  // by COMMIT.
  if (!server.Run(QStringLiteral("BEGIN")) ||
      !ServerSchema::Differences(server.Handle(), QString(), &problems, &error)) {
    if (error.isEmpty()) error = server.Error();
    Abandon(server);
    return Tool::Fail(QStringLiteral("%1: cannot read the tables: %2").arg(server.Where(), error) +
                      nothing);
  }
  const QStringList indexes = ServerSchema::CallerIdIndexes().keys();
  // This depends on the wording Differences uses: for an index named a, "index a is missing" is
  // dropped from the list, while any other complaint about it stays. The space after %1 keeps a
  // from matching "index ab is missing". If that wording changes, missing indexes count as faults
  // and upgrade refuses to add them.
  problems.removeIf([&](const QString& problem) {
    return problem.endsWith(QLatin1String(" is missing")) &&
           std::any_of(indexes.begin(), indexes.end(), [&](const QString& index) {
             return problem.startsWith(QStringLiteral("index %1 ").arg(index));
           });
  });
  // Whatever is left is something upgrade does not mend, so it stops before altering anything,
  // even when indexes are missing too.
  if (!problems.isEmpty()) {
    Abandon(server);
    for (const QString& problem : problems)
      Tool::Fail(server.Where() + QStringLiteral(": ") + problem);
    return Tool::Fail(server.Where() +
                      QStringLiteral(" is not as create makes it, and upgrade adds only the "
                                     "caller ID's indexes on a server") +
                      nothing);
  }
  QStringList added;
  // The names in added are reported only after COMMIT has succeeded, since a failed commit takes
  // the indexes away again.
  if (!ServerSchema::Upgrade(server.Handle(), &added, &error) ||
      !server.Run(QStringLiteral("COMMIT"))) {
    if (error.isEmpty()) error = server.Error();
    Abandon(server);
    return Tool::Fail(QStringLiteral("cannot upgrade %1: %2").arg(server.Where(), error) + nothing);
  }
  for (const QString& index : added)
    Tool::Say(QStringLiteral("%1: the index %2 was added").arg(server.Where(), index));
  // An empty list still went through COMMIT, which had nothing to keep.
  if (added.isEmpty()) Tool::Say(server.Where() + QStringLiteral(": already up to date") + nothing);
  return 0;
}

// The dump is written under a temporary name, read back, synced and only then given its real name,
// so a broken dump never appears at destination.
int BackupOfServer(const QStringList& arguments, const char* usage) {
  if (arguments.size() != 2) return Tool::Usage(usage, false);
  const QString& conninfo = arguments[0];
  const QString& destination = arguments[1];
  const QString nothing = QStringLiteral("; nothing was written");
  // Checked first to spare a long dump that could not be placed. PlaceNew refuses an existing name
  // again at the end, in case one appeared meanwhile.
  if (Tool::Exists(destination))
    return Tool::Fail(destination + QStringLiteral(" already exists") + nothing);
  {
    // The connection serves only as a test and is closed at the end of this block, before pg_dump
    // opens its own.
    Tool::Server server(conninfo);  // a clear message before pg_dump's own
    if (!server.Ok()) return Tool::Fail(server.Error() + nothing);
  }
  // The temporary file lies beside destination because PlaceNew links or renames it, which works
  // only within one file system. The object deletes the file when it goes out of scope, so the
  // early returns below need no cleanup.
  QTemporaryFile temporary(destination + QStringLiteral(".XXXXXX"));
  if (!temporary.open())
    return Tool::Fail(QStringLiteral("cannot write in the folder of %1: %2")
                          .arg(destination, temporary.errorString()) +
                      nothing);
  // Closing keeps the file and its name; pg_dump then writes to it by that name.
  temporary.close();
  QString error;
  // The server's own dump, in its custom format; pg_restore --list reads it
  // back whole before it takes the name.
  if (!Tool::RunClientTool(QStringLiteral("pg_dump"),
                           {QStringLiteral("--format=custom"), QStringLiteral("--file"),
                            temporary.fileName(), QStringLiteral("--dbname"), conninfo},
                           &error) ||
      !Tool::RunClientTool(QStringLiteral("pg_restore"),
                           {QStringLiteral("--list"), temporary.fileName()}, &error))
    return Tool::Fail(error + nothing);
  // The contents go to disk before the name does, so a crash cannot leave destination naming an
  // incomplete dump. Sync sets no error text, hence the fallback message when error is empty.
  if (!Tool::Sync(temporary.fileName()) ||
      !Tool::PlaceNew(temporary.fileName(), destination, &error))
    return Tool::Fail(error.isEmpty() ? QStringLiteral("cannot write ") + destination : error);
  Tool::Say(
      QStringLiteral("backed up the database to %1 (pg_dump, custom format)").arg(destination));
  return 0;
}

// Everything that can be refused is refused before pg_restore starts. Once it has succeeded its
// work is committed, so the later messages no longer say that nothing was changed.
int RestoreToServer(const QStringList& arguments, const char* usage) {
  if (arguments.size() != 2) return Tool::Usage(usage, false);
  const QString& backup = arguments[0];
  const QString& conninfo = arguments[1];
  const QString nothing = QStringLiteral("; nothing was changed");
  QFile file(backup);
  if (!file.open(QIODevice::ReadOnly))
    return Tool::Fail(QStringLiteral("cannot read %1: %2").arg(backup, file.errorString()) +
                      nothing);
  // Archives in pg_dump's custom format start with these five bytes. A plain SQL dump, an SQLite
  // file or a file shorter than that fails the comparison.
  if (file.read(5) != "PGDMP")
    return Tool::Fail(
        QStringLiteral("%1 is not a backup of a server database (dorvanta-db backup CONNINFO)")
            .arg(backup) +
        nothing);
  file.close();
  Tool::Server server(conninfo);
  if (!server.Ok()) return Tool::Fail(server.Error() + nothing);
  QStringList relations;
  // Existing relations could clash with those in the backup or mix with them, so a single one is
  // enough to refuse.
  if (!server.Relations(&relations)) return Tool::Fail(server.Error() + nothing);
  if (!relations.isEmpty())
    return Tool::Fail(
        QStringLiteral("%1 is not empty (it holds %2); a backup is restored into a new, "
                       "empty database")
            .arg(server.Where(), relations.join(QStringLiteral(", "))) +
        nothing);
  QString error;
  // One transaction: on any error nothing of the backup stays.
  if (!Tool::RunClientTool(
          QStringLiteral("pg_restore"),
          {QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"),
           QStringLiteral("--no-owner"), QStringLiteral("--dbname"), conninfo, backup},
          &error))
    return Tool::Fail(error + nothing);
  // The connection opened before the restore is used again. It holds no transaction open, so it
  // sees what pg_restore committed.
  QStringList problems;
  if (!ServerSchema::Differences(server.Handle(), QString(), &problems, &error))
    return Tool::Fail(error);
  for (const QString& problem : problems)
    Tool::Fail(server.Where() + QStringLiteral(": ") + problem);
  // The restored data stays in place even though the status is a failure.
  if (!problems.isEmpty())
    return Tool::Fail(QStringLiteral("restored %1 into %2, but it is not a sound Dorvanta database")
                          .arg(backup, server.Where()));
  Tool::Say(QStringLiteral("restored %1 into %2").arg(backup, server.Where()));
  return 0;
}

}  // namespace Commands
