#pragma once
#include "shell/Screen.h"

class NewService : public Screen {
  Q_OBJECT
 public:
  NewService();
};
