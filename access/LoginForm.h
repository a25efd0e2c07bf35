#pragma once
#include "shell/Screen.h"

class LoginForm : public Screen {
  Q_OBJECT
 public:
  LoginForm();
};
