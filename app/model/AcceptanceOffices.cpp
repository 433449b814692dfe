/*
 * Decides from a cache's state whether acceptance offices must be loaded again, without changing
 * that cache. The cost bearers and the practice are each reduced to text keys, and
 * `acceptanceOfficesNeedReload` compares these with the keys the cache was filled under.
 */
#include "model/AcceptanceOffices.h"

#include "model/StoredEnums.h"

namespace tolvane {

// An IK of blanks counts as none; the name is lower-cased but not trimmed.
QString costBearerKey(const CostBearerRef& bearer) {
  const QString ik = bearer.ik.value_or(QString()).trimmed();
  return ik.isEmpty() ? bearer.name.toLower() : ik;
}

QString acceptanceOfficeCacheKey(const Office& office) {
  const std::optional<GkvFederalState> state =
      resolveGkvFederalState(office.gkvState, federalStateForZip(office.zip));
  return (office.id ? QString::number(*office.id) : QStringLiteral("null")) + QLatin1Char('|') +
         office.gkvBillingCode.value_or(QString()).trimmed() + QLatin1Char('|') +
         (state ? storedName(*state) : QStringLiteral("null"));
}

bool acceptanceOfficesNeedReload(const AcceptanceOfficeCache& cache, const Office& office,
                                 const QList<CostBearerRef>& groups) {
  QSet<QString> keys;
  for (const CostBearerRef& g : groups) keys.insert(costBearerKey(g));
  if (keys.isEmpty()) return false;
  if (cache.officeKey != acceptanceOfficeCacheKey(office)) return true;
  if (cache.loadedKeys.contains(keys)) return false;
  // With {a} loading and {a, b} wanted the answer is yes; with {a, b} loading and {a} wanted it is
  // no.
  if (cache.loadingKeys) return !cache.loadingKeys->contains(keys);
  return true;
}

}  // namespace tolvane
