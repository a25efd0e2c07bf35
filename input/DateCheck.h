#pragma once
#include <QString>

namespace Module1 {

// True when text is not an acceptable year/month/day date such as 1388/10/04.
bool DateInvalid(const QString& text);

}  // namespace Module1
