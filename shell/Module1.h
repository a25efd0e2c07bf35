#pragma once
// The program's one code module: its entry point and the values that screens
// hand to each other for the whole run.
#include <QString>
#include <QtGlobal>

namespace Module1 {

// Connection text of the database, written once by Main.
extern QString ConnStr;
// What NewForm does: 1 = add a new subscriber, 2 = edit one.
extern quint8 SubscriberMode;
// ID of the subscriber that NewForm edits in mode 2.
extern QString EditSubscriberID;
// What NewService does: 1 = open a new service, 2 = edit one.
extern quint8 ServiceMode;
// ID of the subscriber for whom a new service is opened.
extern QString CurSubscriberCode;
// ServiceID of the service being edited or ended.
extern QString CurServiceID;
// ID of the driver of the service being ended.
extern QString CurDriverID;

// Start-up: refuses a second copy, builds ConnStr, bootstraps the settings on
// the first run and opens the login screen or the splash screen. Returns false
// when the program must end at once (another copy runs).
bool Main();

// The folder that holds the program's executable (QCoreApplication's
// applicationDirPath), as the platform gives it.
QString ProgramFolder();

// The connection text of the database file db.mdb in folder: the Jet-style
// text, the folder joined as given, then a backslash and db.mdb.
QString ConnectionText(const QString& folder);

// Resets the six hand-over variables and ConnStr to their start values (tests).
void ResetSharedVariables();

// Gives up this copy's claim to be the running copy (tests, which run Main
// more than once in one process).
void ReleaseInstance();

}  // namespace Module1
