#include "shell/Module1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <memory>

#include "data/Database.h"
#include "data/DatabaseConf.h"
#include "data/DatabaseLock.h"

#include "shell/Openers.h"
#include "shell/Settings.h"
#include "widgets/MessageBox.h"

namespace Module1 {

QString ConnStr;
quint8 SubscriberMode = 0;
QString EditSubscriberID;
quint8 ServiceMode = 0;
QString CurSubscriberCode;
QString CurServiceID;
QString CurDriverID;

namespace {

// The claim: an exclusive flock(2) on a file in the user's runtime folder,
// held from a successful claim to the end of the process (or ReleaseInstance).
// The kernel drops it when the process ends, so a copy that crashed leaves no
// stale claim behind.
std::unique_ptr<DatabaseLock>& InstanceLock() {
  static std::unique_ptr<DatabaseLock> lock;
  return lock;
}

// True when no other copy of the program runs for this user; this copy then
// holds the claim. A lock file that cannot be opened claims nothing and stops
// nobody.
bool ClaimInstance() {
  if (InstanceLock()) return true;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  QDir().mkpath(folder);
  const QString path = folder + QStringLiteral("/dorvanta.lock");
  QFile(path).open(QIODevice::WriteOnly | QIODevice::Append);  // there to be locked
  auto lock = std::make_unique<DatabaseLock>();
  const DatabaseLock::Result result = lock->TryExclusive(path);
  if (result == DatabaseLock::Result::Held) InstanceLock() = std::move(lock);
  return result != DatabaseLock::Result::Busy;
}

}  // namespace

bool Main() {
  if (!ClaimInstance()) {
    ShowBox(BoxKind::Error,
            QStringLiteral(" برنامه درحال اجرا بوده و امکان اجراي همزمان آن وجود ندارد "),
            QStringLiteral("Warning !"));
    return false;
  }

  // A database.conf beside the program names the agency's server; without
  // it, the file db.mdb there.
  const DatabaseConf::Choice database = DatabaseConf::Read(ProgramFolder() + QLatin1Char('/') +
                                                           QLatin1String(DatabaseConf::kFileName));
  if (database.kind == DatabaseConf::Choice::kInvalid) {
    qWarning("database: %s", qPrintable(database.error));
    ShowBox(BoxKind::Error,
            QStringLiteral(" بانک اطلاعاتي برنامه در دسترس نيست ") + QLatin1Char('\n') +
                LeftToRight(database.error),
            QStringLiteral("Warning !"));
    return false;
  }
  ConnStr = database.kind == DatabaseConf::Choice::kServer
                ? Connection::ServerConnectionText(database.conninfo)
                : ConnectionText(ProgramFolder());

  const QString tick = Settings::Read(QStringLiteral("PassTik"));
  if (tick.isEmpty()) {
    Settings::Save(QStringLiteral("Password"), QString());
    Settings::Save(QStringLiteral("PassTik"), QStringLiteral("NO"));
  }

  // Routing follows the value read before the bootstrap.
  Openers::Open(tick == QLatin1String("NO") ? ScreenId::LoadForm : ScreenId::LoginForm);
  return true;
}

QString ProgramFolder() { return QCoreApplication::applicationDirPath(); }

QString ConnectionText(const QString& folder) {
  return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + folder +
         QStringLiteral("\\db.mdb;Persist Security Info=False");
}

void ResetSharedVariables() {
  ConnStr.clear();
  SubscriberMode = 0;
  EditSubscriberID.clear();
  ServiceMode = 0;
  CurSubscriberCode.clear();
  CurServiceID.clear();
  CurDriverID.clear();
}

void ReleaseInstance() { InstanceLock().reset(); }

}  // namespace Module1
