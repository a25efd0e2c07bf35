#include "widgets/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <utility>

#include "widgets/Look.h"

namespace {

ScriptedBoxes*& Scripted() {
  static ScriptedBoxes* scripted = nullptr;
  return scripted;
}

BoxAnswer DefaultAnswer(BoxKind kind) {
  switch (kind) {
    case BoxKind::Question:
      return BoxAnswer::Yes;
    case BoxKind::ExitQuestion:
      return BoxAnswer::No;
    default:
      return BoxAnswer::Ok;
  }
}

}  // namespace

ScriptedBoxes::ScriptedBoxes() : previous_(std::exchange(Scripted(), this)) {}

ScriptedBoxes::~ScriptedBoxes() {
  if (Scripted() == this) Scripted() = previous_;
}

void ScriptedBoxes::Answer(BoxAnswer answer) { answers_.append(answer); }

void ScriptedBoxes::OnNextBox(std::function<void(const ShownBox&)> hook) {
  hook_ = std::move(hook);
}

QString LeftToRight(const QString& value) { return QChar(0x2066) + value + QChar(0x2069); }

BoxAnswer ShowBox(BoxKind kind, const QString& text, const QString& title) {
  if (ScriptedBoxes* scripted = Scripted()) {
    const ShownBox shown{kind, text, title};
    scripted->shown_.append(shown);
    if (auto hook = std::exchange(scripted->hook_, {})) hook(shown);
    return scripted->answers_.isEmpty() ? DefaultAnswer(kind) : scripted->answers_.takeFirst();
  }

  // The box stands centred over the screen that raised it: the modal screen
  // on top when one is open (the window system's focus plays no part), else
  // the active window. Held by a guard: should that screen go while the box is
  // open, it takes the box with it.
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner) owner = QApplication::activeWindow();
  // The splash screen, frameless and about to go, is no screen to stand over:
  // a box raised while it is the active window (the main window's first read)
  // stands in the middle of the display, where the main window opens.
  if (owner && owner->window()->windowFlags().testFlag(Qt::FramelessWindowHint)) owner = nullptr;
  QPointer<QMessageBox> guard = new QMessageBox(owner ? owner->window() : nullptr);
  QMessageBox& box = *guard;
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  box.setWindowTitle(title);
  box.setLayoutDirection(Qt::RightToLeft);
  box.setFont(Look::Tahoma(8.25));
  const bool question = kind == BoxKind::Question || kind == BoxKind::ExitQuestion;
  box.setIcon(kind == BoxKind::Error     ? QMessageBox::Critical
              : kind == BoxKind::Warning ? QMessageBox::Warning
                                         : QMessageBox::Question);
  if (question) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(kind == BoxKind::Question ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    // The buttons read in Persian, their letters on the Persian keyboard; Y and
    // N of the Latin one answer as well.
    for (const auto& [key, button] :
         {std::pair{Qt::Key_Y, QMessageBox::Yes}, std::pair{Qt::Key_N, QMessageBox::No}}) {
      QAbstractButton* answer = box.button(button);
      QObject::connect(new QShortcut(QKeySequence(key), &box), &QShortcut::activated, answer,
                       &QAbstractButton::animateClick);
    }
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
  }
  const int result = box.exec();
  delete guard.data();
  if (!question) return BoxAnswer::Ok;
  return result == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}
