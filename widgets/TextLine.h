#pragma once
// A line of text laid out (shaped) once and drawn again from its glyphs: for
// a caption, a message or a name drawn at every paint, whose shaping would
// otherwise be done again each time.
#include <QTextLayout>

class QPainter;

class TextLine {
 public:
  // The line in its own paragraph direction (the one its painter would give).
  TextLine(const QString& text, const QFont& font, Qt::LayoutDirection direction);
  TextLine(const TextLine&) = delete;
  TextLine& operator=(const TextLine&) = delete;

  qreal Width() const { return line_.horizontalAdvance(); }
  qreal Ascent() const { return line_.ascent(); }
  qreal Height() const { return line_.height(); }
  // Draws it with its left end at left, on baseline.
  void Draw(QPainter& painter, qreal left, qreal baseline) const;
  // Draws it ending at right, on baseline; gives where it begins.
  qreal DrawEndingAt(QPainter& painter, qreal right, qreal baseline) const;
  // Draws it in rect, aligned as QPainter::drawText aligns one line of text
  // (alignment in visual terms: left is left).
  void DrawIn(QPainter& painter, const QRectF& rect, Qt::Alignment alignment) const;

 private:
  QTextLayout layout_;
  QTextLine line_;
};
