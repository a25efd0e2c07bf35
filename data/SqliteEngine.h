#pragma once
// The embedded engine: one SQLite connection to the db.mdb file. Opened
// read-write, never created: WAL (kept in the file), synchronous=FULL, a busy
// timeout, extended result codes, no mutex (the program has one thread).
//
// Every open connection reports the rows it changes to the ChangeJournal (the
// update hook), and tells the program's other connections to the same file
// when it commits, so that each can tell commits of this process from commits
// made elsewhere (the file's data version).
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "data/Engine.h"

struct sqlite3;
struct sqlite3_stmt;
struct SqliteSpareReader;

class SqliteEngine final : public Engine {
 public:
  explicit SqliteEngine(const QString& path);
  ~SqliteEngine() override;

  // How long a statement waits for a lock held elsewhere before it fails, for
  // connections opened from now on (milliseconds).
  static void SetBusyTimeout(int milliseconds);
  static int BusyTimeout();

  bool Open() override;
  const QString& Name() const override { return path_; }
  int JournalId() const override { return fileId_; }
  QString LastError() const override;
  bool Exec(const char* sql) override;
  std::unique_ptr<EngineStatement> Prepare(const QByteArray& sql) override;
  std::unique_ptr<EngineRead> Read(const QString& query, bool throughGroup) override;
  QString KeyOf(const QString& table) override;
  void Wrote(const QString&, long long) override {}  // the update hook reports it
  bool Begin() override;
  Outcome Commit() override;
  void Rollback() override;
  bool InGroup() const override;
  uint64_t ElsewhereMark() override;
  // From the file's change log (Schema::kCreateChangeLog); none without one.
  std::optional<uint64_t> ChangePoint() override;
  std::optional<std::vector<long long>> ChangedSince(const QString& table, uint64_t point,
                                                     size_t limit) override;

 private:
  QString path_;
  sqlite3* db_ = nullptr;
  // What the file's data version was when last looked at, and the journal's
  // mark of the last commit seen from outside this process.
  long long DataVersion();
  void Look(bool fromHere);
  static int CommitHook(void* self);
  static int WalHook(void* self, sqlite3* db, const char* name, int frames);
  static void UpdateHook(void* self, int op, const char* database, const char* table,
                         long long rowid);
  int fileId_ = -1;
  long long version_ = -1;
  uint64_t elsewhere_ = 0;
  bool committingGroup_ = false;  // inside the COMMIT of Commit
  bool checkpointDue_ = false;    // the last checkpoint was held back by a read
  sqlite3_stmt* versionQuery_ = nullptr;
  sqlite3_stmt* logEndQuery_ = nullptr;
  sqlite3_stmt* schemaQuery_ = nullptr;
  // The tables' keys (KeyOf), as of schema version keysVersion_.
  std::map<QString, QString> keys_;
  long long keysVersion_ = -1;
  // The statement prepared once in statement (null when it cannot be).
  sqlite3_stmt* Kept(sqlite3_stmt*& statement, const char* sql);
  // The reading connection of the last read that ended, kept for the next
  // read with its schema and page cache (reads that overlap open their own).
  std::shared_ptr<SqliteSpareReader> spare_;
};
