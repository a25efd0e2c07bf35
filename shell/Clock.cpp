/*
 * Turns a moment into zero-padded date and 24-hour time text; the calls without an argument take
 * it from Now(), which prefers the moment in Fixed() while that is valid.
 */
#include "shell/Clock.h"

#include <QCalendar>

namespace {

QDateTime& Fixed() {
  static QDateTime fixed;
  return fixed;
}

QDateTime Now() { return Fixed().isValid() ? Fixed() : QDateTime::currentDateTime(); }

}  // namespace

namespace Clock {

QString DateText(const QDateTime& at) {
  // 21 March 2026 gives the parts 1405, 1 and 1, hence 1405/01/01.
  const QCalendar::YearMonthDay ymd = QCalendar(QCalendar::System::Jalali).partsFromDate(at.date());
  return QStringLiteral("%1/%2/%3")
      .arg(ymd.year, 4, 10, QLatin1Char('0'))
      .arg(ymd.month, 2, 10, QLatin1Char('0'))
      .arg(ymd.day, 2, 10, QLatin1Char('0'));
}

QString TimeText(const QDateTime& at) {
  return QStringLiteral("%1:%2")
      .arg(at.time().hour(), 2, 10, QLatin1Char('0'))
      .arg(at.time().minute(), 2, 10, QLatin1Char('0'));
}

QString DateText() { return DateText(Now()); }
QString TimeText() { return TimeText(Now()); }

void SetFixed(const QDateTime& at) { Fixed() = at; }

}  // namespace Clock
