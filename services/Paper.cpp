/*
 * Lays a table out in pages and paints them on a printer, a preview or a PDF. Measure derives the
 * row capacity from the device's size and font metrics, Pages turns that into a page count, and
 * RunPages expands the chosen pages and copies into the list of sheets that Paint walks. Print
 * chooses between direct output and a PDF file, and both ways end in PaintWithProgress. Page
 * numbers hold only for the device and layout they were measured on.
 */
#include "services/Paper.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QTextOption>
#include <algorithm>

#include "services/SaveFiles.h"
#include "shell/Clock.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

namespace {

constexpr double kTextPoints = 9;
constexpr double kHeadingPoints = 11;

// Where things go on a page, in device pixels.
struct Frame {
  QRectF page;  // inside the margins
  double line = 0;
  double headingHeight = 0;
  double footerHeight = 0;
  double blockHeight = 0;
  // firstRows may be 0 when the block fills page one; rowsPerPage is at least 1 because it is used
  // as a divisor.
  qint64 firstRows = 0, rowsPerPage = 0;
};

double Pixels(const QPagedPaintDevice& device, double points) {
  // A point is 1/72 inch, so 9 points at 300 dpi give 37.5 pixels, which Font rounds to 38.
  return points * device.logicalDpiY() / 72.0;
}

QFont Font(QPagedPaintDevice& device, double points, bool bold = false) {
  QFont font = Look::Tahoma(points, bold);
  // Point sizes follow the device's resolution.
  font.setPixelSize(std::max(1, int(Pixels(device, points) + 0.5)));
  return font;
}

Frame Measure(QPagedPaintDevice& device, const Paper::Table& table) {
  Frame f;
  f.page = QRectF(0, 0, device.width(), device.height());
  const QFontMetricsF text(Font(device, kTextPoints), &device);
  const QFontMetricsF heading(Font(device, kHeadingPoints, true), &device);
  f.line = text.height() * 1.25;
  f.headingHeight = heading.height() * 1.8;
  f.footerHeight = text.height() * 1.8;
  f.blockHeight = table.block ? Pixels(device, table.blockPoints) : 0;
  // The caption band takes one line on every page, while the block shortens the first page only.
  const double body = f.page.height() - f.headingHeight - f.footerHeight - f.line;  // captions
  f.rowsPerPage = std::max<qint64>(1, qint64(body / f.line));
  f.firstRows = std::max<qint64>(0, qint64((body - f.blockHeight) / f.line));
  return f;
}

int Pages(const Frame& f, qint64 rows) {
  if (rows <= f.firstRows) return 1;
  // Rounds the rest up to whole pages. With firstRows 30 and rowsPerPage 40, 71 rows leave 41, and
  // 1 + (41 + 39) / 40 gives 3 pages. An empty table still takes one page, through the test above.
  return int(1 + (rows - f.firstRows + f.rowsPerPage - 1) / f.rowsPerPage);
}

QTextOption RightToLeft(Qt::Alignment alignment) {
  QTextOption option(alignment | Qt::AlignVCenter);
  option.setTextDirection(Qt::RightToLeft);
  option.setWrapMode(QTextOption::NoWrap);
  return option;
}

// One line of cells from the right edge; each cell's text is kept inside it.
void PaintCells(QPainter& p, const QRectF& line, const QStringList& texts,
                const QVector<double>& widths) {
  double right = line.right();
  // Without AlignAbsolute, right-to-left layout would mirror AlignRight to the left edge.
  const QTextOption option = RightToLeft(Qt::AlignRight | Qt::AlignAbsolute);
  const double pad = line.height() * 0.2;
  for (qsizetype c = 0; c < widths.size(); ++c) {
    const QRectF cell(right - widths[c], line.top(), widths[c], line.height());
    p.save();
    p.setClipRect(cell);
    // The widths decide how many cells there are: a row with too few texts gets empty cells, and
    // surplus texts are not painted.
    p.drawText(cell.adjusted(pad, 0, -pad, 0), c < texts.size() ? texts[c] : QString(), option);
    p.restore();
    right -= widths[c];
  }
}

}  // namespace

namespace Paper {

void SetA4(QPagedPaintDevice& device) {
  device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                   QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
}

QString PrintedAt(const QString& printed) {
  return QStringLiteral("تاريخ چاپ %1").arg(LeftToRight(printed));
}

int PageCount(QPagedPaintDevice& device, const Table& table) {
  return Pages(Measure(device, table), table.rows);
}

int CurrentPage(QPagedPaintDevice& device, const Table& table) {
  const Frame f = Measure(device, table);
  // The default currentRow of -1 ends here too, as firstRows is never negative.
  if (table.currentRow < f.firstRows) return 1;
  // With firstRows 30 and rowsPerPage 40, row 70 (counted from 0) gives 2 + 40 / 40 = page 3. The
  // minimum keeps a current row beyond the table's end on the last page.
  return std::min(Pages(f, table.rows), int(2 + (table.currentRow - f.firstRows) / f.rowsPerPage));
}

QList<int> RunPages(const Run& run, int pages) {
  QList<int> chosen;
  if (run.pages.isEmpty()) {
    for (int page = 1; page <= pages; ++page) chosen << page;
  } else {
    // Ranges are cut to the pages that exist: 3 to 9 of a 5-page table yields 3, 4, 5. A range
    // wholly outside yields nothing, and Print tests for that empty list.
    for (const QPageRanges::Range& range : run.pages.toRangeList())
      for (int page = std::max(range.from, 1); page <= std::min(range.to, pages); ++page)
        chosen << page;
  }
  QList<int> sheets;
  const int copies = std::max(run.copies, 1);
  if (run.collate) {
    for (int copy = 0; copy < copies; ++copy) sheets << chosen;
  } else {
    for (int page : chosen)
      for (int copy = 0; copy < copies; ++copy) sheets << page;
  }
  return sheets;
}

bool Paint(QPainter& p, QPagedPaintDevice& device, const Table& table, const QString& printed,
           const Run& run, const std::function<bool(int, int)>& progress) {
  const Frame f = Measure(device, table);
  const int pages = Pages(f, table.rows);
  const QList<int> sheets = RunPages(run, pages);
  int total = 0;
  for (int w : table.widths) total += w;
  QVector<double> widths;
  // Shares the page width in proportion: widths 100 and 300 on 2000 pixels become 500 and 1500.
  // The lower bound of 1 avoids dividing by zero when the widths add up to nothing.
  for (int w : table.widths) widths.append(f.page.width() * w / std::max(total, 1));
  const QFont text = Font(device, kTextPoints);
  const QFont bold = Font(device, kTextPoints, true);
  const QFont heading = Font(device, kHeadingPoints, true);
  p.setLayoutDirection(Qt::RightToLeft);
  for (int sheet = 0; sheet < sheets.size(); ++sheet) {
    const int page = sheets[sheet];
    // Asked before newPage, so a cancelled run does not begin another sheet.
    if (progress && !progress(sheet + 1, int(sheets.size()))) return false;
    // Beginning the painter has already opened the first page; a newPage for sheet 0 would leave a
    // blank one in front.
    if (sheet > 0) device.newPage();
    double y = f.page.top();
    p.setPen(Qt::black);
    p.setFont(heading);
    p.drawText(QRectF(f.page.left(), y, f.page.width(), f.headingHeight), table.heading,
               RightToLeft(Qt::AlignRight | Qt::AlignAbsolute));
    y += f.headingHeight;
    if (page == 1 && table.block) {
      table.block(p, QRectF(f.page.left(), y, f.page.width(), f.blockHeight));
      y += f.blockHeight;
    }
    // The captions, on a grey band.
    const QRectF captions(f.page.left(), y, f.page.width(), f.line);
    p.fillRect(captions, QColor(225, 225, 225));
    p.setFont(bold);
    PaintCells(p, captions, table.captions, widths);
    y += f.line;
    // The start is computed from the page number, not carried over, because sheets may skip or
    // repeat pages. With 30 rows on page one and 40 on later ones, page 3 starts at row 70.
    qint64 row = page == 1 ? 0 : f.firstRows + qint64(page - 2) * f.rowsPerPage;
    const qint64 last = std::min(table.rows, row + (page == 1 ? f.firstRows : f.rowsPerPage));
    for (; row < last; ++row, y += f.line) {
      p.setFont(table.bold && table.bold(row) ? bold : text);
      PaintCells(p, QRectF(f.page.left(), y, f.page.width(), f.line), table.row(row), widths);
      // Width 0 is a cosmetic pen, one device pixel at any resolution. Black is restored below for
      // the next row's text.
      p.setPen(QPen(QColor(200, 200, 200), 0));
      p.drawLine(QPointF(f.page.left(), y + f.line), QPointF(f.page.right(), y + f.line));
      p.setPen(Qt::black);
    }
    // The footer: page number on the right, time of printing on the left.
    p.setFont(text);
    const QRectF footer(f.page.left(), f.page.bottom() - f.footerHeight, f.page.width(),
                        f.footerHeight);
    p.drawText(footer, QStringLiteral("صفحه %1 از %2").arg(page).arg(pages),
               RightToLeft(Qt::AlignRight | Qt::AlignAbsolute));
    p.drawText(footer, PrintedAt(printed), RightToLeft(Qt::AlignLeft | Qt::AlignAbsolute));
  }
  return true;
}

bool PaintWithProgress(QWidget* parent, QPagedPaintDevice& device, const Table& table,
                       const Run& run, bool* cancelled) {
  QPainter painter;
  // A failed begin leaves cancelled untouched, which lets Print tell it from a cancel and show the
  // error box.
  if (!painter.begin(&device)) return false;
  QProgressDialog progress(QStringLiteral("در حال آماده کردن صفحه ها ..."),
                           QStringLiteral("انصراف"), 0, 1, parent);
  progress.setWindowTitle(QStringLiteral("چاپ"));
  progress.setLayoutDirection(Qt::RightToLeft);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(700);
  // Taken once before painting, so all sheets carry the same time even when the run lasts minutes.
  const QString printed = Clock::DateText() + u' ' + Clock::TimeText();
  const bool done = Paint(painter, device, table, printed, run, [&progress](int sheet, int sheets) {
    if (progress.maximum() != sheets) progress.setMaximum(sheets);
    // On a modal dialog setValue also processes events, which is how a click on the cancel button
    // gets noticed by the next line. Passing sheet - 1 keeps the value below the maximum until
    // painting is over.
    progress.setValue(sheet - 1);
    return !progress.wasCanceled();
  });
  progress.setValue(progress.maximum());
  // A print run stopped half-way sends nothing to the printer.
  if (!done)
    if (auto* printer = dynamic_cast<QPrinter*>(&device)) printer->abort();
  // Ending the painter finishes the document, so the abort above has to come first.
  painter.end();
  if (cancelled) *cancelled = !done;
  return done;
}

Run RunOf(const QPrinter& printer, int currentPage, bool printerCopies) {
  Run run;
  if (printer.printRange() == QPrinter::PageRange) run.pages = printer.pageRanges();
  if (printer.printRange() == QPrinter::CurrentPage) run.pages.addPage(currentPage);
  // When the printer makes the copies, the run stays at one; otherwise they would be multiplied.
  if (!printerCopies) {
    run.copies = printer.copyCount();
    run.collate = printer.collateCopies();
  }
  return run;
}

bool Print(QWidget* parent, QPrinter& printer, const Table& table, int currentPage) {
  if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) {
    // The printer (or the preview) makes the copies it can itself.
    const Run run = RunOf(printer, currentPage > 0 ? currentPage : CurrentPage(printer, table),
                          printer.supportsMultipleCopies());
    // Checked before a painter begins, so a choice without any page starts no print job and counts
    // as success.
    if (RunPages(run, PageCount(printer, table)).isEmpty()) return true;
    return PaintWithProgress(parent, printer, table, run);
  }
  // A file is written whole or not at all, every copy in it.
  const QString path = printer.outputFileName();
  bool cancelled = false;
  const bool written = SaveFiles::WriteWhole(path, [&](QIODevice& file) {
    QPdfWriter pdf(&file);
    pdf.setCreator(QStringLiteral("Dorvanta"));
    pdf.setTitle(table.heading);
    pdf.setResolution(300);
    pdf.setPageLayout(printer.pageLayout());
    // Pages are measured on the PDF writer, not the printer: at its own resolution, font rounding
    // can put a different number of rows on a page.
    const Run run = RunOf(printer, currentPage > 0 ? currentPage : CurrentPage(pdf, table), false);
    // No page of the table chosen: no file.
    cancelled = RunPages(run, PageCount(pdf, table)).isEmpty();
    return !cancelled && PaintWithProgress(parent, pdf, table, run, &cancelled);
  });
  if (!written && !cancelled) SaveFiles::ShowNotWritten(path);
  return written;
}

void Preview(QWidget* parent, const QString& title, const std::function<Table()>& table) {
  QPrinter printer(QPrinter::HighResolution);
  SetA4(printer);
  QPrintPreviewDialog preview(&printer, parent);
  preview.setWindowTitle(title);
  int currentPage = 0;
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, parent,
                   [&](QPrinter* device) { Print(parent, *device, table(), currentPage); });
  // The preview's own Print asks without "current page"; this one offers the
  // page on view.
  auto* view = preview.findChild<QPrintPreviewWidget*>();
  // The button is recognised by Qt's own translated caption. If none matches, the preview keeps
  // its built-in Print.
  for (QAction* action : preview.findChildren<QAction*>()) {
    if (!view || action->text() != QCoreApplication::translate("QPrintPreviewDialog", "Print"))
      continue;
    // Drops the dialog's own handler, so that one click does not open two print dialogs.
    QObject::disconnect(action, nullptr, &preview, nullptr);
    QObject::connect(action, &QAction::triggered, &preview, [&] {
      QPrintDialog dialog(&printer, &preview);
      dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
      dialog.setMinMax(1, view->pageCount());
      if (dialog.exec() != QDialog::Accepted) return;
      // Must be set before view->print(), which requests a repaint that reads currentPage through
      // the lambda above.
      currentPage = view->currentPage();
      view->print();
      preview.accept();
    });
  }
  // Blocks until the preview closes, which keeps the locals captured by reference above alive for
  // the handlers.
  preview.exec();
}

}  // namespace Paper
