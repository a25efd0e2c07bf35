#pragma once
// Where the calls come from, each set in the settings (group [Dorvanta] of
// Tevrolin.conf); with none set, nothing of it is loaded or started:
//   CallerIdDevice    the serial device of a voice modem or a caller-ID unit
//                     (/dev/ttyUSB0 ...), read through dorvanta-serial.so
//   CallerIdInit      what is sent to it each time it opens (default AT+VCID=1;
//                     "none" sends nothing, for a plain unit)
//   CallerIdBaud      its speed (default 9600)
//   CallerIdSocket    1: take the numbers of `dorvanta --call NUMBER`
//   CallerIdAreaCode  the agency's area code (default 021)
#include <QString>

#include "callerid/CallerForm.h"

namespace CallerId {

// The serial module's file, in the folder of the program's executable.
inline constexpr char kModuleFile[] = "dorvanta-serial.so";

// Starts what the settings ask for; the window's actions go to the main
// window.
void Start(CallerActions actions);

// A number received: the caller's window shows it.
void Deliver(const QString& number);

// The caller's window once a call has come, or nullptr.
CallerForm* Window();

// Stops everything Start began and closes the window (tests).
void Stop();

// `dorvanta --call NUMBER`: the exit status (0 taken, 1 no copy took it, 2 a
// wrong command line), the reason on standard error.
int CallCommand(int argc, char* argv[]);

}  // namespace CallerId
