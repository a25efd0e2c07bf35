#pragma once
#include "shell/Screen.h"

class ServiceForm : public Screen {
  Q_OBJECT
 public:
  ServiceForm();
};
