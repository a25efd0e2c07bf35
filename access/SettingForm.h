#pragma once
#include "shell/Screen.h"

class SettingForm : public Screen {
  Q_OBJECT
 public:
  SettingForm();
};
