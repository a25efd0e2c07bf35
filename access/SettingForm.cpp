#include "access/SettingForm.h"

SettingForm::SettingForm() {}
