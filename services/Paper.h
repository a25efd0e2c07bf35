#pragma once
// A table on paper (a printer or a PDF), page by page: a heading, the column
// captions, the rows read one at a time as each page is painted (nothing is
// copied first, so a million rows cost no more memory than one page), and on
// every page the date and time of printing and the page number.
#include <QPageRanges>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QPrinter;
class QWidget;

namespace Paper {

struct Table {
  QString heading;       // top line of every page
  QStringList captions;  // from the right
  QVector<int> widths;   // relative column widths, from the right
  qint64 rows = 0;
  std::function<QStringList(qint64)> row;  // a row's texts, from the right
  std::function<bool(qint64)> bold;        // optional: rows set in bold (a total)
  // Optional: a block above the table on the first page, of this height in
  // points, painted into its rectangle.
  double blockPoints = 0;
  std::function<void(QPainter&, const QRectF&)> block;
  // Optional: the row the dispatcher is on; its page is the current page.
  qint64 currentRow = -1;
};

// Which of the table's pages go on paper, and how often: every page once
// unless the print dialog chose otherwise. A page keeps the number it has in
// the whole table.
struct Run {
  QPageRanges pages;  // empty: every page
  int copies = 1;
  bool collate = true;  // copies one after the other (1 2 1 2), else 1 1 2 2
};

// The pages in the order they are painted, for a table of pages pages.
QList<int> RunPages(const Run& run, int pages);

// The line at the foot of every page that says when it was printed (printed:
// the date and time).
QString PrintedAt(const QString& printed);

// The number of pages the table takes on device.
int PageCount(QPagedPaintDevice& device, const Table& table);

// The page of the table's current row (1 without one).
int CurrentPage(QPagedPaintDevice& device, const Table& table);

// Paints the pages of run on device through painter (already begun on it);
// the pages outside it are not painted, nor are their rows read. printed: the
// date and time of printing, as shown on each page. progress is told before
// each sheet (sheet from 1 of sheets, copies counted) and stops the painting
// by returning false. Returns true when every sheet was painted.
bool Paint(QPainter& painter, QPagedPaintDevice& device, const Table& table, const QString& printed,
           const Run& run, const std::function<bool(int sheet, int sheets)>& progress);

// Paint with a progress dialog over parent that can be cancelled (shown only
// when the painting takes a while). Returns false when cancelled (then
// *cancelled is set, when given) or when the painter cannot begin on the device.
bool PaintWithProgress(QWidget* parent, QPagedPaintDevice& device, const Table& table,
                       const Run& run = {}, bool* cancelled = nullptr);

// The run that printer's dialog set up: its pages (its range, or the current
// page), and the copies unless the printer makes them itself.
Run RunOf(const QPrinter& printer, int currentPage, bool printerCopies);

// The table on printer as its print dialog set it up, with the progress
// dialog; into the PDF file, whole or not at all, when it prints to a file.
// A file that is not written shows the error box; a cancel shows nothing.
// currentPage: the page that "current page" prints (0: the page of the
// table's current row). Returns whether every sheet was painted.
bool Print(QWidget* parent, QPrinter& printer, const Table& table, int currentPage = 0);

// The print preview of table (made afresh at each paint) over parent, A4,
// titled title; its Print button asks with the print dialog, which offers
// the page on view as the current page, and prints what was chosen there.
void Preview(QWidget* parent, const QString& title, const std::function<Table()>& table);

// The PDF page: A4 portrait, 15 mm margins.
void SetA4(QPagedPaintDevice& device);

}  // namespace Paper
