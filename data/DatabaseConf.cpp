#include "data/DatabaseConf.h"

#include <errno.h>
#include <libpq-fe.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <memory>

namespace DatabaseConf {

namespace {

// The longest file read: one connection string and its comments.
constexpr qint64 kMostBytes = 64 * 1024;

const QString kNoPassword = QStringLiteral(
    "passwords do not go into a connection string here: put the password in ~/.pgpass (or the "
    "file PGPASSFILE names), or use peer or GSS authentication");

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

// Checks conninfo; errors start with what (the file or "the connection string").
Choice Check(const QString& conninfo, const QString& what) {
  const QByteArray utf8 = conninfo.toUtf8();
  char* message = nullptr;
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
      PQconninfoParse(utf8.constData(), &message), &PQconninfoFree);
  if (!options) {
    QString reason =
        message ? QString::fromUtf8(message).trimmed() : QStringLiteral("libpq is out of memory");
    PQfreemem(message);
    // libpq quotes the whole URI in some of its messages, a password in it
    // included: what follows its first ': "' goes.
    if (IsUri(conninfo)) reason = reason.section(QStringLiteral(": \""), 0, 0);
    return Invalid(QStringLiteral("%1 is not a valid connection string: %2").arg(what, reason));
  }
  QString service, host, hostaddr, port, dbname;
  for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
    if (!o->val) continue;
    const QString keyword = QString::fromUtf8(o->keyword);
    const QString value = QString::fromUtf8(o->val);
    if (keyword == QLatin1String("password"))
      return Invalid(QStringLiteral("%1 holds a password; %2").arg(what, kNoPassword));
    if (keyword == QLatin1String("service")) service = value;
    if (keyword == QLatin1String("host")) host = value;
    if (keyword == QLatin1String("hostaddr")) hostaddr = value;
    if (keyword == QLatin1String("port")) port = value;
    if (keyword == QLatin1String("dbname")) dbname = value;
  }
  QStringList where;
  if (!service.isEmpty()) where << QStringLiteral("service=") + service;
  if (!host.isEmpty())
    where << QStringLiteral("host=") + host;
  else if (!hostaddr.isEmpty())
    where << QStringLiteral("hostaddr=") + hostaddr;
  if (!port.isEmpty()) where << QStringLiteral("port=") + port;
  if (!dbname.isEmpty()) where << QStringLiteral("dbname=") + dbname;
  Choice choice;
  choice.kind = Choice::kServer;
  choice.conninfo = conninfo;
  choice.where = where.join(QLatin1Char(' '));
  return choice;
}

}  // namespace

Choice Read(const QString& given) {
  struct stat info;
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
  const QByteArray bytes = file.read(kMostBytes + 1);
  if (bytes.size() > kMostBytes)
    return Invalid(QStringLiteral("%1 is too long for one connection string").arg(path));
  QString text = QString::fromUtf8(bytes);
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
  static const QRegularExpression keyword(QStringLiteral("^\\s*[A-Za-z_]+\\s*="));
  return IsUri(argument) || keyword.match(argument).hasMatch();
}

}  // namespace DatabaseConf
