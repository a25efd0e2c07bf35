#pragma once
// The system date and time as the program shows and stores them: the date as
// Solar Hijri yyyy/MM/dd with Latin digits, the time as HH:mm.
#include <QDateTime>
#include <QString>

namespace Clock {

QString DateText();  // today, e.g. 1405/10/01
QString TimeText();  // now, e.g. 09:05

// Formats a given moment the same way.
QString DateText(const QDateTime& at);
QString TimeText(const QDateTime& at);

// Tests: freeze the clock at a moment; an invalid QDateTime unfreezes it.
void SetFixed(const QDateTime& at);

}  // namespace Clock
