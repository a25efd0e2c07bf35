#include <QApplication>
#include <QIcon>

#include "access/LoginForm.h"
#include "access/SettingForm.h"
#include "data/Database.h"
#include "data/DatabaseLock.h"
#include "drivers/DriverForm.h"
#include "services/NewService.h"
#include "services/ServiceForm.h"
#include "shell/LoadForm.h"
#include "shell/Module1.h"
#include "shell/Openers.h"
#include "shell/Screen.h"
#include "subscribers/MainForm.h"
#include "widgets/Look.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  Look::Install();
  Openers::Set(ScreenId::LoginForm, [] { Form<LoginForm>().ShowModeless(); });
  Openers::Set(ScreenId::LoadForm, [] { Form<LoadForm>().ShowModeless(); });
  Openers::Set(ScreenId::MainForm, [] { Form<MainForm>().ShowModeless(); });
  Openers::Set(ScreenId::SettingForm, [] { Form<SettingForm>().ShowModal(); });
  Openers::Set(ScreenId::DriverForm, [] { Form<DriverForm>().ShowModal(); });
  Openers::Set(ScreenId::ServiceForm, [] { Form<ServiceForm>().ShowModal(); });
  Openers::Set(ScreenId::NewService, [] { Form<NewService>().ShowModal(); });
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/%1x%1/dorvanta.png").arg(size));
  app.setWindowIcon(icon);
  if (!Module1::Main()) return 0;
  // Held for the whole run, so that dorvanta-db restore never replaces the
  // file under a running copy. A file that cannot be opened is reported by
  // the screens' reads.
  DatabaseLock databaseLock;
  databaseLock.HoldShared(Connection::PathFromConnectionText(Module1::ConnStr));
  return app.exec();
}
