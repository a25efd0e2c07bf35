/*
 * Fills a panel with the password widgets and hands back plain pointers for the calling screen to
 * keep in its fields. Positions come from PasswordLayout, except the top of the hint and picture,
 * which each screen passes in: 885 twips for login, 1005 for settings. The caller's action reaches
 * the box through HookLineEdit, so one builder serves both checking and setting a password.
 */
#include "access/PasswordControls.h"

#include "access/PasswordLayout.h"
#include "widgets/Controls.h"
#include "widgets/LineEditHook.h"
#include "widgets/Look.h"

PasswordControls BuildPasswordControls(QWidget* panel, int hintTop, const QColor& captionColour,
                                       std::function<void()> onEnter) {
  auto* text1 = new QLineEdit(panel);
  text1->setGeometry(TwipsRect(PasswordLayout::Text1));
  text1->setEchoMode(QLineEdit::Password);
  text1->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  text1->setAlignment(Controls::kRightEdge);
  // The hint's text below states the same limit of 10, so change both together.
  text1->setMaxLength(10);
  text1->setLayoutDirection(Qt::RightToLeft);
  HookLineEdit(text1, KeyFilter::Password, std::move(onEnter), EnterOrder::FilterFirst);

  QLabel* label1 =
      Controls::Label(panel, QStringLiteral("کلمه عبور :"), TwipsRect(PasswordLayout::Label1),
                      captionColour, Look::Tahoma(9.75, true), Controls::kRightEdge);
  QLabel* label2 = Controls::Label(panel, QStringLiteral(" حداکثر 10 کاراکتر ( English ) "),
                                   TwipsRect(PasswordLayout::HintLeft, hintTop,
                                             PasswordLayout::HintWidth, PasswordLayout::HintHeight),
                                   QColor(128, 128, 255), Look::Tahoma(8.25), Controls::kRightEdge);
  // The hint spans 810 to 3105 twips, which leaves 15 before the picture at 3120.
  QLabel* image1 = Controls::Icon(panel, QStringLiteral("document-encrypt"),
                                  TwipsRect(PasswordLayout::ImageLeft, hintTop,
                                            PasswordLayout::ImageSize, PasswordLayout::ImageSize));
  return {text1, label1, label2, image1};
}
