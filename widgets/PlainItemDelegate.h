#pragma once
// The item delegate of a view whose cells are one line of plain text: such a
// cell is painted as the style paints it (its panel, its text in the same
// place), with the text laid out once instead of once to measure it, once to
// see whether it fits and once to draw it. A cell with an icon, a check box,
// an editor, several lines or a text too wide for it is painted by the style
// itself.
#include <QStyledItemDelegate>

#include "widgets/TextLine.h"

class PlainItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  mutable KeptTexts kept_;  // the glyphs of digits and their signs
};
