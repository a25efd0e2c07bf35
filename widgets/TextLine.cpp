/*
 * Shapes each text once and replays its glyphs at every draw. TextLine lays the text out and
 * stores its glyph runs in a GlyphRow, which groups glyphs by font. KeptTexts caches such lines;
 * Number and Words cut a text into parts and fetch each through Text. What these return points
 * into the cache and holds only until Trim empties it, so trim after the parts are drawn.
 */
#include "widgets/TextLine.h"

#include <QGlyphRun>
#include <QPainter>
#include <algorithm>

TextLine::TextLine(const QString& text, const QFont& font, Qt::LayoutDirection direction)
    : layout_(text, font) {
  QTextOption option;
  option.setTextDirection(direction);
  option.setWrapMode(QTextOption::NoWrap);
  // As QPainter::drawText lays out a line that does not wrap: its spaces at
  // either end are part of it.
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout_.setTextOption(option);
  layout_.setCacheEnabled(true);  // its glyph runs are taken once it is laid out
  layout_.beginLayout();
  line_ = layout_.createLine();
  layout_.endLayout();
  for (const QGlyphRun& run : layout_.glyphRuns())
    glyphs_.Add(run.rawFont(), run.glyphIndexes(), run.positions(), QPointF());
}

void TextLine::Draw(QPainter& painter, qreal left, qreal baseline) const {
  // Kept positions count from the line's top left: baseline 20 with ascent 15 gives origin y 5.
  glyphs_.Draw(painter, QPointF(left, baseline - Ascent()));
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
  Draw(painter, left, top + Ascent());
}

void GlyphRow::Add(const TextLine& line, qreal left, qreal baseline) {
  // The glyphs are copied with their offsets, so the row outlives the line.
  for (const Run& run : line.glyphs_.runs_)
    Add(run.font, run.glyphs, run.positions, QPointF(left, baseline - line.Ascent()));
}

void GlyphRow::Add(const QRawFont& font, const QList<quint32>& glyphs,
                   const QList<QPointF>& positions, QPointF origin) {
  auto same =
      std::find_if(runs_.begin(), runs_.end(), [&](const Run& kept) { return kept.font == font; });
  if (same == runs_.end()) same = runs_.insert(runs_.end(), Run{font, {}, {}});
  same->glyphs.append(glyphs);
  // Positions must stay as many as the glyphs and in the same order, as they are paired by index.
  for (const QPointF& position : positions) same->positions.append(origin + position);
}

void GlyphRow::Draw(QPainter& painter, QPointF origin) const {
  for (const Run& run : runs_) {
    QGlyphRun glyphs;
    glyphs.setRawFont(run.font);
    glyphs.setGlyphIndexes(run.glyphs);
    glyphs.setPositions(run.positions);
    painter.drawGlyphRun(origin, glyphs);
  }
}

const TextLine& KeptTexts::Text(const QString& text, const QFont& font,
                                Qt::LayoutDirection direction) {
  auto of = std::find_if(fonts_.begin(), fonts_.end(),
                         [&](const OfFont& kept) { return kept.font == font; });
  if (of == fonts_.end()) {
    of = fonts_.emplace(fonts_.end());
    of->font = font;
  }
  // Index 1 holds right-to-left lines, index 0 the others.
  auto& texts = of->texts[direction == Qt::RightToLeft];
  auto found = texts.find(text);
  if (found == texts.end()) {
    // Held by pointer, a line keeps its address while more texts are added, so parts gathered
    // earlier stay good.
    found = texts.emplace(text, std::make_unique<TextLine>(text, font, direction)).first;
    ++count_;
  }
  return *found->second;
}

std::vector<const TextLine*> KeptTexts::Number(const QString& text, const QFont& font) {
  static const QString kSigns = QStringLiteral("0123456789+-/:.() ");
  std::vector<const TextLine*> characters;
  for (const QChar c : text) {
    // One other character drops the parts gathered so far: "12:30" gives five parts, "12a" a
    // single one.
    if (!kSigns.contains(c)) return {&Text(text, font, Qt::LeftToRight)};
    characters.push_back(&Text(QString(c), font, Qt::LeftToRight));
  }
  return characters;
}

std::vector<const TextLine*> KeptTexts::Words(const QString& text, const QFont& font,
                                              Qt::LayoutDirection paragraph) {
  const bool rightToLeft = paragraph == Qt::RightToLeft;
  const auto letter = [](QChar c) {
    return (c.script() == QChar::Script_Arabic && c.isLetter()) || c == u'\u200C';  // ZWNJ
  };
  const auto latinDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
  const auto digit = [&](QChar c) {
    return latinDigit(c) || (c >= u'\u0660' && c <= u'\u0669') ||
           (c >= u'\u06F0' && c <= u'\u06F9');
  };
  // A word of letters, in a right-to-left line also with a comma after it,
  // or a number there. Each stands on its own between the spaces: the
  // spaces take the line's direction, a number reads left to right inside,
  // drawn from its digits when they are Latin ones (Persian ones are not
  // placed alone quite as in their line).
  const auto kept = [&](const QString& word) {
    if (word.isEmpty()) return false;
    if (std::all_of(word.begin(), word.end(), digit)) return rightToLeft;
    // A word of three letters and a comma has end 3; a lone comma has end 0 and is refused.
    const qsizetype end = word.size() - (rightToLeft && word.endsWith(u'\u060C') ? 1 : 0);
    return end > 0 && word[0].isLetter() && word[end - 1].isLetter() &&
           std::all_of(word.begin(), word.begin() + end, letter);
  };
  const QStringList words = text.split(u' ');
  // Leading, trailing or doubled spaces yield an empty word, which kept refuses.
  if (words.size() < 2 || !std::all_of(words.begin(), words.end(), kept)) return {};
  std::vector<const TextLine*> parts;
  // Words go last to first, but a number's digits keep their order: a name followed by 12 gives 1,
  // 2, space, name.
  for (auto word = words.rbegin(); word != words.rend(); ++word) {
    if (!parts.empty()) parts.push_back(&Text(QStringLiteral(" "), font));
    if (std::all_of(word->begin(), word->end(), latinDigit)) {
      for (const QChar c : *word) parts.push_back(&Text(QString(c), font, Qt::LeftToRight));
    } else {
      parts.push_back(&Text(*word, font));
    }
  }
  return parts;
}

void KeptTexts::Trim() {
  // Text does not enforce the limit, so count_ may pass it until this call; 1024 lines stay, 1025
  // are all dropped.
  if (count_ <= 1024) return;
  fonts_.clear();
  count_ = 0;
}
