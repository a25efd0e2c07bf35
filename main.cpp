#include <QApplication>
#include <QTimer>

#include "access/LoginForm.h"
#include "access/SettingForm.h"
#include "callerid/CallerId.h"
#include "data/Database.h"
#include "data/DatabaseLock.h"
#include "drivers/DriverForm.h"
#include "services/NewService.h"
#include "services/ServiceForm.h"
#include "shell/Ending.h"
#include "shell/LoadForm.h"
#include "shell/Module1.h"
#include "shell/Openers.h"
#include "shell/Screen.h"
#include "subscribers/MainForm.h"
#include "widgets/Look.h"

int main(int argc, char* argv[]) {
  // A phone system's `dorvanta --call NUMBER` hands the number over and ends.
  if (argc > 1 && qstrcmp(argv[1], "--call") == 0) return CallerId::CallCommand(argc, argv);
  QApplication app(argc, argv);
  Look::Install();
  Look::QtInPersian();
  // The splash picture, and with it the loading of the fonts, is painted on a
  // thread of its own while the first window is built and mapped.
  const SplashPictureAhead splashPicture;
  // The icon once the first window is up: a window frame takes it when it
  // changes.
  QTimer::singleShot(0, &app, [&app] { app.setWindowIcon(Look::WindowIcon()); });
  Openers::Set(ScreenId::LoginForm, [] { Form<LoginForm>().ShowModeless(); });
  Openers::Set(ScreenId::LoadForm, [] { Form<LoadForm>().ShowModeless(); });
  Openers::Set(ScreenId::MainForm, [] { Form<MainForm>().ShowModeless(); });
  Openers::Set(ScreenId::SettingForm, [] { Form<SettingForm>().ShowModal(); });
  Openers::Set(ScreenId::DriverForm, [] { Form<DriverForm>().ShowModal(); });
  Openers::Set(ScreenId::ServiceForm, [] { Form<ServiceForm>().ShowModal(); });
  Openers::Set(ScreenId::NewService, [] { Form<NewService>().ShowModal(); });
  if (!Module1::Main()) return 0;
  CallerId::Start(MainForm::ForCalls());
  // Held for the whole run, so that dorvanta-db restore never replaces the
  // file under a running copy: from now, or, when the file cannot be opened
  // now (the screens' reads report it), from the moment a screen opens it.
  DatabaseLock databaseLock;
  databaseLock.HoldSharedWhenOpened(Connection::PathFromConnectionText(Module1::ConnStr));
  // Every way out folds the database's log into the file first.
  Ending::Arm();
  return app.exec();
}
