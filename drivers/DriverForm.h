#pragma once
#include "shell/Screen.h"

class DriverForm : public Screen {
  Q_OBJECT
 public:
  DriverForm();
};
