#pragma once
// One SQLite connection, owned by a screen and shared by that screen's record
// sources. Opened read-write from the file named by a connection text, never
// created: WAL, synchronous=FULL, a busy timeout, extended result codes.
#include <QString>
#include <functional>

struct sqlite3;

// Why an operation failed.
enum class DbFailure {
  None,
  Unavailable,  // the file is missing, is not a database, or lacks a table or field
  WriteFailed,  // the engine refused a write (read-only, locked, full, constraint ...)
  NoCurrentRow, // the operation needs a current row and there is none
  NotFound,     // a field name that the row does not have
  Other
};

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The database file named by a Jet-style connection text: the text between
  // "Data Source=" and the next ";", with backslashes read as folder separators.
  static QString PathFromConnectionText(const QString& connectionText);

  // Opens the file when not yet open. Never creates it.
  bool Open(const QString& path);
  bool IsOpen() const { return db_ != nullptr; }
  const QString& Path() const { return path_; }
  sqlite3* Handle() const { return db_; }

  // Runs body inside BEGIN IMMEDIATE ... COMMIT. When body returns false, or a
  // statement inside fails, or COMMIT fails, everything is rolled back and
  // Transaction returns false: the group commits whole or changes nothing.
  bool Transaction(const std::function<bool()>& body);
  bool InTransaction() const { return inTransaction_; }

  // The engine's last message (for standard error; never shown to the user).
  QString LastError() const;

 private:
  sqlite3* db_ = nullptr;
  QString path_;
  bool inTransaction_ = false;
};
