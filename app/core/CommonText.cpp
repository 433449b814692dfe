#include "core/CommonText.h"

#include <QHash>

#include <mutex>

namespace tolvane::commontext {

namespace {

// The texts held in common, each counted once by the set itself so that it
// stays while the program runs. Looked up from the readers' threads.
struct CommonSet {
  std::mutex mutex;
  QHash<QString, Held*> held;
};

CommonSet& commonSet() {
  static CommonSet* set = new CommonSet;  // never destroyed: rows outlive static destruction
  return *set;
}

}  // namespace

Held* hold(QString text) {
  if (text.isNull()) return nullptr;
  if (text.size() <= kLongestShared) {
    CommonSet& set = commonSet();
    const std::lock_guard lock(set.mutex);
    if (Held* held = set.held.value(text)) return again(held);
    if (set.held.size() < kMostShared) {
      auto* held = new Held{{2}, text};
      set.held.insert(text, held);
      return held;
    }
  }
  return new Held{{1}, std::move(text)};
}

void release(Held* held) noexcept {
  if (held && held->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete held;
}

const QString& nullText() noexcept {
  static const QString none;
  return none;
}

}  // namespace tolvane::commontext
