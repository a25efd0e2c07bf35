/*
 * Builds, upgrades and checks the program's tables on a PostgreSQL server through libpq. The
 * column lists in Tables feed both the statements that Create runs and the lines that Differences
 * expects, so a changed column reaches the two together. Differences compares those expected lines
 * as text with what the server's catalogs print. Statements pass through Run one at a time, and
 * the first failure ends the work with the server's message in *error. Create and Upgrade on a
 * given connection leave BEGIN, COMMIT and ROLLBACK to the caller; the Create that takes a
 * conninfo does all three itself.
 */
#include "data/ServerSchema.h"

#include <libpq-fe.h>

#include <QRegularExpression>
#include <memory>

#include "data/Queries.h"

namespace ServerSchema {

namespace {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// For statements with no bound values and no rows wanted. The call is qualified because, inside
// this unnamed namespace, the plain name Run finds this function first and hides the one declared
// in the header.
bool Run(PGconn* db, const QString& sql, QString* error) {
  return ServerSchema::Run(db, sql, {}, nullptr, error);
}

// The spelling the server keeps for an unquoted name, needed wherever a name is compared with the
// catalogs: ServiceID becomes serviceid.
QString Folded(const char* name) { return QString::fromLatin1(name).toLower(); }

// The role's name is quoted, unlike the tables' names, so that its capitals and special characters
// survive: Desks comes back with its double quotes around it and is not folded to desks. The
// buffer belongs to libpq and is released with PQfreemem once its text is copied.
QString Quoted(PGconn* db, const QString& identifier) {
  const QByteArray utf8 = identifier.toUtf8();
  char* quoted = PQescapeIdentifier(db, utf8.constData(), size_t(utf8.size()));
  if (!quoted) return QString();
  const QString text = QString::fromUtf8(quoted);
  PQfreemem(quoted);
  return text;
}

// The function every table's trigger calls; its arguments are the table's
// name for the notice and its key column.
const char kNotifyBody[] =
    "\nDECLARE\n"
    "  changed jsonb;\n"
    "BEGIN\n"
    "  IF TG_OP = 'DELETE' THEN\n"
    "    changed := to_jsonb(OLD);\n"
    "  ELSE\n"
    "    changed := to_jsonb(NEW);\n"
    "  END IF;\n"
    "  PERFORM pg_notify('dorvanta_changes', TG_ARGV[0] || ':' || (changed ->> TG_ARGV[1]));\n"
    "  RETURN NULL;\n"
    "END\n";

// Gives service_changes for Service. CreateStatements and ExpectedShape both take the name from
// here, so the check looks for the trigger that was made.
QString TriggerOf(const Table& table) { return Folded(table.name) + QStringLiteral("_changes"); }

// Texts compare as the file compares them, character code by character code
// (SQLite's BINARY), whatever locale the server's database was made with: a
// query that orders, groups or compares texts gives the same rows in the
// same order on both engines.
QString ColumnType(const Column& column) {
  // A width of 20 gives varchar(20), which may be NULL; a width of 0 gives the flag, which may not
  // and starts as false.
  return column.width > 0 ? QStringLiteral("varchar(%1) COLLATE \"C\"").arg(column.width)
                          : QStringLiteral("boolean NOT NULL DEFAULT false");
}

// The order matters: tables come before the indexes and triggers on them, and the notice function
// before the triggers that name it. Each statement is an entry of its own because PQexecParams
// takes a single command per call.
QStringList CreateStatements() {
  QStringList statements;
  for (const Table& table : Tables()) {
    // GENERATED ALWAYS makes the server number the rows itself: an INSERT that gives its own key
    // is refused unless it says OVERRIDING SYSTEM VALUE. The sequence is named outright so that
    // the grants and the check can rely on SequenceOf.
    QStringList columns{QStringLiteral("%1 bigint GENERATED ALWAYS AS IDENTITY (SEQUENCE NAME %2) "
                                       "PRIMARY KEY")
                            .arg(QLatin1String(table.key), SequenceOf(table))};
    for (const Column& column : table.columns)
      columns << QLatin1String(column.name) + QLatin1Char(' ') + ColumnType(column);
    statements << QStringLiteral("CREATE TABLE %1 (%2)")
                      .arg(QLatin1String(table.name), columns.join(QStringLiteral(", ")));
  }
  // The day's sheet reads one date's trips among all of them.
  statements << QStringLiteral("CREATE INDEX ServiceDateIndex ON Service (ServiceDate)");
  // The same statements Upgrade runs, so a new database and an upgraded one get identical indexes.
  statements << CallerIdIndexes().values();
  // Dollar quoting lets the body keep its single quotes as they are. The server stores the text
  // between the $body$ marks unchanged, which is what allows ReadShape to compare it with
  // kNotifyBody.
  statements << QStringLiteral(
                    "CREATE FUNCTION dorvanta_notify() RETURNS trigger LANGUAGE plpgsql "
                    "AS $body$%1$body$")
                    .arg(QLatin1String(kNotifyBody));
  // Only the triggers call it.
  statements << QStringLiteral("REVOKE EXECUTE ON FUNCTION dorvanta_notify() FROM PUBLIC");
  // The first argument keeps the capitals for the notice, while the key is folded because to_jsonb
  // names the fields as the server holds the columns. For trip 123, the row's field serviceid
  // gives 123 and the payload is Service:123; looking up ServiceID would find nothing.
  for (const Table& table : Tables())
    statements << QStringLiteral(
                      "CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE ON %2 "
                      "FOR EACH ROW EXECUTE FUNCTION dorvanta_notify('%3', '%4')")
                      .arg(TriggerOf(table), QLatin1String(table.name), QLatin1String(table.name),
                           Folded(table.key));
  return statements;
}

// The shape Create makes, one line per object, as ReadShape reads it.
QStringList ExpectedShape() {
  // These lines must match the server's own printing to the letter, not the wording of
  // CreateStatements: varchar(20) is printed as character varying(20), and a trigger's events as
  // INSERT OR DELETE OR UPDATE. A change to CreateStatements outside the column lists needs its
  // counterpart here.
  QStringList lines;
  for (const Table& table : Tables()) {
    const QString name = Folded(table.name);
    lines << QStringLiteral("table %1").arg(name);
    lines << QStringLiteral("column %1.%2 bigint NOT NULL IDENTITY ALWAYS")
                 .arg(name, Folded(table.key));
    for (const Column& column : table.columns)
      lines << QStringLiteral("column %1.%2 %3")
                   .arg(
                       name, Folded(column.name),
                       column.width > 0
                           ? QStringLiteral("character varying(%1) COLLATE \"C\"").arg(column.width)
                           : QStringLiteral("boolean NOT NULL DEFAULT false"));
    lines << QStringLiteral("constraint %1: PRIMARY KEY (%2)").arg(name, Folded(table.key));
    // The server makes this index by itself for the primary key. ReadShape keeps the definition
    // from after the word INDEX, so the line starts with the index's name.
    lines << QStringLiteral("index %1_pkey ON %1 USING btree (%2)").arg(name, Folded(table.key));
    lines << QStringLiteral("sequence %1").arg(SequenceOf(table));
    lines << QStringLiteral(
                 "trigger %1 AFTER INSERT OR DELETE OR UPDATE ON %2 FOR EACH ROW "
                 "EXECUTE FUNCTION dorvanta_notify('%3', '%4')")
                 .arg(TriggerOf(table), name, QLatin1String(table.name), Folded(table.key));
  }
  lines << QStringLiteral("index servicedateindex ON service USING btree (servicedate)");
  // The server prints the telephone's expression with each text's type.
  QString digits = QStringLiteral("(tel)::text");
  // Picks the pairs of quoted texts out of DV_TEL_DIGITS, from left to right, and wraps the
  // expression built so far in one replace per pair, the leftmost ending innermost. A pair 'a','b'
  // turns (tel)::text into replace((tel)::text, 'a'::text, 'b'::text). The three texts go into one
  // arg call, so a percent sign in one of them is not taken for a place marker.
  static const QRegularExpression replaced(QStringLiteral(",'([^']*)','([^']*)'\\)"));
  for (auto match = replaced.globalMatch(QStringLiteral(DV_TEL_DIGITS)); match.hasNext();) {
    const QRegularExpressionMatch pair = match.next();
    digits = QStringLiteral("replace(%1, '%2'::text, '%3'::text)")
                 .arg(digits, pair.captured(1), pair.captured(2));
  }
  lines << QStringLiteral("index subscribertelindex ON moshtarak USING btree (%1)").arg(digits);
  lines << QStringLiteral(
      "index servicesubscriberindex ON service USING btree (moshtarakcode, serviceid)");
  lines << QStringLiteral("function dorvanta_notify() trigger plpgsql");
  lines.sort();
  return lines;
}

// What the current schema holds, in the lines of ExpectedShape. Names the
// server prints qualified lose the schema's name.
bool ReadShape(PGconn* db, QStringList* lines, QString* error) {
  // Limits the queries to the schema where unqualified CREATE statements put their objects; what
  // other schemas of the database hold does not count as a difference.
  const QString here = QStringLiteral("c.relnamespace = current_schema()::regnamespace");
  // An SQL expression that the server evaluates, not a finished name. In the schema public it
  // gives public. with its dot, so that ON public.service becomes ON service, as ExpectedShape
  // writes it.
  const QString unqualified = QStringLiteral("quote_ident(current_schema()) || '.'");
  const QStringList queries = {
      // Tables, sequences and other relations (indexes come below).
      QStringLiteral("SELECT CASE c.relkind WHEN 'r' THEN 'table ' WHEN 'S' THEN 'sequence ' "
                     "WHEN 'v' THEN 'view ' ELSE 'relation ' END || c.relname FROM pg_class c "
                     "WHERE %1 AND c.relkind NOT IN ('i', 'I')")
          .arg(here),
      QStringLiteral("SELECT 'column ' || c.relname || '.' || a.attname || ' ' || "
                     "format_type(a.atttypid, a.atttypmod) || "
                     "coalesce(' COLLATE ' || (SELECT quote_ident(l.collname) FROM pg_collation l "
                     "WHERE l.oid = a.attcollation AND l.collname <> 'default'), '') || "
                     "CASE WHEN a.attnotnull THEN ' NOT NULL' ELSE '' END || "
                     "coalesce(' DEFAULT ' || pg_get_expr(d.adbin, d.adrelid), '') || "
                     "CASE a.attidentity WHEN 'a' THEN ' IDENTITY ALWAYS' "
                     "WHEN 'd' THEN ' IDENTITY BY DEFAULT' ELSE '' END "
                     "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                     "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                     "WHERE %1 AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped")
          .arg(here),
      QStringLiteral("SELECT 'constraint ' || c.relname || ': ' || pg_get_constraintdef(k.oid) "
                     "FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid WHERE %1")
          .arg(here),
      QStringLiteral("SELECT 'index ' || replace(substring(pg_get_indexdef(i.indexrelid) "
                     "FROM 'INDEX (.*)$'), %2, '') FROM pg_index i "
                     "JOIN pg_class c ON c.oid = i.indrelid WHERE %1")
          .arg(here, unqualified),
      QStringLiteral("SELECT 'trigger ' || replace(substring(pg_get_triggerdef(t.oid) "
                     "FROM 'TRIGGER (.*)$'), %2, '') || "
                     "CASE t.tgenabled WHEN 'O' THEN '' ELSE ' (disabled)' END FROM pg_trigger t "
                     "JOIN pg_class c ON c.oid = t.tgrelid WHERE %1 AND NOT t.tgisinternal")
          .arg(here, unqualified),
      QStringLiteral("SELECT 'function ' || p.proname || '(' || "
                     "pg_get_function_identity_arguments(p.oid) || ') ' || "
                     "format_type(p.prorettype, NULL) || ' ' || l.lanname FROM pg_proc p "
                     "JOIN pg_language l ON l.oid = p.prolang "
                     "WHERE p.pronamespace = current_schema()::regnamespace"),
  };
  // Each query yields a single text column, so a row from Run is already a finished line, and Run
  // appends, so the results gather in one list.
  for (const QString& query : queries)
    if (!ServerSchema::Run(db, query, {}, lines, error)) return false;
  // The notice function's body as well: a changed one may send other notices.
  QStringList body;
  if (!ServerSchema::Run(
          db,
          QStringLiteral("SELECT prosrc FROM pg_proc WHERE proname = 'dorvanta_notify' AND "
                         "pronamespace = current_schema()::regnamespace"),
          {}, &body, error))
    return false;
  // An empty result means the function does not exist, which Differences reports through its
  // missing line. A body that differs adds a line ExpectedShape never has, so it is reported as
  // foreign to the program's database.
  if (!body.isEmpty() && body.first() != QLatin1String(kNotifyBody))
    *lines << QStringLiteral("function dorvanta_notify() with another body");
  lines->sort();
  return true;
}

}  // namespace

bool Run(PGconn* db, const QString& sql, const QStringList& parameters, QStringList* rows,
         QString* error) {
  // values owns the bytes that pointers merely refers to, so it has to stay alive and unchanged
  // until PQexecParams returns.
  std::vector<QByteArray> values;
  for (const QString& p : parameters) values.push_back(p.toUtf8());
  std::vector<const char*> pointers;
  for (const QByteArray& v : values) pointers.push_back(v.constData());
  // No types are given, so the server infers them from the statement, and no lengths, since values
  // sent as text end at their null byte. The final 0 asks for the results as text too. A null
  // QString is sent as an empty text, not as NULL.
  Result result(PQexecParams(db, sql.toUtf8().constData(), int(pointers.size()), nullptr,
                             pointers.data(), nullptr, nullptr, 0),
                &PQclear);
  // A command without rows ends in PGRES_COMMAND_OK, a query in PGRES_TUPLES_OK even when it finds
  // none. A null result reads as a fatal error, so it takes the failure path as well.
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    *error = QString::fromUtf8(PQerrorMessage(db)).trimmed();
    return false;
  }
  // Rows are added after those already in the list, which is not cleared first. A NULL comes out
  // as an empty text.
  if (rows)
    for (int r = 0; r < PQntuples(result.get()); ++r) {
      QStringList columns;
      for (int c = 0; c < PQnfields(result.get()); ++c)
        columns << QString::fromUtf8(PQgetvalue(result.get(), r, c));
      *rows << columns.join(QLatin1Char('|'));
    }
  return true;
}

// Built once, at the first call, and shared from then on. The order of the columns here is their
// order in the CREATE TABLE statement.
const std::vector<Table>& Tables() {
  static const std::vector<Table> tables = {
      {"Moshtarak", "ID", {{"Name", 20}, {"Tel", 20}, {"Address", 80}}},
      {"Driver",
       "ID",
       {{"Name", 20},
        {"HomeTel", 20},
        {"Mobile", 20},
        {"Address", 80},
        {"Car", 80},
        {"Date", 10},
        {"Vaziyat", 0}}},
      // MoshtarakCode holds a key's decimal digits: 19 at most, and a sign.
      // A time is typed in 5 characters, but the earlier program filled it
      // with the clock's time in the system's own format ("09:05:33 ق.ظ"),
      // and its trips come over whole.
      {"Service",
       "ServiceID",
       {{"MoshtarakCode", 20},
        {"DriverName", 20},
        {"ServiceDate", 10},
        {"GetTime", 20},
        {"BackTime", 20}}},
  };
  return tables;
}

QString SequenceOf(const Table& table) {
  return Folded(table.name) + QLatin1Char('_') + Folded(table.key) + QStringLiteral("_seq");
}

namespace {

// Why the database cannot hold the program's texts, or "": a database in
// another encoding than UTF8 cannot hold Persian letters (LATIN1), or counts
// a text's width in bytes (SQL_ASCII: a name of 20 Persian letters is 40
// bytes, too wide for its column).
bool WrongEncoding(PGconn* db, QString* wrong, QString* error) {
  QStringList encoding;
  if (!ServerSchema::Run(
          db,
          QStringLiteral("SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE datname = "
                         "current_database()"),
          {}, &encoding, error))
    return false;
  // No row at all gives an empty name, which counts as a wrong encoding. The return value tells
  // whether the question could be answered; the answer itself is in *wrong.
  const QString name = encoding.value(0);
  *wrong =
      name == QLatin1String("UTF8")
          ? QString()
          : QStringLiteral(
                "the database's encoding is %1, and the program's texts need UTF8 (make the "
                "database with createdb --encoding=UTF8 --locale=C.UTF-8 --template=template0)")
                .arg(name);
  return true;
}

}  // namespace

QMap<QString, QString> CallerIdIndexes() {
  // The keys are in lower case because Upgrade looks them up in pg_class. The telephone's
  // expression stands in a second pair of parentheses, which CREATE INDEX requires around an
  // expression that is not a plain column or function call.
  return {
      {QStringLiteral("subscribertelindex"),
       QStringLiteral("CREATE INDEX SubscriberTelIndex ON Moshtarak ((" DV_TEL_DIGITS "))")},
      // With the key after the subscriber, a subscriber's last trips are the
      // index's last entries of it, read backwards, nothing sorted.
      {QStringLiteral("servicesubscriberindex"),
       QStringLiteral("CREATE INDEX ServiceSubscriberIndex ON Service (MoshtarakCode, ServiceID)")},
  };
}

bool Create(PGconn* db, const QString& role, bool createRole, QString* error) {
  QString wrong;
  if (!WrongEncoding(db, &wrong, error)) return false;
  if (!wrong.isEmpty()) {
    *error = wrong;
    return false;
  }
  QStringList found;
  if (!Run(db,
           QStringLiteral("SELECT c.relname FROM pg_class c WHERE "
                          "c.relnamespace = current_schema()::regnamespace AND "
                          "c.relname IN ('moshtarak', 'driver', 'service') ORDER BY 1"),
           {}, &found, error))
    return false;
  // One name found is enough to refuse. The query does not filter by kind, so a view called driver
  // counts too. Looking first lets the message list the names, where CREATE TABLE would stop at
  // the first clash.
  if (!found.isEmpty()) {
    *error = QStringLiteral("the database has the program's tables already (%1)")
                 .arg(found.join(QStringLiteral(", ")));
    return false;
  }
  // After a failed statement the server rejects all others until the transaction is rolled back,
  // so there is no point in going on.
  for (const QString& statement : CreateStatements())
    if (!Run(db, statement, error)) return false;
  if (role.isEmpty()) return true;

  const QString quoted = Quoted(db, role);
  // Roles belong to the whole server and not to one database, yet CREATE ROLE obeys the
  // transaction: a rollback removes the role along with the tables.
  if (createRole && !Run(db, QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(quoted), error))
    return false;
  QStringList tables, sequences;
  for (const Table& table : Tables()) {
    tables << QLatin1String(table.name);
    sequences << SequenceOf(table);
  }
  // Differences compares the role's rights with exactly this set, so a right added or dropped here
  // must be changed in its wanted list too.
  return Run(db,
             QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON TABLE %1 TO %2")
                 .arg(tables.join(QStringLiteral(", ")), quoted),
             error) &&
         Run(db,
             QStringLiteral("GRANT USAGE ON SEQUENCE %1 TO %2")
                 .arg(sequences.join(QStringLiteral(", ")), quoted),
             error);
}

bool Upgrade(PGconn* db, QStringList* added, QString* error) {
  QStringList tables;
  if (!Run(db,
           QStringLiteral("SELECT count(*) FROM pg_class c WHERE c.relkind = 'r' AND "
                          "c.relnamespace = current_schema()::regnamespace AND "
                          "c.relname IN ('moshtarak', 'driver', 'service')"),
           {}, &tables, error))
    return false;
  // Run returns texts, so the count is compared as one. This comes before the lock, which would
  // fail on a missing table with the server's message in place of this one.
  if (tables.value(0) != QLatin1String("3")) {
    *error = QStringLiteral("the database is not the program's (it lacks its tables)");
    return false;
  }
  // Taken first: two upgrades at once make each index once.
  if (!Run(db, QStringLiteral("LOCK TABLE Moshtarak, Service IN SHARE ROW EXCLUSIVE MODE"), error))
    return false;
  // The lock lasts until the caller's transaction ends. Until then other connections can read both
  // tables but their inserts, updates and deletes wait, so an upgrade of a large table holds up
  // the desks' writing.
  const QMap<QString, QString> indexes = CallerIdIndexes();
  for (auto index = indexes.cbegin(); index != indexes.cend(); ++index) {
    // A fresh list for each index: as Run appends, a row left from one index would make the next
    // look present, and it would be skipped.
    QStringList found;
    if (!Run(db,
             QStringLiteral("SELECT 1 FROM pg_class c WHERE c.relname = $1 AND "
                            "c.relnamespace = current_schema()::regnamespace"),
             {index.key()}, &found, error))
      return false;
    if (!found.isEmpty()) continue;
    if (!Run(db, index.value(), error)) return false;
    *added << index.key();
  }
  return true;
}

bool Create(const QString& conninfo, const QString& role, bool createRole, QString* error) {
  // PQconnectdb hands back a connection object even when connecting fails. The message is read
  // from it, and it still has to go through PQfinish, which the pointer's deleter sees to on each
  // return.
  std::unique_ptr<PGconn, decltype(&PQfinish)> db(PQconnectdb(conninfo.toUtf8().constData()),
                                                  &PQfinish);
  if (PQstatus(db.get()) != CONNECTION_OK) {
    *error = QString::fromUtf8(PQerrorMessage(db.get())).trimmed();
    return false;
  }
  if (!Run(db.get(), QStringLiteral("BEGIN"), error)) return false;
  // The COMMIT is part of the condition because it can fail as well, and then the function must
  // not report success.
  if (Create(db.get(), role, createRole, error) && Run(db.get(), QStringLiteral("COMMIT"), error))
    return true;
  // The rollback gets an error text of its own, so that *error keeps the cause of the failure. If
  // the connection is lost and ROLLBACK fails too, the server drops the open transaction by
  // itself.
  QString ignored;
  Run(db.get(), QStringLiteral("ROLLBACK"), &ignored);
  return false;
}

bool Differences(PGconn* db, const QString& role, QStringList* differences, QString* error) {
  QString wrong;
  if (!WrongEncoding(db, &wrong, error)) return false;
  // A wrong encoding is a finding, not a failure to read, so the comparison goes on and the caller
  // gets the full list.
  if (!wrong.isEmpty()) *differences << wrong;
  QStringList found;
  if (!ReadShape(db, &found, error)) return false;
  const QStringList expected = ExpectedShape();
  // Compared in both directions, so a changed object shows up twice. If driver.name were 30 wide,
  // the line with character varying(20) would be missing and the one with character varying(30)
  // would not be part of the program's database.
  for (const QString& line : expected)
    if (!found.contains(line)) *differences << line + QStringLiteral(" is missing");
  for (const QString& line : found)
    if (!expected.contains(line))
      *differences << line + QStringLiteral(" is not part of the program's database");
  if (role.isEmpty()) return true;

  // The rights granted to the role itself on this schema's tables and
  // sequences (not those it has through PUBLIC or another role).
  QStringList exists;
  if (!Run(db, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = $1"), {role}, &exists, error))
    return false;
  // Without the role there are no rights to compare. The result is still true, since the question
  // was answered.
  if (exists.isEmpty()) {
    *differences << QStringLiteral("the role %1 does not exist").arg(role);
    return true;
  }
  QStringList rights;
  // aclexplode gives one row per right granted, and string_agg joins them in alphabetical order,
  // e.g. service: DELETE, INSERT, SELECT, UPDATE. A table or sequence on which nothing was granted
  // gives no line.
  if (!Run(db,
           QStringLiteral("SELECT c.relname || ': ' || string_agg(a.privilege_type, ', ' ORDER BY "
                          "a.privilege_type) FROM pg_class c, aclexplode(c.relacl) a "
                          "WHERE c.relnamespace = current_schema()::regnamespace "
                          "AND a.grantee = (SELECT oid FROM pg_roles WHERE rolname = $1) "
                          "GROUP BY c.relname"),
           {role}, &rights, error))
    return false;
  // Sorted here, like wanted below, so that the comparison does not depend on the order in which
  // the server returns the groups.
  rights.sort();
  QStringList wanted;
  for (const Table& table : Tables()) {
    wanted << Folded(table.name) + QStringLiteral(": DELETE, INSERT, SELECT, UPDATE");
    wanted << SequenceOf(table) + QStringLiteral(": USAGE");
  }
  wanted.sort();
  // The lists are compared whole, so a right too many, a right too few or a right on some other
  // relation each lead to this one entry, which shows both lists.
  if (rights != wanted)
    *differences << QStringLiteral("the role %1 has the rights (%2), expected (%3)")
                        .arg(role, rights.join(QStringLiteral("; ")),
                             wanted.join(QStringLiteral("; ")));
  return true;
}

}  // namespace ServerSchema
