#pragma once
// What every widget test needs: a QApplication (main is here), a private
// workspace and a way to act on a modal screen once it is shown.
#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <functional>

#include "shell/Screen.h"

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
  // Runs SQL on the database through a separate connection (fixtures, checks).
  void Exec(const QString& sql) const;
  // The first column of the first row of a query, as text ("" when no row).
  QString Scalar(const QString& sql) const;
  // All rows of a query, columns joined by '|', rows by '\n'.
  QString Rows(const QString& sql) const;

 private:
  QTemporaryDir dir_;
  QByteArray oldConfig_, oldRuntime_;
  bool hadConfig_ = false, hadRuntime_ = false;
};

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
