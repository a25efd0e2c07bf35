#pragma once
// The connection to the database that a screen owns and shares with its
// record sources: one engine (data/Engine.h), the SQLite file db.mdb or a
// PostgreSQL server, chosen by the connection text, and the groups of writes
// that commit whole or change nothing.
//
// Every open connection reports the rows it changes to the ChangeJournal, and
// learns of commits made elsewhere (by another process or another desk), so
// that each can tell commits of this process from commits made elsewhere.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "data/Engine.h"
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

  // The connection text that names a PostgreSQL server by its libpq
  // connection string, and the connection string it names (the empty text
  // for a connection text naming a file).
  static QString ServerConnectionText(const QString& conninfo);
  static QString ConnInfoFromConnectionText(const QString& connectionText);

  // The connection string of the server that the program's last attempt to
  // connect could not reach; empty once one connected (for the box that says
  // the database is out of reach).
  static QString UnreachableServer();

  // How long a statement waits for a lock held elsewhere before it fails, for
  // connections opened from now on (milliseconds; tests shorten it).
  static void SetBusyTimeout(int milliseconds);
  static int BusyTimeout();

  // Runs just before any connection of the program opens a database, with its
  // name (a file's path); one at a time, an empty one ends it.
  static void SetOpeningHook(std::function<void(const QString& name)> hook);

  // Opens the SQLite file when not yet open. Never creates it.
  bool Open(const QString& path);
  // Opens the database named by a connection text when not yet open: the
  // server it names, else the file.
  bool OpenText(const QString& connectionText);
  bool IsOpen() const { return open_; }
  // The database's name (a file's path), as opened.
  const QString& Path() const { return path_; }
  // The engine of the open connection (null before the first Open).
  Engine* GetEngine() const { return engine_.get(); }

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
  // Runs a query of a few rows on the open connection itself (no reading
  // connection of its own, no snapshot kept), values bound to its "?" in
  // order: the rows committed now (inside a group, with the group's writes),
  // each cell as text (the empty text for none). False, with the engine's
  // message on standard error, when it fails or nothing is open.
  bool Rows(const QString& query, const QStringList& values, std::vector<QStringList>* rows);

  // True when a commit that did not come from this process may have reached
  // the file after the journal's sequence number `since` (always when not open).
  bool ChangedElsewhereSince(uint64_t since);
  // The journal's number of the database (-1 when not open).
  int FileId() const { return open_ ? engine_->JournalId() : -1; }

  // The engine's last message (for standard error; never shown to the user).
  QString LastError() const;
  // Writes "what: <engine message> (<path>)" to standard error.
  void Warn(const char* what) const;

 private:
  bool OpenEngine(std::unique_ptr<Engine> engine);
  std::unique_ptr<Engine> engine_;
  bool open_ = false;
  QString path_;
  bool inTransaction_ = false;
  bool groupFailed_ = false;
  bool outcomeUnknown_ = false;
  std::vector<std::function<void()>> undo_;
  uint64_t groupStart_ = 0;
};
