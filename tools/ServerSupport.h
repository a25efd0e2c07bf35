#pragma once
// What the commands of dorvanta-db share on a PostgreSQL server: a
// connection from a command line's connection string (a password in it
// refused), statements with bound values, and the server's own programs
// (pg_dump, pg_restore) run as children.
#include <QString>
#include <QStringList>
#include <memory>

struct pg_conn;

namespace Tool {

// The desks' role that create makes and check and copy look at, unless told another.
inline constexpr const char* kDesksRole = "dorvanta_desks";

class Server {
 public:
  // Connects to conninfo (checked as database.conf is: a password in it is
  // refused); Ok() tells whether it worked, Error() why not. A server that
  // does not answer is given up after ten seconds.
  explicit Server(const QString& conninfo);
  ~Server();
  bool Ok() const { return ok_; }
  const QString& Error() const { return error_; }
  // Where the server is (host, port, database), for messages; never a password.
  const QString& Where() const { return where_; }
  pg_conn* Handle() const { return db_.get(); }

  // Runs sql with bound text values; the rows, columns joined by '|'.
  // False with Error() set on failure.
  bool Run(const QString& sql, const QStringList& values = {}, QStringList* rows = nullptr);
  // The first value of the first row, "" when none (or on failure).
  QString Value(const QString& sql, const QStringList& values = {});
  // Names of the relations (tables, sequences, views...) in the current schema.
  bool Relations(QStringList* names);

 private:
  std::unique_ptr<pg_conn, void (*)(pg_conn*)> db_;
  bool ok_ = false;
  QString error_, where_;
};

// The arguments of a server command: count positional ones, and the option
// --desks ROLE (or --desks=ROLE; *role is kDesksRole without it). False when
// they are not that.
bool ServerArguments(const QStringList& arguments, int count, QStringList* positional,
                     QString* role);

// The connection string checked as Server does; false with *error set.
bool CheckConnInfo(const QString& conninfo, QString* error);

// Runs a program of the server's client tools (pg_dump, pg_restore) with
// arguments, its standard output discarded and its standard error passed
// on; true when it ran and succeeded, else *error says why.
bool RunClientTool(const QString& program, const QStringList& arguments, QString* error);

}  // namespace Tool
