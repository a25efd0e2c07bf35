/*
 * Joins the sources of caller numbers to the caller's window. Start reads the settings and opens a
 * socket server, a serial reader from a module loaded at run time, both or neither; each hands its
 * numbers to Deliver, which makes the window when there is none and adds the call to it. One
 * shared state holds these objects and the window's actions, so Start has to come before the first
 * Deliver.
 */
#include "callerid/CallerId.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QPointer>
#include <cstdio>
#include <cstring>

#include "callerid/CallSocket.h"
#include "callerid/SerialReader.h"
#include "shell/Settings.h"

namespace CallerId {

namespace {

// The pointers turn null when their object is deleted elsewhere, as by the application object that
// is the parent of the reader and the server, so the deletes in Stop then do nothing.
struct State {
  CallerActions actions;
  QPointer<QObject> serial;
  QPointer<CallSocket::Server> socket;
  QPointer<CallerForm> window;
};

State& Running() {
  static State state;
  return state;
}

// An empty setting counts as unset, which is why sending no init string needs the word "none".
QString Setting(const char* key, const char* fallback) {
  const QString value = Settings::Read(QString::fromLatin1(key));
  return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

void Note(const QString& line) { fprintf(stderr, "%s\n", qPrintable(line)); }

using ReaderEntry = QObject* (*)(const SerialSetup*, SerialReader::Sink*, SerialReader::Sink*,
                                 QObject*);

// The serial reader from its module, loaded now; nullptr (said on standard
// error) when the module cannot be loaded.
QObject* StartSerial(const QString& device) {
  static QLibrary module(QCoreApplication::applicationDirPath() + u'/' +
                         QLatin1String(kModuleFile));
  auto entry = reinterpret_cast<ReaderEntry>(module.resolve("dorvanta_serial_reader"));
  if (!entry) {
    Note(
        QStringLiteral("dorvanta: the caller ID device is not read: %1").arg(module.errorString()));
    return nullptr;
  }
  SerialSetup setup;
  setup.device = device;
  const QString init = Setting("CallerIdInit", "AT+VCID=1");
  if (init.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0) setup.init = init.toLatin1();
  setup.baud = Setting("CallerIdBaud", "9600").toInt();
  // toInt gives 0 for text that is no number, so "fast" and "-1" both end as 9600.
  if (setup.baud <= 0) setup.baud = 9600;
  // These are locals passed by address; the entry copies them before it returns.
  SerialReader::Sink onNumber = Deliver;
  SerialReader::Sink onNote = Note;
  return entry(&setup, &onNumber, &onNote, QCoreApplication::instance());
}

}  // namespace

void Start(CallerActions actions) {
  State& state = Running();
  state.actions = std::move(actions);
  const QString device = Settings::Read(QStringLiteral("CallerIdDevice"));
  const bool socket = Settings::Read(QStringLiteral("CallerIdSocket")) == QLatin1String("1");
  if (device.isEmpty() && !socket) return;
  if (socket) {
    state.socket =
        new CallSocket::Server(CallSocket::Path(), Deliver, QCoreApplication::instance());
    QString error;
    if (!state.socket->Listening(&error)) Note(QStringLiteral("dorvanta: ") + error);
  }
  if (!device.isEmpty()) state.serial = StartSerial(device);
}

void Deliver(const QString& number) {
  State& state = Running();
  if (!state.window) {
    state.window = new CallerForm(state.actions, Setting("CallerIdAreaCode", "021"));
    // The window then neither keeps the program running once the main window is closed nor ends it
    // by closing itself.
    state.window->setAttribute(Qt::WA_QuitOnClose, false);
  }
  state.window->AddCall(number);
}

CallerForm* Window() { return Running().window; }

void Stop() {
  State& state = Running();
  // The sources go before the window, so that no number from them can make it anew.
  delete state.serial;
  delete state.socket;
  delete state.window;
  state = State();
}

int CallCommand(int argc, char* argv[]) {
  if (argc != 3 || std::strcmp(argv[1], "--call") != 0) {
    fprintf(stderr, "usage: dorvanta --call NUMBER\n");
    return 2;
  }
  QString error;
  const int status = CallSocket::Send(CallSocket::Path(), QString::fromLocal8Bit(argv[2]), &error);
  if (status != 0) fprintf(stderr, "dorvanta: %s\n", qPrintable(error));
  return status;
}

}  // namespace CallerId
