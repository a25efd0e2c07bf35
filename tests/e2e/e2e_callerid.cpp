// The caller ID through the real program under X, on the file and on a
// server: a call from a modem played on a pseudo-terminal, and one from a
// phone system's `dorvanta --call`; each time the caller's window shows the
// subscriber, Enter opens the service editor for him, a free driver is chosen
// and confirmed, and the trip is stored for that subscriber.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>

#include "services/NewServiceLayout.h"
#include "tests/e2e/E2eScreens.h"
#include "tests/e2e/E2eSession.h"
#include "tests/support/Engines.h"
#include "tests/support/PgServer.h"

namespace {

using E2eScreens::kMainTitle;
const QString kCallerTitle = QStringLiteral(" تماس ورودي ");
const QString kEditorTitle = E2eScreens::kServiceTitle;
constexpr Place kDriverList = NewServiceLayout::DataCombo1.On(NewServiceLayout::Panel1);
constexpr int kDriverX = kDriverList.CentreX() + 200, kDriverY = kDriverList.CentreY();
const QString kTrips = "SELECT MoshtarakCode, DriverName FROM Service ORDER BY ServiceID";

class CallerId : public E2eTestWithParam<EngineKind> {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (GetParam() == EngineKind::Server) {
      ASSERT_TRUE(session.UseNewServerDatabase(PgServer::Shared()));
    }
  }
  void Seed() {
    session.WithoutPassword();
    session.Exec(
        "INSERT INTO Moshtarak (Name, Tel, Address) VALUES "
        "('مریم احمدی', '۰۹۱۲ ۱۲۳ ۴۵۶۷', 'میدان ونک'), ('حسین رضایی', '88776655', 'شهرک "
        "غرب');"
        "INSERT INTO Driver (Name, Vaziyat) VALUES ('ناصر', TRUE), ('حسن احمدی', FALSE);");
    maryam = session.Scalar("SELECT ID FROM Moshtarak WHERE Name = 'مریم احمدی'");
    hossein = session.Scalar("SELECT ID FROM Moshtarak WHERE Name = 'حسین رضایی'");
  }

  // The caller's window is up: Enter on its subscriber, then the first free
  // driver chosen in the service editor and confirmed.
  void TakeTheTrip(const QString& shot) {
    const QString caller = session.Opened(kCallerTitle, program->Pid());
    ASSERT_FALSE(caller.isEmpty()) << program->Output().toStdString();
    session.Screenshot(shot);
    session.Key("Return");
    const QString editor = session.Opened(kEditorTitle, program->Pid());
    ASSERT_FALSE(editor.isEmpty()) << program->Output().toStdString();
    session.ClickAtTwips(editor, kDriverX, kDriverY);
    session.Key("Down Return");
    ASSERT_TRUE(session.WaitWindowGone(editor)) << session.ShownTitles();
  }

  E2eProgram* program = nullptr;
  QString maryam, hossein;  // the subscribers' codes
};

TEST_P(CallerId, ModemCallOpensTheTripOfItsSubscriber) {
  // The modem: a pseudo-terminal, its slave side behind the device's name.
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  ::close(slave);
  const QString device = session.ProgramFolder() + "/ttyModem";
  ASSERT_TRUE(QFile::link(QString::fromLocal8Bit(name), device));
  Seed();
  session.WriteSetting("CallerIdDevice", device);

  program = &session.StartProgram();
  ASSERT_FALSE(session.Opened(kMainTitle, program->Pid()).isEmpty())
      << program->Output().toStdString();
  // The program opened the device and sent the init string.
  QByteArray sent;
  ASSERT_TRUE(E2eSession::WaitFor(
      [&] {
        pollfd p{master, POLLIN, 0};
        char buffer[64];
        if (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
          const ssize_t n = ::read(master, buffer, sizeof buffer);
          if (n > 0) sent.append(buffer, n);
        }
        return sent.contains("AT+VCID=1\r");
      },
      10000))
      << sent.toStdString() << program->Output().toStdString();
  const QByteArray block =
      "OK\r\n\r\nRING\r\n\r\nDATE = 1225\r\nTIME = 0930\r\nNMBR = +989121234567\r\n\r\n";
  ASSERT_EQ(::write(master, block.constData(), size_t(block.size())), block.size());

  TakeTheTrip("callerid-modem-" + QString::fromStdString(NameOf(GetParam())));
  EXPECT_TRUE(session.WaitRows(kTrips, {maryam + "|حسن احمدی"}))
      << session.Rows(kTrips).join("\n").toStdString();
  EXPECT_TRUE(program->Running());
  ::close(master);
}

TEST_P(CallerId, PhoneSystemCallOpensTheTripOfItsSubscriber) {
  Seed();
  const QString command = session.ProgramFolder() + "/dorvanta";
  // No copy runs: the command says so and fails.
  E2eProgram& alone = session.StartCommand(command, {"--call", "88776655"});
  ASSERT_TRUE(alone.WaitExit());
  EXPECT_EQ(alone.ExitCode(), 1);
  EXPECT_TRUE(alone.Output().contains("no copy of Dorvanta takes calls"))
      << alone.Output().toStdString();

  session.WriteSetting("CallerIdSocket", "1");
  program = &session.StartProgram();
  ASSERT_FALSE(session.Opened(kMainTitle, program->Pid()).isEmpty())
      << program->Output().toStdString();
  E2eProgram& call = session.StartCommand(command, {"--call", "۰۲۱-۸۸۷۷۶۶۵۵"});
  ASSERT_TRUE(call.WaitExit());
  EXPECT_EQ(call.ExitCode(), 0) << call.Output().toStdString();

  TakeTheTrip("callerid-phone-system-" + QString::fromStdString(NameOf(GetParam())));
  EXPECT_TRUE(session.WaitRows(kTrips, {hossein + "|حسن احمدی"}))
      << session.Rows(kTrips).join("\n").toStdString();
}

DV_ON_BOTH_ENGINES(CallerId);

}  // namespace
