#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <thread>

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
  // Fontconfig reads its configuration and font caches (some 80 files here)
  // the first time a text is measured; it does so meanwhile, while the
  // application connects to the display. Fontconfig is thread-safe, and
  // Qt's own start of it finds the configuration loaded.
  std::thread fonts([] { FcInit(); });
  QApplication app(argc, argv);
  fonts.join();
  Look::Install();
  Openers::Set(ScreenId::LoginForm, [] { Form<LoginForm>().ShowModeless(); });
  Openers::Set(ScreenId::LoadForm, [] { Form<LoadForm>().ShowModeless(); });
  Openers::Set(ScreenId::MainForm, [] { Form<MainForm>().ShowModeless(); });
  Openers::Set(ScreenId::SettingForm, [] { Form<SettingForm>().ShowModal(); });
  Openers::Set(ScreenId::DriverForm, [] { Form<DriverForm>().ShowModal(); });
  Openers::Set(ScreenId::ServiceForm, [] { Form<ServiceForm>().ShowModal(); });
  Openers::Set(ScreenId::NewService, [] { Form<NewService>().ShowModal(); });
  if (!Module1::Main()) return 0;
  // Held for the whole run, so that dorvanta-db restore never replaces the
  // file under a running copy. A file that cannot be opened is reported by
  // the screens' reads.
  DatabaseLock databaseLock;
  databaseLock.HoldShared(Connection::PathFromConnectionText(Module1::ConnStr));
  return app.exec();
}
