/*
 * Two actions owned by the list screen serve both its shortcuts and the grid's context menu, so
 * either way in runs the same code. Each trigger asks SheetsOrBox for the module's entries at that
 * moment, not at installation; without them the user sees the error box and nothing else runs. The
 * handlers keep references to the screen, the grid and the rows, so these must stay alive as long
 * as the actions can fire.
 */
#include "services/ServiceMenu.h"

#include <QMenu>
#include <QTableView>
#include <cstdio>

#include "services/Sheets.h"
#include "shell/Screen.h"
#include "widgets/MessageBox.h"

namespace {

// The sheets module's entries, or nullptr after the error box.
const Sheets::Entries* SheetsOrBox() {
  QString error;
  const Sheets::Entries* sheets = Sheets::Get(&error);
  if (!sheets) {
    std::fprintf(stderr, "sheets: %s\n", qPrintable(error));
    ShowBox(BoxKind::Error,
            QStringLiteral(" بخش گزارش و چاپ برنامه باز نشد : %1 ")
                .arg(LeftToRight(QLatin1String(Sheets::kModuleFile))),
            QStringLiteral("Warning !"));
  }
  return sheets;
}

}  // namespace

namespace ServiceMenu {

Actions Install(Screen& list, QTableView& grid, RecordSource& rows) {
  Actions actions;
  actions.daySheet = new QAction(QStringLiteral("گزارش روزانه"), &list);
  actions.daySheet->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  actions.printList = new QAction(QStringLiteral("چاپ فهرست"), &list);
  actions.printList->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  for (QAction* action : {actions.daySheet, actions.printList}) {
    // The shortcut answers wherever the focus is in the list's window, which works only because
    // addAction below attaches the action to that screen.
    action->setShortcutContext(Qt::WindowShortcut);
    action->setShortcutVisibleInContextMenu(true);
    list.addAction(action);
  }
  QObject::connect(actions.daySheet, &QAction::triggered, &list, [] {
    if (const Sheets::Entries* sheets = SheetsOrBox()) sheets->openDaySheet();
  });
  QObject::connect(actions.printList, &QAction::triggered, &list, [&list, &grid, &rows] {
    if (const Sheets::Entries* sheets = SheetsOrBox()) sheets->printList(list, grid, rows);
  });

  grid.setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(&grid, &QWidget::customContextMenuRequested, &grid,
                   [&grid, actions](const QPoint& at) {
                     QMenu menu(&grid);
                     menu.setLayoutDirection(Qt::RightToLeft);
                     menu.addAction(actions.daySheet);
                     menu.addAction(actions.printList);
                     // The grid reports the point in its viewport's coordinates, below the header,
                     // so the viewport does the mapping.
                     menu.exec(grid.viewport()->mapToGlobal(at));
                   });
  return actions;
}

}  // namespace ServiceMenu
