#pragma once
// When the statutory billing screen must load the data acceptance offices
// of its cost bearers again: the practice's cache key and the cost-bearer
// keys. Pure and thread-safe.

#include "model/Office.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane {

// The cost bearer a billing group names: a name and, maybe, an IK.
struct CostBearerRef {
  QString name;
  std::optional<QString> ik;
};
// The IK when it is not empty, else the name in lower case.
QString costBearerKey(const CostBearerRef& bearer);

// Office id, trimmed billing code and the code of the resolved statutory
// state, joined with "|"; a missing part reads "null" ("12||null").
QString acceptanceOfficeCacheKey(const Office& office);

struct AcceptanceOfficeCache {
  std::optional<QString> officeKey;          // the practice the cache was filled for
  QSet<QString> loadedKeys;                  // cost bearers loaded
  std::optional<QSet<QString>> loadingKeys;  // those of the load under way; none: no load runs
};
// No groups: no. Another practice key: yes. All loaded: no. A load under
// way: only when it does not cover every key. Else yes.
bool acceptanceOfficesNeedReload(const AcceptanceOfficeCache& cache, const Office& office,
                                 const QList<CostBearerRef>& groups);

}  // namespace tolvane
