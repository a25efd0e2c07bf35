#pragma once
// The program's three tables on a PostgreSQL server: the same tables and
// columns as the SQLite file (data/Schema.h), each text column as wide as the
// program's boxes let a dispatcher type, keys as identity columns, the
// service date's index, and the change notices the desks listen for.
//
// Names are written unquoted, as the program's queries write them, so that
// the server folds them: the table Moshtarak is moshtarak there, its column
// ID is id; the same SQL text runs on both engines.
//
// Change notices: after each row that is inserted, changed or deleted, in
// any table, the server sends NOTIFY on the channel kChannel with the payload
// "<Table>:<key>", the table named as here (Moshtarak, Driver, Service) and
// the row's key in decimal, e.g. "Service:123". The server delivers them when
// the transaction commits, and never for one rolled back.
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

struct pg_conn;

namespace ServerSchema {

inline constexpr const char* kChannel = "dorvanta_changes";

struct Column {
  const char* name;
  int width;  // a text column's most characters; 0 for the flag (boolean)
};

struct Table {
  const char* name;             // as the program's queries and the notices spell it
  const char* key;              // the identity column
  std::vector<Column> columns;  // the others, in order
};

// Moshtarak, Driver, Service.
const std::vector<Table>& Tables();

// Runs sql on db with its bound text values; the rows, columns joined by '|'
// (rows may be null). False with *error set to the server's message when it
// failed.
bool Run(pg_conn* db, const QString& sql, const QStringList& values, QStringList* rows,
         QString* error);

// The server's name of an identity column's sequence (for its rights and
// for setting it past copied keys), e.g. "service_serviceid_seq".
QString SequenceOf(const Table& table);

// Creates the tables, the index and the change notices in the current
// schema of db, within the caller's transaction. When role is not empty, it
// gets exactly SELECT, INSERT, UPDATE and DELETE on the three tables and
// USAGE on their sequences; createRole creates it first (a group role that
// cannot log in; the desks' own login roles are made members of it). Refuses
// a database that has any of the tables already. False with *error set (and
// the transaction to be rolled back) on any failure.
bool Create(pg_conn* db, const QString& role, bool createRole, QString* error);

// The caller ID's indexes, which a database made before them lacks: the
// subscribers' telephones as the look-up compares them (DV_TEL_DIGITS), and
// the trips by subscriber. Each CREATE INDEX statement by the index's name
// as the server keeps it.
QMap<QString, QString> CallerIdIndexes();

// Adds to db's current schema, within the caller's transaction, the caller
// ID's indexes it lacks; *added names those made (none: it had them). Refuses
// a database without the program's three tables. False with *error set on
// any failure.
bool Upgrade(pg_conn* db, QStringList* added, QString* error);

// The same on its own connection in one transaction (tests, fixtures):
// nothing is left on failure.
bool Create(const QString& conninfo, const QString& role, bool createRole, QString* error);

// What differs in db's current schema from what Create makes: missing or
// changed tables, columns, keys, index, triggers and the notice function,
// objects that are not part of it, and, when role is not empty, rights of
// the role other than those Create gives. Empty when all match; false with
// *error set when it cannot be read.
bool Differences(pg_conn* db, const QString& role, QStringList* differences, QString* error);

}  // namespace ServerSchema
