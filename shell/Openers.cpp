#include "shell/Openers.h"

#include <map>

namespace {

std::map<ScreenId, Openers::Opener>& Table() {
  static std::map<ScreenId, Openers::Opener> table;
  return table;
}

}  // namespace

namespace Openers {

void Set(ScreenId id, Opener opener) { Table()[id] = std::move(opener); }

void Open(ScreenId id) {
  const auto found = Table().find(id);
  if (found == Table().end() || !found->second) return;
  const Opener opener = found->second;  // the opener may replace the table's entry
  opener();
}

void ClearAll() { Table().clear(); }

}  // namespace Openers
