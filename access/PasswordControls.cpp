#include "access/PasswordControls.h"

#include "input/KeyFilter.h"
#include "shell/Look.h"

namespace {

// Right edge whatever the reading direction.
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;

}  // namespace

QLabel* RightLabel(QWidget* parent, const QString& text, const QRect& rect, const QColor& colour,
                   const QFont& font) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(rect);
  label->setAlignment(kRight);
  label->setFont(font);
  label->setLayoutDirection(Qt::RightToLeft);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Active, QPalette::WindowText, colour);
  palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

PasswordControls BuildPasswordControls(QWidget* panel, int hintTop, const QColor& captionColour,
                                       std::function<void()> onEnter) {
  auto* text1 = new QLineEdit(panel);
  text1->setGeometry(TwipsRect(240, 360, 1815, 315));
  text1->setEchoMode(QLineEdit::Password);
  text1->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  text1->setAlignment(kRight);
  text1->setMaxLength(10);
  text1->setLayoutDirection(Qt::RightToLeft);
  HookLineEdit(text1, KeyFilter::Password, std::move(onEnter), EnterOrder::FilterFirst);

  QLabel* label1 = RightLabel(panel, QStringLiteral("کلمه عبور :"), TwipsRect(2085, 360, 1095, 360),
                              captionColour, Look::Tahoma(9.75, true));
  QLabel* label2 =
      RightLabel(panel, QStringLiteral(" حداکثر 10 کاراکتر ( English ) "),
                 TwipsRect(810, hintTop, 2295, 255), QColor(128, 128, 255), Look::Tahoma(8.25));
  auto* image1 = new QLabel(panel);
  image1->setGeometry(TwipsRect(3120, hintTop, 240, 240));
  image1->setPixmap(Look::Picture(QStringLiteral("document-encrypt")).pixmap(16, 16));
  image1->setAlignment(Qt::AlignCenter);
  return {text1, label1, label2, image1};
}

void SetBackground(QWidget* widget, const QBrush& brush) {
  QPalette palette = widget->palette();
  palette.setBrush(QPalette::Window, brush);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}
