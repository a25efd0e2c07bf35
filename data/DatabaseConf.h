#pragma once
// Which database the program opens. Without a file database.conf beside the
// program it opens the SQLite file db.mdb there, as a one-desk agency has it.
// With the file, it opens the PostgreSQL server the file names, in one libpq
// connection string ("service=dorvanta", "host=... dbname=... user=...", or a
// postgresql:// URI), and never db.mdb. A password never goes into the file
// (libpq's ~/.pgpass or PGPASSFILE, peer or GSS authentication give it): a
// connection string holding one is refused.
#include <QString>

namespace DatabaseConf {

inline constexpr const char* kFileName = "database.conf";

struct Choice {
  enum Kind {
    kSqlite,  // no database.conf: the SQLite file
    kServer,  // a valid connection string
    kInvalid  // a file that cannot be used; error says why
  };
  Kind kind = kSqlite;
  QString conninfo;  // kServer: the connection string, for PQconnectdb
  // kServer: where the server is, for the box that says it cannot be reached:
  // "service=... host=... port=... dbname=..." with the parts the string
  // gives (empty when it gives none, i.e. libpq's defaults). Never a password.
  QString where;
  QString error;  // kInvalid: why, naming the file; never a password
};

// Reads the database.conf at path. Absent (a dangling link included, as the
// package's link to /etc/dorvanta/database.conf is until the file is made):
// kSqlite. Otherwise it must hold one connection string on one line; blank
// lines and lines starting with '#' are ignored. A file that cannot be read,
// holds no string or several, or a string that libpq refuses or that holds a
// password: kInvalid (the error names the file a link leads to).
Choice Read(const QString& path);

// Checks one connection string as Read does (the command line of
// dorvanta-db gives one); the errors name no file.
Choice Parse(const QString& conninfo);

// Whether a command-line argument names a server rather than a file: a
// postgresql:// or postgres:// URI, or a string that starts with a keyword
// and '=' ("host=...", "service=..."). Any other text is a file path (a file
// whose name starts like that can be given as ./name).
bool IsConnInfo(const QString& argument);

// Whether text is a postgresql:// or postgres:// URI.
bool IsUri(const QString& text);
// The kInvalid choice saying error.
Choice Invalid(const QString& error);

}  // namespace DatabaseConf
