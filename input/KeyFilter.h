#pragma once
// Keystroke filters: one rule and four alphabets. The hook that applies a
// filter to a line edit is in widgets/LineEditHook.h.
#include <QChar>

enum class KeyFilter { None, Password, Digit, Date, Time };

// The filter rule for one typed character: the upper-cased character when it
// passes, QChar(0) when it is discarded. Codes of 26 or less pass unchanged.
QChar ApplyFilter(KeyFilter filter, QChar typed);

// Persian (U+06F0-U+06F9) and Arabic-Indic (U+0660-U+0669) digits as the Latin
// digits 0-9; every other character unchanged.
QChar LatinDigit(QChar typed);
