#pragma once
// The program's four kinds of message box behind one function. Tests install a
// ScriptedBoxes, which answers from a queue and records every box.
#include <QList>
#include <QString>
#include <functional>

enum class BoxKind {
  Error,        // stop icon, OK
  Warning,      // exclamation, OK
  Question,     // question mark, Yes/No, Yes is the default
  ExitQuestion  // question mark, Yes/No, No is the default
};

enum class BoxAnswer { Ok, Yes, No };

// A left-to-right value (a path, a time, a Latin word) to put into Persian
// text: isolated between LEFT-TO-RIGHT ISOLATE and POP DIRECTIONAL ISOLATE, so
// that it reads left to right and leaves the sentence's order alone (a path's
// leading "/" stays at its start).
QString LeftToRight(const QString& value);

// Shows a modal, right-to-left box with exactly this text and title and
// returns the answer.
BoxAnswer ShowBox(BoxKind kind, const QString& text, const QString& title);

struct ShownBox {
  BoxKind kind;
  QString text;
  QString title;
};

// While alive, replaces the real boxes: each box is recorded and answered with
// the next queued answer, or with its default button when the queue is empty.
class ScriptedBoxes {
 public:
  ScriptedBoxes();
  ~ScriptedBoxes();
  ScriptedBoxes(const ScriptedBoxes&) = delete;
  ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

  void Answer(BoxAnswer answer);
  // Runs once, when the next box is shown, before it is answered (for example
  // to look at the focus or at the screen behind the box).
  void OnNextBox(std::function<void(const ShownBox&)> hook);
  const QList<ShownBox>& Shown() const { return shown_; }
  void Clear() { shown_.clear(); }

 private:
  friend BoxAnswer ShowBox(BoxKind, const QString&, const QString&);
  QList<BoxAnswer> answers_;
  QList<ShownBox> shown_;
  std::function<void(const ShownBox&)> hook_;
  ScriptedBoxes* previous_ = nullptr;  // the one installed before, back when this goes
};
