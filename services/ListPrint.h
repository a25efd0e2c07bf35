#pragma once
// The service list on paper (part of the sheets module).
#include "services/Paper.h"

class QTableView;
class RecordSource;
class Screen;

namespace ServiceMenu {

// Lists up to this many rows print through a preview; longer lists go
// straight to the print dialog, since a preview holds every page at once.
inline constexpr int kPreviewRows = 4000;

// The grid's columns as they stand, from the right, with the captions seen on
// screen over them, and its lines in the record source's present order.
Paper::Table ListPaper(QTableView& grid, const RecordSource& rows);

// The list's rows on paper in their present order, with the captions seen on
// screen. Shows the preview (short lists) or the print dialog, and prints the
// pages and copies chosen there; the pages are painted with a progress
// dialog that can be cancelled.
void PrintList(Screen& list, QTableView& grid, RecordSource& rows);

}  // namespace ServiceMenu
