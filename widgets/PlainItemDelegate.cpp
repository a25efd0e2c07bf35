/*
 * Paints an item view's cell from text lines kept between paints, so that a plain one-line text
 * need not be laid out each time. paint first settles whether the cell is simple enough, then asks
 * KeptParts for ready lines; when it gets none, it lays the text out itself. Cells with a check
 * box, picture, open editor, line break or text too wide go to QStyledItemDelegate whole. That
 * choice is complete before the first drawing call, so no cell is drawn half by each.
 */
#include "widgets/PlainItemDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextLayout>
#include <algorithm>
#include <optional>

namespace {

// Both ends must be digits: "12:30" passes, "12:" and the empty text do not. A separator at an end
// would take its side from the cell's direction, and Number is given no direction.
bool DigitsOnly(const QString& text) {
  if (text.isEmpty() || !text.front().isDigit() || !text.back().isDigit()) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) {
    return (c >= u'0' && c <= u'9') || c == u':' || c == u'/' || c == u'.';
  });
}

}  // namespace

// The pointers lead to lines that kept_ holds, so they serve the current paint and must not be
// stored. An empty result makes paint lay the text out itself.
std::vector<const TextLine*> PlainItemDelegate::KeptParts(const QStyleOptionViewItem& option,
                                                          const QModelIndex&) const {
  if (DigitsOnly(option.text)) return kept_.Number(option.text, option.font);
  return kept_.Words(option.text, option.font, option.direction);
}

void PlainItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  constexpr auto kOwnParts =
      QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
  const bool plain = !(opt.features & kOwnParts) && !(opt.state & QStyle::State_Editing) &&
                     !opt.text.contains(u'\n') && !opt.text.contains(QChar::LineSeparator);
  // The base class gets the untouched option, since it fills in its own copy from the index.
  if (!plain) return QStyledItemDelegate::paint(painter, option, index);

  // The text's place as the style gives it: the cell less the focus frame's
  // margin each side, the line centred as the cell's alignment says.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
  // Leading and trailing become real left and right here, which the placing of the parts below
  // tests for.
  const Qt::Alignment alignment = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
  std::optional<QTextLayout> layout;
  kept_.Trim();  // before the parts are taken from them
  qreal width = 0, ascent = 0, descent = 0;
  const std::vector<const TextLine*> parts = KeptParts(opt, index);
  if (!parts.empty()) {
    // The parts stand side by side on one baseline, so widths add up while ascent and descent are
    // each the largest. Ascents 12 and 10 with heights 15 and 16 give 12 above and 6 below.
    for (const TextLine* part : parts) {
      width += part->Width();
      ascent = std::max(ascent, part->Ascent());
      descent = std::max(descent, part->Height() - part->Ascent());
    }
  } else {
    QTextOption textOption;
    textOption.setWrapMode(opt.features & QStyleOptionViewItem::WrapText ? QTextOption::WordWrap
                                                                         : QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(alignment);
    layout.emplace(opt.text, opt.font);
    layout->setCacheEnabled(true);  // drawn as laid out, not shaped again
    layout->setTextOption(textOption);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
      line.setLineWidth(textRect.width());
      line.setPosition(QPointF(0, 0));
      width = line.naturalTextWidth();
    }
    // A second valid line means the text did not fit in one.
    const bool oneLine = !line.isValid() || !layout->createLine().isValid();
    layout->endLayout();
    if (!oneLine) return QStyledItemDelegate::paint(painter, option, index);
  }
  // ManualWrap does not break at the width, so an overlong single line is caught here, as are kept
  // parts.
  if (width > textRect.width()) return QStyledItemDelegate::paint(painter, option, index);

  painter->save();
  painter->setClipRect(opt.rect);
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
  if (!opt.text.isEmpty()) {
    QPalette::ColorGroup group =
        opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    // Disabled wins over inactive.
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
      group = QPalette::Inactive;
    painter->setPen(opt.palette.color(
        group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    if (layout) {
      const QRect place = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment,
                                              layout->boundingRect().size().toSize(), textRect);
      // No horizontal offset is added: the line is as wide as textRect and the layout has already
      // aligned the text within it.
      layout->draw(painter, QPointF(textRect.x(), place.top()));
    } else {
      // Placed in the line as the layout would place the line's text.
      qreal left = textRect.x();
      // With textRect at 3, 94 wide, and a text of 40, right gives 57 and centre 30.
      if (alignment & Qt::AlignRight)
        left += textRect.width() - width;
      else if (alignment & Qt::AlignHCenter)
        left += (textRect.width() - width) / 2;
      const QRect place = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment,
                                              QSizeF(width, ascent + descent).toSize(), textRect);
      GlyphRow row;
      for (const TextLine* part : parts) {
        row.Add(*part, left, place.top() + ascent);
        left += part->Width();
      }
      row.Draw(*painter);
    }
  }
  if (opt.state & QStyle::State_HasFocus) {
    // The focus frame as the style draws it around an item.
    QStyleOptionFocusRect focus;
    // Copies the common base part alone, as opt is of another option type; the background colour
    // is therefore set separately.
    focus.QStyleOption::operator=(opt);
    focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
    focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    focus.backgroundColor = opt.palette.color(
        opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
        opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
  }
  painter->restore();
}
