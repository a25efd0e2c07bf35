// The data layer on a server that goes away under it: the next action after
// the server is back reconnects by itself, and a COMMIT whose answer is lost
// is found committed or not, never written twice.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "data/Database.h"
#include "data/Queries.h"
#include "data/RecordSource.h"
#include "data/ServerSchema.h"
#include "tests/support/CommitCutter.h"
#include "tests/support/PgServer.h"

namespace {

QString Schema(PgServer& server, QString* name) {
  *name = server.NewDatabaseName();
  QString error;
  EXPECT_TRUE(ServerSchema::Create(server.ConnInfo(*name), {}, false, &error))
      << error.toStdString();
  return server.ConnInfo(*name);
}

TEST(Server, TheNextActionAfterTheServerIsBackReconnectsByItself) {
  PgServer server;
  ASSERT_TRUE(server.Running());
  QString name;
  const QString conninfo = Schema(server, &name);
  server.Exec(conninfo, QStringLiteral("INSERT INTO Moshtarak (Name) VALUES ('a')"));
  Connection connection;
  RecordSource source(connection);
  source.SetConnectionString(Connection::ServerConnectionText(conninfo));
  source.SetRecordSource(Queries::Subscribers);
  ASSERT_TRUE(source.Refresh());
  ASSERT_EQ(source.RecordCount(), 1);

  for (const bool crash : {false, true}) {
    // What the dispatcher typed before the server went away.
    ASSERT_TRUE(source.AddNew());
    source.SetField(QStringLiteral("Name"), QStringLiteral("b"));
    crash ? server.Crash() : server.Stop();
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(source.Update()) << crash;
    EXPECT_FALSE(Connection::UnreachableServer().isEmpty());
    EXPECT_TRUE(source.IsNewRow());
    EXPECT_EQ(source.Field(QStringLiteral("Name")), QStringLiteral("b"));
    EXPECT_LT(waited.elapsed(), 6000);

    server.Start();
    ASSERT_TRUE(server.Running());
    // The same write goes through, once.
    EXPECT_TRUE(source.Update()) << crash;
    EXPECT_TRUE(Connection::UnreachableServer().isEmpty());
    ASSERT_TRUE(source.Refresh()) << crash;
    EXPECT_EQ(server.Scalar(conninfo, QStringLiteral("SELECT count(*) FROM Moshtarak")),
              QString::number(crash ? 3 : 2));
    EXPECT_EQ(source.RecordCount(), crash ? 3 : 2);

    // A read while it is away fails; the next one after it is back reads.
    crash ? server.Crash() : server.Stop();
    EXPECT_FALSE(source.Refresh()) << crash;
    EXPECT_EQ(source.LastFailure(), DbFailure::Unavailable);
    server.Start();
    ASSERT_TRUE(source.Refresh()) << crash;
    EXPECT_EQ(source.RecordCount(), crash ? 3 : 2);
  }
  // Connections closed by the server (a dropped network) are made again too.
  server.DropConnections(name);
  EXPECT_TRUE(source.Refresh());
  EXPECT_TRUE(source.Transaction([&] {
    return source.AddNew() && source.SetField(QStringLiteral("Name"), QStringLiteral("c")) &&
           source.Update();
  }));
  EXPECT_EQ(server.Scalar(conninfo, QStringLiteral("SELECT count(*) FROM Moshtarak")),
            QStringLiteral("4"));
}

// The group's COMMIT is cut off: before the server had it (not written), or
// after the server answered (written): the group reports what happened, and
// the row is there once or not at all.
TEST(Server, ACommitCutOffIsFoundCommittedOrNot) {
  PgServer server(PgServer::Options{.tcp = true});
  ASSERT_TRUE(server.Running());
  QString name;
  const QString conninfo = Schema(server, &name);
  CommitCutter cutter(server.Port());
  const QString relayed =
      QStringLiteral("host=127.0.0.1 port=%1 user=postgres dbname=%2").arg(cutter.Port()).arg(name);
  struct Case {
    const char* name;
    CommitCutter::Cut cut;
    bool written;
  } cases[] = {
      {"cut before the server has the COMMIT", CommitCutter::Cut::BeforeCommit, false},
      {"cut after the server answered the COMMIT", CommitCutter::Cut::AfterCommit, true},
  };
  int rows = 0;
  for (const Case& c : cases) {
    Connection connection;
    RecordSource drivers(connection), services(connection);
    drivers.SetConnectionString(Connection::ServerConnectionText(relayed));
    services.SetConnectionString(Connection::ServerConnectionText(relayed));
    drivers.SetRecordSource(Queries::Drivers);
    services.SetRecordSource(Queries::Services);
    ASSERT_TRUE(drivers.Refresh());
    ASSERT_TRUE(services.Refresh());
    const bool committed = connection.Transaction([&] {
      EXPECT_TRUE(drivers.AddNew());
      drivers.SetField(QStringLiteral("Name"), QStringLiteral("حسن"));
      drivers.SetField(QStringLiteral("Vaziyat"), true);
      EXPECT_TRUE(drivers.Update());
      EXPECT_TRUE(services.AddNew());
      services.SetField(QStringLiteral("DriverName"), QStringLiteral("حسن"));
      EXPECT_TRUE(services.Update());
      cutter.Arm(c.cut);
      return true;
    });
    EXPECT_TRUE(cutter.Cutted()) << c.name;
    EXPECT_EQ(committed, c.written) << c.name;
    EXPECT_FALSE(connection.OutcomeUnknown()) << c.name;
    rows += c.written ? 1 : 0;
    EXPECT_EQ(server.Scalar(conninfo, QStringLiteral("SELECT count(*) FROM Service")),
              QString::number(rows))
        << c.name;
    EXPECT_EQ(server.Scalar(conninfo, QStringLiteral("SELECT count(*) FROM Driver")),
              QString::number(rows))
        << c.name;
    // Not written: the record sources are as before the group, and the same
    // action then writes it once.
    if (!c.written) {
      EXPECT_TRUE(services.IsNewRow()) << c.name;
      EXPECT_TRUE(connection.Transaction([&] { return drivers.Update() && services.Update(); }))
          << c.name;
      ++rows;
      EXPECT_EQ(server.Scalar(conninfo, QStringLiteral("SELECT count(*) FROM Service")),
                QString::number(rows));
    }
  }
}

}  // namespace
