/*
 * Passes one line of text per connection over a Unix stream socket, from a short-lived sender to a
 * listening process. Send blocks: it connects, checks the peer's account, writes the line and
 * waits for the answer. Server runs on the Qt event loop, where Accept gives each caller a
 * Connection that gathers the line, answers, hands the number to the callback and deletes itself.
 * Both ends build their address and check the peer with the same two helpers.
 */
#include "callerid/CallSocket.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

namespace CallSocket {

namespace {

// The longest line taken; a phone system's number is far shorter.
constexpr int kMaxLine = 256;
// Limits both ends: how long Send waits for the answer, and how long a Connection lives from its
// creation.
constexpr int kAnswerMs = 3000;

bool Address(const QString& path, sockaddr_un* address, QString* error) {
  const QByteArray file = QFile::encodeName(path);
  *address = {};
  address->sun_family = AF_UNIX;
  // A name that just fills sun_path is refused too, because the terminating zero left by the
  // clearing above needs the last byte.
  if (file.size() >= int(sizeof(address->sun_path))) {
    *error = QStringLiteral("the socket path %1 is too long").arg(path);
    return false;
  }
  memcpy(address->sun_path, file.constData(), size_t(file.size()));
  return true;
}

// The peer runs under this account.
bool SameAccount(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // A failed look-up of the credentials counts as another account.
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

// One caller's connection: its line, then the answer "ok".
class Connection : public QObject {
 public:
  Connection(int fd, std::function<void(const QString&)> onNumber, QObject* parent)
      : QObject(parent), fd_(fd), onNumber_(std::move(onNumber)) {
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &Connection::Read);
    // A caller that never ends its line is not waited for.
    QTimer::singleShot(kAnswerMs, this, [this] { deleteLater(); });
  }
  ~Connection() override { ::close(fd_); }

 private:
  void Read() {
    char buffer[kMaxLine];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n > 0) line_.append(buffer, n);
    const qsizetype end = line_.indexOf('\n');
    // Waits for more only while there is no newline, the caller has not closed and at most
    // kMaxLine bytes are held: 256 bytes without a newline wait on, 257 end the connection
    // unanswered.
    if (end < 0 && n > 0 && line_.size() <= kMaxLine) return;
    // The object lives on until the event loop deletes it, so Read must not be activated again
    // meanwhile.
    notifier_->setEnabled(false);
    // A caller that closes without a newline still counts if it sent something: "123" and then end
    // of file gives 123.
    if (end >= 0 || (n == 0 && !line_.isEmpty())) {
      const QString number = QString::fromUtf8(end >= 0 ? line_.left(end) : line_);
      (void)!::write(fd_, "ok\n", 3);
      onNumber_(number);
    }
    deleteLater();
  }
  int fd_;
  std::function<void(const QString&)> onNumber_;
  QSocketNotifier* notifier_;
  QByteArray line_;
};

}  // namespace

QString Path() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
         QStringLiteral("/dorvanta-calls");
}

int Send(const QString& path, const QString& number, QString* error) {
  sockaddr_un address;
  if (!Address(path, &address, error)) return 1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = QStringLiteral("cannot make a socket: %1").arg(qt_error_string(errno));
    return 1;
  }
  // Callers build the text before the close here, so errno still belongs to the call that failed.
  const auto fail = [&](const QString& text) {
    *error = text;
    ::close(fd);
    return 1;
  };
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return fail(QStringLiteral("no copy of Dorvanta takes calls on this account (%1: %2); "
                               "it listens while the setting CallerIdSocket=1 is in Tevrolin.conf")
                    .arg(path, qt_error_string(errno)));
  if (!SameAccount(fd)) return fail(QStringLiteral("%1 belongs to another account").arg(path));
  QByteArray line = number.toUtf8();
  // Keeps the message to one line: "12\n34" goes out as "12\n".
  line.truncate(line.indexOf('\n') < 0 ? line.size() : line.indexOf('\n'));
  line.append('\n');
  // MSG_NOSIGNAL turns a peer that has already closed into an error return instead of a SIGPIPE
  // that would end the process.
  if (::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size())
    return fail(QStringLiteral("the number could not be sent: %1").arg(qt_error_string(errno)));
  pollfd wait{fd, POLLIN, 0};
  char answer[3] = {};
  if (::poll(&wait, 1, kAnswerMs) != 1 || ::read(fd, answer, sizeof answer) != 3 ||
      memcmp(answer, "ok\n", 3) != 0)
    return fail(QStringLiteral("the running copy did not take the number"));
  ::close(fd);
  return 0;
}

Server::Server(const QString& path, std::function<void(const QString&)> onNumber, QObject* parent)
    : QObject(parent), path_(path), onNumber_(std::move(onNumber)) {
  sockaddr_un address;
  if (!Address(path, &address, &error_)) return;
  QDir().mkpath(QFileInfo(path).path());
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // Only one copy runs for an account (the single-copy claim): a socket file
  // left there is a crashed copy's, and is replaced.
  ::unlink(address.sun_path);
  // The mask applies while bind creates the file: 0777 without 0177 leaves 0600 from the first
  // moment. It is process-wide, so it is put back at once.
  const mode_t mask = ::umask(0177);
  const bool bound =
      fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::umask(mask);
  if (!bound || ::listen(fd_, 8) != 0) {
    error_ = QStringLiteral("cannot listen at %1: %2").arg(path, qt_error_string(errno));
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &Server::Accept);
}

Server::~Server() {
  if (fd_ < 0) return;
  // The notifier goes before its descriptor is closed, so it never watches a closed or reused
  // number.
  delete notifier_;
  ::close(fd_);
  ::unlink(QFile::encodeName(path_).constData());
}

bool Server::Listening(QString* error) const {
  if (error) *error = error_;
  return fd_ >= 0;
}

void Server::Accept() {
  // Accepted sockets do not inherit the listener's non-blocking flag on Linux, so it is asked for
  // again; Read relies on it.
  const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  if (!SameAccount(fd)) {
    ::close(fd);
    return;
  }
  // As a child of the server, a connection still open is destroyed with it.
  new Connection(fd, onNumber_, this);
}

}  // namespace CallSocket
