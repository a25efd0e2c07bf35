#pragma once
// The day's sheet as figures: one line per driver name found in a day's
// trips, the total, and the departures in each hour of the day. Built from
// the rows of the sheet's grouped query (DriverName, GetTime, BackTime,
// Trips); also written out as CSV.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

class RecordSource;

struct DayLine {
  QString name;
  int trips = 0;
  int ended = 0;  // with a return time
  int open = 0;   // still out: no return time yet
  QString firstDeparture;
  QString lastReturn;
};

struct DayTally {
  std::vector<DayLine> lines;  // in Persian collation of the names
  DayLine total;               // named "جمع"
  std::array<int, 24> hours{};
  int unreadHours = 0;  // departures whose time is not an hour of the day
  bool Empty() const { return lines.empty(); }
};

// The minutes since midnight of a time text "H:mm" or "HH:mm" (blanks around
// it allowed, Persian and Arabic-Indic digits read as digits); none when the
// text is not such a time of the day.
std::optional<int> MinuteOfDay(const QString& time);

// Figures from a record source over the sheet's query, refreshed.
DayTally TallyDay(const RecordSource& rows);

// The column captions of the sheet's table, from the right.
QStringList DayCaptions();
// A line of the table as texts, from the right (digits as the program shows them).
QStringList DayTexts(const DayLine& line);

// One CSV record: fields joined by commas, a field quoted when it holds a
// comma, a quote, a line break or a blank at either end (quotes doubled),
// ended by CR LF.
QByteArray CsvRecord(const QStringList& fields);
// The sheet as a spreadsheet reads it: a UTF-8 byte-order mark, the header
// line, one record per driver, the total.
QByteArray DayCsv(const DayTally& tally);
