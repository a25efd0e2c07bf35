// The program's tables on a PostgreSQL server, their change notices and the
// desks' rights.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>

#include "data/ServerSchema.h"
#include "tests/support/PgServer.h"

namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

Connection Connect(const QString& conninfo) {
  Connection db(PQconnectdb(conninfo.toUtf8().constData()), &PQfinish);
  // EXPECT rather than ASSERT, because ASSERT can be used only in functions that return nothing. A
  // failed connection is handed back too, and later calls on it report errors.
  EXPECT_EQ(PQstatus(db.get()), CONNECTION_OK) << PQerrorMessage(db.get());
  return db;
}

// Runs sql on db; "" when it succeeded, else the server's message.
QString Try(PGconn* db, const QString& sql) {
  // sql may hold several statements separated by semicolons. PQexec stops at the first that fails
  // and returns the last result, so one failure makes the whole text count as failed.
  std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(db, sql.toUtf8().constData()),
                                                       &PQclear);
  const ExecStatusType status = PQresultStatus(result.get());
  // Commands without rows end in COMMAND_OK and queries in TUPLES_OK, even with no rows; both are
  // success.
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK
             ? QString()
             : QString::fromUtf8(PQerrorMessage(db));
}

// The notices that have arrived on db, "channel payload" each.
QStringList Notices(PGconn* db) {
  QStringList notices;
  // PQnotifies does not read the socket itself; it hands out what has been read already. Input
  // that has arrived is therefore taken in first, without waiting for more.
  PQconsumeInput(db);
  while (PGnotify* n = PQnotifies(db)) {
    notices << QString::fromUtf8(n->relname) + ' ' + QString::fromUtf8(n->extra);
    // libpq allocates each notice and leaves it to the caller. Both names were copied into the
    // list before this frees them.
    PQfreemem(n);
  }
  return notices;
}

class ServerSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running());
    // Each test gets a database of its own, but roles belong to the whole server. A role made in
    // one test exists for the others, so the tests use different role names.
    conninfo_ = server_.NewDatabase();
  }
  void Create(const QString& role = QString(), bool createRole = false) {
    QString error;
    // A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_TRUE(ServerSchema::Create(conninfo_, role, createRole, &error)) << error.toStdString();
  }
  QStringList Differences(const QString& role = QString()) {
    Connection db = Connect(conninfo_);
    QStringList differences;
    QString error;
    // The check itself must succeed; what it finds wrong comes back in the list, so an empty list
    // means the tables match.
    EXPECT_TRUE(ServerSchema::Differences(db.get(), role, &differences, &error))
        << error.toStdString();
    return differences;
  }
  PgServer& server_ = PgServer::Shared();
  QString conninfo_;
};

TEST_F(ServerSchemaTest, TheProgramsQueriesRunOnTheTablesAsWritten) {
  Create();
  EXPECT_TRUE(Differences().isEmpty()) << Differences().join('\n').toStdString();
  Connection db = Connect(conninfo_);
  // Unquoted names, as the program's queries write them; the default flag.
  ASSERT_EQ(Try(db.get(),
                "INSERT INTO Driver (Name, HomeTel, Mobile, Address, Car, Date) "
                "VALUES ('رضا', '1', '2', 'تهران', 'پژو', '1388/10/04')"),
            "");
  // The flag was not given in the INSERT, so f is the column's default. Exec joins columns with a
  // bar and, as a later test shows, rows with line breaks.
  EXPECT_EQ(server_.Exec(conninfo_, "SELECT ID, Vaziyat FROM Driver WHERE Vaziyat=False"), "1|f");
  EXPECT_NE(Try(db.get(), "UPDATE Driver SET Vaziyat = NULL"), "");
  // Each text column is as wide as its box (a time as the earlier program's
  // clock wrote it): Persian letters count as one.
  const struct {
    const char* table;
    const char* column;
    int width;
  } widths[] = {
      {"Moshtarak", "Name", 20},     {"Moshtarak", "Tel", 20},
      {"Moshtarak", "Address", 80},  {"Driver", "Name", 20},
      {"Driver", "HomeTel", 20},     {"Driver", "Mobile", 20},
      {"Driver", "Address", 80},     {"Driver", "Car", 80},
      {"Driver", "Date", 10},        {"Service", "MoshtarakCode", 20},
      {"Service", "DriverName", 20}, {"Service", "ServiceDate", 10},
      {"Service", "GetTime", 20},    {"Service", "BackTime", 20},
  };
  for (const auto& w : widths) {
    // The two-argument arg fills %1 and %2 and leaves %3, which the next arg call replaces with
    // the text to try.
    const QString insert =
        QStringLiteral("INSERT INTO %1 (%2) VALUES ('%3')").arg(w.table, w.column);
    // U+0645 takes two bytes in UTF-8, so a 20-letter text is 40 bytes and fits varchar(20) only
    // because the width counts characters.
    EXPECT_EQ(Try(db.get(), insert.arg(QString(w.width, QChar(0x0645)))), "")
        << w.table << '.' << w.column;
    // One letter more must be refused. A space would not do for this, since PostgreSQL cuts
    // surplus trailing spaces without an error.
    EXPECT_TRUE(Try(db.get(), insert.arg(QString(w.width + 1, QChar(0x0645)))).contains("too long"))
        << w.table << '.' << w.column;
  }
}

TEST_F(ServerSchemaTest, KeysComeOnlyFromTheServerAndOnlyGrow) {
  Create();
  Connection db = Connect(conninfo_);
  ASSERT_EQ(Try(db.get(), "INSERT INTO Service (DriverName) VALUES ('a'), ('b'), ('c')"), "");
  // The highest key goes, so a server that took the maximum plus one would hand out 3 again. The
  // sequence moves on to 4, which gives 1, 2 and 4 below.
  ASSERT_EQ(Try(db.get(), "DELETE FROM Service WHERE ServiceID = 3"), "");
  ASSERT_EQ(Try(db.get(), "INSERT INTO Service (DriverName) VALUES ('d')"), "");
  EXPECT_EQ(server_.Exec(conninfo_, "SELECT ServiceID FROM Service ORDER BY 1"), "1\n2\n4");
  EXPECT_TRUE(
      Try(db.get(), "INSERT INTO Service (ServiceID) VALUES (10)").contains("GENERATED ALWAYS"));
  // An identity column that is GENERATED ALWAYS can be updated to DEFAULT and to nothing else.
  EXPECT_NE(Try(db.get(), "UPDATE Service SET ServiceID = 10"), "");
}

TEST_F(ServerSchemaTest, EveryCommittedChangeOfARowIsNoticedWithItsTableAndKey) {
  Create();
  Connection listener = Connect(conninfo_);
  // A session hears of changes committed after its LISTEN, so this comes before the first insert.
  ASSERT_EQ(Try(listener.get(), QStringLiteral("LISTEN ") + ServerSchema::kChannel), "");
  Connection desk = Connect(conninfo_);
  ASSERT_EQ(Try(desk.get(), "INSERT INTO Moshtarak (Name) VALUES ('x')"), "");
  ASSERT_EQ(Try(desk.get(), "INSERT INTO Driver (Name) VALUES ('y')"), "");
  // One transaction with three changed rows: its notices go out together at COMMIT, in the order
  // they were raised. PostgreSQL merges equal notices within a transaction, but these three differ
  // in table or key.
  ASSERT_EQ(Try(desk.get(),
                "BEGIN; INSERT INTO Service (DriverName) VALUES ('y'), ('y');"
                "UPDATE Driver SET Vaziyat = true WHERE ID = 1; COMMIT"),
            "");
  ASSERT_EQ(Try(desk.get(), "DELETE FROM Service WHERE ServiceID = 2"), "");
  // Rolled back: no notice.
  ASSERT_EQ(Try(desk.get(), "BEGIN; DELETE FROM Moshtarak; ROLLBACK"), "");
  // Try waits for the answers: the notices were sent before them.
  ASSERT_EQ(Try(listener.get(), "SELECT 1"), "");
  // In order: the two single inserts, the three changes of the transaction, then the delete, whose
  // notice carries the key of the removed row. Driver:1 comes twice because its insert and its
  // update were committed separately.
  EXPECT_EQ(Notices(listener.get()),
            QStringList({"dorvanta_changes Moshtarak:1", "dorvanta_changes Driver:1",
                         "dorvanta_changes Service:1", "dorvanta_changes Service:2",
                         "dorvanta_changes Driver:1", "dorvanta_changes Service:2"}));
}

TEST_F(ServerSchemaTest, ADatabaseWithTheTablesIsRefusedAndKeptAsItWas) {
  // PostgreSQL folds unquoted names to lower case, so this is the same table as the program's
  // Driver.
  server_.Exec(conninfo_, "CREATE TABLE driver (x int)");
  QString error;
  EXPECT_FALSE(ServerSchema::Create(conninfo_, "desks", true, &error));
  EXPECT_TRUE(error.contains("has the program's tables already (driver)")) << error.toStdString();
  // pg_class also lists indexes and sequences, so a single name shows that none of those was left
  // behind either.
  EXPECT_EQ(
      server_.Exec(conninfo_,
                   "SELECT relname FROM pg_class WHERE relnamespace = 'public'::regnamespace"),
      "driver");
  // The role was to be created in the same call, and roles outlive a database, so it is checked
  // apart from the tables.
  EXPECT_EQ(server_.Scalar(conninfo_, "SELECT count(*) FROM pg_roles WHERE rolname = 'desks'"),
            "0");
  // A failure half-way (a role that exists, to be created) leaves nothing either.
  const QString other = server_.NewDatabase();
  // The server's own user is called postgres, so creating that role must fail.
  EXPECT_FALSE(ServerSchema::Create(other, "postgres", true, &error));
  EXPECT_TRUE(error.contains("already exists")) << error.toStdString();
  EXPECT_EQ(server_.Scalar(other,
                           "SELECT count(*) FROM pg_class WHERE relnamespace = "
                           "'public'::regnamespace"),
            "0");
  // Functions are not in pg_class, so the trigger function needs its own look.
  EXPECT_EQ(server_.Scalar(other, "SELECT count(*) FROM pg_proc WHERE proname = 'dorvanta_notify'"),
            "0");
}

TEST_F(ServerSchemaTest, TheDesksRoleReadsAndWritesRowsAndNothingElse) {
  // The space in the name makes the role valid only where it is quoted, so any statement that
  // leaves the quotes out fails.
  Create("desks one", true);
  EXPECT_TRUE(Differences("desks one").isEmpty())
      << Differences("desks one").join('\n').toStdString();
  server_.Exec(conninfo_, "CREATE ROLE desk1 LOGIN IN ROLE \"desks one\"");
  // desk1 has no rights granted to it directly; what it may do comes from its membership. A user
  // given last in a conninfo replaces an earlier one.
  Connection desk = Connect(conninfo_ + " user=desk1");
  EXPECT_EQ(Try(desk.get(), "INSERT INTO Moshtarak (Name) VALUES ('x')"), "");
  // Inserting into an identity column needs no right on its sequence, so the desks can add rows
  // while setval below stays refused.
  EXPECT_EQ(Try(desk.get(), "INSERT INTO Service (MoshtarakCode) VALUES ('1')"), "");
  EXPECT_EQ(Try(desk.get(), "UPDATE Moshtarak SET Tel = '2'"), "");
  EXPECT_EQ(Try(desk.get(), "SELECT * FROM Driver"), "");
  EXPECT_EQ(Try(desk.get(), "DELETE FROM Service"), "");
  // Besides changes to the structure, these include two that would break the rules tested above: a
  // disabled trigger would silence the notices, and setval could bring old keys back.
  for (const char* refused :
       {"TRUNCATE Service", "DROP TABLE Driver", "ALTER TABLE Driver ADD COLUMN x int",
        "CREATE TABLE mine (x int)", "CREATE INDEX ON Moshtarak (Tel)",
        "ALTER TABLE Service DISABLE TRIGGER service_changes",
        "SELECT setval('moshtarak_id_seq', 1)"})
    EXPECT_NE(Try(desk.get(), refused), "") << refused;

  // One right too many has to be found as well as one missing. It gives a single difference, which
  // lists all the rights the role now has on the table.
  server_.Exec(conninfo_, "GRANT TRUNCATE ON Service TO \"desks one\"");
  const QStringList differences = Differences("desks one");
  ASSERT_EQ(differences.size(), 1);
  EXPECT_TRUE(differences[0].contains("service: DELETE, INSERT, SELECT, TRUNCATE, UPDATE"))
      << differences[0].toStdString();
  // A role that does not exist is reported as a difference; the check itself still succeeds.
  EXPECT_EQ(Differences("nobody here"), QStringList{"the role nobody here does not exist"});
}

TEST_F(ServerSchemaTest, AnExistingRoleIsGivenTheRights) {
  server_.Exec(conninfo_, "CREATE ROLE office LOGIN");
  Create("office", false);
  EXPECT_TRUE(Differences("office").isEmpty());
  // Create was told not to make the role, and the right to log in that it had before is still
  // there.
  EXPECT_EQ(server_.Scalar(conninfo_, "SELECT rolcanlogin FROM pg_roles WHERE rolname = 'office'"),
            "t");
}

TEST_F(ServerSchemaTest, DifferencesNameWhatChanged) {
  Create();
  // One change of each kind: an index, a width, a collation, a trigger, a table and a function
  // body. The function keeps its name, so it is found by its body alone.
  server_.Exec(conninfo_,
               "DROP INDEX servicedateindex; ALTER TABLE Moshtarak ALTER Tel TYPE varchar(10);"
               "ALTER TABLE Moshtarak ALTER Address TYPE varchar(80) COLLATE \"default\";"
               "ALTER TABLE Driver DISABLE TRIGGER driver_changes; CREATE TABLE extra (x int);"
               "CREATE OR REPLACE FUNCTION dorvanta_notify() RETURNS trigger LANGUAGE plpgsql "
               "AS $$BEGIN RETURN NULL; END$$");
  const QStringList differences = Differences();
  // A changed column shows up twice, as the expected form missing and the present form not part:
  // Tel went from 20 to 10. Address kept its width of 80 and differs only in having lost COLLATE
  // "C".
  for (const char* part :
       {"index servicedateindex ON service USING btree (servicedate) is missing",
        "column moshtarak.tel character varying(20) COLLATE \"C\" is missing",
        "column moshtarak.tel character varying(10) is not part",
        // Texts compared in the database's locale, not as the file compares them.
        "column moshtarak.address character varying(80) is not part",
        "trigger driver_changes AFTER INSERT OR DELETE OR UPDATE ON driver FOR EACH ROW EXECUTE "
        "FUNCTION dorvanta_notify('Driver', 'id') (disabled) is not part",
        "table extra is not part", "function dorvanta_notify() with another body is not part"})
    EXPECT_TRUE(differences.join('\n').contains(part)) << part << "\nin:\n"
                                                       << differences.join('\n').toStdString();
}

// A database in another encoding than UTF8 is refused before anything is
// made in it, and check names it: in SQL_ASCII a name of 20 Persian letters,
// as its box takes, is 40 bytes, too wide for its column; LATIN1 cannot hold
// Persian letters at all.
TEST_F(ServerSchemaTest, ADatabaseThatCannotHoldPersianTextsIsRefused) {
  for (const char* encoding : {"SQL_ASCII", "LATIN1"}) {
    // PostgreSQL lets a new database differ in encoding from its template only when that is
    // template0, and the C locale goes with any encoding. The fixture's conninfo_ is replaced so
    // that Differences looks at this database.
    conninfo_ = server_.NewDatabase(
        QStringLiteral("TEMPLATE template0 ENCODING '%1' LOCALE 'C'").arg(encoding));
    QString error;
    EXPECT_FALSE(ServerSchema::Create(conninfo_, {}, false, &error)) << encoding;
    EXPECT_TRUE(error.contains(QStringLiteral("encoding is %1").arg(encoding)) &&
                error.contains(QStringLiteral("createdb --encoding=UTF8")))
        << error.toStdString();
    EXPECT_EQ(server_.Scalar(conninfo_, "SELECT count(*) FROM pg_class WHERE relname = 'service'"),
              "0");
    // The same complaint has to come from the check of a database that was never set up.
    EXPECT_TRUE(Differences().join('\n').contains(QStringLiteral("encoding is %1").arg(encoding)))
        << encoding;
  }
  // In UTF8, the name as long as its box is stored whole.
  conninfo_ = server_.NewDatabase();
  Create();
  const QString name = QString(20, QChar(0x0639));
  // client_encoding tells the server how to read the bytes of the statement; the 20 letters are 40
  // bytes in UTF-8.
  server_.Exec(conninfo_, "SET client_encoding = 'UTF8'; INSERT INTO Moshtarak (Name) VALUES ('" +
                              name + "')");
  // Comparing the whole text, not its length, also catches letters changed on the way in or out.
  EXPECT_EQ(server_.Scalar(conninfo_, "SELECT Name FROM Moshtarak"), name);
}

}  // namespace
