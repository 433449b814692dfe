/*
 * Holds one process-wide set of picker functions and does the list work around fee positions:
 * block items are flattened into positions, and picked positions are merged into an existing list.
 * Installing replaces the whole set; before that both functions are empty, so a caller must test
 * one before calling it.
 */
#include "appointmentdetail/HeilpraktikerPickers.h"

#include <algorithm>

namespace tolvane::appointmentdetail {

namespace {
HeilpraktikerPickers& pickersStore() {
  static HeilpraktikerPickers pickers;
  return pickers;
}
}  // namespace

void installHeilpraktikerPickers(HeilpraktikerPickers pickers) { pickersStore() = std::move(pickers); }

const HeilpraktikerPickers& installedHeilpraktikerPickers() { return pickersStore(); }

QList<HeilpraktikerPosition> withNewPositions(QList<HeilpraktikerPosition> current,
                                              const QList<HeilpraktikerPosition>& picked) {
  QSet<QString> keys;
  for (const HeilpraktikerPosition& p : current) keys.insert(feePositionKey(p.type, p.code));
  for (const HeilpraktikerPosition& p : picked) {
    // Only type and code form the key, so a pick differing just in price or isAnalog is skipped.
    // Repeats already in current stay: A, A with picks A, B, B gives A, A, B.
    const QString key = feePositionKey(p.type, p.code);
    if (keys.contains(key)) continue;
    keys.insert(key);
    HeilpraktikerPosition fresh = p;
    // The id names a stored row, which an added position does not have yet.
    fresh.id.reset();
    current << fresh;
  }
  return current;
}

QList<HeilpraktikerPosition> positionsOfBlockItems(const QList<QList<HeilpraktikerServiceBlockItem>>& itemsPerBlock) {
  QList<HeilpraktikerPosition> out;
  // Copied per block, since erasing and sorting change the list. Sort numbers count only within
  // their block: 5, 7 followed by a block with 1 stays in that order.
  for (QList<HeilpraktikerServiceBlockItem> items : itemsPerBlock) {
    items.erase(std::remove_if(items.begin(), items.end(), [](const auto& i) { return i.deleted; }), items.end());
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
    for (const HeilpraktikerServiceBlockItem& i : items) {
      HeilpraktikerPosition p;
      p.type = i.type;
      p.code = i.code;
      p.name = i.name;
      p.priceCents = i.priceCents;
      p.isAnalog = i.isAnalog;
      out << p;
    }
  }
  return out;
}

}  // namespace tolvane::appointmentdetail
