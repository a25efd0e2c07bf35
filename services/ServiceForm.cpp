#include "services/ServiceForm.h"

ServiceForm::ServiceForm() {}
