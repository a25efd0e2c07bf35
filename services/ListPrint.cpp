#include "services/ListPrint.h"

#include <QHeaderView>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>

#include "data/RecordSource.h"
#include "services/SaveFiles.h"
#include "shell/Screen.h"

namespace {

const QString kListHeading = QStringLiteral("ليست سرويس ها");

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
    if (header->isSectionHidden(column)) continue;
    table.captions << model->headerData(column, Qt::Horizontal).toString().trimmed();
    table.widths << std::max(header->sectionSize(column), 1);
    columns << column;
  }
  table.rows = rows.RecordCount();
  table.row = [model, columns](qint64 row) {
    QStringList texts;
    for (int column : columns) texts << model->data(model->index(int(row), column)).toString();
    return texts;
  };
  return table;
}

void PrintList(Screen& list, QTableView& grid, RecordSource& rows) {
  QPrinter printer(QPrinter::HighResolution);
  Paper::SetA4(printer);
  if (rows.RecordCount() <= kPreviewRows) {
    QPrintPreviewDialog preview(&printer, &list);
    preview.setWindowTitle(kListHeading);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &list, [&](QPrinter* device) {
      Paper::PaintWithProgress(&list, *device, ListPaper(grid, rows));
    });
    preview.exec();
    return;
  }
  QPrintDialog dialog(&printer, &list);
  dialog.setWindowTitle(kListHeading);
  if (dialog.exec() != QDialog::Accepted) return;
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
    // A file is written whole or not at all.
    const QString path = printer.outputFileName();
    const bool written = SaveFiles::WriteWhole(path, [&](QIODevice& file) {
      QPdfWriter pdf(&file);
      pdf.setCreator(QStringLiteral("Dorvanta"));
      pdf.setResolution(300);
      pdf.setPageLayout(printer.pageLayout());
      return Paper::PaintWithProgress(&list, pdf, ListPaper(grid, rows));
    });
    if (!written) SaveFiles::ShowNotWritten(path);
    return;
  }
  Paper::PaintWithProgress(&list, printer, ListPaper(grid, rows));
}

}  // namespace ServiceMenu
