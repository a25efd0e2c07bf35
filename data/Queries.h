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

}  // namespace Queries
