#pragma once
// The service list's context menu and its shortcuts: the day's sheet and the
// list printed in the order it is shown (both from the sheets module).
#include <QAction>

class QTableView;
class RecordSource;
class Screen;

namespace ServiceMenu {

struct Actions {
  QAction* daySheet;   // "گزارش روزانه", Ctrl+D
  QAction* printList;  // "چاپ فهرست", Ctrl+P
};

// Gives the list's grid its context menu (right click or the menu key) and the
// list screen the two shortcuts, active while the list is the active window.
Actions Install(Screen& list, QTableView& grid, RecordSource& rows);

}  // namespace ServiceMenu
