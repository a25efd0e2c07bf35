/*
 * Turns the grouped rows of one day into a line per driver, a total and departure counts per hour,
 * and formats these figures as table texts and CSV. TallyDay goes through the rows once and feeds
 * each into its driver's Running and the day's; the minutes and fallback texts there serve only
 * the comparisons, and just the finished line reaches the result. MinuteOfDay decides which times
 * are readable, both for the first and last times and for the hours.
 */
#include "services/DayTally.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <map>

#include "data/RecordSource.h"
#include "input/KeyFilter.h"

namespace {

struct Running {
  DayLine line;
  std::optional<int> firstMinute, lastMinute;
  QString firstText, lastText;  // unreadable times, kept in case nothing else is readable
};

// Earliest (or latest) time: readable times by minute (minute: the text's
// minute, past 24 * 60 on the next day); a text that is no time only when no
// readable one is there.
void Keep(QString& shown, std::optional<int>& best, QString& fallback, const QString& text,
          std::optional<int> minute, bool earliest, const QCollator& collator) {
  if (text.isEmpty()) return;
  if (minute) {
    // The comparison is strict, so of two equal times, such as 8:05 and 08:05, the text met first
    // stays. The first readable time also replaces an unreadable text shown until then.
    if (!best || (earliest ? *minute < *best : *minute > *best)) {
      best = minute;
      shown = text;
    }
    return;
  }
  if (fallback.isEmpty() ||
      (earliest ? collator.compare(text, fallback) < 0 : collator.compare(text, fallback) > 0))
    fallback = text;
  if (!best) shown = fallback;
}

// A return earlier than its own departure came back after midnight, on the
// next day: later than every return of the day itself.
std::optional<int> ReturnMinute(const QString& departure, const QString& back) {
  std::optional<int> minute = MinuteOfDay(back);
  const std::optional<int> left = MinuteOfDay(departure);
  // Out at 23:30 (1410) and back at 00:15 (15) gives 1455, later than a return at 23:50 (1430).
  // When the departure is unreadable the return is taken as it stands.
  if (minute && left && *minute < *left) *minute += 24 * 60;
  return minute;
}

void Keep(Running& r, const QString& departure, const QString& back, const QCollator& c) {
  Keep(r.line.firstDeparture, r.firstMinute, r.firstText, departure, MinuteOfDay(departure), true,
       c);
  Keep(r.line.lastReturn, r.lastMinute, r.lastText, back, ReturnMinute(departure, back), false, c);
}

QCollator Persian() {
  QCollator collator{QLocale(QLocale::Persian, QLocale::Iran)};
  // Runs of digits compare as numbers, so a name ending in 2 sorts before the same name ending in
  // 10.
  collator.setNumericMode(true);
  return collator;
}

}  // namespace

std::optional<int> MinuteOfDay(const QString& time) {
  QString text = time.trimmed();
  for (QChar& c : text) c = LatinDigit(c);
  const qsizetype colon = text.indexOf(u':');
  // Needs one or two characters before the colon and exactly two after it: 8:05 passes and gives
  // 485, 8:5 does not. A missing colon is -1 and fails the first test.
  if (colon < 1 || colon > 2 || text.size() - colon - 1 != 2) return std::nullopt;
  // Each character is checked because toInt accepts a sign, and +8:05 would otherwise be read as
  // 8:05.
  for (qsizetype i = 0; i < text.size(); ++i)
    if (i != colon && !(text[i] >= u'0' && text[i] <= u'9')) return std::nullopt;
  const int hour = text.left(colon).toInt();
  const int minute = text.mid(colon + 1).toInt();
  if (hour > 23 || minute > 59) return std::nullopt;
  return hour * 60 + minute;
}

DayTally TallyDay(const RecordSource& rows) {
  const int name = rows.ColumnIndex(QStringLiteral("DriverName"));
  const int get = rows.ColumnIndex(QStringLiteral("GetTime"));
  const int back = rows.ColumnIndex(QStringLiteral("BackTime"));
  const int trips = rows.ColumnIndex(QStringLiteral("Trips"));
  const QCollator collator = Persian();
  DayTally tally;
  std::map<QString, Running> drivers;
  Running total;
  for (int row = 0; row < rows.RecordCount(); ++row) {
    const QString driver = rows.FieldAt(row, name);
    const QString departure = rows.FieldAt(row, get);
    const QString backTime = rows.FieldAt(row, back);
    const int count = rows.FieldAt(row, trips).toInt();
    const bool ended = !backTime.isEmpty();
    // A row stands for a group of trips, so its count is added, not 1. Driver and total take the
    // same steps, which keeps the total equal to the sum of the lines.
    for (Running* r : {&drivers[driver], &total}) {
      r->line.trips += count;
      (ended ? r->line.ended : r->line.open) += count;
      Keep(*r, departure, backTime, collator);
    }
    // Minute 485 falls in hour 8. Every count goes either to an hour or to unreadHours, so
    // together they equal the total's trips.
    if (const auto minute = MinuteOfDay(departure))
      tally.hours[size_t(*minute / 60)] += count;
    else
      tally.unreadHours += count;
  }
  for (auto& [driver, running] : drivers) {
    running.line.name = driver;
    tally.lines.push_back(running.line);
  }
  // Persian order; names the collation cannot tell apart keep a fixed order.
  std::stable_sort(tally.lines.begin(), tally.lines.end(),
                   [&collator](const DayLine& a, const DayLine& b) {
                     return collator.compare(a.name, b.name) < 0;
                   });
  tally.total = total.line;
  tally.total.name = QStringLiteral("جمع");
  return tally;
}

QStringList DayCaptions() {
  return {QStringLiteral("راننده"),   QStringLiteral("سرويس ها"),  QStringLiteral("پايان يافته"),
          QStringLiteral("در سرويس"), QStringLiteral("اولين رفت"), QStringLiteral("آخرين بازگشت")};
}

// The order must match DayCaptions and the form's column widths, since cells are picked by
// position.
QStringList DayTexts(const DayLine& line) {
  return {line.name,
          QString::number(line.trips),
          QString::number(line.ended),
          QString::number(line.open),
          line.firstDeparture,
          line.lastReturn};
}

QByteArray CsvRecord(const QStringList& fields) {
  QByteArray record;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (i > 0) record += ',';
    QString field = fields[i];
    const bool quote = field.contains(u',') || field.contains(u'"') || field.contains(u'\n') ||
                       field.contains(u'\r') ||
                       (!field.isEmpty() && (field.front().isSpace() || field.back().isSpace()));
    // The inner quotes are doubled before the outer pair is added: a"b becomes "a""b".
    if (quote) field = u'"' + field.replace(u'"', QStringLiteral("\"\"")) + u'"';
    record += field.toUtf8();
  }
  return record + "\r\n";
}

QByteArray DayCsv(const DayTally& tally) {
  QByteArray csv("\xEF\xBB\xBF");
  csv += CsvRecord(DayCaptions());
  for (const DayLine& line : tally.lines) csv += CsvRecord(DayTexts(line));
  // The total is written even when there are no drivers.
  csv += CsvRecord(DayTexts(tally.total));
  return csv;
}
