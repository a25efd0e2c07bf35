// The serial reader over a pseudo-terminal that plays the caller-ID device:
// the test holds the terminal's master side, the reader opens its slave side
// through a link, as it would open /dev/ttyUSB0. Unplugging is the master
// closed (the slave goes away with it); plugging back is a new terminal
// behind the same link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "callerid/SerialReader.h"

namespace {

// One pseudo-terminal: the master side here, the slave's path behind link.
class Modem {
 public:
  explicit Modem(const QString& link) : link_(link) {
    int slave = -1;
    char name[256] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) ADD_FAILURE() << "no pty";
    // Raw: what the reader writes arrives as written.
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    ::close(slave);
    QFile::remove(link);
    QFile::link(QString::fromLocal8Bit(name), link);
  }
  ~Modem() { Unplug(); }
  void Write(const QByteArray& bytes) {
    ASSERT_EQ(::write(master_, bytes.constData(), size_t(bytes.size())), bytes.size());
  }
  // What the reader sent, read while the event loop runs, until it holds
  // expected (or a few seconds passed).
  QByteArray Received(const QByteArray& expected, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!received_.contains(expected) && timer.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 5) == 1 && (p.revents & POLLIN)) {
        char buffer[256];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) received_.append(buffer, n);
      }
    }
    return received_;
  }
  // The device's name goes with it, as a USB device's does (the terminal's
  // number is soon another test's).
  void Unplug() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    QFile::remove(link_);
  }

 private:
  QString link_;
  int master_ = -1;
  QByteArray received_;
};

// Runs the event loop until done() holds (or a few seconds passed).
bool Until(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

class Serial : public ::testing::Test {
 protected:
  // Qt Serial Port locks a device by its name in the system's lock folder:
  // each test's link has a name of its own, so that tests run side by side.
  QString Link() const {
    return dir.path() + QStringLiteral("/ttyModem") +
           QString::number(QCoreApplication::applicationPid());
  }
  std::unique_ptr<SerialReader> Reader(const QByteArray& init) {
    SerialSetup setup;
    setup.device = Link();
    setup.init = init;
    setup.retryMs = 100;
    return std::make_unique<SerialReader>(
        setup, [this](const QString& n) { numbers << n; },
        [this](const QString& n) { notes << n; });
  }
  QTemporaryDir dir;
  QStringList numbers, notes;
};

const QByteArray kBlock =
    "\r\nRING\r\n\r\nDATE = 1225\r\nTIME = 1432\r\nNMBR = 09121234567\r\nNAME = ALI\r\n\r\n";

TEST_F(Serial, ModemIsInitialisedAndItsBlockReadWholeOrInPieces) {
  Modem modem(Link());
  auto reader = Reader("AT+VCID=1");
  ASSERT_TRUE(reader->IsOpen());
  EXPECT_EQ(modem.Received("AT+VCID=1\r"), QByteArray("AT+VCID=1\r"));
  modem.Write("OK\r\n");

  modem.Write(kBlock);
  ASSERT_TRUE(Until([&] { return numbers.size() == 1; }));
  EXPECT_EQ(numbers, QStringList({QStringLiteral("09121234567")}));

  // The same block a few bytes at a time, the event loop running between.
  for (int at = 0; at < kBlock.size(); at += 3) {
    modem.Write(kBlock.mid(at, 3));
    QTest::qWait(2);
  }
  ASSERT_TRUE(Until([&] { return numbers.size() == 2; }));
  EXPECT_EQ(numbers.last(), QStringLiteral("09121234567"));

  // Noise and garbage lines give nothing; a plain unit's line is a number.
  modem.Write("\x01\x02\xff garbage\r\nERROR\r\nRING\r\n" + QByteArray(600, '#') + "\r\n");
  modem.Write("+98 21 8877 6655\r\n");
  ASSERT_TRUE(Until([&] { return numbers.size() == 3; }));
  EXPECT_EQ(numbers.last(), QStringLiteral("+98 21 8877 6655"));
  EXPECT_EQ(notes, QStringList());
}

TEST_F(Serial, PlainUnitIsSentNothing) {
  Modem modem(Link());
  auto reader = Reader(QByteArray());
  modem.Write("88776655\n");
  ASSERT_TRUE(Until([&] { return numbers.size() == 1; }));
  EXPECT_EQ(modem.Received("never", 300), QByteArray());
}

TEST_F(Serial, DeviceUnpluggedAndPluggedBackIsOpenedAgainSayingItOnce) {
  auto modem = std::make_unique<Modem>(Link());
  auto reader = Reader("AT+VCID=1");
  ASSERT_TRUE(reader->IsOpen());
  modem->Received("AT+VCID=1\r");

  modem.reset();  // unplugged
  ASSERT_TRUE(Until([&] { return !reader->IsOpen(); }));
  QTest::qWait(600);  // several tries to open it again
  ASSERT_EQ(notes.size(), 1) << notes.join('\n').toStdString();
  EXPECT_TRUE(notes[0].startsWith(QStringLiteral("dorvanta: caller ID device ") + Link()))
      << notes[0].toStdString();
  EXPECT_EQ(notes[0].count(u'\n'), 0);

  modem = std::make_unique<Modem>(Link());  // plugged back in
  EXPECT_EQ(modem->Received("AT+VCID=1\r"), QByteArray("AT+VCID=1\r"));
  EXPECT_TRUE(reader->IsOpen());
  modem->Write(kBlock);
  ASSERT_TRUE(Until([&] { return numbers.size() == 1; }));
  EXPECT_EQ(notes.size(), 1);

  modem.reset();  // and out again: said once more
  ASSERT_TRUE(Until([&] { return notes.size() == 2; }));
  QTest::qWait(300);
  EXPECT_EQ(notes.size(), 2);
}

TEST_F(Serial, MissingDeviceIsSaidOnceAndOpenedWhenItAppears) {
  auto reader = Reader("AT+VCID=1");
  EXPECT_FALSE(reader->IsOpen());
  QTest::qWait(400);
  EXPECT_EQ(notes.size(), 1);
  Modem modem(Link());
  EXPECT_EQ(modem.Received("AT+VCID=1\r"), QByteArray("AT+VCID=1\r"));
  modem.Write("NMBR = 021-88776655\r\n");
  ASSERT_TRUE(Until([&] { return numbers.size() == 1; }));
  EXPECT_EQ(numbers[0], QStringLiteral("021-88776655"));
}

}  // namespace
