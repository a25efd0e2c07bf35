#include "services/EndForm.h"

EndForm::EndForm() {}
