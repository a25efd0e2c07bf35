// The check of a connection string through libpq (DatabaseConf::Parse), in the
// server module.
#include <libpq-fe.h>

#include <QStringList>
#include <memory>

#include "data/DatabaseConf.h"
#include "data/PgModule.h"

namespace PgModule {

using DatabaseConf::Choice;
using DatabaseConf::Invalid;
using DatabaseConf::IsUri;

namespace {

const QString kNoPassword = QStringLiteral(
    "passwords do not go into a connection string here: put the password in ~/.pgpass (or the "
    "file PGPASSFILE names), or use peer or GSS authentication");

}  // namespace

// Only parses, without connecting: the choice holds what the text itself says, with no defaults or
// service file entries filled in. what names the text's origin in the messages.
Choice CheckConnInfo(const QString& conninfo, const QString& what) {
  const QByteArray utf8 = conninfo.toUtf8();
  char* message = nullptr;
  // Owns the option array, so that each return below frees it, the refusal of a password included.
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
      PQconninfoParse(utf8.constData(), &message), &PQconninfoFree);
  if (!options) {
    // The message is copied before it is freed; libpq leaves it null when memory ran out.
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
    // The array lists every option libpq knows; those the text does not set have a null value.
    if (!o->val) continue;
    const QString keyword = QString::fromUtf8(o->keyword);
    const QString value = QString::fromUtf8(o->val);
    // An empty password='' is refused too, since its value is not null. The message leaves the
    // value out.
    if (keyword == QLatin1String("password"))
      return Invalid(QStringLiteral("%1 holds a password; %2").arg(what, kNoPassword));
    if (keyword == QLatin1String("service")) service = value;
    if (keyword == QLatin1String("host")) host = value;
    if (keyword == QLatin1String("hostaddr")) hostaddr = value;
    if (keyword == QLatin1String("port")) port = value;
    if (keyword == QLatin1String("dbname")) dbname = value;
  }
  QStringList where;
  // A short form of the target, in fixed order and without the other options: "dbname=desk
  // user=ann host=db" gives "host=db dbname=desk". A host hides a hostaddr.
  if (!service.isEmpty()) where << QStringLiteral("service=") + service;
  if (!host.isEmpty())
    where << QStringLiteral("host=") + host;
  else if (!hostaddr.isEmpty())
    where << QStringLiteral("hostaddr=") + hostaddr;
  if (!port.isEmpty()) where << QStringLiteral("port=") + port;
  if (!dbname.isEmpty()) where << QStringLiteral("dbname=") + dbname;
  Choice choice;
  choice.kind = Choice::kServer;
  // The text goes on unchanged, so options missing from where, such as sslmode, are kept.
  choice.conninfo = conninfo;
  choice.where = where.join(QLatin1Char(' '));
  return choice;
}

}  // namespace PgModule
