#pragma once
// Small builders for the controls of every screen: each places one
// right-to-left control at its designed position (twips) on its parent.
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <functional>
#include <utility>

#include "widgets/ColourButton.h"
#include "widgets/Geometry.h"

namespace Controls {

// The right edge whatever the reading direction (a plain Qt::AlignRight is
// the left edge of a right-to-left control).
inline constexpr Qt::Alignment kRightEdge = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;

// A transparent, right-to-left label in its parent's colour and font.
QLabel* Label(QWidget* parent, const QString& text, const QRect& rect,
              Qt::Alignment alignment = kRightEdge);

// The same in colour (greyed as usual while disabled) and font.
QLabel* Label(QWidget* parent, const QString& text, const QRect& rect, const QColor& colour,
              const QFont& font, Qt::Alignment alignment = kRightEdge);

// A white, right-to-left text box. maxLength holds what is typed or pasted
// (0: no limit); a longer text the program sets is kept whole.
QLineEdit* TextBox(QWidget* parent, const QRect& rect, Qt::Alignment alignment, int maxLength = 0);

// A colour button with its caption font and, when picture is given, a picture
// beside the caption (or alone when the caption is empty).
ColourButton* Button(QWidget* parent, const QString& tx, const ButtonLook& look, const QRect& rect,
                     const QFont& font, const QString& picture = QString());

// A dialog's OK and Cancel: violet colour buttons (ButtonLook::Dialog) in
// Tahoma 8.25 bold with the dialog-ok and dialog-cancel pictures. Captioned
// buttons add the captions "تاييد  " and "انصراف"; picture-only buttons show a
// 24 x 24 picture. A click runs onOk or onCancel; receiver ends the connection.
enum class DialogFace { Captioned, PictureOnly };
using DialogButtons = std::pair<ColourButton*, ColourButton*>;  // OK, Cancel
DialogButtons OkCancel(QWidget* parent, const Place& ok, const Place& cancel, DialogFace face,
                       QObject* receiver, std::function<void()> onOk,
                       std::function<void()> onCancel);

// A decorative sunken line; horizontal when the rectangle is wider than high.
QFrame* Line(QWidget* parent, const QRect& rect);

// A 16 x 16 field icon from the icon theme.
QLabel* Icon(QWidget* parent, const QString& picture, const QRect& rect);

// Fills the widget's background with brush.
void SetBackground(QWidget* widget, const QBrush& brush);

}  // namespace Controls
