#pragma once
// The day's sheet and the printed list of services live, with the chart and
// printing libraries they need, in a module of their own in the program
// folder (dorvanta-sheets.so), loaded at their first use: the program starts
// without loading and binding those libraries. The module's code calls the
// program's own (the screens, the record sources), which the program exports.
#include <QString>

class QTableView;
class RecordSource;
class Screen;

namespace Sheets {

// The module's file, in the folder of the program's executable.
inline constexpr char kModuleFile[] = "dorvanta-sheets.so";

struct Entries {
  // Opens the day's sheet (modal).
  void (*openDaySheet)();
  // The list's rows on paper in their present order (ServiceMenu::PrintList).
  void (*printList)(Screen& list, QTableView& grid, RecordSource& rows);
};

// The module's entries, the module loaded at the first call; nullptr when it
// cannot be loaded, and *error says why.
const Entries* Get(QString* error);

// Entries linked into the program itself (tests): Get gives these and loads
// nothing. nullptr goes back to the module.
void Provide(const Entries* entries);

}  // namespace Sheets

// The module's one exported function (also in dv_sheets, for programs that
// link the sheets in).
extern "C" const Sheets::Entries* dorvanta_sheets();
