#pragma once
// The password box with its caption, its hint and its picture, as both
// password screens place them on their upper panel.
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <functional>

struct PasswordControls {
  QLineEdit* Text1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Image1;
};

// Builds the four controls on panel. The box shows "*" for every character,
// takes at most 10 and goes through the password filter; Enter runs onEnter.
// hintTop is the top (twips) of the hint and the picture; captionColour the
// colour of the caption "کلمه عبور :".
PasswordControls BuildPasswordControls(QWidget* panel, int hintTop, const QColor& captionColour,
                                       std::function<void()> onEnter);

// A transparent label whose text stands at its right edge.
QLabel* RightLabel(QWidget* parent, const QString& text, const QRect& rect, const QColor& colour,
                   const QFont& font);
