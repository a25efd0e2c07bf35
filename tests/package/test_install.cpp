// The installed package: first installation, the program started from its
// menu entry, upgrade, reinstallation, removal and purge, each run by dpkg with
// its maintainer scripts inside a throw-away system (see main below).
//
//   test_install PACKAGE.deb
#include <errno.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <tuple>

#include "tests/e2e/E2eSession.h"
#include "tests/support/PgServer.h"

namespace {

QString g_package;  // the .deb under test
QString g_work;     // upgrade package, logs

const QString kDb = "/var/lib/dorvanta/db.mdb";
const QString kTool = "/usr/bin/dorvanta-db";

struct Result {
  int code = -1;
  QString output;
};

Result Command(const QString& program, const QStringList& arguments, int timeoutMs = 120000) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DEBIAN_FRONTEND", "noninteractive");
  process.setProcessEnvironment(env);
  process.start(program, arguments);
  Result result;
  if (process.waitForStarted(10000) && process.waitForFinished(timeoutMs) &&
      process.exitStatus() == QProcess::NormalExit)
    result.code = process.exitCode();
  result.output = QString::fromUtf8(process.readAll());
  return result;
}

Result Dpkg(const QStringList& arguments) { return Command("dpkg", arguments); }

// The database's bytes, with its log when there is one.
QByteArray DatabaseDigest() {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const QString& path : {kDb, kDb + "-wal"}) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) hash.addData(file.readAll());
  }
  return hash.result().toHex();
}

QString Sql(const QString& sql) {
  const Result r = Command("sqlite3", {kDb, sql});
  EXPECT_EQ(r.code, 0) << sql.toStdString() << ": " << r.output.toStdString();
  return r.output.trimmed();
}

QString Rows() {
  return Sql("SELECT * FROM Moshtarak ORDER BY ID; SELECT * FROM Driver ORDER BY ID;");
}

struct stat Stat(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st;
}

gid_t GroupId(const char* name) {
  const group* g = ::getgrnam(name);
  return g ? g->gr_gid : gid_t(-1);
}

// The package with another version number, for an upgrade.
QString UpgradePackage() {
  const QString tree = g_work + "/upgrade", deb = g_work + "/dorvanta_upgrade.deb";
  if (QFile::exists(deb)) return deb;
  EXPECT_EQ(Command("dpkg-deb", {"-R", g_package, tree}).code, 0);
  QFile control(tree + "/DEBIAN/control");
  control.open(QIODevice::ReadOnly);
  QString text = QString::fromUtf8(control.readAll());
  control.close();
  text.replace(QRegularExpression("^Version: (.*)$", QRegularExpression::MultilineOption),
               "Version: \\1+upgrade1");
  control.open(QIODevice::WriteOnly | QIODevice::Truncate);
  control.write(text.toUtf8());
  control.close();
  const Result built = Command("dpkg-deb", {"--root-owner-group", "-b", tree, deb});
  EXPECT_EQ(built.code, 0) << built.output.toStdString();
  return deb;
}

}  // namespace

// The steps build on each other, in this order (one suite, so gtest keeps it);
// each has its own X display, which only the program's start uses.
class Package : public E2eTest {};

TEST_F(Package, FirstInstallCreatesGroupFolderAndEmptyDatabase) {
  ASSERT_EQ(GroupId("dorvanta"), gid_t(-1)) << "the group exists before the installation";
  ASSERT_FALSE(QFileInfo::exists(kDb));
  const Result installed = Dpkg({"-i", g_package});
  ASSERT_EQ(installed.code, 0) << installed.output.toStdString();
  EXPECT_TRUE(installed.output.contains("adduser NAME dorvanta")) << installed.output.toStdString();

  const gid_t group = GroupId("dorvanta");
  ASSERT_NE(group, gid_t(-1)) << "no group dorvanta";
  const struct stat folder = Stat("/var/lib/dorvanta");
  EXPECT_EQ(folder.st_mode & 07777, 03770u);
  EXPECT_EQ(folder.st_uid, 0u);
  EXPECT_EQ(folder.st_gid, group);
  const struct stat db = Stat(kDb);
  EXPECT_TRUE(S_ISREG(db.st_mode));
  EXPECT_EQ(db.st_mode & 07777, 0660u);
  EXPECT_EQ(db.st_gid, group);
  EXPECT_FALSE(QFileInfo::exists(kDb + ".new"));

  // The program folder: both programs, the sheets, serial and server modules the
  // program loads from its own folder, and the database as a link to /var.
  EXPECT_TRUE(QFileInfo("/usr/lib/dorvanta/dorvanta-sheets.so").isFile());
  EXPECT_TRUE(QFileInfo("/usr/lib/dorvanta/dorvanta-serial.so").isFile());
  EXPECT_TRUE(QFileInfo("/usr/lib/dorvanta/dorvanta-pg.so").isFile());
  EXPECT_EQ(QFileInfo("/usr/lib/dorvanta/db.mdb").symLinkTarget(), kDb);
  // The server's connection string of a desk of several: a link to /etc,
  // where the package makes no file. Leading nowhere, it reads as no file
  // (the program, started below, opens db.mdb).
  EXPECT_TRUE(QFileInfo("/usr/lib/dorvanta/database.conf").isSymLink());
  EXPECT_EQ(QFileInfo("/usr/lib/dorvanta/database.conf").symLinkTarget(),
            "/etc/dorvanta/database.conf");
  EXPECT_FALSE(QFileInfo::exists("/etc/dorvanta/database.conf"));
  EXPECT_EQ(QFileInfo("/usr/bin/dorvanta").symLinkTarget(), "/usr/lib/dorvanta/dorvanta");
  EXPECT_EQ(QFileInfo("/usr/bin/dorvanta-db").symLinkTarget(), "/usr/lib/dorvanta/dorvanta-db");

  const Result check = Command("dorvanta-db", {"check", kDb});
  EXPECT_EQ(check.code, 0) << check.output.toStdString();
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM Moshtarak) + (SELECT count(*) FROM Driver) + "
                "(SELECT count(*) FROM Service)"),
            "0");
}

TEST_F(Package, MembersOfTheGroupUseTheDatabaseOthersCannotOpenIt) {
  const QString group = QString::number(GroupId("dorvanta"));
  // An account given the group (as adduser NAME dorvanta does), and one without.
  const QStringList member{"--reuid=65534", "--regid=65534", "--groups=" + group};
  const QStringList outsider{"--reuid=65534", "--regid=65534", "--clear-groups"};
  const Result wrote =
      Command("setpriv", member + QStringList{"sqlite3", kDb,
                                              "INSERT INTO Driver (Name) VALUES ('x');"
                                              "DELETE FROM Driver;"});
  EXPECT_EQ(wrote.code, 0) << wrote.output.toStdString();
  const Result refused =
      Command("setpriv", outsider + QStringList{"sqlite3", kDb, "SELECT count(*) FROM Driver"});
  EXPECT_NE(refused.code, 0) << refused.output.toStdString();
  // The member's connection left the file as the package made it.
  const struct stat db = Stat(kDb);
  EXPECT_EQ(db.st_mode & 07777, 0660u);
  EXPECT_EQ(db.st_gid, GroupId("dorvanta"));
  EXPECT_EQ(db.st_uid, 0u);
  EXPECT_FALSE(QFileInfo::exists(kDb + "-wal"));
}

// The folder is sticky (3770): a member cannot delete or rename db.mdb, nor
// another member's files. SQLite's -wal and -shm belong to the account that
// opened the file first; when another account closes it last, they stay
// (it may not remove them) and the next account to open the file takes them
// up as they are: every row is in db.mdb by itself, and the last owner's
// own close removes them.
TEST_F(Package, TwoMembersShareTheStickyFolderAndNoneDeletesTheDatabase) {
  const QString group = QString::number(GroupId("dorvanta"));
  const auto member = [&](int uid) {
    return QStringList{QString("--reuid=%1").arg(uid), QString("--regid=%1").arg(uid),
                       "--groups=" + group};
  };
  // A opens first and keeps the file open (its -wal and -shm are A's); B
  // opens while A has it. Root stays away meanwhile: a connection of root's
  // gives the two files to the database's owner.
  QProcess first, second;
  for (auto [process, uid, name] :
       {std::tuple{&first, 65534, "a"}, std::tuple{&second, 65533, "b"}}) {
    process->start("setpriv", member(uid) + QStringList{"sqlite3", kDb});
    ASSERT_TRUE(process->waitForStarted(10000));
    process->write(QString(".timeout 10000\nINSERT INTO Driver (Name) VALUES ('%1');\n"
                           "SELECT 'written';\n")
                       .arg(name)
                       .toUtf8());
    QByteArray said;
    while (!said.contains("written") && process->waitForReadyRead(10000))
      said += process->readAllStandardOutput();
    ASSERT_TRUE(said.contains("written")) << process->readAllStandardError().toStdString();
  }
  EXPECT_EQ(Stat(kDb + "-wal").st_uid, 65534u);
  EXPECT_EQ(Stat(kDb + "-shm").st_uid, 65534u);
  // A leaves, then B, who may not remove A's files.
  for (QProcess* process : {&first, &second}) {
    process->closeWriteChannel();
    ASSERT_TRUE(process->waitForFinished(10000));
    EXPECT_EQ(process->exitCode(), 0)
        << process->readAllStandardError().toStdString()
        << process->readAllStandardOutput().toStdString() << process->exitStatus();
  }
  EXPECT_TRUE(QFileInfo::exists(kDb + "-wal"));
  // db.mdb by itself holds both rows.
  const QString alone = g_work + "/alone.mdb";
  ASSERT_TRUE(QFile::copy(kDb, alone));
  const Result rows =
      Command("sqlite3", {alone, "SELECT Name FROM Driver WHERE Name IN ('a', 'b') ORDER BY Name"});
  EXPECT_EQ(rows.output.trimmed(), "a\nb");
  const Result deleted = Command("setpriv", member(65533) + QStringList{"rm", "-f", kDb});
  EXPECT_NE(deleted.code, 0);
  EXPECT_TRUE(QFileInfo(kDb).isFile());
  // A, opening and closing the file alone, removes its own files.
  const Result cleaned = Command(
      "setpriv",
      member(65534) + QStringList{"sqlite3", kDb, "DELETE FROM Driver WHERE Name IN ('a', 'b')"});
  EXPECT_EQ(cleaned.code, 0) << cleaned.output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(kDb + "-wal"));
  EXPECT_FALSE(QFileInfo::exists(kDb + "-shm"));
  const Result check = Command(kTool, {"check", kDb});
  EXPECT_EQ(check.code, 0) << check.output.toStdString();
}

TEST_F(Package, ProgramFromTheMenuEntryOpensItsMainWindowOnTheDatabase) {
  Sql("INSERT INTO Moshtarak (Name, Tel, Address) VALUES ('مریم احمدی', '88012345', 'ونک');"
      "INSERT INTO Driver (Name, Car) VALUES ('رضا نوری', 'پژو ۴۰۵');");
  QSettings entry("/usr/share/applications/dorvanta.desktop", QSettings::IniFormat);
  const QStringList exec = entry.value("Desktop Entry/Exec").toString().split(' ');
  ASSERT_FALSE(exec.isEmpty());
  session.WithoutPassword();
  E2eProgram& program = session.StartCommand(exec.first(), exec.mid(1));
  const QString main = session.WaitWindow("Dorvanta", 20000, program.Pid());
  ASSERT_FALSE(main.isEmpty()) << session.ShownTitles() << program.Output().toStdString();
  session.Screenshot("installed-main");

  // The installed program reached the database in /var through the link in
  // its own folder (the link in /usr/bin is resolved first).
  EXPECT_TRUE(session.WaitFor(
      [&] {
        for (const QFileInfo& fd :
             QDir(QString("/proc/%1/fd").arg(program.Pid()))
                 .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
          if (fd.symLinkTarget() == kDb) return true;
        return false;
      },
      10000))
      << "the program does not have " << kDb.toStdString() << " open";
  // The window carries the program's icon.
  int code = 0;
  const QString icon = session.Run("xprop", {"-id", main, "_NET_WM_ICON"}, &code);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(icon.contains("Icon (16 x 16)") || icon.contains("16, 16"))
      << icon.left(200).toStdString();
  EXPECT_FALSE(icon.contains("not found"));
}

// A desk of several: /etc/dorvanta/database.conf names a server (here the
// test's own), the installed dorvanta-db makes the tables there, and the
// program from the menu entry works on it and never opens db.mdb. A file with
// a password is refused with the box, and the program ends.
TEST_F(Package, ADeskOpensTheServerThatDatabaseConfNames) {
  PgServer server;
  ASSERT_TRUE(server.Running());
  const QString name = server.NewDatabaseName();
  const QString conninfo = server.ConnInfo(name);
  const Result created = Command(kTool, {"create", conninfo});
  ASSERT_EQ(created.code, 0) << created.output.toStdString();
  server.Exec(conninfo, "INSERT INTO Moshtarak (Name, Tel) VALUES ('سرور', '1')");
  const QString conf = "/etc/dorvanta/database.conf";
  auto write = [&](const QString& line) {
    QFile file(conf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("# the agency's server\n" + line.toUtf8() + "\n");
  };
  write(conninfo);
  ASSERT_TRUE(QFileInfo("/usr/lib/dorvanta/database.conf").isFile());

  QSettings entry("/usr/share/applications/dorvanta.desktop", QSettings::IniFormat);
  const QStringList exec = entry.value("Desktop Entry/Exec").toString().split(' ');
  session.WithoutPassword();
  {
    E2eProgram& program = session.StartCommand(exec.first(), exec.mid(1));
    const QString main = session.WaitWindow("Dorvanta", 20000, program.Pid());
    ASSERT_FALSE(main.isEmpty()) << session.ShownTitles() << program.Output().toStdString();
    EXPECT_TRUE(session.WaitFor(
        [&] {
          return server.Scalar(conninfo, "SELECT count(*) FROM pg_stat_activity WHERE datname = '" +
                                             name + "' AND pid <> pg_backend_pid()") != "0";
        },
        10000))
        << "the program has no connection to the server";
    for (const QFileInfo& fd :
         QDir(QString("/proc/%1/fd").arg(program.Pid()))
             .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
      EXPECT_NE(fd.symLinkTarget(), kDb) << "the program opened db.mdb";
    // As the session ends it (the close box asks first).
    ASSERT_EQ(::kill(pid_t(program.Pid()), SIGTERM), 0);
    EXPECT_TRUE(program.WaitExit(10000));
  }

  write(conninfo + " password=secret");
  {
    E2eProgram& program = session.StartCommand(exec.first(), exec.mid(1));
    const QString box = session.WaitWindow("Warning !", 20000, program.Pid());
    EXPECT_FALSE(box.isEmpty()) << session.ShownTitles() << program.Output().toStdString();
    EXPECT_TRUE(session.WaitWindow("Dorvanta", 500, program.Pid()).isEmpty());
    session.Screenshot("installed-conf-with-password");
    if (!box.isEmpty() && session.Activate(box)) session.Key("Return");
    EXPECT_TRUE(program.WaitExit(10000));
    const QString output = program.Output();
    EXPECT_TRUE(output.contains("/etc/dorvanta/database.conf holds a password"))
        << output.toStdString();
    EXPECT_FALSE(output.contains("secret")) << output.toStdString();
  }
  ASSERT_TRUE(QFile::remove(conf));
}

// The timer is enabled on installation; its service, run once as systemd runs
// it, writes today's dated backup, which passes check, and the 31st dated copy
// removes the oldest.
TEST_F(Package, NightlyBackupTimerIsEnabledAndItsServiceKeepsTheLast30) {
  const QString units = "/lib/systemd/system/";
  EXPECT_EQ(
      QFileInfo("/etc/systemd/system/timers.target.wants/dorvanta-backup.timer").symLinkTarget(),
      units + "dorvanta-backup.timer");
  const Result verified = Command("systemd-analyze", {"verify", units + "dorvanta-backup.timer",
                                                      units + "dorvanta-backup.service"});
  EXPECT_EQ(verified.code, 0) << verified.output.toStdString();
  QSettings service(units + "dorvanta-backup.service", QSettings::IniFormat);
  const QStringList exec = service.value("Service/ExecStart").toString().split(' ');
  ASSERT_GT(exec.size(), 1);

  const QString folder = "/var/backups/dorvanta";
  const struct stat made = Stat(folder);
  EXPECT_EQ(made.st_mode & 07777, 02750u);
  EXPECT_EQ(made.st_gid, GroupId("dorvanta"));
  QStringList old;
  for (int day = 1; day <= 30; ++day) {
    old << QString("db-2000-01-%1.mdb").arg(day, 2, 10, QChar('0'));
    ASSERT_EQ(Command(kTool, {"backup", kDb, folder + "/" + old.last()}).code, 0);
  }
  const Result ran = Command(exec.first(), exec.mid(1));
  ASSERT_EQ(ran.code, 0) << ran.output.toStdString();
  const QString today = folder + "/db-" + QDate::currentDate().toString("yyyy-MM-dd") + ".mdb";
  EXPECT_TRUE(ran.output.contains(today)) << ran.output.toStdString();
  const Result check = Command(kTool, {"check", today});
  EXPECT_EQ(check.code, 0) << check.output.toStdString();
  EXPECT_EQ(Stat(today).st_gid, GroupId("dorvanta"));
  const QStringList kept = QDir(folder).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(kept.size(), 30) << kept.join(' ').toStdString();
  EXPECT_FALSE(kept.contains(old.first()));
  EXPECT_TRUE(kept.contains(old.last()));
}

// A backup on read-only storage (here a read-only bind mount, as a CD or a
// write-protected stick): check passes it and restore puts it back, in WAL
// mode, keeping the replaced file with every row by itself.
TEST_F(Package, CheckAndRestoreReadABackupFromReadOnlyStorage) {
  const QString media = g_work + "/media", mounted = g_work + "/readonly";
  ASSERT_TRUE(QDir().mkpath(media));
  ASSERT_TRUE(QDir().mkpath(mounted));
  ASSERT_EQ(Command(kTool, {"backup", kDb, media + "/backup.mdb"}).code, 0);
  const QByteArray from = QFile::encodeName(media), to = QFile::encodeName(mounted);
  ASSERT_EQ(::mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr), 0)
      << strerror(errno);
  ASSERT_EQ(::mount(nullptr, to.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << strerror(errno);
  const QString backup = mounted + "/backup.mdb";
  EXPECT_NE(::access(QFile::encodeName(mounted).constData(), W_OK), 0) << "the mount is writable";

  const QString rows = Rows();
  const Result check = Command(kTool, {"check", backup});
  EXPECT_EQ(check.code, 0) << check.output.toStdString();
  const Result restored = Command(kTool, {"restore", backup, "/usr/lib/dorvanta/db.mdb"});
  EXPECT_EQ(restored.code, 0) << restored.output.toStdString();
  EXPECT_EQ(Rows(), rows);
  EXPECT_EQ(Command(kTool, {"check", kDb}).code, 0);
  QFile header(kDb);
  ASSERT_TRUE(header.open(QIODevice::ReadOnly));
  EXPECT_EQ(header.read(20).mid(18, 2), QByteArray("\x02\x02")) << "not in WAL mode";
  // The restored file is the package's again: root, the group, 660.
  const struct stat db = Stat(kDb);
  EXPECT_EQ(db.st_uid, 0u);
  EXPECT_EQ(db.st_gid, GroupId("dorvanta"));
  EXPECT_EQ(db.st_mode & 07777, 0660u);
  ::umount(to.constData());
  EXPECT_TRUE(QFile::remove(kDb + ".before-restore"));
}

// A member of the group may not restore: the new file would be the member's.
TEST_F(Package, RestoreByAMemberIsRefusedAndChangesNothing) {
  const QString backup = g_work + "/member-backup.mdb";
  ASSERT_EQ(Command(kTool, {"backup", kDb, backup}).code, 0);
  ::chmod(QFile::encodeName(g_work).constData(), 0755);
  ::chmod(QFile::encodeName(backup).constData(), 0644);
  const QByteArray digest = DatabaseDigest();
  const QStringList before = QDir("/var/lib/dorvanta").entryList(QDir::AllEntries | QDir::Hidden);
  const QString group = QString::number(GroupId("dorvanta"));
  const Result refused = Command("setpriv", {"--reuid=65534", "--regid=65534", "--groups=" + group,
                                             kTool, "restore", backup, kDb});
  EXPECT_EQ(refused.code, 1) << refused.output.toStdString();
  EXPECT_TRUE(refused.output.contains("run the restore as root")) << refused.output.toStdString();
  EXPECT_EQ(DatabaseDigest(), digest);
  EXPECT_EQ(Stat(kDb).st_uid, 0u);
  EXPECT_EQ(QDir("/var/lib/dorvanta").entryList(QDir::AllEntries | QDir::Hidden), before);
}

TEST_F(Package, UpgradeReinstallRemoveAndPurgeLeaveTheDatabaseAsItIs) {
  const QString rows = Rows();
  ASSERT_TRUE(rows.contains("مریم احمدی")) << rows.toStdString();
  const QByteArray digest = DatabaseDigest();
  const struct stat before = Stat(kDb);

  struct Step {
    const char* name;
    QStringList arguments;
    const char* says;  // a text the step's output contains
  };
  const Step steps[] = {
      {"upgrade", {"-i", UpgradePackage()}, ""},
      {"reinstall", {"-i", UpgradePackage()}, ""},
      {"remove", {"-r", "dorvanta"}, ""},
      {"purge", {"-P", "dorvanta"}, "/var/lib/dorvanta/db.mdb was kept"},
      {"install after purge", {"-i", g_package}, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const Result r = Dpkg(step.arguments);
    ASSERT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(step.says)) << r.output.toStdString();
    EXPECT_FALSE(r.output.contains("created the empty database")) << r.output.toStdString();
    EXPECT_EQ(DatabaseDigest(), digest) << "the database's bytes changed";
    const struct stat now = Stat(kDb);
    EXPECT_EQ(now.st_ino, before.st_ino);
    EXPECT_EQ(now.st_mode, before.st_mode);
    EXPECT_EQ(now.st_gid, before.st_gid);
    EXPECT_NE(GroupId("dorvanta"), gid_t(-1));
  }
  EXPECT_EQ(Rows(), rows);
  EXPECT_EQ(QFileInfo("/usr/lib/dorvanta/db.mdb").symLinkTarget(), kDb);
}

namespace {

bool Mount(const char* source, const char* target, const char* type, unsigned long flags,
           const QByteArray& options = {}) {
  if (::mount(source, target, type, flags, options.isEmpty() ? nullptr : options.constData()) == 0)
    return true;
  fprintf(stderr, "test_install: mount %s on %s: %s\n", source, target, strerror(errno));
  return false;
}

// A throw-away system: this process and its children get their own mount
// namespace in which /usr, /etc and /var are overlays whose changes go to
// temporary folders. The rest (/tmp with the X server's socket) is shared.
bool EnterThrowAwaySystem(const QString& work) {
  if (::unshare(CLONE_NEWNS) != 0) {
    fprintf(stderr, "test_install: unshare: %s (run as root)\n", strerror(errno));
    return false;
  }
  if (!Mount("none", "/", nullptr, MS_REC | MS_PRIVATE)) return false;
  for (const char* folder : {"usr", "etc", "var"}) {
    const QString upper = work + "/" + folder + "-changes", scratch = work + "/" + folder + "-work";
    QDir().mkpath(upper);
    QDir().mkpath(scratch);
    const QByteArray target = QByteArray("/") + folder;
    const QByteArray options = "lowerdir=" + target + ",upperdir=" + QFile::encodeName(upper) +
                               ",workdir=" + QFile::encodeName(scratch);
    if (!Mount("overlay", target.constData(), "overlay", 0, options)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2 || !QFileInfo(argv[1]).isFile()) {
    fprintf(stderr, "usage: test_install PACKAGE.deb\n");
    return 2;
  }
  // Before any thread exists: the namespace is the process's own.
  QTemporaryDir work(QDir::tempPath() + "/dorvanta-install-XXXXXX");
  if (!work.isValid() || !EnterThrowAwaySystem(work.path())) return 1;
  g_package = QFileInfo(argv[1]).absoluteFilePath();
  g_work = work.path();
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
