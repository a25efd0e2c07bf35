#include "services/Sheets.h"

#include <QCoreApplication>
#include <QLibrary>

namespace Sheets {

namespace {

const Entries*& Provided() {
  static const Entries* entries = nullptr;
  return entries;
}

}  // namespace

void Provide(const Entries* entries) { Provided() = entries; }

const Entries* Get(QString* error) {
  if (Provided()) return Provided();
  // Loaded once and kept for the rest of the run; every symbol is bound at
  // once, so that a module that does not fit the program fails here, not in
  // the middle of a sheet.
  static QLibrary module(QCoreApplication::applicationDirPath() + u'/' +
                         QLatin1String(kModuleFile));
  static const Entries* entries = nullptr;
  if (entries) return entries;
  module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
  using EntryFunction = const Entries* (*)();
  if (auto entry = reinterpret_cast<EntryFunction>(module.resolve("dorvanta_sheets")))
    entries = entry();
  if (!entries && error) *error = module.errorString();
  return entries;
}

}  // namespace Sheets
