#pragma once
// A line of text laid out (shaped) once and drawn again from its glyphs: for
// a caption, a message or a name drawn at every paint, whose shaping would
// otherwise be done again each time.
#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <QTextLayout>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;
class TextLine;

// Glyphs of kept lines placed together, drawn as each line would be drawn
// alone: they go to the paint engine in one call per font.
class GlyphRow {
 public:
  // The line with its left end at left, on baseline.
  void Add(const TextLine& line, qreal left, qreal baseline);
  // Glyphs of one font, each at origin and its position.
  void Add(const QRawFont& font, const QList<quint32>& glyphs, const QList<QPointF>& positions,
           QPointF origin);
  void Draw(QPainter& painter, QPointF origin = QPointF()) const;

 private:
  struct Run {
    QRawFont font;
    QList<quint32> glyphs;
    QList<QPointF> positions;
  };
  std::vector<Run> runs_;
};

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
  // Draws it in rect, aligned as QPainter::drawText aligns one line of text
  // (alignment in visual terms: left is left).
  void DrawIn(QPainter& painter, const QRectF& rect, Qt::Alignment alignment) const;

 private:
  friend class GlyphRow;
  QTextLayout layout_;
  QTextLine line_;
  GlyphRow glyphs_;  // placed from its top left
};

// Texts kept laid out, by font, direction and text, for a widget that draws
// the same captions, names and digits at every paint; at most a few hundred,
// forgotten all at once beyond that (Trim, between paints).
class KeptTexts {
 public:
  const TextLine& Text(const QString& text, const QFont& font,
                       Qt::LayoutDirection direction = Qt::RightToLeft);
  // A telephone, a date or a time, left to right, as the parts to draw in
  // their order: its characters when it holds only digits and the signs of
  // such numbers, which are shaped alike wherever they stand (no ligature or
  // kerning between them); else the whole of it.
  std::vector<const TextLine*> Number(const QString& text, const QFont& font);
  // A Persian text in a line of the paragraph direction, as the parts to
  // draw left to right: when it is words of Arabic letters one space apart
  // (a name), its words right to left, each kept laid out on its own, and the
  // spaces between them (the letters join within a word only, so they are
  // shaped alike wherever the word stands). Right to left, the words may
  // also end in a comma ("،") and be numbers (an address). None for any
  // other text.
  std::vector<const TextLine*> Words(const QString& text, const QFont& font,
                                     Qt::LayoutDirection paragraph = Qt::RightToLeft);
  // Forgets them all when there are too many.
  void Trim();

 private:
  struct OfFont {
    QFont font;
    std::unordered_map<QString, std::unique_ptr<TextLine>> texts[2];  // by direction
  };
  std::list<OfFont> fonts_;
  size_t count_ = 0;
};
