// The entries of the sheets module (see Sheets.h).
#include "services/DaySheetForm.h"
#include "services/ListPrint.h"
#include "services/Sheets.h"

extern "C" Q_DECL_EXPORT const Sheets::Entries* dorvanta_sheets() {
  static const Sheets::Entries entries{
      [] { Form<DaySheetForm>().ShowModal(); },
      ServiceMenu::PrintList,
  };
  return &entries;
}
