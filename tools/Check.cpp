// dorvanta-db check DB | CONNINFO
#include <sqlite3.h>

#include <QMap>
#include <QStringList>

#include "data/DatabaseConf.h"
#include "data/Schema.h"
#include "tools/Commands.h"
#include "tools/ToolSupport.h"

namespace Commands {

namespace {

// The rows of a query, columns joined by '|'; false when it failed.
bool Rows(sqlite3* db, const QByteArray& sql, QStringList* rows, QString* error) {
  sqlite3_stmt* statement = nullptr;
  int step = sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
  if (step == SQLITE_OK) {
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      QStringList columns;
      for (int i = 0; i < sqlite3_column_count(statement); ++i)
        columns << QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
      *rows << columns.join(QLatin1Char('|'));
    }
  }
  if (step != SQLITE_DONE) *error = QString::fromUtf8(sqlite3_errmsg(db));
  sqlite3_finalize(statement);
  return step == SQLITE_DONE;
}

// Every table, index, view and trigger by name, and each table's columns
// (name, declared type, NOT NULL, default, primary key).
struct Shape {
  QStringList objects;                 // "type name"
  QMap<QString, QStringList> columns;  // table -> its columns
};

bool ReadShape(sqlite3* db, Shape* shape, QString* error) {
  QStringList objects;
  if (!Rows(db, "SELECT type, name FROM sqlite_schema ORDER BY name, type", &objects, error))
    return false;
  for (const QString& object : objects) {
    const QString type = object.section(QLatin1Char('|'), 0, 0);
    const QString name = object.section(QLatin1Char('|'), 1);
    shape->objects << type + QLatin1Char(' ') + name;
    if (type != QLatin1String("table")) continue;
    QStringList columns;
    // The name goes in as a bound value: table_info as a table-valued function.
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT name, type, \"notnull\", dflt_value, pk "
                           "FROM pragma_table_info(?1) ORDER BY cid",
                           -1, &statement, nullptr) != SQLITE_OK) {
      *error = QString::fromUtf8(sqlite3_errmsg(db));
      return false;
    }
    const QByteArray utf8 = name.toUtf8();
    sqlite3_bind_text(statement, 1, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      QStringList parts;
      for (int i = 0; i < 5; ++i)
        parts << QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
      columns << parts.join(QLatin1Char(' '));
    }
    if (step != SQLITE_DONE) *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE) return false;
    shape->columns.insert(name, columns);
  }
  return true;
}

// What differs between the expected shape and the one found.
QStringList Differences(const Shape& expected, const Shape& found) {
  QStringList differences;
  for (const QString& object : expected.objects)
    // An index only makes reads faster: a file made before it has none and is
    // sound all the same.
    // The same for the change log, which only lets other desks see changes
    // sooner; dorvanta-db upgrade adds it.
    if (!found.objects.contains(object) && !object.startsWith(QLatin1String("index ")) &&
        !object.section(QLatin1Char(' '), 1).startsWith(QLatin1String(Schema::kChangeLogPrefix)))
      differences << object + QStringLiteral(" is missing");
  for (const QString& object : found.objects)
    if (!expected.objects.contains(object))
      differences << object + QStringLiteral(" is not part of the program's database");
  for (auto table = expected.columns.cbegin(); table != expected.columns.cend(); ++table) {
    if (!found.columns.contains(table.key())) continue;
    const QStringList& columns = found.columns[table.key()];
    if (columns != table.value())
      differences << QStringLiteral("table %1 has the columns (%2), expected (%3)")
                         .arg(table.key(), columns.join(QStringLiteral(", ")),
                              table.value().join(QStringLiteral(", ")));
  }
  return differences;
}

}  // namespace

bool DatabaseSound(const QString& path, QStringList* problems) {
  QString error;
  bool alone = false;
  sqlite3* db = Tool::OpenToRead(path, &error, &alone);
  if (!db) {
    *problems << error;
    return false;
  }
  QString found;
  if (!Tool::IntegrityHolds(db, &found))
    *problems << QStringLiteral("%1: integrity check: %2").arg(path, found);
  // The integrity check reads only the pages the database uses: a file cut
  // within its last page, or by whole free pages, passes it.
  if (!Tool::FileWhole(path, db, alone, &found)) *problems << found;

  // The reference: what create makes, built in memory.
  sqlite3* reference = nullptr;
  Shape expected, actual;
  bool read =
      sqlite3_open(":memory:", &reference) == SQLITE_OK &&
      sqlite3_exec(reference, Schema::kCreateStatements, nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_exec(reference, Schema::kCreateIndexes, nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_exec(reference, Schema::kCreateChangeLog, nullptr, nullptr, nullptr) == SQLITE_OK &&
      ReadShape(reference, &expected, &error);
  sqlite3_close(reference);
  if (!read) {
    *problems << QStringLiteral("cannot build the expected tables: ") + error;
  } else if (!ReadShape(db, &actual, &error)) {
    *problems << QStringLiteral("%1: cannot read the tables: %2").arg(path, error);
  } else {
    for (const QString& difference : Differences(expected, actual))
      *problems << path + QStringLiteral(": ") + difference;
  }
  sqlite3_close(db);
  return problems->isEmpty();
}

int Check(const QStringList& arguments) {
  static const char kUsage[] =
      "usage: dorvanta-db check DB\n"
      "  runs SQLite's integrity check on the database file DB, compares its size\n"
      "  with the pages its header counts, and its tables and columns with those\n"
      "  that 'dorvanta-db create' makes. Exit status 0 only when all hold. The\n"
      "  file is not changed; a file no program has open is only read (also from\n"
      "  read-only storage).\n"
      "usage: dorvanta-db check CONNINFO [--desks ROLE]\n"
      "  compares the tables, columns, keys, index and change notices of the\n"
      "  PostgreSQL database CONNINFO with those that 'dorvanta-db create' makes,\n"
      "  the rights of the role ROLE (default dorvanta_desks) on them with the\n"
      "  desks' rights, and each table's next key with its highest key. Exit\n"
      "  status 0 only when all hold. Nothing is changed.\n";
  if (!Tool::AsksForHelp(arguments) && !arguments.isEmpty() &&
      DatabaseConf::IsConnInfo(arguments[0]))
    return CheckOnServer(arguments, kUsage);
  if (Tool::AsksForHelp(arguments) || arguments.size() != 1)
    return Tool::Usage(kUsage, Tool::AsksForHelp(arguments));
  QStringList problems;
  if (!DatabaseSound(arguments[0], &problems)) {
    for (const QString& problem : problems) Tool::Fail(problem);
    return Tool::Fail(arguments[0] + QStringLiteral(" is not a sound Dorvanta database"));
  }
  Tool::Say(arguments[0] + QStringLiteral(": integrity check ok, tables as the program expects"));
  return 0;
}

}  // namespace Commands
