#pragma once
#include "shell/Screen.h"

class EndForm : public Screen {
  Q_OBJECT
 public:
  EndForm();
};
