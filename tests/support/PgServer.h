#pragma once
// A private PostgreSQL 15 server for tests: its own cluster in a temporary
// folder, listening on a Unix socket in that folder only (or, when asked, also
// on a free TCP port of 127.0.0.1), trust authentication, superuser
// "postgres", fsync off. When the tests run as root the cluster belongs to
// the unprivileged account 65534 and the server runs as it. The server is a
// child of the test process and dies with it; each test process has its own.
#include <sys/types.h>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PgServer {
 public:
  struct Options {
    bool tcp = false;  // also listen on 127.0.0.1:Port()
  };
  // Creates the cluster and starts the server; a failure is a test failure
  // (check Running()).
  PgServer();
  explicit PgServer(Options options);
  ~PgServer();  // stops the server at once and removes its folder
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  // The server of this test process, started on first use.
  static PgServer& Shared();

  bool Running() const;
  QString Folder() const { return dir_.path(); }  // also the socket's folder
  int Port() const { return port_; }
  // The server's log so far (for failure messages).
  QString Log() const;

  // The connection string of database dbname as the superuser, over the
  // Unix socket, or over TCP (Options::tcp only).
  QString ConnInfo(const QString& dbname = QStringLiteral("postgres")) const;
  QString TcpConnInfo(const QString& dbname = QStringLiteral("postgres")) const;
  // A new empty database with a name not used before in this process; the
  // name, and the connection string of it.
  // options follow CREATE DATABASE name (e.g. another locale).
  QString NewDatabaseName(const QString& options = QString());
  QString NewDatabase(const QString& options = QString()) {
    return ConnInfo(NewDatabaseName(options));
  }

  // Runs SQL (one or more statements) through a new connection; the rows of
  // the last statement, columns joined by '|', rows by '\n'. An error is a
  // test failure and returns "".
  QString Exec(const QString& conninfo, const QString& sql) const;
  // The same with each Boolean as 1 or 0, as a SQLite file holds the flag.
  QString Values(const QString& conninfo, const QString& sql) const;
  // The first column of the first row.
  QString Scalar(const QString& conninfo, const QString& sql) const;

  // A fast shutdown: open transactions are rolled back, connections closed.
  void Stop();
  // An immediate shutdown (SIGQUIT), as if the server had crashed: nothing
  // is rolled back cleanly, the next start recovers from the log.
  void Crash();
  // Starts the stopped server again on the same socket and port.
  void Start();
  // Closes every client connection to dbname (all databases when empty) from
  // the server's side, as a dropped network does.
  void DropConnections(const QString& dbname = QString());

 private:
  bool Init();
  bool Launch();
  void Signal(int signal);
  QString Query(const QString& conninfo, const QString& sql, bool numberedFlags) const;
  QStringList AsOwner(const QStringList& command) const;

  QTemporaryDir dir_;
  Options options_;
  int port_ = 5432;
  mutable pid_t pid_ = -1;  // the postmaster, -1 when it is not running
  int databases_ = 0;
};
