#include "widgets/LineEditHook.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace {

constexpr char16_t kEnter = 13;

// The character code a key press types: Enter is 13 on the main keyboard and
// the keypad alike, Control with a letter is its control code (1 to 26) as on
// every keyboard, and other keys give the first character of their text. 0
// when they type no character (Delete types none, whatever its text says).
char16_t TypedCode(const QKeyEvent& key) {
  if (key.key() == Qt::Key_Delete) return 0;
  if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) return kEnter;
  if ((key.modifiers() & Qt::ControlModifier) && key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z)
    return char16_t(key.key() - Qt::Key_A + 1);
  if (key.modifiers() & Qt::ControlModifier) return 0;
  return key.text().isEmpty() ? 0 : key.text().at(0).unicode();
}

// What becomes of one typed character in a box: it passes as it is, it is
// replaced by another character, or it is discarded; Enter may also run the
// box's confirm action.
class TypingHook : public QObject {
 public:
  TypingHook(QLineEdit* box, KeyFilter filter, std::function<void()> onEnter, EnterOrder order)
      : QObject(box), box_(box), filter_(filter), onEnter_(std::move(onEnter)), order_(order) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != box_) return false;
    if (event->type() == QEvent::KeyPress) return KeyPress(static_cast<QKeyEvent&>(*event));
    if (event->type() == QEvent::InputMethod && filter_ != KeyFilter::None)
      FilterCommit(static_cast<QInputMethodEvent&>(*event));
    return false;
  }

 private:
  // Returns true when the key press is eaten.
  bool KeyPress(const QKeyEvent& key) {
    const char16_t typed = TypedCode(key);
    if (typed == 0) return false;
    QChar code(typed);
    const bool filtered = filter_ != KeyFilter::None;
    if (filtered) code = LatinDigit(code);

    if (order_ == EnterOrder::ActionFirst || !filtered) {
      if (code == QChar(kEnter) && onEnter_) return RunEnter();
      if (!filtered) return false;
    }
    const QChar result = ApplyFilter(filter_, code);
    if (result.isNull()) return true;
    if (result == QChar(kEnter) && onEnter_) return RunEnter();
    if (result == QChar(typed)) return false;
    if (!box_->isReadOnly()) box_->insert(QString(result));
    return true;
  }

  bool RunEnter() {
    // The action may unload the screen and with it this box and this hook.
    std::function<void()> action = onEnter_;
    action();
    return true;
  }

  // Characters committed by an input method go through the same filter;
  // control characters and discarded ones are dropped.
  void FilterCommit(QInputMethodEvent& event) const {
    const QString commit = event.commitString();
    if (commit.isEmpty()) return;
    QString kept;
    for (QChar c : commit) {
      const QChar result = ApplyFilter(filter_, LatinDigit(c));
      if (result.unicode() > 26) kept += result;
    }
    if (kept != commit)
      event.setCommitString(kept, event.replacementStart(), event.replacementLength());
  }

  QLineEdit* box_;
  KeyFilter filter_;
  std::function<void()> onEnter_;
  EnterOrder order_;
};

}  // namespace

void HookLineEdit(QLineEdit* box, KeyFilter filter, std::function<void()> onEnter,
                  EnterOrder order) {
  box->installEventFilter(new TypingHook(box, filter, std::move(onEnter), order));
}
