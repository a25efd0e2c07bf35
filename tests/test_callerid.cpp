// The caller ID's Qt Core part: the number's normalising and matching (in the
// program and through the database's index), the device's lines, and the
// socket of `dorvanta --call`.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "callerid/CallSocket.h"
#include "callerid/CallerLines.h"
#include "callerid/PhoneNumber.h"
#include "data/Database.h"
#include "data/Queries.h"
#include "data/RecordSource.h"
#include "shell/Module1.h"
#include "tests/support/DataFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// ------------------------------------------------------------ the numbers

struct NumberCase {
  const char* name;
  // Goes into the Tel column as it stands, so the look-up has to cope with its digits' script and
  // its punctuation.
  const char* stored;
  const char* received;
  // The one verdict that both the in-program comparison and the database look-up must give. A case
  // added here is run against both.
  bool matches;
};

// The area code handed to both look-ups. With it "88776655" equals "02188776655", while
// "03188776655" stays another number.
const char kArea[] = "021";

// Names must stay distinct once CaseName has turned their punctuation into underscores, since
// GoogleTest refuses two tests of one name. Stored texts must hold no single quote, because they
// are pasted into an SQL literal.
const NumberCase kNumberCases[] = {
    {"same digits", "09121234567", "09121234567", true},
    {"persian digits stored", "۰۹۱۲۱۲۳۴۵۶۷", "09121234567", true},
    {"persian digits received", "09121234567", "۰۹۱۲۱۲۳۴۵۶۷", true},
    {"arabic-indic digits stored", "٠٩١٢١٢٣٤٥٦٧", "09121234567", true},
    {"mixed digits on both sides", "۰۹۱۲-123-۴۵۶۷", "٠٩١٢ ١٢٣ 4567", true},
    {"dashes spaces dots brackets", "(0912) 123-45.67", "0912[123]4567", true},
    {"plus 98 received", "09121234567", "+989121234567", true},
    {"plus 98 stored", "+98 912 123 4567", "09121234567", true},
    {"0098 received", "09121234567", "00989121234567", true},
    {"98 received", "0912 123 4567", "989121234567", true},
    {"98 stored", "989121234567", "09121234567", true},
    {"plus 98 on both sides", "+۹۸۹۱۲۱۲۳۴۵۶۷", "0098 912 123 4567", true},
    {"stored without the area code", "88776655", "02188776655", true},
    {"stored without the area code, call with +98", "8877 6655", "+982188776655", true},
    {"received without the area code", "021-88776655", "88776655", true},
    {"stored without, other area code", "88776655", "03188776655", false},
    {"other number", "09121234567", "09121234568", false},
    {"one digit more", "09121234567", "091212345670", false},
    {"part of the number", "1234567", "09121234567", false},
    {"stored with letters", "0912 123 4567 داخلي", "09121234567", false},
    {"no digits", "", "P", false},
    {"empty stored never matches", "", "", false},
    {"letters received", "0912x1234567", "0912x1234567", false},
    {"control character", "09121234567", "0912\t1234567", false},
    {"20 digits", "12345678901234567890", "12345678901234567890", true},
    {"21 digits", "123456789012345678901", "123456789012345678901", false},
    {"21 digits received", "12345678901234567890", "123456789012345678901", false},
};

class Numbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Numbers, MatchInTheProgram) {
  const NumberCase& c = GetParam();
  // The numbers are decoded as UTF-8 because many hold Persian or Arabic-Indic digits. The area
  // code is plain ASCII, so Latin-1 is enough for it.
  EXPECT_EQ(PhoneNumber::Matches(QString::fromUtf8(c.stored), QString::fromUtf8(c.received),
                                 QString::fromLatin1(kArea)),
            c.matches);
}

// A case's name as a test's name.
std::string CaseName(const NumberCase& c) {
  std::string name = c.name;
  // GoogleTest takes only letters, digits and underscores in a parameter's name: "plus 98
  // received" becomes "plus_98_received". The cast is needed because isalnum is undefined for a
  // negative char.
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, Numbers, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return CaseName(info.param); });

// The database finds the subscriber exactly when the program's own
// comparison matches, on the file and on the server.
class NumbersInTheDatabase
    : public DataTest,
      public ::testing::WithParamInterface<std::tuple<EngineKind, NumberCase>> {
 public:
  // Set in the constructor, which GoogleTest runs before SetUp, so the engine is already chosen
  // when the fixture prepares its database.
  NumbersInTheDatabase() { server_ = std::get<0>(GetParam()) == EngineKind::Server; }
};

TEST_P(NumbersInTheDatabase, MatchThroughTheDatabase) {
  const NumberCase& c = std::get<1>(GetParam());
  // The second row keeps the look-up honest: with only one row, a query that ignored its values
  // would still count 1 in the matching cases.
  Exec(QStringLiteral("INSERT INTO Moshtarak(Name, Tel, Address) VALUES ('a', '%1', 'b'), "
                      "('other', '0000', 'c')")
           .arg(QString::fromUtf8(c.stored)));
  source_.SetConnectionString(ConnStr());
  // The query text stays fixed and the received number arrives only as bound values, the forms in
  // which it may have been stored.
  source_.SetRecordSource(
      Queries::SubscribersByTel,
      PhoneNumber::BoundForms(QString::fromUtf8(c.received), QString::fromLatin1(kArea)));
  // Asserted apart from the count, so that a query that failed cannot pass for a number that
  // matched nothing.
  ASSERT_TRUE(source_.Refresh());
  EXPECT_EQ(source_.RecordCount(), c.matches ? 1 : 0);
  if (c.matches) {
    EXPECT_EQ(source_.Field(QStringLiteral("Name")), QStringLiteral("a"));
  }
}

// The server's Tel holds 20 characters (as the subscriber editor's box): a
// longer one is never stored there.
std::vector<NumberCase> StorableOnTheServer() {
  std::vector<NumberCase> cases;
  // The size is counted in UTF-16 units, not UTF-8 bytes: eleven Persian digits count as 11
  // although they take 22 bytes. Of the present table only "21 digits" drops out; "20 digits"
  // stays, just at the limit.
  for (const NumberCase& c : kNumberCases)
    if (QString::fromUtf8(c.stored).size() <= 20) cases.push_back(c);
  return cases;
}

std::string EngineAndCase(
    const ::testing::TestParamInfo<std::tuple<EngineKind, NumberCase>>& info) {
  // The engine leads the name, as in "Sqlite_same_digits", so a failure tells at once which
  // database disagreed.
  return (std::get<0>(info.param) == EngineKind::Server ? "Server_" : "Sqlite_") +
         CaseName(std::get<1>(info.param));
}

// Instantiated once per engine rather than with both engines in one Combine, because the server's
// list of cases is the shorter one.
INSTANTIATE_TEST_SUITE_P(Sqlite, NumbersInTheDatabase,
                         ::testing::Combine(::testing::Values(EngineKind::Sqlite),
                                            ::testing::ValuesIn(kNumberCases)),
                         EngineAndCase);
INSTANTIATE_TEST_SUITE_P(Server, NumbersInTheDatabase,
                         ::testing::Combine(::testing::Values(EngineKind::Server),
                                            ::testing::ValuesIn(StorableOnTheServer())),
                         EngineAndCase);

// The query with its "?" as the server's $1, $2 ...
QString Numbered(const QString& query) {
  QString out;
  int n = 0;
  // Numbers the marks from left to right, so "a = ? OR b = ?" becomes "a = $1 OR b = $2". A "?"
  // inside a quoted text would be numbered as well, so the query may use it only as a placeholder.
  for (QChar ch : query) out += ch == u'?' ? QStringLiteral("$%1").arg(++n) : QString(ch);
  return out;
}

// The look-up reads through the indexes, never the whole tables: the
// subscribers by telephone, a subscriber's last trips by subscriber, in the
// index's order (nothing sorted). On the server, whose plans weigh the
// tables' sizes, over tables large enough that reading them whole is dear.
using LookUp = EngineTest;

TEST_P(LookUp, GoesThroughTheIndexes) {
  if (!OnServer()) {
    // The plan is asked for as plain SQL text with nothing bound, so a literal takes the place of
    // each "?".
    const QString byTel =
        Exec(QStringLiteral("EXPLAIN QUERY PLAN ") +
             QString(Queries::SubscribersByTel).replace(u'?', QStringLiteral("'0912'")));
    EXPECT_TRUE(byTel.contains(QLatin1String("SEARCH Moshtarak USING INDEX SubscriberTelIndex")))
        << byTel.toStdString();
    const QString trips = Exec(QStringLiteral("EXPLAIN QUERY PLAN ") +
                               QString(Queries::LastTripsOf).replace(u'?', QStringLiteral("'3'")));
    EXPECT_TRUE(trips.contains(QLatin1String("SEARCH Service USING INDEX ServiceSubscriberIndex")))
        << trips.toStdString();
    // SQLite's plan says SEARCH where it reads a chosen range of rows and SCAN where it goes
    // through a table or index from end to end.
    for (const QString& plan : {byTel, trips})
      EXPECT_FALSE(plan.contains(QLatin1String("SCAN"))) << plan.toStdString();
    // A temporary B-tree is how SQLite sorts rows that do not come out in the order asked for. Its
    // absence shows that the index alone gives the order of the trips.
    EXPECT_FALSE(trips.contains(QLatin1String("TEMP B-TREE"))) << trips.toStdString();
    // What follows is PostgreSQL's own: generate_series, PREPARE and the wording of its plans.
    return;
  }
  // 20,000 subscribers, five trips each, and one with 500.
  Exec(QStringLiteral(
      "INSERT INTO Moshtarak (Name, Tel) SELECT 'n' || i, '0912' || i FROM generate_series(1, "
      "20000) "
      "AS i; INSERT INTO Service (MoshtarakCode, DriverName) SELECT (i % 20000 + 1)::text, 'd' "
      "FROM generate_series(1, 100000) AS i; INSERT INTO Service (MoshtarakCode, DriverName) "
      "SELECT '3', 'd' FROM generate_series(1, 500); ANALYZE"));
  // The statement is prepared so that its $ parameters can stand in the query, and EXECUTE must
  // give as many values as there are parameters, here four. The ANALYZE above matters: the planner
  // weighs the tables by the statistics it gathers.
  const QString byTel = Exec(QStringLiteral("PREPARE tel AS %1; "
                                            "EXPLAIN EXECUTE tel('0912', '0912', '0912', '0912')")
                                 .arg(Numbered(Queries::SubscribersByTel)));
  // Lower case here, unlike in the SQLite plan, because PostgreSQL folds unquoted names to lower
  // case.
  EXPECT_TRUE(byTel.contains(QLatin1String("subscribertelindex"))) << byTel.toStdString();
  // Subscriber 3 is the heavy one: five trips from the even spread (i = 2, 20002, 40002, 60002 and
  // 80002) and 500 more, 505 in all. Sorting them to find the last few would be real work.
  const QString trips = Exec(QStringLiteral("PREPARE trips AS %1; "
                                            "EXPLAIN EXECUTE trips('3')")
                                 .arg(Numbered(Queries::LastTripsOf)));
  // Backward means that the index is read from its high end, which gives the newest trips first
  // without a sort.
  EXPECT_TRUE(trips.contains(QLatin1String("Index Scan Backward using servicesubscriberindex")))
      << trips.toStdString();
  for (const QString& plan : {byTel, trips})
    EXPECT_FALSE(plan.contains(QLatin1String("Seq Scan"))) << plan.toStdString();
  EXPECT_FALSE(trips.contains(QLatin1String("Sort"))) << trips.toStdString();
}

DV_ON_BOTH_ENGINES(LookUp);

// A plain TEST may share the name Numbers, since the parameterised suite is registered as
// "Table/Numbers".
TEST(Numbers, ShownAsReceivedWithControlCharactersVisible) {
  // Control characters become their Unicode control pictures: tab, 0x09, turns into U+2409, and
  // DEL, 0x7F, into U+2421. Nothing is dropped, and the Persian digits below stay as they came.
  EXPECT_EQ(PhoneNumber::Visible(QStringLiteral("0912\t12\x7f")),
            QStringLiteral("0912\u240912\u2421"));
  EXPECT_EQ(PhoneNumber::Visible(QStringLiteral("+98 (912) ۱۲۳")), QStringLiteral("+98 (912) ۱۲۳"));
}

// ------------------------------------------------------ the device's lines

TEST(CallerLines, ModemBlockInOneWriteAndInPieces) {
  // The number stands among lines that must give nothing, though DATE and TIME hold digits too,
  // and the second RING must not report the call again.
  const QByteArray block =
      "\r\nRING\r\n\r\nDATE = 1225\r\nTIME = 1432\r\nNMBR = 09121234567\r\nNAME = ALI\r\n"
      "\r\nRING\r\n";
  CallerLines whole;
  EXPECT_EQ(whole.Feed(block), QStringList({QStringLiteral("09121234567")}));
  // Feed has to keep an unfinished line between calls. In pieces of 7 the number itself is cut,
  // "091212" ending one piece and "34567" opening the next. Each size gets a fresh CallerLines, so
  // nothing is carried over from the run before.
  for (int piece : {1, 2, 3, 7}) {
    CallerLines lines;
    QStringList numbers;
    for (int at = 0; at < block.size(); at += piece) numbers += lines.Feed(block.mid(at, piece));
    EXPECT_EQ(numbers, QStringList({QStringLiteral("09121234567")})) << "pieces of " << piece;
  }
}

// After an NMBR label whatever text follows the equals sign is passed on, even "P". Without the
// label a line counts only if it looks like a number throughout: letters rule it out, and so does
// punctuation with no digit, as in "---".
TEST(CallerLines, WhatHoldsANumber) {
  const struct {
    const char* line;
    const char* number;  // nullptr: none
  } cases[] = {
      {"NMBR = 09121234567", "09121234567"},
      {"NMBR=+989121234567", "+989121234567"},
      {"  NMBR   =   88776655  ", "88776655"},
      {"NMBR = P", "P"},  // private: shown as received
      {"NMBR = ", nullptr},
      {"NMBRX", nullptr},
      {"09121234567", "09121234567"},  // a plain unit
      {"+98 (21) 8877-6655", "+98 (21) 8877-6655"},
      {"DATE = 1225", nullptr},
      {"RING", nullptr},
      {"OK", nullptr},
      {"AT+VCID=1", nullptr},
      {"---", nullptr},
      {"\x01\x02garbage 123", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const QString number = CallerLines::NumberOf(QByteArray(c.line));
    if (c.number)
      EXPECT_EQ(number, QString::fromUtf8(c.number)) << c.line;
    else
      EXPECT_TRUE(number.isNull()) << c.line << " gave " << number.toStdString();
  }
}

TEST(CallerLines, NoiseAndOverlongLinesArePassedOver) {
  CallerLines lines;
  QStringList numbers = lines.Feed(QByteArray(1000, 'x') + "5" + "\n" + "\xff\xfe\x00zz\r\n");
  numbers += lines.Feed(QByteArray(300, '7'));  // overlong, its end still to come
  // The leading "77" is the tail of the overlong line and must go with it, not be taken for a
  // number of its own. The NMBR line right after shows that reading recovers at the next line
  // break.
  numbers += lines.Feed("77\nNMBR = 021 8877 6655\n");
  EXPECT_EQ(numbers, QStringList({QStringLiteral("021 8877 6655")}));
}

// ------------------------------------------------------------- the socket

// `dorvanta --call` is the real program: a process of its own against the
// listening end here.
int CallCommand(const QString& number, QString* errors) {
  // Runs the command to its end while serving this process's events. One long waitForFinished
  // would block the thread that has to answer the command. The text in errors is replaced on each
  // call, not added to.
  QProcess call;
  call.start(QStringLiteral(DV_PROGRAM), {QStringLiteral("--call"), number});
  // The listening end answers from this event loop. (The process may end
  // inside processEvents, after which waitForFinished says false at once.)
  while (call.state() != QProcess::NotRunning && !call.waitForFinished(10))
    QCoreApplication::processEvents();
  *errors = QString::fromLocal8Bit(call.readAllStandardError());
  // A crash gives -1, so it cannot be mistaken for one of the program's own exit codes.
  return call.exitStatus() == QProcess::NormalExit ? call.exitCode() : -1;
}

TEST(CallSocket, CallCommandHandsTheNumberToTheRunningCopy) {
  // Declared first, because the socket's path lies inside this workspace's folder. Locals are
  // destroyed in reverse order, so the server goes before the folder does.
  Workspace ws;
  QStringList received;
  // The callback writes to received, which therefore has to be declared before the server and
  // outlive it.
  CallSocket::Server server(CallSocket::Path(), [&](const QString& n) { received << n; });
  ASSERT_TRUE(server.Listening());
  EXPECT_EQ(CallSocket::Path(), ws.Folder() + QStringLiteral("/runtime/dorvanta-calls"));
  // The owner's alone.
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(CallSocket::Path()).constData(), &status), 0);
  // The mask drops the file-type bits, which mark a socket, and leaves the permissions: read and
  // write for the owner, nothing for others.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  QString errors;
  EXPECT_EQ(CallCommand(QStringLiteral("+98 912 123 4567"), &errors), 0) << errors.toStdString();
  EXPECT_EQ(CallCommand(QStringLiteral("۰۲۱-۸۸۷۷۶۶۵۵"), &errors), 0) << errors.toStdString();
  // The numbers arrive in order and unaltered, spaces and Persian digits included. Normalising is
  // left to the matching.
  EXPECT_EQ(received,
            QStringList({QStringLiteral("+98 912 123 4567"), QStringLiteral("۰۲۱-۸۸۷۷۶۶۵۵")}));
  EXPECT_EQ(errors, QString());
}

TEST(CallSocket, CallCommandWithoutARunningCopyFails) {
  Workspace ws;
  QString errors;
  // Exit code 1 means that nobody took the call; 2, further down, means that the command was given
  // without a number.
  EXPECT_EQ(CallCommand(QStringLiteral("09121234567"), &errors), 1);
  EXPECT_TRUE(errors.contains(QLatin1String("no copy of Dorvanta takes calls")))
      << errors.toStdString();
  EXPECT_EQ(errors.count(u'\n'), 1);
  // A socket left by a copy that crashed (bound, then closed without being
  // removed) is no running copy either.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  strcpy(address.sun_path, QFile::encodeName(CallSocket::Path()).constData());
  // Binding creates the socket file, and closing the descriptor does not remove it. With no
  // listener behind it, a connection is refused. Since bind fails on an existing path, this also
  // shows that the failed command above left no file there.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  EXPECT_EQ(CallCommand(QStringLiteral("09121234567"), &errors), 1);
  EXPECT_TRUE(errors.contains(QLatin1String("no copy of Dorvanta takes calls")));
  QProcess usage;
  usage.start(QStringLiteral(DV_PROGRAM), {QStringLiteral("--call")});
  // A plain wait is enough here, as no server in this process has to answer.
  ASSERT_TRUE(usage.waitForFinished());
  EXPECT_EQ(usage.exitCode(), 2);
}

// A socket file left behind by a copy that ended without removing it is
// replaced by the next copy's.
TEST(CallSocket, StaleSocketFileIsReplaced) {
  Workspace ws;
  QFile stale(CallSocket::Path());
  // An ordinary empty file serves as the leftover: bind fails on whatever already stands at the
  // path, so the server can listen only after clearing it.
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  QStringList received;
  CallSocket::Server server(CallSocket::Path(), [&](const QString& n) { received << n; });
  ASSERT_TRUE(server.Listening());
  QString errors;
  // A whole call is made, to prove that the path now leads to the new server and not just that the
  // server reports itself as listening.
  EXPECT_EQ(CallCommand(QStringLiteral("88776655"), &errors), 0) << errors.toStdString();
  EXPECT_EQ(received, QStringList({QStringLiteral("88776655")}));
}

}  // namespace
