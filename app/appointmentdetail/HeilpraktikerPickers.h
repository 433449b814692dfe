#pragma once
// The two choosers the page's Heilpraktiker tab takes positions with: fee
// positions of the catalogue and the practice's stored service blocks.
// They belong to the service catalogue, which this area may not include;
// the host installs them once at start. Not installed: the tab offers
// neither action. UI thread only.

#include "appointmentdetail/DetailTabLists.h"
#include "model/Catalogue.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <functional>
#include <optional>

class QWidget;

namespace tolvane::appointmentdetail {

struct HeilpraktikerPickers {
  // The chosen catalogue positions (each at its maximum rate, not analog);
  // positions whose "type|code" is in `presentKeys` cannot be chosen; none
  // when cancelled.
  std::function<QCoro::Task<std::optional<QList<HeilpraktikerPosition>>>(QWidget* context, QSet<QString> presentKeys)>
      pickCatalogPositions;
  // The chosen blocks in the given order; none when cancelled.
  std::function<QCoro::Task<std::optional<QList<HeilpraktikerServiceBlock>>>(QWidget* context,
                                                                             QList<HeilpraktikerServiceBlock> blocks)>
      pickServiceBlocks;
};

void installHeilpraktikerPickers(HeilpraktikerPickers pickers);
const HeilpraktikerPickers& installedHeilpraktikerPickers();

// `current` with the positions of `picked` appended whose key is new (the
// first of equal keys wins).
QList<HeilpraktikerPosition> withNewPositions(QList<HeilpraktikerPosition> current,
                                              const QList<HeilpraktikerPosition>& picked);
// The live items of the blocks as positions, each block's by `sort_order`,
// blocks in the given order.
QList<HeilpraktikerPosition> positionsOfBlockItems(const QList<QList<HeilpraktikerServiceBlockItem>>& itemsPerBlock);

}  // namespace tolvane::appointmentdetail
