#include "data/PgModule.h"

#include <QCoreApplication>
#include <QLibrary>
#include <cstdio>

// Defined only where the server code is linked in (dv_pg); null in the
// program, which loads the module instead.
extern "C" __attribute__((weak)) const PgModule::Entries* dorvanta_pg();

namespace PgModule {

namespace {

const Entries*& Found() {
  static const Entries* entries = dorvanta_pg ? dorvanta_pg() : nullptr;
  return entries;
}

}  // namespace

const Entries* Loaded() { return Found(); }

const Entries* Get(QString* error) {
  if (Found()) return Found();
  // Loaded once and kept for the rest of the run; every symbol is bound at
  // once, so that a module that does not fit the program fails here, not in
  // the middle of a query. A failure is said once and kept.
  static QLibrary module(QCoreApplication::applicationDirPath() + u'/' +
                         QLatin1String(kModuleFile));
  static QString failure;
  if (failure.isEmpty()) {
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    using EntryFunction = const Entries* (*)();
    if (auto entry = reinterpret_cast<EntryFunction>(module.resolve("dorvanta_pg")))
      Found() = entry();
    if (Found()) return Found();
    failure = QStringLiteral("the server module cannot be loaded: %1").arg(module.errorString());
    fprintf(stderr, "dorvanta: %s\n", qPrintable(failure));
  }
  if (error) *error = failure;
  return nullptr;
}

}  // namespace PgModule
