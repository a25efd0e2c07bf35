#include "shell/LoadForm.h"

LoadForm::LoadForm() {}
