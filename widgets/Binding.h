#pragma once
// Controls bound to a record source.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QTableView>
#include <QVector>

class ReadWatch;
class RecordSource;

// The text box shows the field of the current row (empty without one); every
// change of its text, typed or set by the screen, is a pending change of the
// current row. Locking (setReadOnly) and disabling are the box's own.
void BindTextBox(QLineEdit* box, RecordSource& source, const QString& field);

// Ticked when the Boolean field of the current row is true.
void BindCheckBox(QCheckBox* box, RecordSource& source, const QString& field);

struct GridColumn {
  QString caption;
  QString field;
  int widthTwips;
};

// A grid over the record source's snapshot: one line per row in the
// snapshot's order, read-only, copying no rows. Selecting a line makes its row
// current; a new current row selects its line (no line is selected while no
// row is current). Lines are of one height, so a million rows cost nothing
// to lay out. Column widths are in twips (15 twips to the pixel). The grid
// reads right to left: the first column stands on the right.
class RecordGrid : public QTableView {
  Q_OBJECT
 public:
  RecordGrid(RecordSource& source, const QVector<GridColumn>& columns, QWidget* parent = nullptr);

  // Reads the record source again when another desk changed it since its last
  // read, keeping the current row, the sort and the lines in view (a failed
  // read told through watch). False when nothing changed and nothing was read.
  bool ReadOtherDesks(ReadWatch& watch);

  // Right to left, the view paints each line one pixel right of the place it
  // gives it: the places given and repainted take in that pixel, so that a
  // line deselected leaves nothing of its selection behind.
  QRect visualRect(const QModelIndex& index) const override;

 signals:
  // A line was activated (double click, or Enter on it).
  void RowActivated();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;

 private:
  void ShowCurrentRow(int row);
  RecordSource& source_;
  bool selecting_ = false;
};

// A drop-down list fed by a record source, listing one field of its rows in
// their order, with an edit text: a prompt until a name is chosen or written.
// The screen may write any text; the text is what the screen reads. The list
// is read again whenever the record source's rows change (the text stays).
class RecordCombo : public QComboBox {
  Q_OBJECT
 public:
  RecordCombo(RecordSource& source, const QString& listField, QWidget* parent = nullptr);
  QString Text() const;
  void SetText(const QString& text);
  // Makes the list's font small enough for text to show whole in its edit
  // field at the list's present size.
  void FitText(const QString& text);

 private:
  void Reload();
  RecordSource& source_;
  QString listField_;
};
