#pragma once
// The lock that tells whether a copy of the program has a database file open.
//
// Every running copy of the program holds a shared lock on its database file
// for its whole run; dorvanta-db restore takes it exclusively, so it replaces
// the file only when no copy has it open, and a copy that starts meanwhile
// waits until the replacement is done. The lock is flock(2) on the database
// file itself: it follows the file whoever the user is (the single-instance
// lock, the same flock taken exclusively on a file in the user's runtime
// folder, is per user), it is independent of the POSIX record locks that SQLite
// takes on the same file, and the kernel drops it when the process ends, so a
// crashed copy leaves nothing stale behind.
//
// Closing a descriptor of a file drops every POSIX record lock the process
// holds on it, SQLite's included: a lock is released only while the process
// has no SQLite connection to that file in use.
#include <QString>

class DatabaseLock {
 public:
  enum class Result { Held, Busy, Failed };

  DatabaseLock() = default;
  ~DatabaseLock();
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;

  // Shared, waiting while a restore holds the file exclusively; when the file
  // was replaced meanwhile, the new file is locked. Failed when the file
  // cannot be opened (missing, no right to read it): the program's reads then
  // report the database as unavailable.
  Result HoldShared(const QString& path, QString* error = nullptr);
  // Shared as HoldShared, now when the file can be opened; else just before
  // a connection of the program opens it, whenever that is, until this lock
  // goes (the start-up's lock: a copy started while its file was missing or
  // unreadable holds it from the moment it uses the file).
  Result HoldSharedWhenOpened(const QString& path, QString* error = nullptr);
  // Exclusive, without waiting: Busy while any copy of the program holds it.
  Result TryExclusive(const QString& path, QString* error = nullptr);
  bool Held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
  bool waiting_ = false;  // for a connection to open the file
};
