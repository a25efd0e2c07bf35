#pragma once
// dorvanta-db run as the administrator runs it: the real tool (DV_TOOL) in a
// child process, its exit status and its messages.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <ostream>

struct Outcome {
  int code = -1;
  QString out, err;
};

// The tool, run by the prefix's program when one is given (setpriv ...).
inline Outcome Tool(const QStringList& arguments, const QStringList& prefix = {}) {
  QProcess process;
  if (prefix.isEmpty())
    process.start(DV_TOOL, arguments);
  else
    process.start(prefix.first(), prefix.mid(1) + QStringList{DV_TOOL} + arguments);
  Outcome o;
  if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
    o.code = process.exitCode();
  o.out = QString::fromLocal8Bit(process.readAllStandardOutput());
  o.err = QString::fromLocal8Bit(process.readAllStandardError());
  return o;
}

inline std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "status " << o.code << ", out: " << o.out.toStdString()
             << ", err: " << o.err.toStdString();
}
