// The private PostgreSQL server the tests of the server engine and of the
// tools start for themselves.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "tests/support/PgServer.h"

namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

// PQconnectdb returns a handle even when connecting failed, so callers look at PQstatus before
// they use it. The deleter closes the connection when the handle leaves its scope.
Connection Connect(const QString& conninfo) {
  return Connection(PQconnectdb(conninfo.toUtf8().constData()), &PQfinish);
}

// The first value of a query on an open connection, or "" on an error.
QString Value(PGconn* db, const char* sql) {
  // PQexec may return null; PQresultStatus reads that as a fatal error, so it needs no test of its
  // own.
  std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(db, sql), &PQclear);
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) < 1)
    return QString();
  // PQgetvalue gives an empty text for an SQL NULL as well, and its memory belongs to the result,
  // so the text is copied before PQclear runs.
  return QString::fromUtf8(PQgetvalue(result.get(), 0, 0));
}

TEST(PgServer, AnswersThroughLibpqOnItsSocketOnly) {
  PgServer& server = PgServer::Shared();
  ASSERT_TRUE(server.Running());
  Connection db = Connect(server.ConnInfo());
  ASSERT_EQ(PQstatus(db.get()), CONNECTION_OK) << PQerrorMessage(db.get());
  // The number is major * 10000 + minor, so 150004 / 10000 gives 15 whatever the minor release.
  EXPECT_EQ(PQserverVersion(db.get()) / 10000, 15);
  EXPECT_EQ(Value(db.get(), "SELECT current_user"), "postgres");
  EXPECT_EQ(Value(db.get(), "SELECT 6 * 7"), "42");
  EXPECT_EQ(Value(db.get(), "SHOW listen_addresses"), "");
  EXPECT_EQ(Value(db.get(), "SHOW unix_socket_directories"), server.Folder());
  EXPECT_EQ(Value(db.get(), "SHOW fsync"), "off");
  EXPECT_EQ(Value(db.get(), "SHOW server_encoding"), "UTF8");
  // Never as root: the server's own process belongs to another account then.
  const QString pid = Value(db.get(), "SELECT pg_backend_pid()");
  QFile status("/proc/" + pid + "/status");
  ASSERT_TRUE(status.open(QIODevice::ReadOnly));
  const QByteArray text = status.readAll();
  // The first number after "Uid:" is the real user id. The newline before it ties the match to the
  // start of a line, and the tab after it ends the number.
  EXPECT_FALSE(text.contains("\nUid:\t0\t")) << text.constData();
}

TEST(PgServer, NewDatabasesAreEmptyAndApart) {
  PgServer& server = PgServer::Shared();
  const QString first = server.NewDatabase();
  const QString second = server.NewDatabase();
  EXPECT_NE(first, second);
  server.Exec(first, "CREATE TABLE t (x int); INSERT INTO t VALUES (1)");
  EXPECT_EQ(server.Scalar(first, "SELECT count(*) FROM t"), "1");
  // pg_tables lists the system catalogs too, so the count is kept to the schema new tables go to.
  EXPECT_EQ(server.Scalar(second, "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"),
            "0");
}

TEST(PgServer, StopsAndStartsAgainWithItsData) {
  // A server of its own: stopping or crashing the shared one would cut off the other tests.
  PgServer server;
  const QString conninfo = server.NewDatabase();
  server.Exec(conninfo, "CREATE TABLE t (x int); INSERT INTO t VALUES (7)");
  Connection open = Connect(conninfo);
  ASSERT_EQ(PQstatus(open.get()), CONNECTION_OK);

  server.Stop();
  EXPECT_FALSE(server.Running());
  EXPECT_EQ(PQping(conninfo.toUtf8().constData()), PQPING_NO_RESPONSE);
  EXPECT_EQ(Value(open.get(), "SELECT 1"), "");  // the open connection is gone

  server.Start();
  ASSERT_TRUE(server.Running());
  // The conninfo from before the stop is used again, so a restart has to keep the address and the
  // database name.
  EXPECT_EQ(server.Scalar(conninfo, "SELECT x FROM t"), "7");

  // A crash loses nothing committed either.
  server.Exec(conninfo, "INSERT INTO t VALUES (8)");
  server.Crash();
  EXPECT_FALSE(server.Running());
  server.Start();
  // ORDER BY inside the aggregate fixes the order, so the text does not depend on how the rows lie
  // in the table after recovery.
  EXPECT_EQ(server.Scalar(conninfo, "SELECT string_agg(x::text, ',' ORDER BY x) FROM t"), "7,8");
}

TEST(PgServer, DropsConnectionsAsANetworkDoes) {
  PgServer& server = PgServer::Shared();
  const QString conninfo = server.NewDatabase();
  Connection open = Connect(conninfo);
  // Shows that the connection worked before the drop; otherwise the failed query below would prove
  // nothing.
  ASSERT_EQ(Value(open.get(), "SELECT 1"), "1");
  server.DropConnections();
  EXPECT_EQ(Value(open.get(), "SELECT 1"), "");
  // libpq learns of a lost connection when it next uses the socket, so this check must follow the
  // failed query.
  EXPECT_EQ(PQstatus(open.get()), CONNECTION_BAD);
  EXPECT_TRUE(server.Running());
  EXPECT_EQ(server.Scalar(conninfo, "SELECT 1"), "1");
}

TEST(PgServer, ListensOnALoopbackPortWhenAsked) {
  PgServer server(PgServer::Options{.tcp = true});
  ASSERT_TRUE(server.Running());
  EXPECT_GT(server.Port(), 0);
  Connection db = Connect(server.TcpConnInfo());
  ASSERT_EQ(PQstatus(db.get()), CONNECTION_OK) << PQerrorMessage(db.get());
  // inet_server_addr() is NULL on a Unix socket, so an address proves that TCP was used. The cast
  // to text adds the /32 mask.
  EXPECT_EQ(Value(db.get(), "SELECT inet_server_addr()::text"), "127.0.0.1/32");
}

TEST(PgServer, RemovesTheFoldersOfTestsThatEndedWithoutIt) {
  // A test process that is gone, one that still runs (this one), and a
  // folder of no test of these.
  QProcess ended;
  ended.start("true");
  ASSERT_TRUE(ended.waitForFinished());
  // processId() is 0 when the QProcess runs nothing, as after the wait above; 999999 is written
  // then.
  const qint64 gone = ended.processId() ? ended.processId() : 999999;
  auto folder = [](const QByteArray& owner) {
    QTemporaryDir dir(QDir::tempPath() + "/dorvanta-pg-XXXXXX");
    // The folder has to outlive this lambda, or the destructor of dir would delete it before the
    // server could find it.
    dir.setAutoRemove(false);
    EXPECT_TRUE(QDir(dir.path()).mkpath("data/base"));
    // With an empty owner no owner.pid is written, which makes the folder of unknown origin.
    if (!owner.isEmpty()) {
      QFile file(dir.filePath("owner.pid"));
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(owner);
    }
    return dir.path();
  };
  const QString left = folder(QByteArray::number(gone));
  const QString running = folder(QByteArray::number(QCoreApplication::applicationPid()));
  const QString unknown = folder(QByteArray());
  {
    PgServer server;
    EXPECT_TRUE(server.Running());
  }
  EXPECT_FALSE(QFileInfo::exists(left));
  EXPECT_TRUE(QFileInfo::exists(running));
  EXPECT_TRUE(QFileInfo::exists(unknown));
  // The two folders the server must leave alone are removed by hand.
  QDir(running).removeRecursively();
  QDir(unknown).removeRecursively();
}

}  // namespace
