#include "widgets/Binding.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeaderV2>
#include <memory>
#include <unordered_map>

#include "data/RecordSource.h"
#include "widgets/DataBoxes.h"
#include "widgets/Look.h"
#include "widgets/TextLine.h"

namespace {

// Shows a field of the current row in a control and records the control's
// changes as pending changes; lives as the control's child.
class FieldBinding : public QObject {
 public:
  FieldBinding(QWidget* control, RecordSource& source, const QString& field,
               std::function<void(const FieldBinding&)> show)
      : QObject(control), source_(&source), field_(field), show_(std::move(show)) {
    connect(&source, &RecordSource::RowsReset, this, [this] { Show(); });
    connect(&source, &RecordSource::CurrentChanged, this, [this] { Show(); });
  }
  void Show() {
    if (!source_) return;
    showing_ = true;
    show_(*this);
    showing_ = false;
  }
  // A change by the user or the screen (not by Show) becomes a pending change.
  template <class Value>
  void Changed(const Value& value) {
    if (!showing_ && source_) source_->SetField(field_, value);
  }
  RecordSource* Source() const { return source_; }
  const QString& FieldName() const { return field_; }

 private:
  QPointer<RecordSource> source_;
  QString field_;
  std::function<void(const FieldBinding&)> show_;
  bool showing_ = false;
};

class GridModel : public QAbstractTableModel {
 public:
  GridModel(RecordSource& source, const QVector<GridColumn>& columns, QObject* parent)
      : QAbstractTableModel(parent), source_(source), columns_(columns) {
    connect(&source, &RecordSource::RowsAboutToReset, this, [this] { beginResetModel(); });
    connect(&source, &RecordSource::RowsReset, this, [this] {
      Resolve();
      endResetModel();
    });
    connect(&source, &RecordSource::CurrentChanged, this, [this](int row) {
      if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    Resolve();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : source_.RecordCount();
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(columns_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return source_.FieldAt(index.row(), fieldColumn_[size_t(index.column())]);
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columns_.size())
      return columns_[section].caption;
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

 private:
  void Resolve() {
    fieldColumn_.clear();
    for (const GridColumn& column : columns_)
      fieldColumn_.push_back(source_.ColumnIndex(column.field));
  }
  RecordSource& source_;
  QVector<GridColumn> columns_;
  std::vector<int> fieldColumn_;
};

// The grid's column captions are its own and never change: the header's size
// is measured once for its font and style, not again at every read of the
// rows (each resets the model, and a reset header measures every caption),
// and each caption is laid out once, not again at every paint.
class GridHeader : public QHeaderView {
 public:
  using QHeaderView::QHeaderView;
  QSize sizeHint() const override {
    if (!kept_.isValid() || keptCount_ != count()) {
      kept_ = QHeaderView::sizeHint();
      keptCount_ = count();
    }
    return kept_;
  }

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::LayoutDirectionChange) {
      kept_ = QSize();
      captions_.clear();
      pictures_.clear();
    }
    QHeaderView::changeEvent(event);
  }

  // A section as the header paints it, kept as its picture by all that the
  // style draws it from (its size, state, caption, palette, font), and
  // drawn again from the picture while that holds.
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    if (!rect.isValid()) return;
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    const qreal ratio = painter->device()->devicePixelRatioF();
    Picture look{rect.size(),
                 ratio,
                 int(option.state),
                 option.direction,
                 option.palette.cacheKey(),
                 painter->font(),
                 option.text,
                 option.icon.cacheKey(),
                 int(option.textAlignment),
                 int(option.iconAlignment),
                 option.position,
                 option.selectedPosition,
                 option.sortIndicator,
                 option.orientation,
                 option.textElideMode,
                 option.isSectionDragTarget,
                 {}};
    if (size_t(logicalIndex) >= pictures_.size()) pictures_.resize(size_t(logicalIndex) + 1);
    Picture& kept = pictures_[size_t(logicalIndex)];
    if (kept.image.isNull() || !(kept == look)) {
      look.image = QImage(rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
      look.image.setDevicePixelRatio(ratio);
      look.image.fill(Qt::transparent);
      QPainter picture(&look.image);
      picture.translate(-rect.topLeft());
      picture.setFont(painter->font());
      picture.setPen(painter->pen());
      picture.setBrushOrigin(painter->brushOrigin());
      PaintNow(&picture, rect, logicalIndex, option);
      picture.end();
      kept = std::move(look);
    }
    painter->drawImage(rect.topLeft(), kept.image);
  }

 private:
  struct Picture {
    QSize size;
    qreal ratio;
    int state;
    Qt::LayoutDirection direction;
    qint64 palette;
    QFont font;
    QString text;
    qint64 icon;
    int textAlignment, iconAlignment;
    QStyleOptionHeader::SectionPosition position;
    QStyleOptionHeader::SelectedPosition selectedPosition;
    QStyleOptionHeader::SortIndicator sortIndicator;
    Qt::Orientation orientation;
    Qt::TextElideMode textElideMode;
    bool isSectionDragTarget;
    QImage image;
    bool operator==(const Picture& o) const {
      return size == o.size && ratio == o.ratio && state == o.state && direction == o.direction &&
             palette == o.palette && font == o.font && text == o.text && icon == o.icon &&
             textAlignment == o.textAlignment && iconAlignment == o.iconAlignment &&
             position == o.position && selectedPosition == o.selectedPosition &&
             sortIndicator == o.sortIndicator && orientation == o.orientation &&
             textElideMode == o.textElideMode && isSectionDragTarget == o.isSectionDragTarget;
    }
  };

  // The section drawn as the header draws it, its caption drawn as the style
  // draws it (QCommonStyle's header label) from the caption laid out before.
  // A caption that would be elided, or shown bold as the current section's,
  // is left to the header itself.
  void PaintNow(QPainter* painter, const QRect& rect, int logicalIndex,
                QStyleOptionHeaderV2 option) const {
    if (option.text.isEmpty() || !option.icon.isNull() || (option.state & QStyle::State_On))
      return QHeaderView::paintSection(painter, rect, logicalIndex);
    auto found = captions_.find(option.text);
    if (found == captions_.end()) {
      auto caption = std::make_unique<TextLine>(option.text, painter->font(), layoutDirection());
      found = captions_.emplace(option.text, std::move(caption)).first;
    }
    const TextLine& caption = *found->second;
    const QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
    if (caption.Width() > label.width())
      return QHeaderView::paintSection(painter, rect, logicalIndex);
    option.text.clear();
    painter->save();  // the style leaves the painter clipped to nothing
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();
    painter->save();
    painter->setPen(QPen(option.palette.brush(QPalette::ButtonText), painter->pen().widthF()));
    caption.DrawIn(*painter, label,
                   QStyle::visualAlignment(layoutDirection(), option.textAlignment));
    painter->restore();
  }

  mutable QSize kept_;
  mutable int keptCount_ = -1;
  mutable std::unordered_map<QString, std::unique_ptr<TextLine>> captions_;
  mutable std::vector<Picture> pictures_;  // by logical index
};

}  // namespace

void BindTextBox(QLineEdit* box, RecordSource& source, const QString& field) {
  auto* binding = new FieldBinding(box, source, field, [box](const FieldBinding& b) {
    const QString value = b.Source()->Field(b.FieldName());
    if (box->text() != value) box->setText(value);
  });
  QObject::connect(box, &QLineEdit::textChanged, binding,
                   [binding](const QString& text) { binding->Changed(text); });
  binding->Show();
}

void BindCheckBox(QCheckBox* box, RecordSource& source, const QString& field) {
  auto* binding = new FieldBinding(box, source, field, [box](const FieldBinding& b) {
    box->setChecked(b.Source()->FieldBool(b.FieldName()));
  });
  QObject::connect(box, &QCheckBox::toggled, binding,
                   [binding](bool checked) { binding->Changed(checked); });
  binding->Show();
}

RecordGrid::RecordGrid(RecordSource& source, const QVector<GridColumn>& columns, QWidget* parent)
    : QTableView(parent), source_(source) {
  setLayoutDirection(Qt::RightToLeft);  // the first column on the right, whatever the parent
  auto* header = new GridHeader(Qt::Horizontal, this);
  header->setSectionsClickable(true);  // as a table view's own header
  setHorizontalHeader(header);
  setModel(new GridModel(source, columns, this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->hide();
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  // Left alone, the least width is the font's widest glyph, which with a Persian
  // font is wider than a code column.
  horizontalHeader()->setMinimumSectionSize(8);
  for (int c = 0; c < columns.size(); ++c) setColumnWidth(c, columns[c].widthTwips / 15);

  // Every change of the rows (the model resets first) is followed by CurrentChanged.
  connect(&source, &RecordSource::CurrentChanged, this, &RecordGrid::ShowCurrentRow);
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (!selecting_ && current.isValid()) source_.SetCurrentRow(current.row());
          });
  connect(this, &QAbstractItemView::doubleClicked, this, [this] {
    if (source_.HasCurrentRow()) emit RowActivated();
  });
  ShowCurrentRow(source_.CurrentRow());
}

bool RecordGrid::ReadOtherDesks(ReadWatch& watch) {
  if (!source_.ChangedElsewhere()) return false;
  QScrollBar* scroll = verticalScrollBar();
  const int top = scroll->value();
  watch.Check(source_.RefreshKeeping() && source_.RowsRead(), source_);
  doItemsLayout();  // the scroll range of the lines as read
  scroll->setValue(top);
  return true;
}

void RecordGrid::ShowCurrentRow(int row) {
  if (row >= model()->rowCount()) return;  // the model catches up at its reset
  selecting_ = true;
  if (row < 0) {
    selectionModel()->clear();
  } else {
    const QModelIndex index = model()->index(row, std::max(currentIndex().column(), 0));
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
  }
  selecting_ = false;
}

QRect RecordGrid::visualRect(const QModelIndex& index) const {
  const QRect place = QTableView::visualRect(index);
  return isRightToLeft() && place.isValid() ? place.adjusted(0, 0, 1, 0) : place;
}

QRegion RecordGrid::visualRegionForSelection(const QItemSelection& selection) const {
  const QRegion region = QTableView::visualRegionForSelection(selection);
  return isRightToLeft() ? region.united(region.translated(1, 0)) : region;
}

void RecordGrid::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      source_.HasCurrentRow()) {
    emit RowActivated();
    return;
  }
  QTableView::keyPressEvent(event);
}

RecordCombo::RecordCombo(RecordSource& source, const QString& listField, QWidget* parent)
    : QComboBox(parent), source_(source), listField_(listField) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setMaxVisibleItems(12);
  connect(&source, &RecordSource::RowsReset, this, &RecordCombo::Reload);
  // A name longer than the box shows its beginning, not its end.
  connect(this, &QComboBox::activated, this, [this] { lineEdit()->setCursorPosition(0); });
  Reload();
}

QString RecordCombo::Text() const { return currentText(); }

void RecordCombo::SetText(const QString& text) {
  setEditText(text);
  lineEdit()->setCursorPosition(0);
}

void RecordCombo::FitText(const QString& text) {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.rect = rect();
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // The edit keeps a margin of 2 on each side and a pixel for its cursor.
  setFont(Look::Fitting(font(), text, field.width() - 5));
}

void RecordCombo::Reload() {
  const QString text = Text();
  const int column = source_.ColumnIndex(listField_);
  QStringList names;
  names.reserve(source_.RecordCount());
  for (int row = 0; column >= 0 && row < source_.RecordCount(); ++row)
    names.append(source_.FieldAt(row, column));
  const QSignalBlocker blocker(this);
  clear();
  addItems(names);
  setCurrentIndex(-1);
  SetText(text);
}
