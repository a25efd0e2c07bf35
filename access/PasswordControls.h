#pragma once
// The password box with its caption, its hint and its picture, as both
// password screens place them on their upper panel.
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <functional>
#include <tuple>

// Text1, Label1, Label2 and Image1.
using PasswordControls = std::tuple<QLineEdit*, QLabel*, QLabel*, QLabel*>;

// Builds the four controls on panel. The box shows "*" for every character,
// takes at most 10 and goes through the password filter; Enter runs onEnter.
// hintTop is the top (twips) of the hint and the picture; captionColour the
// colour of the caption "کلمه عبور :".
PasswordControls BuildPasswordControls(QWidget* panel, int hintTop, const QColor& captionColour,
                                       std::function<void()> onEnter);
