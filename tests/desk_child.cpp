// A second desk on the same database, started by the tests as a real
// process: it works through the program's own connection and record sources,
// with the queries the screens use, and writes as the screens write.
//
//   desk_child [OPTION...] DB COMMAND [ARG...]
//
// DB is the database: the SQLite file's path, or a PostgreSQL server's
// connection string as database.conf names it ("host=... dbname=...", a
// postgresql:// URI), told apart as dorvanta-db tells them. Options, before DB:
//   --synchronous=MODE   the file's synchronous setting (FULL, NORMAL, OFF)
//   --busy-timeout=MS    how long a statement waits for a lock (else the program's)
//
// Commands (a TABLE is subscriber, driver or service; KEY is the row's key):
//   add TABLE FIELD=VALUE...     adds a row in one group
//   set TABLE KEY FIELD=VALUE... changes the row
//   delete TABLE KEY             deletes the row
//   count TABLE                  the rows the table's list reads now
//   dispatch N DRIVER [CODE]     N trips for DRIVER, each as the service editor
//                                writes one: the driver busy and the trip, one group
//   end SERVICEID DRIVERID TIME  ends a trip as the return-time screen does
//   race                         for each line "go" on standard input: tries to
//                                commit a trip again and again until it can
//                                (without waiting for the lock, unless
//                                --busy-timeout says so), saying "DESK spinning"
//                                once a try found the lock held (or before its
//                                answer, when the first try got it), then
//                                "DESK raced KEY"
//   editor CODE                  the service editor itself, as the dispatcher uses
//                                it for subscriber CODE, driven by the lines read
//                                from standard input: "open DRIVER" opens it and
//                                chooses DRIVER from its list with the arrow keys
//                                ("DESK ready"); "ok AT" waits for the wall clock
//                                to reach AT (ms since the epoch) and clicks OK:
//                                "DESK written" when the editor closed, else
//                                "DESK refused TEXT" with the box's text, and
//                                the editor is cancelled
//   serve                        runs the commands read from standard input, one
//                                a line (words split at spaces), until "quit" or
//                                the end of input
//
// Every answer is one line on standard output beginning with "DESK ", flushed
// at once: "DESK added KEY", "DESK done", "DESK count N", "DESK failed WHAT".
// The exit status is 0 when every command succeeded, 1 otherwise, 2 for wrong
// arguments.
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "data/Database.h"
#include "data/DatabaseConf.h"
#include "data/Queries.h"
#include "data/RecordSource.h"
#include "services/NewService.h"
#include "shell/Module1.h"
#include "widgets/MessageBox.h"

namespace {

struct Table {
  const char* name;
  const QString& query;
  const char* key;
};
const Table kTables[] = {
    {"subscriber", Queries::Subscribers, "ID"},
    {"driver", Queries::Drivers, "ID"},
    {"service", Queries::Services, "ServiceID"},
};

const Table* TableNamed(const QString& name) {
  for (const Table& table : kTables)
    if (name == QLatin1String(table.name)) return &table;
  return nullptr;
}

void Say(const QString& line) {
  std::printf("DESK %s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

bool Failed(const QString& what) {
  Say(QStringLiteral("failed ") + what);
  return false;
}

// The connection text the program's start-up writes for the database: the
// server's, or the file's with its folder joined by a backslash.
QString ConnectionTextOf(const QString& db) {
  if (DatabaseConf::IsConnInfo(db)) return Connection::ServerConnectionText(db);
  const int slash = int(db.lastIndexOf(QLatin1Char('/')));
  const QString folder = slash >= 0 ? db.left(slash) : QStringLiteral(".");
  return QStringLiteral(
             "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1\\%2;Persist Security Info=False")
      .arg(folder, db.mid(slash + 1));
}

// One desk: its connection, shared by its record sources as a screen's are.
class Desk {
 public:
  Desk(const QString& db, const QString& synchronous)
      : synchronous_(synchronous), connectionText_(ConnectionTextOf(db)) {
    for (RecordSource* source : {&list_, &rows_, &drivers_})
      source->SetConnectionString(connectionText_);
  }

  bool Open() {
    if (connection_.IsOpen()) return true;
    if (!connection_.OpenText(connectionText_)) return false;
    if (!synchronous_.isEmpty() &&
        Connection::ConnInfoFromConnectionText(connectionText_).isEmpty())
      connection_.Exec(QByteArray("PRAGMA synchronous=" + synchronous_.toLatin1()).constData());
    return true;
  }

  bool Run(const QStringList& words) {
    if (words.isEmpty()) return Failed(QStringLiteral("no command"));
    const QString& command = words[0];
    const QStringList args = words.mid(1);
    if (!Open()) return Failed(QStringLiteral("open"));
    if (command == QLatin1String("add")) return Add(args);
    if (command == QLatin1String("set")) return Set(args);
    if (command == QLatin1String("delete")) return Delete(args);
    if (command == QLatin1String("count")) return Count(args);
    if (command == QLatin1String("dispatch")) return Dispatch(args);
    if (command == QLatin1String("end")) return End(args);
    if (command == QLatin1String("race")) return Race();
    return Failed(QStringLiteral("unknown command ") + command);
  }

 private:
  // FIELD=VALUE words as pending changes of the current row of source.
  static bool SetFields(RecordSource& source, const QStringList& assignments) {
    for (const QString& assignment : assignments) {
      const int equals = int(assignment.indexOf(QLatin1Char('=')));
      if (equals <= 0 || !source.SetField(assignment.left(equals), assignment.mid(equals + 1)))
        return false;
    }
    return true;
  }

  // Makes the row with the key current in the table's list, read afresh.
  bool FindRow(const Table& table, const QString& key) {
    list_.SetRecordSource(table.query);
    return list_.Refresh() && list_.Find(QString::fromLatin1(table.key), key);
  }

  bool Add(const QStringList& args) {
    const Table* table = args.isEmpty() ? nullptr : TableNamed(args[0]);
    if (!table) return Failed(QStringLiteral("add: which table"));
    QString key;
    const bool ok = list_.Transaction([&] {
      list_.SetRecordSource(table->query);
      if (!list_.Refresh() || !list_.AddNew() || !SetFields(list_, args.mid(1)) || !list_.Update())
        return false;
      key = list_.Field(QString::fromLatin1(table->key));
      return true;
    });
    if (!ok) return Failed(QStringLiteral("add"));
    Say(QStringLiteral("added ") + key);
    return true;
  }

  bool Set(const QStringList& args) {
    const Table* table = args.size() < 2 ? nullptr : TableNamed(args[0]);
    if (!table) return Failed(QStringLiteral("set: which table and row"));
    const bool ok = list_.Transaction([&] {
      return FindRow(*table, args[1]) && SetFields(list_, args.mid(2)) && list_.Update();
    });
    if (!ok) return Failed(QStringLiteral("set"));
    Say(QStringLiteral("done"));
    return true;
  }

  bool Delete(const QStringList& args) {
    const Table* table = args.size() != 2 ? nullptr : TableNamed(args[0]);
    if (!table) return Failed(QStringLiteral("delete: which table and row"));
    if (!list_.Transaction([&] { return FindRow(*table, args[1]) && list_.Delete(); }))
      return Failed(QStringLiteral("delete"));
    Say(QStringLiteral("done"));
    return true;
  }

  bool Count(const QStringList& args) {
    const Table* table = args.size() != 1 ? nullptr : TableNamed(args[0]);
    if (!table) return Failed(QStringLiteral("count: which table"));
    list_.SetRecordSource(table->query);
    if (!list_.Refresh()) return Failed(QStringLiteral("count"));
    Say(QStringLiteral("count %1").arg(list_.RecordCount()));
    return true;
  }

  // As the service editor writes a new trip: the driver by name turns busy
  // and the trip is added, in one group, through record sources made for it
  // (the editor is built afresh at each opening and goes when it is done).
  bool DispatchOne(const QString& driver, const QString& code) {
    RecordSource trips(connection_), drivers(connection_);
    trips.SetConnectionString(connectionText_);
    drivers.SetConnectionString(connectionText_);
    return trips.Transaction([&] {
      drivers.SetRecordSource(Queries::DriversByName, driver);
      if (!drivers.Refresh()) return false;
      if (drivers.RecordCount() > 0 &&
          !(drivers.SetField(QStringLiteral("Vaziyat"), true) && drivers.Update()))
        return false;
      trips.SetRecordSource(Queries::Services);
      return trips.Refresh() && trips.AddNew() &&
             trips.SetField(QStringLiteral("MoshtarakCode"), code) &&
             trips.SetField(QStringLiteral("DriverName"), driver) &&
             trips.SetField(QStringLiteral("GetTime"), QStringLiteral("08:00")) &&
             trips.SetField(QStringLiteral("ServiceDate"), QStringLiteral("1405/10/01")) &&
             trips.Update();
    });
  }

  bool Dispatch(const QStringList& args) {
    bool number = false;
    const int count = args.size() >= 2 ? args[0].toInt(&number) : 0;
    if (!number || count < 0) return Failed(QStringLiteral("dispatch: how many, which driver"));
    const QString code = args.size() > 2 ? args[2] : QStringLiteral("1");
    for (int i = 0; i < count; ++i)
      if (!DispatchOne(args[1], code)) return Failed(QStringLiteral("dispatch %1").arg(i));
    Say(QStringLiteral("dispatched %1").arg(count));
    return true;
  }

  // As the return-time screen writes: the return time, and the driver free.
  bool End(const QStringList& args) {
    if (args.size() != 3) return Failed(QStringLiteral("end: trip, driver, time"));
    const bool ok = rows_.Transaction([&] {
      rows_.SetRecordSource(Queries::ServiceById, args[0]);
      if (!rows_.Refresh()) return false;
      if (rows_.RecordCount() > 0 &&
          !(rows_.SetField(QStringLiteral("BackTime"), args[2]) && rows_.Update()))
        return false;
      drivers_.SetRecordSource(Queries::DriverById, args[1]);
      if (!drivers_.Refresh()) return false;
      return drivers_.RecordCount() == 0 ||
             (drivers_.SetField(QStringLiteral("Vaziyat"), false) && drivers_.Update());
    });
    if (!ok) return Failed(QStringLiteral("end"));
    Say(QStringLiteral("done"));
    return true;
  }

  // Commits a trip the moment the write lock is free: tries again at once
  // each time the lock is held elsewhere, for at most 20 s.
  bool Race() {
    // The list is read once: a round only adds its row, as short a group as
    // a desk writes.
    rows_.SetRecordSource(Queries::Services);
    if (!rows_.Refresh() || rows_.RecordCount() < 0) return Failed(QStringLiteral("race"));
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
      if (line != "go") continue;
      QElapsedTimer clock;
      clock.start();
      QString key;
      bool ok = false, first = false;
      {
        const QtMessageHandler before = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString&) {});  // "database is locked"
        for (int tries = 0; !ok && clock.elapsed() < 20'000; ++tries) {
          if (tries == 1) Say(QStringLiteral("spinning"));  // the lock was held
          first = tries == 0;
          ok = rows_.Transaction([&] {
            if (!rows_.AddNew() ||
                !rows_.SetField(QStringLiteral("DriverName"), QStringLiteral("race")) ||
                !rows_.Update())
              return false;
            key = rows_.Field(QStringLiteral("ServiceID"));
            return true;
          });
        }
        qInstallMessageHandler(before);
      }
      if (!ok) return Failed(QStringLiteral("race"));
      if (first) Say(QStringLiteral("spinning"));
      Say(QStringLiteral("raced ") + key);
    }
    return true;
  }

  QString synchronous_;
  QString connectionText_;
  Connection connection_;
  RecordSource list_{connection_};     // a table's list
  RecordSource rows_{connection_};     // the trips written
  RecordSource drivers_{connection_};  // the driver of a trip
};

// The service editor of a desk, driven as the dispatcher drives it.
bool Editor(const QString& db, const QString& code) {
  Module1::ConnStr = ConnectionTextOf(db);
  ScriptedBoxes boxes;
  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
    const QString words = QString::fromStdString(line);
    if (words.startsWith(QLatin1String("open "))) {
      const QString driver = words.mid(5);
      Module1::ServiceMode = 1;
      Module1::CurSubscriberCode = code;
      NewService& editor = Form<NewService>();
      editor.ShowModeless();
      const int index = editor.DataCombo1->findText(driver);
      if (index < 0) return Failed(QStringLiteral("open: no ") + driver);
      for (int i = 0; i <= index; ++i) QTest::keyClick(editor.DataCombo1, Qt::Key_Down);
      if (editor.DataCombo1->Text() != driver) return Failed(QStringLiteral("open: chosen"));
      Say(QStringLiteral("ready"));
    } else if (words.startsWith(QLatin1String("ok "))) {
      NewService* editor = Loaded<NewService>();
      if (!editor) return Failed(QStringLiteral("ok: not open"));
      const qint64 at = words.mid(3).toLongLong();
      while (QDateTime::currentMSecsSinceEpoch() < at) {
      }
      boxes.Clear();
      QTest::mouseClick(editor->Cmd_OK, Qt::LeftButton);
      if (!Loaded<NewService>()) {
        Say(QStringLiteral("written"));
      } else {
        Say(QStringLiteral("refused ") +
            (boxes.Shown().isEmpty() ? QString() : boxes.Shown()[0].text));
        editor->Cmd_Cancel_Click();
      }
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: desk_child [--synchronous=MODE] [--busy-timeout=MS] DB COMMAND [ARG...]\n");
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  // The screens' commands need widgets, drawn nowhere.
  bool screens = false;
  for (int i = 1; i < argc; ++i) screens = screens || std::strcmp(argv[i], "editor") == 0;
  if (screens && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  std::unique_ptr<QCoreApplication> application =
      screens ? std::make_unique<QApplication>(argc, argv)
              : std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication& app = *application;
  QStringList args = app.arguments().mid(1);
  QString synchronous;
  QStringList options;
  while (!args.isEmpty() && args[0].startsWith(QLatin1String("--"))) {
    const QString option = args.takeFirst();
    options << option.mid(2, int(option.indexOf(QLatin1Char('='))) - 2);
    if (option.startsWith(QLatin1String("--synchronous="))) {
      synchronous = option.mid(int(std::strlen("--synchronous="))).toUpper();
      if (synchronous != QLatin1String("FULL") && synchronous != QLatin1String("NORMAL") &&
          synchronous != QLatin1String("OFF"))
        return Usage();
    } else if (option.startsWith(QLatin1String("--busy-timeout="))) {
      bool number = false;
      const int ms = option.mid(int(std::strlen("--busy-timeout="))).toInt(&number);
      if (!number || ms < 0) return Usage();
      Connection::SetBusyTimeout(ms);
    } else {
      return Usage();
    }
  }
  if (args.size() < 2) return Usage();
  // A race waits for no lock unless told otherwise.
  if (args[1] == QLatin1String("race") && !options.contains(QStringLiteral("busy-timeout")))
    Connection::SetBusyTimeout(0);
  if (args[1] == QLatin1String("editor"))
    return args.size() == 3 && Editor(args[0], args[2]) ? 0 : args.size() == 3 ? 1 : Usage();
  Desk desk(args[0], synchronous);
  const QStringList command = args.mid(1);
  if (command[0] != QLatin1String("serve")) return desk.Run(command) ? 0 : 1;
  if (command.size() != 1) return Usage();
  bool all = true;
  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
    const QStringList words =
        QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) continue;
    if (words[0] == QLatin1String("race")) {
      all = desk.Run(words) && all;  // reads the rest of the input itself
      break;
    }
    all = desk.Run(words) && all;
  }
  return all ? 0 : 1;
}
