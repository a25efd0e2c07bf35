/*
 * Opens a PostgreSQL session from a connection string, runs statements on it, and starts the
 * server's client programs as child processes. The Server constructor does all the connecting, so
 * callers test Ok() before they use the object. Value and Relations both go through Run, which
 * shares one error text with the constructor. Client programs do not use that session: they get
 * the connection string among their arguments and connect by themselves.
 */
#include "tools/ServerSupport.h"

#include <libpq-fe.h>

#include <QProcess>
#include <QStandardPaths>
#include <vector>

#include "data/DatabaseConf.h"
#include "data/ServerSchema.h"

namespace Tool {

// Parses the string without connecting, so a true result says nothing about whether the server
// answers.
bool CheckConnInfo(const QString& conninfo, QString* error) {
  const DatabaseConf::Choice choice = DatabaseConf::Parse(conninfo);
  if (choice.kind != DatabaseConf::Choice::kServer) {
    *error = choice.error;
    return false;
  }
  return true;
}

// A refused string leaves db_ null. A failed connection still leaves an object that holds the
// error text, which the unique_ptr releases through PQfinish.
Server::Server(const QString& conninfo) : db_(nullptr, &PQfinish) {
  const DatabaseConf::Choice choice = DatabaseConf::Parse(conninfo);
  if (choice.kind != DatabaseConf::Choice::kServer) {
    error_ = choice.error;
    return;
  }
  where_ = choice.where.isEmpty() ? QStringLiteral("the default server") : choice.where;
  // The string's own settings come after these and win over them.
  const QByteArray given = choice.conninfo.toUtf8();
  // The two arrays run in parallel and end with a null. The final argument 1 makes libpq expand
  // dbname as a whole connection string: with "host=db connect_timeout=3" the wait is 3 seconds,
  // not 10.
  const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {"10", "dorvanta-db", given.constData(), nullptr};
  db_.reset(PQconnectdbParams(keywords, values, 1));
  if (PQstatus(db_.get()) != CONNECTION_OK) {
    error_ = QStringLiteral("cannot connect to %1: %2")
                 .arg(where_, QString::fromUtf8(PQerrorMessage(db_.get())).trimmed());
    return;
  }
  // Once connected, the label is rebuilt from what libpq really used, defaults included.
  where_ = QStringLiteral("host=%1 port=%2 dbname=%3")
               .arg(QString::fromUtf8(PQhost(db_.get())), QString::fromUtf8(PQport(db_.get())),
                    QString::fromUtf8(PQdb(db_.get())));
  ok_ = true;
}

Server::~Server() = default;

// error_ is handed over with each statement, so a caller that needs a failure's text copies it
// before running another, a ROLLBACK included.
bool Server::Run(const QString& sql, const QStringList& values, QStringList* rows) {
  return ServerSchema::Run(db_.get(), sql, values, rows, &error_);
}

QString Server::Value(const QString& sql, const QStringList& values) {
  QStringList rows;
  if (!Run(sql, values, &rows) || rows.isEmpty()) return QString();
  // The cut is at the first '|', so a value that contains one comes back shortened: "a|b" gives
  // "a".
  return rows.first().section(QLatin1Char('|'), 0, 0);
}

bool Server::Relations(QStringList* names) {
  return Run(QStringLiteral("SELECT relname FROM pg_class WHERE relnamespace = "
                            "current_schema()::regnamespace ORDER BY relname"),
             {}, names);
}

bool ServerArguments(const QStringList& arguments, int count, QStringList* positional,
                     QString* role) {
  *role = QString::fromLatin1(kDesksRole);
  // "--desks front host=db" gives the role front and one positional argument. A closing --desks
  // without a value falls through to the unknown options and is refused, as is an empty
  // "--desks=".
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--desks") && i + 1 < arguments.size())
      *role = arguments[++i];
    else if (a.startsWith(QLatin1String("--desks=")))
      *role = a.mid(8);
    else if (a.startsWith(QLatin1String("--")))
      return false;
    else
      *positional << a;
  }
  return positional->size() == count && !role->isEmpty();
}

// Arguments go to the program as a list, with no shell between, so spaces and quotes in a
// connection string arrive unchanged.
bool RunClientTool(const QString& program, const QStringList& arguments, QString* error) {
  QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty())
    path = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/lib/postgresql/15/bin")});
  if (path.isEmpty()) {
    *error =
        QStringLiteral("%1 is not installed (Debian: apt install postgresql-client)").arg(program);
    return false;
  }
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start(path, arguments);
  if (!process.waitForStarted(-1)) {
    *error = QStringLiteral("cannot run %1: %2").arg(path, process.errorString());
    return false;
  }
  // There is no time limit, since a large dump may run for hours. A crash counts as failure
  // whatever the exit code.
  process.waitForFinished(-1);
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    *error = QStringLiteral("%1 failed (exit status %2)").arg(program).arg(process.exitCode());
    return false;
  }
  return true;
}

}  // namespace Tool
