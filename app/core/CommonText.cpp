#include "core/CommonText.h"

#include <QHash>

#include <mutex>

namespace tolvane::commontext {

namespace {

// The texts held in common, never freed and never taken out, so that a
// pointer to one stays good while the program runs. Looked up from the
// readers' threads; once the set is full it never changes again and is
// read without the lock.
struct CommonSet {
  std::mutex mutex;
  QHash<QString, Held*> held;
  std::atomic<bool> full = false;
};

CommonSet& commonSet() {
  static CommonSet* set = new CommonSet;  // never destroyed: rows outlive static destruction
  return *set;
}

// Each thread's own table of the common texts it already found, in front
// of the set and its lock: the readers look up the same few statuses and
// kinds for every row. Open addressing with twice the slots the set can
// hold, so a probe always ends at an empty slot.
constexpr size_t kThreadSlots = 2 * size_t(kMostShared);
static_assert((kThreadSlots & (kThreadSlots - 1)) == 0);
constinit thread_local Held* threadFound[kThreadSlots] = {};

Held* foundOnThread(QStringView text, size_t hash) noexcept {
  for (size_t i = hash & (kThreadSlots - 1);; i = (i + 1) & (kThreadSlots - 1)) {
    Held* held = threadFound[i];
    if (!held || held->text == text) return held;
  }
}

void keepOnThread(Held* held, size_t hash) noexcept {
  for (size_t i = hash & (kThreadSlots - 1);; i = (i + 1) & (kThreadSlots - 1)) {
    if (!threadFound[i]) {
      threadFound[i] = held;
      return;
    }
  }
}

// The common text for `text`, made if the set has room; none past the bound.
Held* holdCommon(const QString& text) {
  const size_t hash = qHash(QStringView(text));
  if (Held* held = foundOnThread(text, hash)) return held;
  CommonSet& set = commonSet();
  Held* held = nullptr;
  if (set.full.load(std::memory_order_acquire)) {
    held = set.held.value(text);
  } else {
    const std::lock_guard lock(set.mutex);
    held = set.held.value(text);
    if (!held && set.held.size() < kMostShared) {
      held = new Held{{1}, true, text};
      set.held.insert(text, held);
      if (set.held.size() == kMostShared) set.full.store(true, std::memory_order_release);
    }
  }
  if (held) keepOnThread(held, hash);
  return held;
}

}  // namespace

Held* hold(QString text) {
  if (text.isNull()) return nullptr;
  if (text.size() <= kLongestShared)
    if (Held* held = holdCommon(text)) return held;
  return new Held{{1}, false, std::move(text)};
}

void releaseOwn(Held* held) noexcept {
  if (held->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete held;
}

const QString& nullText() noexcept {
  static const QString none;
  return none;
}

}  // namespace tolvane::commontext
