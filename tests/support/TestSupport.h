#pragma once
// What every widget test needs: a QApplication (main is here), a private
// workspace and a way to act on a modal screen once it is shown.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <functional>

#include "shell/Screen.h"
#include "widgets/ColourButton.h"
#include "widgets/MessageBox.h"

// The title and the texts every list screen shows through the shared boxes.
inline const QString kWarning = QStringLiteral("Warning !");
inline const QString kWriteFailed = QStringLiteral(" ثبت اطلاعات در بانک اطلاعاتي انجام نشد ");
inline const QString kUnreadable = QStringLiteral(" بانک اطلاعاتي برنامه در دسترس نيست ");
inline const QString kDeleteQuestion =
    QStringLiteral(" آيا مطمئن به حذف اين گزينه از ليست هستيد ؟ ");

// A temporary folder with XDG_CONFIG_HOME and XDG_RUNTIME_DIR pointing into it,
// a fresh database file db.mdb in it, and Module1::ConnStr naming that file.
// Restores the environment, the shared variables, the openers, the clock and
// the end-program hook when destroyed.
class Workspace {
 public:
  explicit Workspace(bool createDatabase = true);
  ~Workspace();
  QString Folder() const { return dir_.path(); }
  QString DatabasePath() const;
  // From now on the database is a fresh one with the program's tables on the
  // test process's own PostgreSQL server (PgServer::Shared), as database.conf
  // names it to the program: Module1::ConnStr names the server, and Exec,
  // Scalar and Rows work there (a Boolean read as 1 or 0, as the file holds
  // it). Refuse, Allow and DropChangeLog are the file's only.
  void UseServer();
  bool OnServer() const { return !conninfo_.isEmpty(); }
  // The database as desk_child takes it: the file's path, or the server's
  // connection string.
  QString Database() const;
  // Runs SQL on the database through a separate connection (fixtures, checks).
  void Exec(const QString& sql) const;
  // The first column of the first row of a query, as text ("" when no row).
  QString Scalar(const QString& sql) const;
  // All rows of a query, columns joined by '|', rows by '\n'.
  QString Rows(const QString& sql) const;
  // From now on the database refuses these writes: writes is what follows
  // BEFORE in a trigger, e.g. "DELETE ON Driver". Allow takes it back.
  void Refuse(const QString& writes) const;
  void Allow() const;
  // The file as made before the change log: without its table and triggers,
  // so that a commit of another desk has the lists read whole.
  void DropChangeLog() const;

 private:
  QTemporaryDir dir_;
  QString conninfo_;  // the server's, once UseServer
  QByteArray oldConfig_, oldRuntime_;
  bool hadConfig_ = false, hadRuntime_ = false;
};

// Screen T (loaded on first use) shown modeless as the active window, as the
// dispatcher has it in front of them.
template <class T>
T& ShowActive() {
  T& screen = Form<T>();
  screen.ShowModeless();
  QApplication::setActiveWindow(&screen);
  return screen;
}

// Runs action on the first visible top-level widget of type T once it is
// shown (polled from the event loop), e.g. inside a modal exec. Fails the
// test when none appears within timeoutMs.
template <class T>
void WhenShown(std::function<void(T&)> action, int timeoutMs = 5000);

// Implementation detail of WhenShown.
void WhenShownImpl(const std::function<QWidget*()>& find, const std::function<void(QWidget*)>& act,
                   int timeoutMs, const char* what);

template <class T>
void WhenShown(std::function<void(T&)> action, int timeoutMs) {
  WhenShownImpl(
      []() -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
        return nullptr;
      },
      [action](QWidget* w) { action(*qobject_cast<T*>(w)); }, timeoutMs,
      T::staticMetaObject.className());
}

// Types text into a widget as a user does (QTest::keyClicks), and presses keys.
void Type(QWidget* widget, const QString& text);
void PressEnter(QWidget* widget);
void Click(QWidget* widget);

// Clicks the middle of a cell of a grid.
void ClickCell(QAbstractItemView& grid, int row, int column);
// A double click there as the system reports one: a click, then a second
// press reported as double.
void DoubleClickCell(QAbstractItemView& grid, int row, int column);
// Makes a row of a list screen's grid (DataGrid1) current with a click on it.
template <class T>
void SelectRow(T& screen, int row) {
  ClickCell(*screen.DataGrid1, row, 1);
}

// A box as "kind|text|title", as Lines lists them.
QString Line(BoxKind kind, const QString& text, const QString& title = kWarning);
// The boxes shown so far, one "kind|text|title" line each.
QStringList Lines(const ScriptedBoxes& boxes);

// Every label's text on screen fits the label's width.
void ExpectLabelsFit(const QWidget& screen);
// The button's picture and caption fit inside its border as it draws them:
// the picture, a gap of 4 and the caption. A button shows one or the other.
void ExpectCaptionFits(const ColourButton& button);

// Whether value, found in sentence laid out on one line in the boxes' font
// with the direction given, reads left to right from its first character to
// its last (two letters drawn as one ligature share a place); in a
// right-to-left sentence it also stands after the text before it, to its left.
::testing::AssertionResult ReadsLeftToRight(const QString& sentence, const QString& value,
                                            Qt::LayoutDirection direction = Qt::RightToLeft);

// Saves shot as <folder>/<name>.png when DORVANTA_SHOTS names a folder.
void SaveShot(const QImage& shot, const QString& name);
void SaveShot(QWidget& widget, const QString& name);
