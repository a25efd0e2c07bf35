// dorvanta-db copy SOURCE DEST: a one-desk agency's SQLite file onto a
// PostgreSQL server.
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cstdio>

#include "data/DatabaseConf.h"
#include "data/ServerSchema.h"
#include "tools/Commands.h"
#include "tools/ServerSupport.h"
#include "tools/ToolSupport.h"

namespace Commands {

namespace {

// Copies the rows of a checked SQLite file into PostgreSQL through COPY, inside one server
// transaction. Copy parses the arguments and hands them to CopyToServer, which checks the file,
// lists texts too wide for the server, makes or compares the tables there, and then runs one
// Copier over ServerSchema::Tables(). That table list drives the width check, the SELECT and COPY
// statements and the trigger switches, so they agree on names and column order. The flag ok
// carries the first failure past the remaining steps to the ROLLBACK.
const char kUsage[] =
    "usage: dorvanta-db copy SOURCE DEST [--desks ROLE]\n"
    "  copies every subscriber, driver and service of the database file SOURCE\n"
    "  into the PostgreSQL database DEST (a connection string), keys kept, in\n"
    "  one transaction: on any failure DEST is left as it was. DEST is either\n"
    "  empty (the tables are made there as 'dorvanta-db create DEST' makes them,\n"
    "  the role ROLE, default dorvanta_desks, given the desks' rights) or holds\n"
    "  the program's empty tables. Each table's next key is set above every key\n"
    "  SOURCE ever gave. The rows of each table are counted on both sides.\n"
    "  SOURCE is only read, also while the program is using it.\n";

// A text as COPY's text format writes it; nullptr is NULL.
void AppendField(QByteArray* line, const unsigned char* text, int bytes) {
  // An empty text has a pointer and zero bytes: it adds nothing to the line and so stays distinct
  // from NULL.
  if (!text) {
    line->append("\\N");
    return;
  }
  // Tab separates fields and newline ends a row, so both must be escaped inside a text, as must
  // the backslash that starts an escape. Working byte by byte is sound for UTF-8, where the bytes
  // of a multibyte character are all 0x80 or above and cannot match one of these four.
  for (int i = 0; i < bytes; ++i) {
    switch (text[i]) {
      case '\\':
        line->append("\\\\");
        break;
      case '\t':
        line->append("\\t");
        break;
      case '\n':
        line->append("\\n");
        break;
      case '\r':
        line->append("\\r");
        break;
      default:
        line->append(char(text[i]));
    }
  }
}

// The flag as SQLite holds it (0 or 1; a text true or false) for COPY.
bool AppendFlag(QByteArray* line, sqlite3_stmt* row, int column) {
  // Read as a double so that a fraction counts as true: 0.5 gives t, where an integer read would
  // cut it to 0.
  if (sqlite3_column_type(row, column) == SQLITE_INTEGER ||
      sqlite3_column_type(row, column) == SQLITE_FLOAT) {
    line->append(sqlite3_column_double(row, column) != 0 ? 't' : 'f');
    return true;
  }
  // NULL comes back as a null pointer, which becomes an empty string and is refused below. " TRUE
  // " is accepted after trimming and lowering; a value held as the text "1" is not.
  const QString text =
      QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, column)))
          .trimmed()
          .toLower();
  if (text == QLatin1String("true") || text == QLatin1String("false")) {
    line->append(text == QLatin1String("true") ? 't' : 'f');
    return true;
  }
  // Nothing has been appended here; the caller must give up the row, since its line now lacks a
  // field.
  return false;
}

// The texts of the file wider than their columns on the server (which would
// refuse them), one line each ("Service 4: DriverName holds 21 characters,
// its column on the server 20"), every table read once; false with *error
// set when the file cannot be read.
bool TooWide(sqlite3* source, QStringList* lines, QString* error) {
  // Builds one SELECT per table that returns the key and the length of each limited column, for
  // just those rows where at least one length is over its limit.
  for (const ServerSchema::Table& table : ServerSchema::Tables()) {
    QStringList lengths, wider;
    for (const ServerSchema::Column& c : table.columns) {
      // Width 0 marks a column that Copier::Table sends as a flag, so it has no text length to
      // compare.
      if (c.width == 0) continue;
      lengths << QStringLiteral("length(%1)").arg(QLatin1String(c.name));
      wider << QStringLiteral("length(%1) > %2").arg(QLatin1String(c.name)).arg(c.width);
    }
    // SQLite's length() counts characters of a text, not bytes. For NULL it gives NULL, which does
    // not satisfy the comparison.
    const QByteArray select =
        QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 ORDER BY %1")
            .arg(QLatin1String(table.key), lengths.join(QStringLiteral(", ")),
                 QLatin1String(table.name), wider.join(QStringLiteral(" OR ")))
            .toUtf8();
    sqlite3_stmt* row = nullptr;
    if (sqlite3_prepare_v2(source, select.constData(), -1, &row, nullptr) != SQLITE_OK) {
      *error = QStringLiteral("cannot read %1: %2")
                   .arg(QLatin1String(table.name), QString::fromUtf8(sqlite3_errmsg(source)));
      return false;
    }
    while (sqlite3_step(row) == SQLITE_ROW) {
      // Result column 0 is the key, so lengths start at 1. The index advances only for columns
      // with a width, in step with the list built above.
      int field = 1;
      for (const ServerSchema::Column& c : table.columns) {
        if (c.width == 0) continue;
        const int length = sqlite3_column_int(row, field++);
        // Tested again per column because the row was selected when any one of its texts was too
        // wide; the others may fit.
        if (length > c.width)
          *lines << QStringLiteral("%1 %2: %3 holds %4 characters, its column on the server %5")
                        .arg(QLatin1String(table.name))
                        .arg(sqlite3_column_int64(row, 0))
                        .arg(QLatin1String(c.name))
                        .arg(length)
                        .arg(c.width);
      }
    }
    sqlite3_finalize(row);
  }
  return true;
}

// Copies tables one by one over two borrowed connections, which must outlive it. The caller opens
// and ends the transactions on both; after Table has returned false, the server's must be rolled
// back.
class Copier {
 public:
  Copier(sqlite3* source, Tool::Server& server, bool progress)
      : source_(source), server_(server), progress_(progress) {}

  // Copies one table; false with *error set.
  bool Table(const ServerSchema::Table& table, QString* error) {
    // The key comes first, then the columns in table order. The same list names the SELECT and the
    // COPY fields, so result column c belongs to table.columns[c - 1].
    QStringList columns{QLatin1String(table.key)};
    for (const ServerSchema::Column& c : table.columns) columns << QLatin1String(c.name);
    const QString names = columns.join(QStringLiteral(", "));
    // A failed count gives -1, which no number of rows read can equal, so the comparison after the
    // copy reports it.
    const qint64 total = Count(QStringLiteral("SELECT count(*) FROM %1").arg(table.name));

    sqlite3_stmt* row = nullptr;
    const QByteArray select = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                  .arg(names, QLatin1String(table.name), QLatin1String(table.key))
                                  .toUtf8();
    if (sqlite3_prepare_v2(source_, select.constData(), -1, &row, nullptr) != SQLITE_OK) {
      *error = QStringLiteral("cannot read %1: %2")
                   .arg(QLatin1String(table.name), QString::fromUtf8(sqlite3_errmsg(source_)));
      return false;
    }
    // The keys go in as they are: COPY writes the given values of an identity column.
    PGconn* db = server_.Handle();
    // Once this succeeds the connection is in COPY mode and takes no ordinary statement until End
    // has run.
    PGresult* begun = PQexec(
        db, QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table.name, names).toUtf8().constData());
    const bool started = PQresultStatus(begun) == PGRES_COPY_IN;
    PQclear(begun);
    bool ok = started;
    if (!started) *error = QString::fromUtf8(PQerrorMessage(db)).trimmed();
    QByteArray buffer;
    qint64 done = 0, highest = 0;
    QElapsedTimer shown;
    shown.start();
    int step = SQLITE_ROW;
    while (ok && (step = sqlite3_step(row)) == SQLITE_ROW) {
      const qint64 key = sqlite3_column_int64(row, 0);
      // Starting from 0 makes an empty table that has no recorded sequence restart at key 1.
      highest = std::max(highest, key);
      buffer.append(QByteArray::number(key));
      for (int c = 1; c < sqlite3_column_count(row); ++c) {
        buffer.append('\t');
        if (table.columns[size_t(c - 1)].width == 0) {
          if (!AppendFlag(&buffer, row, c)) {
            *error = QStringLiteral("%1 %2: %3 is neither true nor false")
                         .arg(QLatin1String(table.name))
                         .arg(key)
                         .arg(QLatin1String(table.columns[size_t(c - 1)].name));
            // The rest of this row is still appended, but the buffer is no longer sent: both calls
            // of Send below depend on ok, and the loop then ends.
            ok = false;
          }
          continue;
        }
        AppendField(&buffer, sqlite3_column_text(row, c), sqlite3_column_bytes(row, c));
      }
      buffer.append('\n');
      ++done;
      // Sends in pieces of at least 65536 bytes, measured after a whole row, which keeps memory
      // bounded without a call per row. What remains after the last row goes out with End.
      if (buffer.size() >= 1 << 16) ok = ok && Send(db, &buffer, error);
      if (progress_ && shown.elapsed() >= 200) {
        std::fprintf(stderr, "\r%s: %lld of %lld rows", table.name, done, total);
        std::fflush(stderr);
        shown.restart();
      }
    }
    // The loop also stops when ok turns false; testing ok first keeps that earlier message from
    // being replaced by one about reading.
    if (ok && step != SQLITE_DONE) {
      *error = QStringLiteral("cannot read %1: %2")
                   .arg(QLatin1String(table.name), QString::fromUtf8(sqlite3_errmsg(source_)));
      ok = false;
    }
    sqlite3_finalize(row);
    // End runs even after a failure, because the connection must leave COPY mode before the
    // caller's ROLLBACK can be executed.
    if (started) ok = End(db, ok && Send(db, &buffer, error), error) && ok;
    if (progress_) std::fprintf(stderr, "\r%s: %lld of %lld rows\n", table.name, done, total);
    if (!ok) {
      *error = QStringLiteral("table %1: %2").arg(QLatin1String(table.name), *error);
      return false;
    }

    // Counted on both sides.
    const QString copied = server_.Value(QStringLiteral("SELECT count(*) FROM %1").arg(table.name));
    // Three numbers must agree: rows counted beforehand, rows read and rows now on the server.
    if (copied != QString::number(done) || done != total) {
      *error = QStringLiteral("table %1: %2 rows in the file, %3 read, %4 on the server")
                   .arg(QLatin1String(table.name))
                   .arg(total)
                   .arg(done)
                   .arg(copied.isEmpty() ? server_.Error() : copied);
      return false;
    }
    // The next key: above every key the file ever gave, also those deleted since.
    const QByteArray name = table.name;
    sqlite3_stmt* sequence = nullptr;
    // SQLite has the table sqlite_sequence only once some table uses AUTOINCREMENT. Without it the
    // prepare fails, which is no error here: the highest copied key then decides.
    if (sqlite3_prepare_v2(source_, "SELECT seq FROM sqlite_sequence WHERE name = ?1", -1,
                           &sequence, nullptr) == SQLITE_OK) {
      // SQLITE_STATIC makes SQLite use the bytes in place, so name has to live until the statement
      // is finalized.
      sqlite3_bind_text(sequence, 1, name.constData(), int(name.size()), SQLITE_STATIC);
      // With copied keys up to 7 and a recorded seq of 9, because 8 and 9 were deleted, highest
      // becomes 9 and the server continues at 10.
      if (sqlite3_step(sequence) == SQLITE_ROW)
        highest = std::max(highest, sqlite3_column_int64(sequence, 0));
    }
    sqlite3_finalize(sequence);
    // RESTART, unlike setval, is undone with the transaction.
    if (!server_.Run(QStringLiteral("ALTER SEQUENCE %1 RESTART WITH %2")
                         .arg(ServerSchema::SequenceOf(table))
                         .arg(highest + 1))) {
      *error = QStringLiteral("table %1: %2").arg(QLatin1String(table.name), server_.Error());
      return false;
    }
    counts_ << QStringLiteral("%1: %2 rows").arg(QLatin1String(table.name)).arg(done);
    return true;
  }

  // One line per finished table, in copying order; meant to be shown only after the commit, since
  // a later failure undoes those rows.
  const QStringList& Counts() const { return counts_; }

 private:
  // Returns the first column of the first row, or -1 when the statement cannot be prepared or
  // gives no row.
  qint64 Count(const QString& sql) {
    sqlite3_stmt* s = nullptr;
    qint64 n = -1;
    if (sqlite3_prepare_v2(source_, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
  }

  // Success means libpq took the data, not that the server accepted the rows; a rejected row shows
  // up in End. The buffer is emptied either way, ready for the next rows.
  static bool Send(PGconn* db, QByteArray* buffer, QString* error) {
    if (buffer->isEmpty()) return true;
    const bool ok = PQputCopyData(db, buffer->constData(), int(buffer->size())) == 1;
    buffer->clear();
    if (!ok) *error = QString::fromUtf8(PQerrorMessage(db)).trimmed();
    return ok;
  }

  // Ends the COPY: completed when ok, else abandoned; the server's answer.
  static bool End(PGconn* db, bool ok, QString* error) {
    // A non-null message makes the server fail the COPY instead of completing it.
    PQputCopyEnd(db, ok ? nullptr : "the copy failed");
    bool completed = ok;
    // libpq requires results to be fetched until it returns null before the connection accepts
    // another command.
    while (PGresult* result = PQgetResult(db)) {
      if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        // After an abandoned COPY the server merely echoes the abort, so the message already in
        // *error, the real cause, is kept.
        if (ok) *error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        completed = false;
      }
      PQclear(result);
    }
    return completed;
  }

  sqlite3* source_;
  Tool::Server& server_;
  bool progress_;
  QStringList counts_;
};

}  // namespace

// Works from cheap refusals to server writes: DatabaseSound and TooWide only read the file, and
// tables are touched after both pass. SQLite's plain BEGIN takes no snapshot by itself; the SELECT
// run with it does, so counts and rows in Copier come from the same state even while the program
// writes.
int CopyToServer(const QString& source, const QString& conninfo, const QString& role,
                 const QString& shownAs) {
  const QString shown = shownAs.isEmpty() ? source : shownAs;
  const QString nothing = QStringLiteral("; nothing was copied");
  if (DatabaseConf::IsConnInfo(source))
    return Tool::Fail(QStringLiteral("SOURCE is a database file, not a server") + nothing);
  QStringList problems;
  if (!Commands::DatabaseSound(source, &problems)) {
    for (const QString& problem : problems) Tool::Fail(problem);
    return Tool::Fail(source + QStringLiteral(" is not a sound Dorvanta database") + nothing);
  }
  Tool::Server server(conninfo);
  if (!server.Ok()) return Tool::Fail(server.Error() + nothing);

  QString error;
  sqlite3* db = Tool::OpenToRead(source, &error);
  if (!db) return Tool::Fail(error + nothing);
  // Every text the server would refuse, named at once before anything is
  // written there (the server would stop at the first).
  QStringList wide;
  if (!TooWide(db, &wide, &error)) {
    sqlite3_close(db);
    return Tool::Fail(error + nothing);
  }
  if (!wide.isEmpty()) {
    sqlite3_close(db);
    for (const QString& line : wide) Tool::Fail(shown + QStringLiteral(": ") + line);
    // The parenthesis opened here is closed in the message below, as in "2 texts are wider than
    // their columns on the server (shorten them in the file first)".
    const QString what =
        wide.size() == 1
            ? QStringLiteral("a text is wider than its column on the server (shorten it")
            : QStringLiteral("%1 texts are wider than their columns on the server (shorten them")
                  .arg(wide.size());
    return Tool::Fail(QStringLiteral("cannot copy %1: %2 in the file first)").arg(shown, what) +
                      nothing);
  }
  // One read transaction: the three tables as of one moment.
  bool ok = sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_schema", nullptr, nullptr,
                         nullptr) == SQLITE_OK;
  if (!ok) error = QString::fromUtf8(sqlite3_errmsg(db));
  // Covers table creation, trigger switches, rows and sequence restarts alike, so one ROLLBACK
  // undoes them together.
  ok = ok && server.Run(QStringLiteral("BEGIN"));

  // An empty database gets the tables; one with them must hold no rows.
  QStringList relations;
  ok = ok && server.Relations(&relations);
  if (ok && relations.isEmpty()) {
    const bool roleExists =
        server.Value(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = $1"), {role}) ==
        QLatin1String("1");
    ok = ServerSchema::Create(server.Handle(), role, !roleExists, &error);
  } else if (ok) {
    QStringList differences;
    ok = ServerSchema::Differences(server.Handle(), QString(), &differences, &error);
    // A comparison that could not be made has set error itself; one that worked but found
    // differences needs its message built here.
    if (ok && !differences.isEmpty()) {
      error = QStringLiteral("it holds other tables than the program's: ") +
              differences.join(QStringLiteral("; "));
      ok = false;
    }
    // The inner LIMIT 1 lets the server stop at the first row, so the count is 0 or 1 however
    // large the table is.
    for (const ServerSchema::Table& table : ServerSchema::Tables())
      if (ok && server.Value(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 LIMIT 1) t")
                                 .arg(table.name)) != QLatin1String("0")) {
        error = QStringLiteral("its table %1 holds rows already").arg(table.name);
        ok = false;
      }
  }
  // No notice for each copied row: no desk can have read these tables yet.
  for (const ServerSchema::Table& table : ServerSchema::Tables())
    ok = ok && server.Run(QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER %2_changes")
                              .arg(table.name, QString::fromLatin1(table.name).toLower()));

  Copier copier(db, server, ::isatty(STDERR_FILENO));
  for (const ServerSchema::Table& table : ServerSchema::Tables())
    ok = ok && copier.Table(table, &error);
  // Switched on again before the commit, so the tables never become visible with their triggers
  // off.
  for (const ServerSchema::Table& table : ServerSchema::Tables())
    ok = ok && server.Run(QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER %2_changes")
                              .arg(table.name, QString::fromLatin1(table.name).toLower()));
  ok = ok && server.Run(QStringLiteral("COMMIT"));
  // Closing also ends the read transaction, which has nothing to commit.
  sqlite3_close(db);
  if (!ok) {
    // Steps made through server.Run leave error empty. Their message is fetched before ROLLBACK,
    // the next command on the same connection.
    if (error.isEmpty()) error = server.Error();
    server.Run(QStringLiteral("ROLLBACK"));
    return Tool::Fail(
        QStringLiteral("cannot copy %1 into %2: %3").arg(shown, server.Where(), error) + nothing);
  }
  for (const QString& count : copier.Counts()) Tool::Say(count);
  Tool::Say(QStringLiteral("copied %1 into %2").arg(shown, server.Where()));
  return 0;
}

// Checks the form of DEST here and leaves SOURCE to CopyToServer. No shownAs is passed, so
// messages name the file by its path.
int Copy(const QStringList& arguments) {
  if (Tool::AsksForHelp(arguments)) return Tool::Usage(kUsage, true);
  QStringList positional;
  QString role;
  if (!Tool::ServerArguments(arguments, 2, &positional, &role)) return Tool::Usage(kUsage, false);
  if (!DatabaseConf::IsConnInfo(positional[1]))
    return Tool::Fail(QStringLiteral("DEST must be a server's connection string (host=... "
                                     "dbname=..., service=... or postgresql://...), not %1")
                          .arg(positional[1]));
  return CopyToServer(positional[0], positional[1], role);
}

}  // namespace Commands
