/*
 * Keeps the stack of open screens and drives each one through load, activate, return and unload.
 * Showing a screen puts it on top of the stack and runs its activate step; hiding, unloading or
 * destroying it takes it off. ShowModal notes the screen below first, so that it can be activated
 * again once the modal loop ends. Unloading leaves the object alive until the event loop deletes
 * it, and the flag unloaded_ keeps it out of use meanwhile.
 */
#include "shell/Screen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QList>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

#include "shell/Ending.h"
#include "widgets/Look.h"

namespace {

// The screens opened and not yet hidden or unloaded, in the order opened.
QList<QPointer<Screen>>& OpenScreens() {
  static QList<QPointer<Screen>> screens;
  return screens;
}

// Also sweeps out entries whose screen has been destroyed, which read as null.
void Forget(Screen* screen) {
  OpenScreens().removeIf([screen](const QPointer<Screen>& s) { return !s || s == screen; });
}

// Forgetting first moves a screen that is shown again to the top instead of listing it twice.
void Remember(Screen* screen) {
  Forget(screen);
  OpenScreens().append(screen);
}

// The program was not the active application since a screen last became the
// active window.
bool& AwaySinceActivation() {
  static bool away = false;
  return away;
}

std::function<void()>& EndHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

Screen::Screen(QWidget* parent) : QDialog(parent) {
  // A static initialiser runs once, so one connection serves all screens however many are built.
  static const bool watching = [] {
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged,
                     [](Qt::ApplicationState state) {
                       if (state != Qt::ApplicationActive) AwaySinceActivation() = true;
                     });
    return true;
  }();
  (void)watching;
}

bool Screen::event(QEvent* event) {
  const bool done = QDialog::event(event);
  if (event->type() == QEvent::WindowActivate && AwaySinceActivation()) {
    // Cleared before the step runs: a message box that ReturnStep opens activates this window
    // again when it closes, and that must not start a second read.
    AwaySinceActivation() = false;
    if (loaded_ && !unloaded_) ReturnStep();
  }
  return done;
}

Screen::~Screen() { Forget(this); }

Screen* Screen::Active() {
  QList<QPointer<Screen>>& screens = OpenScreens();
  for (qsizetype i = screens.size() - 1; i >= 0; --i)
    if (screens[i] && !screens[i]->unloaded_) return screens[i];
  return nullptr;
}

void Screen::RunLoadStep() {
  if (loaded_) return;
  // Set before LoadStep, so a load step that comes back here does not run twice.
  loaded_ = true;
  LoadStep();
}

void Screen::RunActivateStep() {
  if (!unloaded_) ActivateStep();
}

void Screen::ShowModal() {
  if (unloaded_) return;
  QPointer<Screen> self(this);
  // Taken before Remember, after which Active() would be this screen. A screen already on top gets
  // no opener and so does not activate itself again.
  QPointer<Screen> opener(Active() == this ? nullptr : Active());
  Remember(this);
  setModal(true);
  shown_ = true;
  show();
  RunActivateStep();
  // The activate step may have hidden, unloaded or destroyed the screen, and exec() would show it
  // again. self is tested first because members of a destroyed screen must not be read.
  if (self && !unloaded_ && isVisible()) exec();
  if (self) Forget(this);
  if (opener && !opener->unloaded_) opener->RunActivateStep();
}

void Screen::ShowModeless() {
  if (unloaded_) return;
  Remember(this);
  setModal(false);
  shown_ = true;
  show();
  RunActivateStep();
}

void Screen::HideScreen() {
  Forget(this);
  // Hiding a dialog also ends its exec() loop, which lets ShowModal return.
  hide();
}

void Screen::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  Forget(this);
  hide();
  // Deferred because a handler of this screen or of one of its controls may still be running.
  deleteLater();
}

void Screen::SetClientTwips(int width, int height) { setFixedSize(Twips(width), Twips(height)); }

void Screen::PlaceAtTwips(int left, int top) { move(Twips(left), Twips(top)); }

void Screen::PlaceCentred() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // Uses the current size, so the size must be set before the screen is centred.
  QRect frame(QPoint(0, 0), size());
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void Screen::SetFixedSingle(bool minimise, bool inTaskBar) {
  Qt::WindowFlags flags = (inTaskBar ? Qt::Window : Qt::Tool) | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint;
  if (minimise) flags |= Qt::WindowMinimizeButtonHint;
  setWindowFlags(flags);
  setAttribute(Qt::WA_QuitOnClose);  // every screen counts for ending the run
}

void Screen::SetFixedToolWindow() {
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setAttribute(Qt::WA_QuitOnClose);
}

void Screen::SetNoBorder() {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_QuitOnClose);
}

void Screen::closeEvent(QCloseEvent* event) {
  if (unloaded_) {
    event->accept();
    return;
  }
  QPointer<Screen> self(this);
  if (!UnloadStep()) {
    event->ignore();
    return;
  }
  event->accept();
  // UnloadStep may already have destroyed the screen, hence the guard.
  if (self) Unload();
}

void Screen::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      event->accept();  // closes nothing
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->ignore();  // no default button: Enter belongs to the focused control
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void Screen::reject() {}

void EndProgram() {
  if (EndHook()) {
    EndHook()();
    return;
  }
  Ending::FoldLog();
  // _Exit runs no destructors or exit handlers and need not flush streams, so buffered output is
  // written here.
  std::fflush(nullptr);
  std::_Exit(0);
}

void SetEndProgramHook(std::function<void()> hook) { EndHook() = std::move(hook); }
