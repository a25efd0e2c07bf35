#pragma once
// A table on paper (a printer or a PDF), page by page: a heading, the column
// captions, the rows read one at a time as each page is painted (nothing is
// copied first, so a million rows cost no more memory than one page), and on
// every page the date and time of printing and the page number.
#include <QPagedPaintDevice>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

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
};

// The number of pages the table takes on device.
int PageCount(QPagedPaintDevice& device, const Table& table);

// Paints the table on device through painter (already begun on it). printed:
// the date and time of printing, as shown on each page. progress is told each
// page before it is painted (page from 1) and stops the painting by returning
// false. Returns true when every page was painted.
bool Paint(QPainter& painter, QPagedPaintDevice& device, const Table& table, const QString& printed,
           const std::function<bool(int page, int pages)>& progress);

// Paint with a progress dialog over parent that can be cancelled (shown only
// when the painting takes a while). Returns false when cancelled or when the
// painter cannot begin on the device.
bool PaintWithProgress(QWidget* parent, QPagedPaintDevice& device, const Table& table);

// The PDF page: A4 portrait, 15 mm margins.
void SetA4(QPagedPaintDevice& device);

}  // namespace Paper
