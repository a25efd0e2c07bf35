/*
 * Starts the test program and gives widget tests their surroundings: a private folder and
 * database, input sent to widgets, and checks of how text is drawn. Building a Workspace redirects
 * the configuration folder, the runtime folder and the shared connection string; destroying it
 * closes leftover windows first and then resets what they shared. Exec, Scalar and Refuse all end
 * in Rows, which goes to the server or to a short-lived SQLite connection, depending on whether
 * conninfo_ is filled. A modal screen blocks its caller, so WhenShownImpl polls from a timer that
 * has to be started before the screen is shown.
 */
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGlyphRun>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTextLayout>
#include <QThread>
#include <QTimer>

#include "data/Database.h"
#include "data/Schema.h"
#include "data/ServerSchema.h"
#include "shell/Clock.h"
#include "shell/Module1.h"
#include "shell/Openers.h"
#include "tests/support/PgServer.h"
#include "widgets/Look.h"

int main(int argc, char* argv[]) {
  // Has to come before QApplication is built, which loads the platform plugin. A platform chosen
  // by the caller is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  Look::Install();
  Look::QtInPersian();  // as the program does
  return RUN_ALL_TESTS();
}

namespace {

// An empty variable and an unset one are different things, so had decides and not whether value is
// empty.
void SetOrUnset(const char* name, bool had, const QByteArray& value) {
  if (had)
    qputenv(name, value);
  else
    qunsetenv(name);
}

// Hides or unloads every top-level window left open, and lets deferred
// deletions happen, so that the next test starts with no screen.
void CloseLeftovers() {
  // Handling events may bring up or leave another window, which the next round gets. The fixed
  // bound keeps a window that refuses to close from holding the loop for ever.
  for (int round = 0; round < 3; ++round) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* screen = qobject_cast<Screen*>(w))
        screen->Unload();
      else if (w->isVisible())
        w->close();
    }
    // Outside a running event loop processEvents does not carry out deferred deletions, so they
    // are sent by their type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// A separate connection to the workspace's database for fixtures and checks.
class Side {
 public:
  explicit Side(const QString& path) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK)
      ADD_FAILURE() << "cannot open " << path.toStdString();
    // Waits up to 5 seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Side() { sqlite3_close(db_); }

  // Runs sql; each row's columns joined by '|'.
  QStringList Run(const QString& sql) {
    QStringList rows;
    const QByteArray text = sql.toUtf8();
    // Each prepare compiles one statement and moves tail to the start of the next, so text must
    // stay alive for the whole loop. "A; B" takes two passes, and the rows of both go into the one
    // list.
    const char* tail = text.constData();
    while (tail && *tail) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db_, tail, -1, &statement, &tail) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db_) << " in: " << sql.toStdString();
        return rows;
      }
      // There is nothing to step or finalize, and tail already stands behind it.
      if (!statement) continue;  // blank or comment
      int rc;
      while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        QStringList columns;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
          const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
          // NULL becomes an empty column and so reads the same as an empty string.
          columns << (value ? QString::fromUtf8(value) : QString());
        }
        rows << columns.join('|');
      }
      // An error while stepping, such as a trigger's abort, fails the test but keeps the rows read
      // so far, and the next statement still runs.
      if (rc != SQLITE_DONE) ADD_FAILURE() << sqlite3_errmsg(db_) << " in: " << sql.toStdString();
      sqlite3_finalize(statement);
    }
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

Workspace::Workspace(bool createDatabase) {
  if (!dir_.isValid()) ADD_FAILURE() << "no temporary folder";
  hadConfig_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  hadRuntime_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
  oldConfig_ = qgetenv("XDG_CONFIG_HOME");
  oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");

  const QString config = Folder() + QStringLiteral("/config");
  const QString runtime = Folder() + QStringLiteral("/runtime");
  QDir().mkpath(config);
  QDir().mkpath(runtime);
  // The XDG specification wants the runtime folder open to its owner alone.
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
  // QSettings keeps its folder from the first use; point it here as well.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);

  if (createDatabase) {
    QString error;
    if (!Schema::CreateDatabase(DatabasePath(), &error)) ADD_FAILURE() << error.toStdString();
  }
  Module1::ConnStr = Module1::ConnectionText(Folder());
}

Workspace::~Workspace() {
  // Windows go first, while the openers, the shared variables and the environment that their
  // unloading may use are still in place.
  CloseLeftovers();
  Module1::ReleaseInstance();
  Module1::ResetSharedVariables();
  Openers::ClearAll();
  Clock::SetFixed(QDateTime());
  SetEndProgramHook({});
  SetOrUnset("XDG_CONFIG_HOME", hadConfig_, oldConfig_);
  SetOrUnset("XDG_RUNTIME_DIR", hadRuntime_, oldRuntime_);
  // GenericConfigLocation follows XDG_CONFIG_HOME, so this has to come after the variable is
  // restored; earlier it would name the temporary folder again.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                     QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString Workspace::DatabasePath() const { return Folder() + QStringLiteral("/db.mdb"); }

void Workspace::UseServer() {
  PgServer& server = PgServer::Shared();
  if (!server.Running()) {
    ADD_FAILURE() << "no test server:\n" << server.Log().toStdString();
    return;
  }
  const QString conninfo = server.NewDatabase();
  QString error;
  if (!ServerSchema::Create(conninfo, {}, false, &error)) {
    ADD_FAILURE() << error.toStdString();
    return;
  }
  // Filled only once the tables exist, because OnServer tests it: after a failure above, SQL still
  // goes to the file.
  conninfo_ = conninfo;
  Module1::ConnStr = Connection::ServerConnectionText(conninfo_);
}

QString Workspace::Database() const { return OnServer() ? conninfo_ : DatabasePath(); }

void Workspace::Exec(const QString& sql) const { Rows(sql); }

QString Workspace::Scalar(const QString& sql) const {
  // The separators are not escaped, so a value holding '|' or a line feed is cut there: "a|b"
  // comes back as "a".
  return Rows(sql).section('\n', 0, 0).section('|', 0, 0);
}

QString Workspace::Rows(const QString& sql) const {
  if (OnServer()) return PgServer::Shared().Values(conninfo_, sql);
  // The connection lasts for this statement only, so temporary tables or an open transaction do
  // not carry over to the next call.
  return Side(DatabasePath()).Run(sql).join('\n');
}

void Workspace::Refuse(const QString& writes) const {
  // With "DELETE ON Driver" the text becomes "CREATE TRIGGER refuse BEFORE DELETE ON Driver BEGIN
  // ...". ABORT undoes the statement that fired it. The trigger's name is fixed, so a second
  // Refuse needs an Allow first.
  Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
           .arg(writes));
}

void Workspace::Allow() const { Exec(QStringLiteral("DROP TRIGGER refuse")); }

void Workspace::DropChangeLog() const {
  // Makes nine names, from ChangeLogMoshtarakInsert to ChangeLogServiceDelete. Without IF EXISTS,
  // a missing trigger fails the test.
  for (const char* table : {"Moshtarak", "Driver", "Service"})
    for (const char* what : {"Insert", "Update", "Delete"})
      Exec(QStringLiteral("DROP TRIGGER ChangeLog%1%2").arg(table, what));
  Exec(QStringLiteral("DROP TRIGGER ChangeLogTrim; DROP TABLE ChangeLog"));
}

void WhenShownImpl(const std::function<QWidget*()>& find, const std::function<void(QWidget*)>& act,
                   int timeoutMs, const char* what) {
  // Timer and clock live on the heap because polling goes on after this function has returned;
  // both ways out of the lambda release them.
  auto* timer = new QTimer(qApp);
  auto* clock = new QElapsedTimer;
  clock->start();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    if (QWidget* found = find()) {
      // Stopped before act runs: act may enter an event loop of its own, in which a live timer
      // would find the widget again and call act a second time.
      timer->stop();
      timer->deleteLater();
      delete clock;
      act(found);
      return;
    }
    if (clock->elapsed() < timeoutMs) return;
    timer->stop();
    timer->deleteLater();
    delete clock;
    ADD_FAILURE() << "no " << what << " was shown within " << timeoutMs << " ms";
    // Close whatever modal window waits, so that the test goes on.
    while (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* screen = qobject_cast<Screen*>(modal))
        screen->Unload();
      else
        modal->hide();
    }
  });
  timer->start();
}

void Type(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    // keyClick takes a plain char, so other characters travel as the event's text, with their
    // upper-case code as the key: 'ö' is sent with key 0xD6.
    if (ch.unicode() < 0x80)
      QTest::keyClick(widget, ch.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(ch.toUpper().unicode()), QString(ch),
                          Qt::NoModifier);
  }
}

void PressEnter(QWidget* widget) { QTest::keyClick(widget, Qt::Key_Return); }

void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

void ClickCell(QAbstractItemView& grid, int row, int column) {
  // visualRect is in the viewport's coordinates, which is why the click goes to the viewport and
  // not to the grid.
  const QRect cell = grid.visualRect(grid.model()->index(row, column));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
}

void DoubleClickCell(QAbstractItemView& grid, int row, int column) {
  ClickCell(grid, row, column);
  // Measured again, since the first click may have scrolled the grid.
  const QRect cell = grid.visualRect(grid.model()->index(row, column));
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
}

QString Line(BoxKind kind, const QString& text, const QString& title) {
  return QString::number(int(kind)) + '|' + text + '|' + title;
}

QStringList Lines(const ScriptedBoxes& boxes) {
  QStringList lines;
  for (const ShownBox& box : boxes.Shown()) lines << Line(box.kind, box.text, box.title);
  return lines;
}

void ExpectLabelsFit(const QWidget& screen) {
  for (const QLabel* label : screen.findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
        << label->text().toStdString();
  }
}

void ExpectCaptionFits(const ColourButton& button) {
  const int picture = button.icon().isNull() ? 0 : button.iconSize().width();
  const int caption =
      button.text().isEmpty() ? 0 : button.fontMetrics().horizontalAdvance(button.text());
  EXPECT_TRUE(picture > 0 || caption > 0) << "a blank button";
  // The gap counts only when both are present. A picture of 16 and a caption of 40 need 16 + 4 +
  // 40 = 60, so the button must be at least 68 wide.
  EXPECT_LE(picture + (picture > 0 && caption > 0 ? 4 : 0) + caption, button.width() - 8)
      << button.text().toStdString();
}

void SaveShot(const QImage& shot, const QString& name) {
  if (qEnvironmentVariableIsSet("DORVANTA_SHOTS"))
    shot.save(qEnvironmentVariable("DORVANTA_SHOTS") + '/' + name + QStringLiteral(".png"));
}

void SaveShot(QWidget& widget, const QString& name) {
  // Tested here as well, so that the widget is not rendered when no shots are wanted.
  if (qEnvironmentVariableIsSet("DORVANTA_SHOTS")) SaveShot(widget.grab().toImage(), name);
}

::testing::AssertionResult ReadsLeftToRight(const QString& sentence, const QString& value,
                                            Qt::LayoutDirection direction) {
  const int start = int(sentence.indexOf(value));
  if (start < 0) return ::testing::AssertionFailure() << "not in the sentence";
  QTextLayout layout(sentence, Look::Tahoma(8.25));
  QTextOption option;
  option.setTextDirection(direction);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // Wide enough that the sentence does not wrap, as places are compared along one line.
  line.setLineWidth(100000);
  layout.endLayout();
  // The left edge of the glyph of the character at index.
  const auto leftOf = [&layout](int index) {
    qreal left = 1e9;
    // One character may be drawn by several glyphs; the leftmost counts.
    for (const QGlyphRun& run : layout.glyphRuns(index, 1))
      for (const QPointF& at : run.positions()) left = std::min(left, at.x());
    return left;
  };
  const int last = start + int(value.size()) - 1;
  // Equal places pass, for the sake of ligatures; the comparison of first and last below still
  // demands that the value moves to the right as a whole.
  for (int i = start; i < last; ++i)
    if (leftOf(i) > leftOf(i + 1))
      return ::testing::AssertionFailure()
             << "backwards at " << i - start << " of \"" << value.toStdString() << '"';
  if (value.size() > 1 && leftOf(start) >= leftOf(last))
    return ::testing::AssertionFailure() << "its last character is not right of its first";
  // Later text stands further left here, so even the value's last character, its rightmost, must
  // be left of the sentence's first.
  if (direction == Qt::RightToLeft && start > 0 && leftOf(last) >= leftOf(0))
    return ::testing::AssertionFailure() << "not after the text before it";
  return ::testing::AssertionSuccess();
}
