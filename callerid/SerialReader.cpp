/*
 * Keeps a serial port open and turns its bytes into numbers. Open sets up the port and sends the
 * init text, and Read passes what arrives through the line splitter to the number sink. A failed
 * open or an error on the open port leads to Lost, which closes the port and starts the timer that
 * calls Open again.
 */
#include "callerid/SerialReader.h"

#include <QSerialPort>
#include <QTimer>

SerialReader::SerialReader(const SerialSetup& setup, Sink onNumber, Sink onNote, QObject* parent)
    : QObject(parent),
      setup_(setup),
      onNumber_(std::move(onNumber)),
      onNote_(std::move(onNote)),
      port_(new QSerialPort(this)),
      retry_(new QTimer(this)) {
  retry_->setSingleShot(true);
  retry_->setInterval(setup_.retryMs);
  connect(retry_, &QTimer::timeout, this, &SerialReader::Open);
  connect(port_, &QSerialPort::readyRead, this, &SerialReader::Read);
  // Errors of a failed open arrive with the port closed and are left to Open. The error text is
  // taken now, since the queued call runs later.
  connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
    // A read or write that fails on an open device: it was unplugged (or
    // its other end went away).
    // (Closed once the port's own handling of the failure is over.)
    if (port_->isOpen() && error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
      QMetaObject::invokeMethod(
          this, [this, why = port_->errorString()] { Lost(why); }, Qt::QueuedConnection);
  });
  // A failure here already calls onNote, before the constructor has returned.
  Open();
}

SerialReader::~SerialReader() = default;

bool SerialReader::IsOpen() const { return port_->isOpen(); }

void SerialReader::Open() {
  port_->setPortName(setup_.device);
  port_->setBaudRate(setup_.baud);
  if (!port_->open(QIODevice::ReadWrite)) {
    Lost(port_->errorString());
    return;
  }
  // Cleared only on success, so a row of failed tries gives one message. Reset keeps half a line
  // from before the loss from joining the first new bytes.
  noted_ = false;
  lines_.Reset();
  if (!setup_.init.isEmpty()) port_->write(setup_.init + '\r');
}

void SerialReader::Lost(const QString& why) {
  // One failure can queue several calls; the running timer marks it as handled.
  if (retry_->isActive()) return;  // already lost
  if (port_->isOpen()) port_->close();
  port_->clearError();
  if (!noted_)
    onNote_(QStringLiteral("dorvanta: caller ID device %1: %2; trying it again every %3 s")
                .arg(setup_.device, why)
                .arg(setup_.retryMs / 1000.0));
  noted_ = true;
  retry_->start();
}

void SerialReader::Read() {
  const QByteArray bytes = port_->readAll();
  for (const QString& number : lines_.Feed(bytes)) onNumber_(number);
}

// C linkage keeps the name plain, so that the program can resolve it by its text.
extern "C" Q_DECL_EXPORT QObject* dorvanta_serial_reader(const SerialSetup* setup,
                                                         SerialReader::Sink* onNumber,
                                                         SerialReader::Sink* onNote,
                                                         QObject* parent) {
  return new SerialReader(*setup, *onNumber, *onNote, parent);
}
