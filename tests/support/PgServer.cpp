#include "tests/support/PgServer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <memory>

namespace {

const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");
// The account the cluster belongs to when the tests run as root (PostgreSQL
// refuses to run as root).
constexpr uid_t kOwner = 65534;

bool AsRoot() { return geteuid() == 0; }

// Runs command (program and arguments) with stdout and stderr appended to
// log, and without a terminal on stdin; returns the child's pid, or -1. The
// child gets SIGQUIT when the test process ends, so that no server outlives
// it. As root the command is expected to be setpriv, which sets that signal
// itself after changing the account (a change of account clears it).
pid_t Spawn(const QStringList& command, const QString& log) {
  std::vector<QByteArray> args;
  for (const QString& a : command) args.push_back(QFile::encodeName(a));
  std::vector<char*> argv;
  for (QByteArray& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const QByteArray logPath = QFile::encodeName(log);
  const int out = ::open(logPath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return -1;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGQUIT);
    if (getppid() != parent) _exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(out);
  return pid;
}

// Waits up to timeoutMs for pid to end; its exit status, or -1 when it still runs.
int WaitFor(pid_t pid, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return 255;
    if (timer.elapsed() > timeoutMs) return -1;
    QThread::msleep(10);
  }
}

// Runs command to its end; true when it succeeded.
bool Run(const QStringList& command, const QString& log) {
  const pid_t pid = Spawn(command, log);
  if (pid < 0) return false;
  int status = WaitFor(pid, 120000);
  if (status == -1) {
    kill(pid, SIGKILL);
    status = WaitFor(pid, 5000);
  }
  return status == 0;
}

// A TCP port of 127.0.0.1 that nothing listens on right now.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(s);
  return port;
}

// A value of a connection string or of postgresql.conf, in single quotes.
QString Quoted(const QString& value) {
  QString v = value;
  v.replace('\\', QStringLiteral("\\\\")).replace('\'', QStringLiteral("\\'"));
  return '\'' + v + '\'';
}

bool Chown(const QString& path) {
  return !AsRoot() || chown(QFile::encodeName(path).constData(), kOwner, kOwner) == 0;
}

// A cluster made by initdb once per account and version, copied for each
// server: initdb takes about a second, a copy a fraction of it. Made in a
// private folder and renamed into place, so that it is whole or absent.
QString Template(const QString& scratch, const QString& log) {
  const QString path =
      QDir::tempPath() +
      QStringLiteral("/dorvanta-pg15-cluster-%1").arg(AsRoot() ? kOwner : geteuid());
  auto whole = [&] {
    return QFileInfo::exists(path + "/PG_VERSION") &&
           QFileInfo::exists(path + "/global/pg_control");
  };
  if (whole()) return path;
  const QString made = scratch + "/template";
  QStringList initdb = {kBin + "initdb", "-D", made,   "-U",          "postgres", "-A",
                        "trust",         "-E", "UTF8", "--no-locale", "-N"};
  if (AsRoot())
    initdb = QStringList{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"} +
             initdb;
  if (!Run(initdb, log)) return QString();
  if (::rename(QFile::encodeName(made).constData(), QFile::encodeName(path).constData()) != 0)
    QDir(made).removeRecursively();  // another process was first
  return whole() ? path : QString();
}

// Whether the process pid still exists.
bool Alive(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH); }

// The folders of servers whose test process ended without removing them (a
// crash, a kill): their server died with it (SIGQUIT), and they go. A folder
// whose test still runs, its server stopped for a while or not, stays.
void RemoveLeftovers() {
  const QDir temp(QDir::tempPath());
  for (const QString& name :
       temp.entryList({QStringLiteral("dorvanta-pg-??????")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString folder = temp.filePath(name);
    QFile owner(folder + QStringLiteral("/owner.pid"));
    if (!owner.open(QIODevice::ReadOnly)) continue;  // being made, or not ours to judge
    bool read = false;
    const qint64 pid = owner.readAll().trimmed().toLongLong(&read);
    if (!read || Alive(pid)) continue;
    QFile postmaster(folder + QStringLiteral("/data/postmaster.pid"));
    if (postmaster.open(QIODevice::ReadOnly) && Alive(postmaster.readLine().trimmed().toLongLong()))
      continue;
    QDir(folder).removeRecursively();
  }
}

// A libpq connection closed when it goes out of scope.
using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

}  // namespace

PgServer::PgServer() : PgServer(Options{}) {}

PgServer::PgServer(Options options)
    : dir_(QDir::tempPath() + "/dorvanta-pg-XXXXXX"), options_(options) {
  RemoveLeftovers();
  if (!dir_.isValid() || !Init()) return;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (options_.tcp) port_ = FreePort();
    if (Launch()) return;
  }
  ADD_FAILURE() << "the test server did not start:\n" << Log().toStdString();
}

PgServer::~PgServer() {
  if (pid_ > 0) Signal(SIGQUIT);
}

PgServer& PgServer::Shared() {
  static PgServer server;
  return server;
}

QStringList PgServer::AsOwner(const QStringList& command) const {
  if (!AsRoot()) return command;
  return QStringList{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                     "--clear-groups",   "--pdeathsig",   "SIGQUIT"} +
         command;
}

bool PgServer::Init() {
  // Tells a later test process whether this folder's owner still runs.
  // Written whole under its name, so that another test process never reads it half-made.
  QSaveFile owner(dir_.path() + QStringLiteral("/owner.pid"));
  if (owner.open(QIODevice::WriteOnly)) owner.write(QByteArray::number(qint64(getpid())));
  owner.commit();
  // The folder holds the socket: others may enter it; the cluster inside stays private.
  chmod(QFile::encodeName(dir_.path()).constData(), 0755);
  if (!Chown(dir_.path())) {
    ADD_FAILURE() << "cannot give " << dir_.path().toStdString() << " to the server's account";
    return false;
  }
  const QString log = dir_.path() + "/server.log";
  const QString cluster = Template(dir_.path(), log);
  const QString data = dir_.path() + "/data";
  if (cluster.isEmpty() || !Run({"/bin/cp", "-a", cluster, data}, log)) {
    ADD_FAILURE() << "initdb failed:\n" << Log().toStdString();
    return false;
  }
  QFile conf(data + "/postgresql.conf");
  if (!conf.open(QIODevice::Append)) {
    ADD_FAILURE() << "cannot write " << conf.fileName().toStdString();
    return false;
  }
  // The port is given on the command line (it changes between attempts).
  conf.write(QStringLiteral("\n# the test server\n"
                            "unix_socket_directories = %1\n"
                            "fsync = off\n"
                            "full_page_writes = off\n"
                            "shared_buffers = 32MB\n"
                            "max_connections = 40\n")
                 .arg(Quoted(dir_.path()))
                 .toUtf8());
  return true;
}

bool PgServer::Launch() {
  const QString listen = options_.tcp ? QStringLiteral("127.0.0.1") : QString();
  pid_ = Spawn(AsOwner({kBin + "postgres", "-D", dir_.path() + "/data", "-p",
                        QString::number(port_), "-c", "listen_addresses=" + listen}),
               dir_.path() + "/server.log");
  if (pid_ < 0) return false;
  const QByteArray conninfo = ConnInfo().toUtf8();
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 60000) {
    if (PQping(conninfo.constData()) == PQPING_OK) return true;
    if (!Running()) return false;
    QThread::msleep(20);
  }
  Signal(SIGQUIT);
  return false;
}

void PgServer::Signal(int signal) {
  if (!Running()) return;
  kill(pid_, signal);
  if (WaitFor(pid_, 30000) == -1) {
    kill(pid_, SIGKILL);
    WaitFor(pid_, 5000);
  }
  pid_ = -1;
}

bool PgServer::Running() const {
  if (pid_ > 0 && WaitFor(pid_, 0) != -1) pid_ = -1;  // it ended
  return pid_ > 0;
}

QString PgServer::Log() const {
  QFile file(dir_.path() + "/server.log");
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString PgServer::ConnInfo(const QString& dbname) const {
  return QStringLiteral("host=%1 port=%2 user=postgres dbname=%3")
      .arg(Quoted(dir_.path()))
      .arg(port_)
      .arg(Quoted(dbname));
}

QString PgServer::TcpConnInfo(const QString& dbname) const {
  EXPECT_TRUE(options_.tcp) << "the server listens on its socket only";
  return QStringLiteral("host=127.0.0.1 port=%1 user=postgres dbname=%2")
      .arg(port_)
      .arg(Quoted(dbname));
}

QString PgServer::NewDatabaseName(const QString& options) {
  const QString name = QStringLiteral("test%1").arg(++databases_);
  Exec(ConnInfo(), "CREATE DATABASE " + name + (options.isEmpty() ? QString() : ' ' + options));
  return name;
}

QString PgServer::Exec(const QString& conninfo, const QString& sql) const {
  return Query(conninfo, sql, false);
}

QString PgServer::Values(const QString& conninfo, const QString& sql) const {
  return Query(conninfo, sql, true);
}

QString PgServer::Query(const QString& conninfo, const QString& sql, bool numberedFlags) const {
  Connection db(PQconnectdb(conninfo.toUtf8().constData()), &PQfinish);
  if (PQstatus(db.get()) != CONNECTION_OK) {
    ADD_FAILURE() << "cannot connect to " << conninfo.toStdString() << ": "
                  << PQerrorMessage(db.get());
    return QString();
  }
  std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(db.get(), sql.toUtf8().constData()),
                                                       &PQclear);
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    ADD_FAILURE() << PQerrorMessage(db.get()) << " in: " << sql.toStdString();
    return QString();
  }
  QStringList rows;
  for (int r = 0; r < PQntuples(result.get()); ++r) {
    QStringList columns;
    for (int c = 0; c < PQnfields(result.get()); ++c) {
      const char* value = PQgetvalue(result.get(), r, c);
      if (numberedFlags && PQftype(result.get(), c) == 16 /* BOOLOID */ &&
          !PQgetisnull(result.get(), r, c))
        columns << (*value == 't' ? QStringLiteral("1") : QStringLiteral("0"));
      else
        columns << QString::fromUtf8(value);
    }
    rows << columns.join('|');
  }
  return rows.join('\n');
}

QString PgServer::Scalar(const QString& conninfo, const QString& sql) const {
  return Exec(conninfo, sql).section('\n', 0, 0).section('|', 0, 0);
}

void PgServer::Stop() { Signal(SIGINT); }

void PgServer::Crash() { Signal(SIGQUIT); }

void PgServer::Start() {
  if (Running()) return;
  if (!Launch()) ADD_FAILURE() << "the test server did not start again:\n" << Log().toStdString();
}

void PgServer::DropConnections(const QString& dbname) {
  Connection db(PQconnectdb(ConnInfo().toUtf8().constData()), &PQfinish);
  const QByteArray name = dbname.toUtf8();
  const char* values[] = {name.constData()};
  std::unique_ptr<PGresult, decltype(&PQclear)> result(
      PQexecParams(db.get(),
                   "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                   " WHERE backend_type = 'client backend' AND pid <> pg_backend_pid()"
                   " AND ($1 = '' OR datname = $1)",
                   1, nullptr, values, nullptr, nullptr, 0),
      &PQclear);
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
    ADD_FAILURE() << "cannot drop the connections: " << PQerrorMessage(db.get());
}
