#include "widgets/TextLine.h"

#include <QPainter>

TextLine::TextLine(const QString& text, const QFont& font, Qt::LayoutDirection direction)
    : layout_(text, font) {
  QTextOption option;
  option.setTextDirection(direction);
  option.setWrapMode(QTextOption::NoWrap);
  // As QPainter::drawText lays out a line that does not wrap: its spaces at
  // either end are part of it.
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout_.setTextOption(option);
  layout_.setCacheEnabled(true);  // its glyphs are kept for drawing
  layout_.beginLayout();
  line_ = layout_.createLine();
  layout_.endLayout();
}

void TextLine::Draw(QPainter& painter, qreal left, qreal baseline) const {
  layout_.draw(&painter, QPointF(left, baseline - line_.ascent()));
}

qreal TextLine::DrawEndingAt(QPainter& painter, qreal right, qreal baseline) const {
  const qreal left = right - Width();
  Draw(painter, left, baseline);
  return left;
}

void TextLine::DrawIn(QPainter& painter, const QRectF& rect, Qt::Alignment alignment) const {
  qreal left = rect.left(), top = rect.top();
  if (alignment & Qt::AlignRight)
    left = rect.right() - Width();
  else if (alignment & Qt::AlignHCenter)
    left += (rect.width() - Width()) / 2;
  if (alignment & Qt::AlignBottom)
    top = rect.bottom() - Height();
  else if (alignment & Qt::AlignVCenter)
    top += (rect.height() - Height()) / 2;
  layout_.draw(&painter, QPointF(left, top));
}
