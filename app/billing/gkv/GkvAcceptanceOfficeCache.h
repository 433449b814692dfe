#pragma once
// The paper destinations of the payers one screen shows, loaded once per
// payer key and kept while the practice's billing code and federal state
// stay the same. Loads may overlap: each takes a new generation, and only
// the latest one takes its answer in. One per screen state; UI thread only.

#include "billing/gkv/GkvDeductions.h"
#include "billing/gkv/GkvRouting.h"
#include "model/AcceptanceOffices.h"
#include "model/Office.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace tolvane {

// The office id, billing code and state code that the destinations belong to.
inline QString gkvOfficeStateKey(const Office& office) { return acceptanceOfficeCacheKey(office); }

class GkvAcceptanceOfficeCache {
 public:
  // Resolves payer key records to destinations (GkvPaperAddressService).
  using Loader = std::function<QCoro::Task<GkvPaperRoutingResult>(Office office, QList<BillingPayerKey> records)>;

  explicit GkvAcceptanceOfficeCache(Loader loader);

  // Whether the records' keys need a load for this practice.
  bool needsReload(const Office& office, const QList<BillingPayerKey>& records) const;
  // Loads the records' destinations; true when new ones were taken in. An
  // answer of an older generation, or for another practice state, is
  // dropped; a failure is logged and gives false. Failed keys stay unknown.
  QCoro::Task<bool> loadAcceptanceOffices(Office office, QList<BillingPayerKey> records);

  // The cached destination of the payer key, else the one the payer's own
  // paper office or address gives.
  GkvPaperDestination destinationFor(const QString& payerKey, const QString& payerName,
                                     const std::optional<QString>& paperOfficeIk,
                                     const std::optional<GkvPaperAddress>& address) const;

  const QHash<QString, GkvPaperDestination>& destinations() const;
  const QSet<QString>& knownKeys() const;
  const std::optional<QSet<QString>>& pendingKeys() const;
  int generation() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tolvane
