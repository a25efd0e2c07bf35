/*
 * Paints a rounded, bordered panel with a vertical gradient. The widget paints through the static
 * Draw, which works from its arguments alone, and SetColours stores new colours and schedules a
 * repaint.
 */
#include "widgets/ThemedPanel.h"

#include <QPainter>

ThemedPanel::ThemedPanel(QWidget* parent) : ThemedPanel(PanelColours(), parent) {}

ThemedPanel::ThemedPanel(const PanelColours& colours, QWidget* parent)
    : QFrame(parent), colours_(colours) {
  setFrameShape(QFrame::NoFrame);
}

void ThemedPanel::SetColours(const PanelColours& colours) {
  colours_ = colours;
  update();
}

void ThemedPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Draw(p, rect(), colours_);
}

void ThemedPanel::Draw(QPainter& p, const QRect& rect, const PanelColours& colours) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
  // A light band across the top fading into the body, as on a themed panel.
  QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
  fill.setColorAt(0, colours.headerLight);
  // In a frame 100 high the stops are 0.18 and 0.19, a sharp edge under the band; the limits keep
  // them within 1 in low frames.
  fill.setColorAt(qMin(1.0, 18.0 / qMax(1.0, frame.height())), colours.headerDark);
  fill.setColorAt(qMin(1.0, 19.0 / qMax(1.0, frame.height())), colours.backLight);
  fill.setColorAt(1, colours.backDark);
  p.setPen(QPen(colours.border, 1));
  p.setBrush(fill);
  p.drawRoundedRect(frame, 4, 4);
  p.restore();
}
