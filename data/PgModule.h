#pragma once
// Everything of the data layer that calls libpq (the server engine, the check
// of a connection string, the server's schema) lives in a module of its own
// in the program folder (dorvanta-pg.so), loaded when the program first needs
// a server: a database.conf to read, a server's connection text to open. An
// agency on the SQLite file never loads libpq nor what libpq brings (TLS,
// Kerberos, LDAP). The module takes the rest of the data layer from the
// program, which exports it. Programs that link the server code in (dv_pg:
// the tests, the benchmarks, dorvanta-db) use it as linked and load nothing.
#include <QString>
#include <memory>

#include "data/DatabaseConf.h"

class Engine;

namespace PgModule {

// The module's file, in the folder of the program's executable.
inline constexpr char kModuleFile[] = "dorvanta-pg.so";

struct Entries {
  // A PgEngine on the server conninfo names, not yet open.
  std::unique_ptr<Engine> (*makeEngine)(const QString& conninfo);
  // DatabaseConf's check of one connection string through libpq; errors
  // start with what.
  DatabaseConf::Choice (*check)(const QString& conninfo, const QString& what);
  // PgEngine::Unreachable.
  const QString& (*unreachable)();
};

// The entries: the linked-in ones, else the module's, the module loaded at the
// first call. nullptr when it cannot be loaded: *error says why, and so does
// a line on standard error (once).
const Entries* Get(QString* error);
// The entries when linked in or already loaded; never loads the module.
const Entries* Loaded();

// The check behind Entries::check (in the module).
DatabaseConf::Choice CheckConnInfo(const QString& conninfo, const QString& what);

}  // namespace PgModule

// The module's one exported function (also in dv_pg, for programs that link
// the server code in).
extern "C" const PgModule::Entries* dorvanta_pg();
