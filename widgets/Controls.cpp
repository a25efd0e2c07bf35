/*
 * Builds the plain parts of a screen, placed by fixed rectangles, so that the callers need not
 * repeat direction, font and palette settings. Each widget is made as a child of the given parent,
 * which then owns it; the pointer returned is for further settings. Labels, text boxes and buttons
 * are set right to left whatever the parent's direction. A text box with a limit also gets a
 * validator that refuses typing beyond it but leaves the program's own texts alone.
 */
#include "widgets/Controls.h"

#include <QValidator>
#include <algorithm>

#include "widgets/Look.h"

namespace {

// Holds what is typed or pasted into a box to its limit. A longer text the
// program put there is kept whole; it may be edited down, never made longer.
class TypedLength : public QValidator {
 public:
  TypedLength(QLineEdit* box, int limit) : QValidator(box), box_(box), limit_(limit) {
    // last_ follows the text after each change, so during an edit validate still sees the length
    // from before it.
    connect(box, &QLineEdit::textChanged, this,
            [this](const QString& text) { last_ = text.size(); });
  }
  State validate(QString& input, int&) const override {
    // A text set by the program comes unmodified: it is taken as it is.
    const bool fits = !box_->isModified() || input.size() <= std::max(limit_, last_);
    // With a limit of 10 and a text of 14 set by the program, deleting one character gives 13,
    // which passes; last_ is then 13, and typing a 14th is refused. Once the text is down to 10 or
    // less, the limit alone decides.
    return fits ? Acceptable : Invalid;
  }

 private:
  QLineEdit* box_;
  qsizetype limit_;
  qsizetype last_ = 0;
};

}  // namespace

namespace Controls {

QLabel* Label(QWidget* parent, const QString& text, const QRect& rect, Qt::Alignment alignment) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(rect);
  label->setLayoutDirection(Qt::RightToLeft);
  label->setAlignment(alignment);
  return label;
}

QLabel* Label(QWidget* parent, const QString& text, const QRect& rect, const QColor& colour,
              const QFont& font, Qt::Alignment alignment) {
  QLabel* label = Label(parent, text, rect, alignment);
  label->setFont(font);
  QPalette palette = label->palette();
  // The Disabled group is left out, so a disabled label keeps the palette's own disabled colour.
  palette.setColor(QPalette::Active, QPalette::WindowText, colour);
  palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

QLineEdit* TextBox(QWidget* parent, const QRect& rect, Qt::Alignment alignment, int maxLength) {
  auto* box = new QLineEdit(parent);
  box->setGeometry(rect);
  box->setLayoutDirection(Qt::RightToLeft);
  box->setAlignment(alignment | Qt::AlignVCenter);
  // setMaxLength would cut longer texts set by the program as well. A box holds one validator, so
  // setting another later takes this limit away; a maxLength of 0 or less means no limit.
  if (maxLength > 0) box->setValidator(new TypedLength(box, maxLength));
  QPalette palette = box->palette();
  palette.setColor(QPalette::Base, Qt::white);
  box->setPalette(palette);
  return box;
}

ColourButton* Button(QWidget* parent, const QString& tx, const ButtonLook& look, const QRect& rect,
                     const QFont& font, const QString& picture) {
  auto* button = new ColourButton(tx, look, parent);
  button->setGeometry(rect);
  button->setLayoutDirection(Qt::RightToLeft);
  button->setFont(font);
  if (!picture.isEmpty()) button->SetPicture(Look::Picture(picture), !tx.isEmpty());
  return button;
}

// Both functions must be set, since calling an empty one throws. The clicks are tied to receiver
// and stop when it is destroyed, so what the functions use should live as long as it does.
DialogButtons OkCancel(QWidget* parent, const Place& ok, const Place& cancel, DialogFace face,
                       QObject* receiver, std::function<void()> onOk,
                       std::function<void()> onCancel) {
  const bool captioned = face == DialogFace::Captioned;
  const QFont font = Look::Tahoma(8.25, true);
  // OK is made before Cancel, which also puts it first in the default tab order.
  DialogButtons pair{
      Button(parent, captioned ? QStringLiteral("تاييد  ") : QString(), ButtonLook::Dialog(),
             TwipsRect(ok), font, QStringLiteral("dialog-ok")),
      Button(parent, captioned ? QStringLiteral("انصراف") : QString(), ButtonLook::Dialog(),
             TwipsRect(cancel), font, QStringLiteral("dialog-cancel"))};
  if (!captioned)
    for (ColourButton* button : {pair.first, pair.second}) button->setIconSize(QSize(24, 24));
  QObject::connect(pair.first, &QPushButton::clicked, receiver,
                   [onOk = std::move(onOk)] { onOk(); });
  QObject::connect(pair.second, &QPushButton::clicked, receiver,
                   [onCancel = std::move(onCancel)] { onCancel(); });
  return pair;
}

QFrame* Line(QWidget* parent, const QRect& rect) {
  auto* line = new QFrame(parent);
  // The line runs along the longer side; a square rect gives a horizontal one.
  line->setFrameShape(rect.width() >= rect.height() ? QFrame::HLine : QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(rect);
  return line;
}

QLabel* Icon(QWidget* parent, const QString& picture, const QRect& rect) {
  auto* icon = new QLabel(parent);
  icon->setGeometry(rect);
  // The picture is rendered once for this size; resizing the label later does not render it again.
  icon->setPixmap(Look::Picture(picture).pixmap(rect.size()));
  icon->setAlignment(Qt::AlignCenter);
  return icon;
}

void SetBackground(QWidget* widget, const QBrush& brush) {
  QPalette palette = widget->palette();
  palette.setBrush(QPalette::Window, brush);
  widget->setPalette(palette);
  // Without this a child widget does not paint its Window brush, and the parent's background shows
  // instead.
  widget->setAutoFillBackground(true);
}

}  // namespace Controls
