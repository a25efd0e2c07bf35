#include "access/LoginForm.h"

LoginForm::LoginForm() {}
