#include <QApplication>

#include "shell/Module1.h"
#include "shell/Look.h"
#include "shell/Openers.h"
#include "shell/Screen.h"
#include "shell/LoadForm.h"
#include "access/LoginForm.h"
#include "access/SettingForm.h"
#include "subscribers/MainForm.h"
#include "subscribers/NewForm.h"
#include "drivers/DriverForm.h"
#include "services/ServiceForm.h"
#include "services/NewService.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  Look::Install();
  Openers::Set(ScreenId::LoginForm, [] { Form<LoginForm>().ShowModeless(); });
  Openers::Set(ScreenId::LoadForm, [] { Form<LoadForm>().ShowModeless(); });
  Openers::Set(ScreenId::MainForm, [] { Form<MainForm>().ShowModeless(); });
  Openers::Set(ScreenId::NewForm, [] { Form<NewForm>().ShowModal(); });
  Openers::Set(ScreenId::SettingForm, [] { Form<SettingForm>().ShowModal(); });
  Openers::Set(ScreenId::DriverForm, [] { Form<DriverForm>().ShowModal(); });
  Openers::Set(ScreenId::ServiceForm, [] { Form<ServiceForm>().ShowModal(); });
  Openers::Set(ScreenId::NewService, [] { Form<NewService>().ShowModal(); });
  if (!Module1::Main()) return 0;
  return app.exec();
}
