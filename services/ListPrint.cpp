/*
 * Turns a grid into a Paper::Table and sends it to the preview or the print dialog. ListPaper
 * reads captions, widths and column order from the header at once, but leaves row texts to a
 * closure over the grid's model, so that model must outlive the table. PrintList picks the path by
 * row count: the preview gets a callback that rebuilds the table, the dialog path builds it once.
 */
#include "services/ListPrint.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QPrintDialog>
#include <QPrinter>
#include <QTableView>

#include "data/RecordSource.h"
#include "shell/Screen.h"

namespace {

const QString kListHeading = QStringLiteral("ليست سرويس ها");

// A column's caption as the dispatcher reads it: the button lying over its
// header (the list's sort buttons), else the header's own.
QString OnScreenCaption(const QTableView& grid, int column) {
  const QHeaderView* header = grid.horizontalHeader();
  const int position = header->sectionViewportPosition(column);
  const QPoint middle(position + header->sectionSize(column) / 2, header->height() / 2);
  QWidget* window = grid.window();
  // Probes the middle of the section: one at 200 that is 80 wide is tested at 240. With no child
  // there, the null result fails the cast and the model's caption is used.
  const QWidget* over = window->childAt(header->viewport()->mapTo(window, middle));
  if (const auto* button = qobject_cast<const QAbstractButton*>(over)) {
    if (!button->text().trimmed().isEmpty()) return button->text().trimmed();
  }
  return grid.model()->headerData(column, Qt::Horizontal).toString().trimmed();
}

}  // namespace

namespace ServiceMenu {

// Each line is read from the grid's model, which reads the record source's
// snapshot, as its page is painted.
Paper::Table ListPaper(QTableView& grid, const RecordSource& rows) {
  Paper::Table table;
  table.heading = kListHeading;
  QVector<int> columns;
  const QAbstractItemModel* model = grid.model();
  const QHeaderView* header = grid.horizontalHeader();
  for (int visual = 0; visual < header->count(); ++visual) {
    const int column = header->logicalIndex(visual);
    // Skipping here keeps captions, widths and columns aligned, entry for entry.
    if (header->isSectionHidden(column)) continue;
    table.captions << OnScreenCaption(grid, column);
    table.widths << std::max(header->sectionSize(column), 1);
    columns << column;
  }
  table.rows = rows.RecordCount();
  table.currentRow = rows.CurrentRow();
  // The closure holds its own copy of columns but only a pointer to the model.
  table.row = [model, columns](qint64 row) {
    QStringList texts;
    for (int column : columns) texts << model->data(model->index(int(row), column)).toString();
    return texts;
  };
  return table;
}

void PrintList(Screen& list, QTableView& grid, RecordSource& rows) {
  if (rows.RecordCount() <= kPreviewRows) {
    Paper::Preview(&list, kListHeading, [&] { return ListPaper(grid, rows); });
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  Paper::SetA4(printer);
  const Paper::Table table = ListPaper(grid, rows);
  QPrintDialog dialog(&printer, &list);
  dialog.setWindowTitle(kListHeading);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
  dialog.setMinMax(1, Paper::PageCount(printer, table));
  if (dialog.exec() != QDialog::Accepted) return;
  Paper::Print(&list, printer, table);
}

}  // namespace ServiceMenu
