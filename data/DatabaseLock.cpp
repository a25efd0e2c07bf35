#include "data/DatabaseLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "data/Database.h"

namespace {

QString Problem(const QString& path) {
  return QStringLiteral("cannot open %1: %2").arg(path, qt_error_string(errno));
}

int Lock(int fd, int operation) {
  int result;
  do result = ::flock(fd, operation);
  while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

DatabaseLock::~DatabaseLock() {
  if (waiting_) Connection::SetOpeningHook(nullptr);
  Release();
}

void DatabaseLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

DatabaseLock::Result DatabaseLock::HoldShared(const QString& path, QString* error) {
  Release();
  const QByteArray file = QFile::encodeName(path);
  // A restore renames a new file into place while it holds the old one; the
  // lock then sits on a file that is no longer the database: lock again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (error) *error = Problem(path);
      return Result::Failed;
    }
    struct stat locked {
    }, current{};
    if (Lock(fd, LOCK_SH) == 0 && ::fstat(fd, &locked) == 0 &&
        ::stat(file.constData(), &current) == 0 && locked.st_dev == current.st_dev &&
        locked.st_ino == current.st_ino) {
      fd_ = fd;
      return Result::Held;
    }
    ::close(fd);
  }
  if (error) *error = QStringLiteral("cannot lock %1: it keeps being replaced").arg(path);
  return Result::Failed;
}

DatabaseLock::Result DatabaseLock::HoldSharedWhenOpened(const QString& path, QString* error) {
  const Result result = HoldShared(path, error);
  if (result == Result::Held) return result;
  waiting_ = true;
  // Taken before the engine opens the file: a descriptor closed after a
  // failed try never drops the engine's own locks of a file it has open.
  Connection::SetOpeningHook([this, path](const QString& name) {
    if (fd_ < 0 && name == path && HoldShared(path) == Result::Held) {
      waiting_ = false;
      Connection::SetOpeningHook(nullptr);
    }
  });
  return result;
}

DatabaseLock::Result DatabaseLock::TryExclusive(const QString& path, QString* error) {
  Release();
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = Problem(path);
    return Result::Failed;
  }
  if (Lock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    if (error && !busy) *error = QStringLiteral("cannot lock %1: %2").arg(path, qt_error_string());
    ::close(fd);
    return busy ? Result::Busy : Result::Failed;
  }
  fd_ = fd;
  return Result::Held;
}
