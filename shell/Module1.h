#pragma once
// The program's one code module: its entry point and the values that screens
// hand to each other for the whole run.
#include <QString>
#include <QtGlobal>

#include "input/DateCheck.h"  // Module1::DateInvalid

namespace Module1 {

// Each shared value below says who writes it and who reads it.

// Connection text of the database.
// Written by: Main (once, at start-up). Read by: the load steps of MainForm,
// NewForm, DriverForm, ServiceForm, NewService and EndForm.
extern QString ConnStr;
// What NewForm does: 1 = add a new subscriber, 2 = edit one.
// Written by: MainForm (its add and edit buttons). Read by: NewForm.
extern quint8 SubscriberMode;
// ID of the subscriber that NewForm edits in mode 2.
// Written by: MainForm (edit button). Read by: NewForm.
extern QString EditSubscriberID;
// What NewService does: 1 = open a new service, 2 = edit one.
// Written by: MainForm (new service, 1) and ServiceForm (edit, 2).
// Read by: NewService.
extern quint8 ServiceMode;
// ID of the subscriber for whom a new service is opened.
// Written by: MainForm (new service button). Read by: NewService.
extern QString CurSubscriberCode;
// ServiceID of the service being edited or ended.
// Written by: ServiceForm (edit and end buttons). Read by: NewService, EndForm.
extern QString CurServiceID;
// ID of the driver of the service being ended ("" when it is not known).
// Written by: ServiceForm (end button). Read by: EndForm.
extern QString CurDriverID;

// DateInvalid, the module's date check, is declared in input/DateCheck.h
// (included above) so that the ground floor can use it too.

// Start-up: refuses a second copy, builds ConnStr (the server that a
// database.conf beside the program names, else the file db.mdb there),
// bootstraps the settings on the first run and opens the login screen or the
// splash screen. Returns false when the program must end at once (another copy
// runs, or database.conf cannot be used: a box says why).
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
