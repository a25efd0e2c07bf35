#include "subscribers/MainForm.h"

MainForm::MainForm() {}
