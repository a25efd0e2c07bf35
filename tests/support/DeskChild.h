#pragma once
// The second desk of a test: the program desk_child (tests/desk_child.cpp)
// started as a real process on a database (a file's path, or a server's
// connection string: Workspace::Database), talked to through its standard
// input and output.
#include <QProcess>
#include <QString>
#include <QStringList>

class DeskChild {
 public:
  // Starts desk_child [options...] db command... ; its standard error goes to
  // the test's.
  DeskChild(const QString& db, const QStringList& command, const QStringList& options = {});
  // Closes its input and waits for it to end (kills it after 30 s).
  ~DeskChild();
  DeskChild(const DeskChild&) = delete;
  DeskChild& operator=(const DeskChild&) = delete;

  // Writes a line to its standard input.
  void Send(const QString& line);
  // Its next answer, without the leading "DESK " ("" when none came within
  // timeoutMs or it ended).
  QString Answer(int timeoutMs = 30'000);
  // Closes its input and waits for it to end; its exit status (-1 when it
  // did not end within 30 s or crashed).
  int Finish();

  // Runs one command to its end: its answers, one a line.
  static QString Run(const QString& db, const QStringList& command,
                     const QStringList& options = {});

 private:
  QProcess process_;
  bool finished_ = false;
  int status_ = -1;
};
