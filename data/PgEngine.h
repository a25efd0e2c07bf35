#pragma once
// The server engine: a PostgreSQL database reached through libpq, for an
// agency with several desks.
//
// Every desk's connection waits at most a few seconds on a dead server
// (connect_timeout, TCP keepalives and user timeout, statement_timeout); the
// next action after the server is back reconnects by itself. Every value is a
// bound parameter ("?" becomes $n).
//
// Changes: the server's triggers send a notice on the channel
// dorvanta_changes for each row changed; the connection listens and reads
// them without blocking at each look (PQconsumeInput / PQnotifies). A notice
// from a connection of this process is a change the change journal already
// holds; one from elsewhere, or a channel lost with its connection, makes the
// next Refresh read its rows whole.
//
// A Refresh reads on a reading connection of its own, in one REPEATABLE READ
// snapshot taken when the query is run, its rows through COPY when they are
// first looked at.
//
// A group records its transaction's number (txid_current()); when the answer
// to its COMMIT is lost with the connection, the engine reconnects and asks
// the server (txid_status()) whether it committed.
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "data/Engine.h"

struct pg_conn;

class PgEngine final : public Engine {
 public:
  explicit PgEngine(const QString& conninfo);
  ~PgEngine() override;

  // How long a statement may run, and a connection may take to be made,
  // before the desk gives up (seconds), for connections made from now on.
  static void SetTimeout(int seconds);
  // The connection text of the server that the last attempt to connect could
  // not reach; empty once one connected.
  static const QString& Unreachable();

  bool Open() override;
  const QString& Name() const override { return conninfo_; }
  int JournalId() const override { return fileId_; }
  QString LastError() const override { return error_; }
  bool Exec(const char* sql) override;
  std::unique_ptr<EngineStatement> Prepare(const QByteArray& sql) override;
  std::unique_ptr<EngineRead> Read(const QString& query, bool throughGroup) override;
  QString KeyOf(const QString& table) override;
  void Wrote(const QString& table, long long key) override;
  bool Begin() override;
  Outcome Commit() override;
  void Rollback() override;
  bool InGroup() const override;
  uint64_t ElsewhereMark() override;
  // From the notices heard on dorvanta_changes ("Table:key"), counted since
  // the connection was made; none for a point before a lost connection.
  std::optional<uint64_t> ChangePoint() override;
  std::optional<std::vector<long long>> ChangedSince(const QString& table, uint64_t point,
                                                     size_t limit) override;

  // For the engine's statements and reads.
  pg_conn* Handle() const { return conn_; }
  // The main connection, reconnected when it was lost (outside a group); null
  // when the server cannot be reached.
  pg_conn* Usable();
  // A connection for one read (one kept open for the server, or new); given
  // back when the read is done.
  pg_conn* TakeReader();
  void GiveBack(pg_conn* reader);
  QString TableOf(unsigned oid, pg_conn* conn);
  void Note(pg_conn* conn, const char* what);
  void Note(const QString& message, const char* what);

 private:
  pg_conn* Connect();
  bool Listen();
  void Drop();
  void Consume();

  QString conninfo_;
  pg_conn* conn_ = nullptr;
  int pid_ = 0;
  int fileId_ = -1;
  uint64_t elsewhere_ = 0;
  // The notices heard, numbered; those up to lostUpTo_ are not all known (a
  // connection lost, or the oldest let go).
  struct Notice {
    uint64_t number;
    QString table;
    long long key;
  };
  std::vector<Notice> notices_;
  uint64_t heard_ = 0, lostUpTo_ = 0;
  long long txid_ = -1;  // of the running group
  QString error_;
  std::map<unsigned, QString> tables_;  // names of tables by number
  std::map<QString, QString> keys_;     // keys of tables by name
};
