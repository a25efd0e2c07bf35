#pragma once
// The caller-ID device on a serial line (a voice modem, or a plain caller-ID
// unit), read through Qt Serial Port. Lives in the module dorvanta-serial.so,
// which the program loads only when a device is set (CallerId.h), so that the
// program starts without the serial port library.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

#include "callerid/CallerLines.h"

class QSerialPort;
class QTimer;

struct SerialSetup {
  QString device;   // /dev/ttyUSB0 ...
  QByteArray init;  // sent, with a carriage return, each time it opens; empty: nothing
  int baud = 9600;
  int retryMs = 2000;  // a device that cannot be opened (or is lost) is tried again so often
};

class SerialReader : public QObject {
  Q_OBJECT
 public:
  using Sink = std::function<void(const QString&)>;
  // Numbers go to onNumber; the one line said when the device cannot be
  // opened or is lost (and again only after it has been open since) goes to
  // onNote, standard error in the program.
  SerialReader(const SerialSetup& setup, Sink onNumber, Sink onNote, QObject* parent = nullptr);
  ~SerialReader() override;

  bool IsOpen() const;

 private:
  void Open();
  void Lost(const QString& why);
  void Read();

  SerialSetup setup_;
  Sink onNumber_, onNote_;
  QSerialPort* port_;
  QTimer* retry_;
  CallerLines lines_;
  bool noted_ = false;  // the device's trouble has been said since it was last open
};

// The module's entry (dorvanta-serial.so; also in dv_serial for programs that
// link the reader in): a reader as above, owned by parent.
extern "C" QObject* dorvanta_serial_reader(const SerialSetup* setup, SerialReader::Sink* onNumber,
                                           SerialReader::Sink* onNote, QObject* parent);
