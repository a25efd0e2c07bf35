// The entries of the server module (see PgModule.h).
#include "data/PgEngine.h"
#include "data/PgModule.h"

extern "C" Q_DECL_EXPORT const PgModule::Entries* dorvanta_pg() {
  static const PgModule::Entries entries{
      [](const QString& conninfo) -> std::unique_ptr<Engine> {
        return std::make_unique<PgEngine>(conninfo);
      },
      PgModule::CheckConnInfo,
      PgEngine::Unreachable,
  };
  return &entries;
}
