#include "shell/Module1.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <memory>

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

// Held from a successful claim to the end of the process; a lock left behind
// by a copy that crashed is stale once its process is gone.
std::unique_ptr<QLockFile>& InstanceLock() {
  static std::unique_ptr<QLockFile> lock;
  return lock;
}

// True when no other copy of the program runs for this user; this copy then
// holds the claim.
bool ClaimInstance() {
  if (InstanceLock()) return true;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  QDir().mkpath(folder);
  auto lock = std::make_unique<QLockFile>(folder + QStringLiteral("/dorvanta.lock"));
  lock->setStaleLockTime(0);  // a running copy holds it however long it runs
  if (!lock->tryLock(0)) return false;
  InstanceLock() = std::move(lock);
  return true;
}

}  // namespace

bool Main() {
  if (!ClaimInstance()) {
    ShowBox(BoxKind::Error,
            QStringLiteral(" برنامه درحال اجرا بوده و امکان اجراي همزمان آن وجود ندارد "),
            QStringLiteral("Warning !"));
    return false;
  }

  ConnStr = ConnectionText(ProgramFolder());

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
