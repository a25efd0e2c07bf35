#pragma once
// Every query the program runs. Values that select rows are bound to the "?".
#include <QString>

// A subscriber's telephone as the caller ID compares it: Persian and
// Arabic-Indic digits read as Latin ones, spaces, dashes, dots and brackets
// dropped, "+" read as "00" (PhoneNumber::Digits does the same in the
// program). The index SubscriberTelIndex is made on this very expression.
#define DV_TEL_DIGITS                                                                        \
  "replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(" \
  "replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(" \
  "replace(replace(replace(replace(replace(replace(Tel"                                      \
  ",'۰','0'),'۱','1'),'۲','2'),'۳','3'),'۴','4')"                                       \
  ",'۵','5'),'۶','6'),'۷','7'),'۸','8'),'۹','9')"                                       \
  ",'٠','0'),'١','1'),'٢','2'),'٣','3'),'٤','4')"                                       \
  ",'٥','5'),'٦','6'),'٧','7'),'٨','8'),'٩','9')"                                       \
  ",' ',''),'-',''),'.',''),'(',''),')','')"                                                 \
  ",'[',''),']',''),'+','00')"

namespace Queries {

inline const QString Subscribers = QStringLiteral("SELECT * FROM Moshtarak");
inline const QString Drivers = QStringLiteral("SELECT * FROM Driver");
inline const QString Services = QStringLiteral("SELECT * FROM Service");
inline const QString FreeDrivers = QStringLiteral("SELECT * FROM Driver WHERE Vaziyat=False");

inline const QString SubscriberById = QStringLiteral("SELECT * FROM Moshtarak WHERE ID=?");
inline const QString DriversByName = QStringLiteral("SELECT * FROM Driver WHERE Name=?");
inline const QString ServiceById = QStringLiteral("SELECT * FROM Service WHERE ServiceID=?");
inline const QString DriverById = QStringLiteral("SELECT * FROM Driver WHERE ID=?");

// The day's sheet: the trips of one date, counted by driver, departure and
// return, in the order of the three (no value first). The file's grouping
// gives that order without the ORDER BY, at no cost for it; a server groups
// in an order of its own.
inline const QString ServicesOfDay = QStringLiteral(
    "SELECT DriverName, GetTime, BackTime, COUNT(*) AS Trips FROM Service WHERE ServiceDate=? "
    "GROUP BY DriverName, GetTime, BackTime "
    "ORDER BY DriverName NULLS FIRST, GetTime NULLS FIRST, BackTime NULLS FIRST");

// The caller ID (the same SQL on both engines, each through its index): the
// subscribers whose telephone, as DV_TEL_DIGITS, is one of the four forms
// bound (PhoneNumber::BoundForms);
inline const QString SubscribersByTel =
    QStringLiteral("SELECT * FROM Moshtarak WHERE " DV_TEL_DIGITS " IN (?, ?, ?, ?) ORDER BY ID");
// and one subscriber's last three trips, newest first, its key bound as a
// text (the trip's MoshtarakCode is a text: compared as one, the index on it
// serves).
inline const QString LastTripsOf = QStringLiteral(
    "SELECT ServiceDate, GetTime, DriverName FROM Service WHERE MoshtarakCode=? "
    "ORDER BY ServiceID DESC LIMIT 3");

}  // namespace Queries
