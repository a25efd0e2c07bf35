/*
 * Turns a settings file or a command-line string into a Choice. Read reduces the file to its one
 * meaningful line and Parse trims its argument; both then pass the string to Check, which leaves
 * the verdict to the server module. A step that fails returns at once through Invalid, so a file
 * that exists but cannot be used is reported and does not fall back to SQLite.
 */
#include "data/DatabaseConf.h"

#include <errno.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <memory>

#include "data/PgModule.h"

namespace DatabaseConf {

bool IsUri(const QString& text) {
  return text.startsWith(QLatin1String("postgresql://")) ||
         text.startsWith(QLatin1String("postgres://"));
}

Choice Invalid(const QString& error) {
  Choice choice;
  choice.kind = Choice::kInvalid;
  choice.error = error;
  return choice;
}

namespace {

// The longest file read: one connection string and its comments.
constexpr qint64 kMostBytes = 64 * 1024;

// Checks conninfo through libpq, in the server module; errors start with what
// (the file or "the connection string").
Choice Check(const QString& conninfo, const QString& what) {
  QString error;
  // Loads the server module if need be, so a desk without a database.conf gets through Read
  // without it.
  const PgModule::Entries* module = PgModule::Get(&error);
  if (!module) return Invalid(QStringLiteral("%1 names a server, and %2").arg(what, error));
  return module->check(conninfo, what);
}

}  // namespace

Choice Read(const QString& given) {
  struct stat info;
  // stat follows links, so a link whose target is absent gives ENOENT here, before the link is
  // resolved below.
  if (::stat(QFile::encodeName(given).constData(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Choice{};  // no file, or a dangling link
    return Invalid(QStringLiteral("%1 cannot be read: %2").arg(given, qt_error_string(errno)));
  }
  // The messages name the file itself (the package's link leads to /etc).
  const QFileInfo named(given);
  const QString path = named.isSymLink() ? named.canonicalFilePath() : given;
  QFile file(path);
  if (S_ISDIR(info.st_mode)) return Invalid(QStringLiteral("%1 is a folder, not a file").arg(path));
  if (!file.open(QIODevice::ReadOnly))
    return Invalid(QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString()));
  // One byte past the limit tells a file of exactly 65536 bytes, which is accepted, from a longer
  // one.
  const QByteArray bytes = file.read(kMostBytes + 1);
  if (bytes.size() > kMostBytes)
    return Invalid(QStringLiteral("%1 is too long for one connection string").arg(path));
  QString text = QString::fromUtf8(bytes);
  // trimmed() keeps a byte order mark, which would hide a '#' at the start of the first line.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  QStringList lines;
  for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r?\n")))) {
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#'))) lines << trimmed;
  }
  if (lines.isEmpty()) return Invalid(QStringLiteral("%1 holds no connection string").arg(path));
  if (lines.size() > 1)
    return Invalid(QStringLiteral("%1 holds %2 lines; it holds one connection string on one line")
                       .arg(path)
                       .arg(lines.size()));
  return Check(lines.first(), path);
}

Choice Parse(const QString& conninfo) {
  const QString trimmed = conninfo.trimmed();
  if (trimmed.isEmpty()) return Invalid(QStringLiteral("the connection string is empty"));
  return Check(trimmed, QStringLiteral("the connection string"));
}

bool IsConnInfo(const QString& argument) {
  // "host=db" matches; "./host=db" and "/srv/a=b" do not, since only letters and underscores may
  // precede the '='.
  static const QRegularExpression keyword(QStringLiteral("^\\s*[A-Za-z_]+\\s*="));
  return IsUri(argument) || keyword.match(argument).hasMatch();
}

}  // namespace DatabaseConf
