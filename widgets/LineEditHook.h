#pragma once
// The hook that applies a keystroke filter and a box's Enter action to a line
// edit.
#include <QLineEdit>
#include <functional>

#include "input/KeyFilter.h"

// Where Enter goes: nowhere (it reaches the box), or a confirm action. Password
// boxes run the filter first and then take Enter; every other box takes Enter
// first.
enum class EnterOrder { FilterFirst, ActionFirst };

// Installs the typing handler on box: each typed character goes through
// LatinDigit (filtered boxes only) and the filter; Enter runs onEnter when set
// and is then discarded. Keys without a character pass untouched.
void HookLineEdit(QLineEdit* box, KeyFilter filter, std::function<void()> onEnter = {},
                  EnterOrder order = EnterOrder::ActionFirst);
