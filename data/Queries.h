#pragma once
// Every query the program runs. Values that select rows are bound to the "?".
#include <QString>

namespace Queries {

inline const QString Subscribers = QStringLiteral("SELECT * FROM Moshtarak");
inline const QString Drivers = QStringLiteral("SELECT * FROM Driver");
inline const QString Services = QStringLiteral("SELECT * FROM Service");
inline const QString FreeDrivers = QStringLiteral("SELECT * FROM Driver WHERE Vaziyat=False");

inline const QString SubscriberById = QStringLiteral("SELECT * FROM Moshtarak WHERE ID=?");
inline const QString DriversByName = QStringLiteral("SELECT * FROM Driver WHERE Name=?");
inline const QString ServiceById = QStringLiteral("SELECT * FROM Service WHERE ServiceID=?");
inline const QString DriverById = QStringLiteral("SELECT * FROM Driver WHERE ID=?");

// The day's sheet: the trips of one date, counted by driver, departure and return.
inline const QString ServicesOfDay = QStringLiteral(
    "SELECT DriverName, GetTime, BackTime, COUNT(*) AS Trips FROM Service WHERE ServiceDate=? "
    "GROUP BY DriverName, GetTime, BackTime");

}  // namespace Queries
