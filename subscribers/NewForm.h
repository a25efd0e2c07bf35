#pragma once
#include "shell/Screen.h"

class NewForm : public Screen {
  Q_OBJECT
 public:
  NewForm();
};
