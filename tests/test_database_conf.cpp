// database.conf: which database the program opens.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "data/DatabaseConf.h"

namespace {

using DatabaseConf::Choice;

struct ConfCase {
  const char* name;
  const char* text;  // the file's bytes
  Choice::Kind kind;
  const char* where;  // kServer: the display text
  const char* error;  // kInvalid: a part of the message
};

// "secret" stands for a password: it must never show in a message.
const ConfCase kConfCases[] = {
    {"Service", "service=dorvanta\n", Choice::kServer, "service=dorvanta", ""},
    {"KeyValue", "host=db.office.lan port=5433 dbname=dorvanta user=desk sslmode=verify-full",
     Choice::kServer, "host=db.office.lan port=5433 dbname=dorvanta", ""},
    {"Uri", "postgresql://desk@db.office.lan/dorvanta?sslmode=verify-full", Choice::kServer,
     "host=db.office.lan dbname=dorvanta", ""},
    {"ShortUri", "postgres://db.office.lan:5433/dorvanta", Choice::kServer,
     "host=db.office.lan port=5433 dbname=dorvanta", ""},
    {"HostAddress", "hostaddr=192.168.1.10 dbname=dorvanta", Choice::kServer,
     "hostaddr=192.168.1.10 dbname=dorvanta", ""},
    {"Defaults", "user=desk", Choice::kServer, "", ""},
    {"CommentsBlanksCrlfBom",
     "\xEF\xBB\xBF# the agency's server\r\n\r\n  host=srv dbname=dorvanta  \r\n# end\r\n",
     Choice::kServer, "host=srv dbname=dorvanta", ""},
    {"PersianDatabaseName", "host=srv dbname='دفتر مرکزی'", Choice::kServer,
     "host=srv dbname=دفتر مرکزی", ""},
    {"PasswordKey", "host=srv dbname=dorvanta password=secret", Choice::kInvalid, "",
     "holds a password"},
    {"QuotedPassword", "host=srv password = 'se cret' dbname=d", Choice::kInvalid, "",
     "holds a password"},
    {"EmptyPassword", "host=srv password=''", Choice::kInvalid, "", "holds a password"},
    {"UriPassword", "postgresql://desk:secret@srv/dorvanta", Choice::kInvalid, "",
     "holds a password"},
    {"UriPasswordParameter", "postgresql://srv/dorvanta?password=secret", Choice::kInvalid, "",
     "holds a password"},
    {"UnknownKey", "host=srv colour=blue", Choice::kInvalid, "", "colour"},
    {"MissingEquals", "host srv", Choice::kInvalid, "", "not a valid connection string"},
    {"Unterminated", "host='srv", Choice::kInvalid, "", "not a valid connection string"},
    // libpq quotes the whole URI in this message: the password must not follow.
    {"BadUriWithPassword", "postgresql://desk:secret@[::1/dorvanta", Choice::kInvalid, "",
     "not a valid connection string"},
    {"BadPercentInPassword", "postgresql://desk:secret%zz@srv/d", Choice::kInvalid, "",
     "not a valid connection string"},
    {"Empty", "", Choice::kInvalid, "", "holds no connection string"},
    {"OnlyComments", "# service=dorvanta\n\n", Choice::kInvalid, "", "holds no connection string"},
    {"TwoLines", "host=a dbname=x\nhost=b dbname=y\n", Choice::kInvalid, "", "holds 2 lines"},
};

class ConfFile : public ::testing::TestWithParam<ConfCase> {
 protected:
  QTemporaryDir dir_;
  QString Path() const { return dir_.filePath(DatabaseConf::kFileName); }
  void Write(const QByteArray& bytes) {
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
};

TEST_P(ConfFile, ReadsAsExpected) {
  const ConfCase& c = GetParam();
  Write(c.text);
  const Choice choice = DatabaseConf::Read(Path());
  EXPECT_EQ(choice.kind, c.kind) << choice.error.toStdString();
  if (c.kind == Choice::kServer) {
    EXPECT_EQ(choice.where, QString::fromUtf8(c.where));
    EXPECT_FALSE(choice.conninfo.isEmpty());
    EXPECT_TRUE(choice.error.isEmpty());
  } else {
    EXPECT_TRUE(choice.error.contains(QString::fromUtf8(c.error))) << choice.error.toStdString();
    EXPECT_TRUE(choice.error.contains(Path())) << choice.error.toStdString();
    EXPECT_TRUE(choice.conninfo.isEmpty());
  }
  EXPECT_FALSE(choice.error.contains("secret")) << choice.error.toStdString();
  EXPECT_FALSE(choice.where.contains("secret")) << choice.where.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfFile, ::testing::ValuesIn(kConfCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DatabaseConf, TheConnectionStringIsTheFilesOneLineAsWritten) {
  QTemporaryDir dir;
  QFile file(dir.filePath("database.conf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("# the server\r\n   host=srv dbname='my db'   \r\n");
  file.close();
  EXPECT_EQ(DatabaseConf::Read(file.fileName()).conninfo, "host=srv dbname='my db'");
}

TEST(DatabaseConf, NoFileOrADanglingLinkIsTheSqliteFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("database.conf");
  EXPECT_EQ(DatabaseConf::Read(path).kind, Choice::kSqlite);
  // The package's link to /etc/dorvanta/database.conf before the file is made.
  ASSERT_TRUE(QFile::link(dir.filePath("etc/database.conf"), path));
  const Choice dangling = DatabaseConf::Read(path);
  EXPECT_EQ(dangling.kind, Choice::kSqlite);
  EXPECT_TRUE(dangling.error.isEmpty());
  // Once the file is made, the link leads to it.
  ASSERT_TRUE(QDir(dir.path()).mkdir("etc"));
  QFile target(dir.filePath("etc/database.conf"));
  ASSERT_TRUE(target.open(QIODevice::WriteOnly));
  target.write("service=dorvanta\n");
  target.close();
  EXPECT_EQ(DatabaseConf::Read(path).kind, Choice::kServer);
  // A refusal names the file itself, not the link.
  ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
  target.write("service=dorvanta password=secret\n");
  target.close();
  const Choice refused = DatabaseConf::Read(path);
  EXPECT_EQ(refused.kind, Choice::kInvalid);
  EXPECT_TRUE(refused.error.startsWith(
      QFileInfo(dir.filePath("etc/database.conf")).canonicalFilePath() + " holds a password"))
      << refused.error.toStdString();
}

TEST(DatabaseConf, AFolderOrAHugeFileIsRefused) {
  QTemporaryDir dir;
  const QString path = dir.filePath("database.conf");
  ASSERT_TRUE(QDir(dir.path()).mkdir("database.conf"));
  Choice folder = DatabaseConf::Read(path);
  EXPECT_EQ(folder.kind, Choice::kInvalid);
  EXPECT_TRUE(folder.error.contains("folder")) << folder.error.toStdString();

  const QString huge = dir.filePath("huge.conf");
  QFile file(huge);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(100 * 1024, '#'));
  file.close();
  EXPECT_EQ(DatabaseConf::Read(huge).kind, Choice::kInvalid);
}

TEST(DatabaseConf, ParseChecksACommandLineString) {
  const Choice good = DatabaseConf::Parse("  host=srv dbname=dorvanta ");
  EXPECT_EQ(good.kind, Choice::kServer);
  EXPECT_EQ(good.conninfo, "host=srv dbname=dorvanta");
  const Choice password = DatabaseConf::Parse("postgresql://desk:secret@srv/dorvanta");
  EXPECT_EQ(password.kind, Choice::kInvalid);
  EXPECT_TRUE(password.error.startsWith("the connection string holds a password"))
      << password.error.toStdString();
  EXPECT_TRUE(password.error.contains(".pgpass"));
  EXPECT_FALSE(password.error.contains("secret"));
  EXPECT_EQ(DatabaseConf::Parse("   ").kind, Choice::kInvalid);
}

TEST(DatabaseConf, TellsAServerFromAFile) {
  const struct {
    const char* argument;
    bool server;
  } cases[] = {
      {"postgresql://srv/dorvanta", true},
      {"postgres://srv/dorvanta", true},
      {"service=dorvanta", true},
      {"host=srv dbname=dorvanta", true},
      {" dbname = dorvanta", true},
      {"db.mdb", false},
      {"/var/lib/dorvanta/db.mdb", false},
      {"./a=b.mdb", false},
      {"my folder/db=1.mdb", false},
      {"postgresql.mdb", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DatabaseConf::IsConnInfo(c.argument), c.server) << c.argument;
}

}  // namespace
