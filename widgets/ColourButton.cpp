/*
 * Paints a push button wholly by itself from a set of colours, and leaves only the focus rectangle
 * to the style. The pointer's entering and leaving set a flag, and the look, the picture and that
 * flag are the state the painting reads. Whatever changes one of them asks for a repaint, and the
 * next paint works out all colours and places afresh. Enter is turned into a click here, so that a
 * dialog does not get the key.
 */
#include "widgets/ColourButton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

const QColor kGrey(236, 233, 216);
const QColor kGreen(192, 255, 192);

// The caption's colours are not set here and stay at the black that ButtonLook gives them, so
// looks differ only in background and focus rectangle.
ButtonLook Pair(QColor normal, QColor over, bool focusr = true) {
  ButtonLook look;
  look.bcol = normal;
  look.bcolo = over;
  look.focusr = focusr;
  return look;
}

}  // namespace

ButtonLook ButtonLook::Grey() { return Pair(kGrey, kGrey); }
ButtonLook ButtonLook::Command() { return Pair(QColor(128, 128, 255), kGreen); }
ButtonLook ButtonLook::Dialog() { return Pair(QColor(255, 128, 255), kGreen); }
ButtonLook ButtonLook::Sort() { return Pair(kGreen, kGreen, false); }
ButtonLook ButtonLook::Search() { return Pair(Qt::white, QColor(255, 224, 192)); }
ButtonLook ButtonLook::Small() { return Pair(Qt::white, Qt::white); }

ColourButton::ColourButton(const QString& tx, const ButtonLook& look, QWidget* parent)
    : QPushButton(tx, parent), look_(look) {
  // Enter never falls through to a dialog's default button.
  setAutoDefault(false);
  setDefault(false);
  setAttribute(Qt::WA_Hover);
}

void ColourButton::SetLook(const ButtonLook& look) {
  look_ = look;
  update();
}

// besideCaption matters only when there is both a picture and a caption; a picture without a
// caption is centred either way.
void ColourButton::SetPicture(const QIcon& picn, bool besideCaption) {
  setIcon(picn);
  besideCaption_ = besideCaption;
  update();
}

void ColourButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The caption reads in its own direction, never in the painter's default,
  // the application's (which follows the keyboard layout): a Persian caption
  // right to left, a caption without letters (">") left to right, so that it
  // is drawn as written and not mirrored.
  p.setLayoutDirection(text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  // The half pixel puts the one-pixel pen on pixel centres: in a button 100 wide the line runs
  // from 0.5 to 99.5 and covers 0 to 100, sharp and not cut off.
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool down = isDown();
  QColor back = hovered_ ? look_.bcolo : look_.bcol;
  if (!isEnabled()) back = back.lighter(110);
  QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
  // Raised, the face runs from light at the top to dark at the bottom; pressed, the top is the
  // darker end, so the button looks sunk.
  fill.setColorAt(0, down ? back.darker(115) : back.lighter(112));
  fill.setColorAt(1, down ? back : back.darker(108));
  p.setPen(QPen(back.darker(150), 1));
  p.setBrush(fill);
  p.drawRoundedRect(frame, 3, 3);

  const QColor fore = isEnabled() ? (hovered_ ? look_.fcolo : look_.fcol) : QColor(128, 128, 128);
  // The content moves one pixel right and down while the button is pressed. All places below are
  // reckoned from inner, so picture and caption move together.
  const QRect inner = rect().adjusted(4, 2, -4, -2).translated(down ? 1 : 0, down ? 1 : 0);
  const QSize picture = icon().isNull() ? QSize() : iconSize();
  const QPixmap pixmap =
      icon().isNull() ? QPixmap()
                      : icon().pixmap(picture, isEnabled() ? QIcon::Normal : QIcon::Disabled);
  const QString caption = text();
  // The picture is centred here, and a caption, if any, is written along the bottom edge, over the
  // picture where they meet.
  if (!pixmap.isNull() && (caption.isEmpty() || !besideCaption_)) {
    QRect place(QPoint(), picture);
    place.moveCenter(inner.center());
    p.drawPixmap(place, pixmap);
    if (!caption.isEmpty()) {
      p.setPen(fore);
      p.setFont(font());
      p.drawText(inner, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, caption);
    }
  } else if (!pixmap.isNull()) {
    // The picture stands on the reading-start side of the caption.
    const int gap = 4;
    const int textWidth = fontMetrics().horizontalAdvance(caption);
    const int whole = picture.width() + gap + textWidth;
    // Picture and caption are centred as one block. With inner from 4 and 92 wide, a picture of 16
    // and a caption of 40, whole is 60 and left is 20: right to left the caption starts at 20 and
    // the picture at 64, left to right the picture at 20 and the caption at 40. A block wider than
    // inner starts at its left edge instead of before it.
    const int left = inner.left() + qMax(0, (inner.width() - whole) / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int pictureLeft = rtl ? left + textWidth + gap : left;
    const int textLeft = rtl ? left : left + picture.width() + gap;
    p.drawPixmap(QRect(QPoint(pictureLeft, inner.center().y() - picture.height() / 2), picture),
                 pixmap);
    p.setPen(fore);
    p.setFont(font());
    p.drawText(QRect(textLeft, inner.top(), textWidth + 1, inner.height()),
               Qt::AlignCenter | Qt::TextSingleLine, caption);
  } else {
    p.setPen(fore);
    p.setFont(font());
    p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, caption);
  }

  // Drawn last, so that it lies over the face and the caption.
  if (look_.focusr && hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(3, 3, -3, -3);
    option.backgroundColor = back;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
  }
}

void ColourButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QPushButton::enterEvent(event);
}

void ColourButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QPushButton::leaveEvent(event);
}

void ColourButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();  // Enter on a focused button presses it
    return;
  }
  QPushButton::keyPressEvent(event);
}
