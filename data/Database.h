#pragma once
// One SQLite connection, owned by a screen and shared by that screen's record
// sources. Opened read-write from the file named by a connection text, never
// created: WAL, synchronous=FULL, a busy timeout, extended result codes, no
// mutex (the program has one thread).
//
// Every open connection reports the rows it changes to the ChangeJournal, and
// tells the program's other connections to the same file when it commits, so
// that each can tell commits of this process from commits made elsewhere.
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Why an operation failed.
enum class DbFailure {
  None,
  Unavailable,   // the file is missing, is not a database, or lacks a table or field
  WriteFailed,   // the engine refused a write (read-only, locked, full, constraint ...)
  NoCurrentRow,  // the operation needs a current row and there is none
  NotFound,      // a field name that the row does not have
  Changed,       // a guarded write found its row changed or gone, and wrote nothing
  Other
};

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The database file named by a Jet-style connection text: the text after
  // "Data Source=" up to the ";Persist Security Info" after it (else up to the
  // last ";", else to the end), its last backslash (the one before the file
  // name) read as a folder separator.
  static QString PathFromConnectionText(const QString& connectionText);

  // How long a statement waits for a lock held elsewhere before it fails, for
  // connections opened from now on (milliseconds; tests shorten it).
  static void SetBusyTimeout(int milliseconds);
  static int BusyTimeout();

  // Opens the file when not yet open. Never creates it.
  bool Open(const QString& path);
  bool IsOpen() const { return db_ != nullptr; }
  const QString& Path() const { return path_; }
  sqlite3* Handle() const { return db_; }

  // Runs body inside BEGIN IMMEDIATE ... COMMIT. When body returns false, or a
  // statement inside fails, or COMMIT fails, everything is rolled back and
  // Transaction returns false: the group commits whole or changes nothing.
  // Record sources that wrote inside a rolled-back group return to their state
  // before it (pending changes and new-row marks come back), unless refreshed
  // inside the group, when they keep their fresh rows; only after an I/O
  // error at COMMIT, when the outcome is unknown, they keep what was written
  // and must be refreshed. A write that finds no current row is the caller's
  // to judge and does not fail the group. Inside another Transaction, body
  // simply runs as part of the outer group.
  bool Transaction(const std::function<bool()>& body);
  bool InTransaction() const { return inTransaction_; }
  // The journal's sequence number when the running Transaction began.
  uint64_t GroupStart() const { return groupStart_; }
  // The last failed Transaction ended in an I/O error at COMMIT: whether it
  // was written is unknown, so it must be read again, never written again.
  bool OutcomeUnknown() const { return outcomeUnknown_; }

  // For record sources: a statement inside the running group failed; and a
  // step that puts a record source back when the group is rolled back.
  void NoteFailure() { groupFailed_ = true; }
  void OnRollback(std::function<void()> undo);

  // Runs one statement without results; the engine's message goes to standard
  // error on failure.
  bool Exec(const char* sql);

  // True when a commit that did not come from this process may have reached
  // the file after the journal's sequence number `since` (always when not open).
  bool ChangedElsewhereSince(uint64_t since);
  // The journal's number of the file (-1 when not open).
  int FileId() const { return fileId_; }

  // The engine's last message (for standard error; never shown to the user).
  QString LastError() const;
  // Writes "what: <engine message> (<path>)" to standard error.
  void Warn(const char* what) const;

 private:
  sqlite3* db_ = nullptr;
  QString path_;
  bool inTransaction_ = false;
  bool groupFailed_ = false;
  bool outcomeUnknown_ = false;
  std::vector<std::function<void()>> undo_;

  // What the file's data version was when last looked at, and the journal's
  // mark of the last commit seen from outside this process.
  long long DataVersion();
  void Look(bool fromHere);
  static int CommitHook(void* self);
  static int WalHook(void* self, sqlite3* db, const char* name, int frames);
  static void UpdateHook(void* self, int op, const char* database, const char* table,
                         long long rowid);
  uint64_t groupStart_ = 0;
  int fileId_ = -1;
  long long version_ = -1;
  uint64_t elsewhere_ = 0;
  sqlite3_stmt* versionQuery_ = nullptr;
};

// A prepared statement, finalized when it goes out of scope.
class Statement {
 public:
  Statement(sqlite3* db, const QByteArray& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Prepared() const { return stmt_ != nullptr; }
  sqlite3_stmt* Get() const { return stmt_; }
  // Steps once: SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  void BindText(int index, const QString& value);
  void BindInt(int index, long long value);

 private:
  sqlite3_stmt* stmt_ = nullptr;
};
