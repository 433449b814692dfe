#include "practice/catalogue/FeeCatalogue.h"

#include "ui/theme/Assets.h"

namespace tolvane::practice {

QCoro::Task<QList<HeilpraktikerCatalogEntry>> loadHeilpraktikerCatalog(BackendClient& client) {
  return tolvane::loadHeilpraktikerCatalog(client, ui::assetPath(QStringLiteral("data/heilpraktiker_catalogue.json")));
}

}  // namespace tolvane::practice
