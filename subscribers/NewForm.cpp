#include "subscribers/NewForm.h"

NewForm::NewForm() {}
