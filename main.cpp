#include <QApplication>

#include "access/LoginForm.h"
#include "access/SettingForm.h"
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
  if (!Module1::Main()) return 0;
  return app.exec();
}
