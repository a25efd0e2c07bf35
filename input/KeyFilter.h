#pragma once
// Keystroke filters: one rule, four alphabets, and the hook that applies a
// filter and a box's Enter action to a line edit.
#include <QChar>
#include <QLineEdit>
#include <functional>

enum class KeyFilter { None, Password, Digit, Date, Time };

// The filter rule for one typed character: the upper-cased character when it
// passes, QChar(0) when it is discarded. Codes of 26 or less pass unchanged.
QChar ApplyFilter(KeyFilter filter, QChar typed);

// Persian (U+06F0-U+06F9) and Arabic-Indic (U+0660-U+0669) digits as the Latin
// digits 0-9; every other character unchanged.
QChar LatinDigit(QChar typed);

// Where Enter goes: nowhere (it reaches the box), or a confirm action. Password
// boxes run the filter first and then take Enter; every other box takes Enter
// first.
enum class EnterOrder { FilterFirst, ActionFirst };

// Installs the typing handler on box: each typed character goes through
// LatinDigit (filtered boxes only) and the filter; Enter runs onEnter when set
// and is then discarded. Keys without a character pass untouched.
void HookLineEdit(QLineEdit* box, KeyFilter filter, std::function<void()> onEnter = {},
                  EnterOrder order = EnterOrder::ActionFirst);
