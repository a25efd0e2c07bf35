#pragma once
#include "shell/Screen.h"

class MainForm : public Screen {
  Q_OBJECT
 public:
  MainForm();
};
