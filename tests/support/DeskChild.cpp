/*
 * Starts the child, sends it lines and picks its answers out of its standard output by their
 * prefix. Waiting is done by blocking calls, so no event loop is needed. Finish settles the exit
 * status once, and the destructor relies on that.
 */
#include "tests/support/DeskChild.h"

#include <gtest/gtest.h>

DeskChild::DeskChild(const QString& db, const QStringList& command, const QStringList& options) {
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QStringLiteral(DV_DESK_CHILD), options + QStringList{db} + command);
  if (!process_.waitForStarted(10'000)) ADD_FAILURE() << "desk_child did not start";
}

DeskChild::~DeskChild() { Finish(); }

void DeskChild::Send(const QString& line) {
  process_.write((line + QLatin1Char('\n')).toUtf8());
  process_.waitForBytesWritten(10'000);
}

// The timeout holds for each wait, not for the whole call: a line without the prefix is dropped
// and the waiting starts anew. "DESK ok" gives "ok".
QString DeskChild::Answer(int timeoutMs) {
  for (;;) {
    while (process_.canReadLine()) {
      const QString line = QString::fromUtf8(process_.readLine()).trimmed();
      if (line.startsWith(QLatin1String("DESK "))) return line.mid(5);
    }
    if (process_.state() != QProcess::Running || !process_.waitForReadyRead(timeoutMs)) {
      // The child may have ended with lines still buffered, and these are read before giving up.
      if (process_.canReadLine()) continue;
      return {};
    }
  }
}

int DeskChild::Finish() {
  if (finished_) return status_;
  finished_ = true;
  if (process_.state() == QProcess::Running) {
    // The end of its input is the child's signal to finish.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(30'000)) {
      process_.kill();
      process_.waitForFinished(5'000);
      return status_ = -1;
    }
  }
  status_ = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  return status_;
}

QString DeskChild::Run(const QString& db, const QStringList& command, const QStringList& options) {
  DeskChild child(db, command, options);
  QStringList answers;
  for (QString answer = child.Answer(); !answer.isEmpty(); answer = child.Answer())
    answers << answer;
  child.Finish();
  return answers.join(QLatin1Char('\n'));
}
