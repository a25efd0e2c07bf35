#include "services/NewService.h"

NewService::NewService() {}
