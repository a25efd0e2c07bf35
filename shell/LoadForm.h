#pragma once
#include "shell/Screen.h"

class LoadForm : public Screen {
  Q_OBJECT
 public:
  LoadForm();
};
