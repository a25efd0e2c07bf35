#pragma once
// The item delegate of a view whose cells are one line of plain text: such a
// cell is painted as the style paints it (its panel, its text in the same
// place), with the text laid out once instead of once to measure it, once to
// see whether it fits and once to draw it, and a code, a date or a time drawn
// from its characters' kept glyphs and a name or an address from its words',
// not laid out at all. A cell with an icon, a check box, an editor, several
// lines or a text too wide for it is painted by the style itself.
#include <QStyledItemDelegate>

#include "widgets/TextLine.h"

class PlainItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 protected:
  // The parts, left to right as they show, of a cell's text drawn from kept
  // glyphs; none for a text laid out anew. A code, a date or a time (digits,
  // and ':' '/' '.' between them), which reads left to right in a line of
  // either direction, is drawn from its characters; a name or an address of
  // Persian words from its words (KeptTexts::Words).
  virtual std::vector<const TextLine*> KeptParts(const QStyleOptionViewItem& option,
                                                 const QModelIndex& index) const;

  mutable KeptTexts kept_;
};
