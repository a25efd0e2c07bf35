#pragma once
// Moved to the shell: every screen builds its controls with the same builders.
#include "shell/Controls.h"
