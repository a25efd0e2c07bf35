#include "drivers/DriverForm.h"

DriverForm::DriverForm() {}
