/*
 * Answers where a payer's paper documents go from a shared state that a loader coroutine fills.
 * loadAcceptanceOffices starts a load, needsReload tells whether one is due, and destinationFor
 * reads the result. Office key, generation and pending keys in that state decide what a finished
 * load may still change.
 */
#include "billing/gkv/GkvAcceptanceOfficeCache.h"

#include "core/Log.h"

namespace tolvane {

struct GkvAcceptanceOfficeCache::State {
  Loader loader;
  QHash<QString, GkvPaperDestination> destinations;
  AcceptanceOfficeCache keys;  // state key, known keys, pending keys
  int generation = 0;
};

namespace {

QList<CostBearerRef> bearersOf(const QList<BillingPayerKey>& records) {
  QList<CostBearerRef> bearers;
  bearers.reserve(records.size());
  for (const BillingPayerKey& r : records) bearers.append({r.name, r.ik});
  return bearers;
}

// Takes its arguments by value, because references could dangle while the coroutine is suspended.
QCoro::Task<bool> runLoad(std::shared_ptr<GkvAcceptanceOfficeCache::State> state, Office office,
                          QList<BillingPayerKey> records) {
  const QString stateKey = gkvOfficeStateKey(office);
  // Another office state empties the cache before the load starts, so old destinations are not
  // served while it runs.
  if (state->keys.officeKey != stateKey) {
    state->keys.officeKey = stateKey;
    state->destinations.clear();
    state->keys.loadedKeys.clear();
  }
  // If a second load starts while the first waits, the counter goes from 1 to 2. The first then
  // finds 1 unequal to 2 and leaves the state alone.
  const int generation = ++state->generation;
  QSet<QString> pending;
  for (const BillingPayerKey& r : records) pending.insert(r.key);
  state->keys.loadingKeys = pending;

  bool tookIn = false;
  try {
    const GkvPaperRoutingResult result = co_await state->loader(office, records);
    if (state->generation == generation && state->keys.officeKey == stateKey) {
      for (auto it = result.destinations.cbegin(); it != result.destinations.cend(); ++it) {
        // A failed key is left out even if the result holds a destination for it.
        if (result.failedKeys.contains(it.key())) continue;
        state->destinations.insert(it.key(), it.value());
        state->keys.loadedKeys.insert(it.key());
        tookIn = true;
      }
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Annahmestellen nicht geladen: ") + QString::fromUtf8(e.what()));
    tookIn = false;
  }
  // Stands after the catch so that a failed load clears the pending keys too. An overtaken load
  // must not, as they belong to the newer one.
  if (state->generation == generation) state->keys.loadingKeys.reset();
  co_return tookIn;
}

}  // namespace

GkvAcceptanceOfficeCache::GkvAcceptanceOfficeCache(Loader loader) : state_(std::make_shared<State>()) {
  state_->loader = std::move(loader);
}

bool GkvAcceptanceOfficeCache::needsReload(const Office& office, const QList<BillingPayerKey>& records) const {
  return acceptanceOfficesNeedReload(state_->keys, office, bearersOf(records));
}

QCoro::Task<bool> GkvAcceptanceOfficeCache::loadAcceptanceOffices(Office office, QList<BillingPayerKey> records) {
  // The state outlives the cache while the load runs.
  return runLoad(state_, std::move(office), std::move(records));
}

// A destination worked out from the payer's own data is returned but not stored, so its key does
// not count as known.
GkvPaperDestination GkvAcceptanceOfficeCache::destinationFor(const QString& payerKey, const QString& payerName,
                                                             const std::optional<QString>& paperOfficeIk,
                                                             const std::optional<GkvPaperAddress>& address) const {
  if (const auto found = state_->destinations.constFind(payerKey); found != state_->destinations.cend()) return *found;
  return gkvPaperDestination(payerKey, payerName, paperOfficeIk, address);
}

const QHash<QString, GkvPaperDestination>& GkvAcceptanceOfficeCache::destinations() const {
  return state_->destinations;
}
const QSet<QString>& GkvAcceptanceOfficeCache::knownKeys() const { return state_->keys.loadedKeys; }
const std::optional<QSet<QString>>& GkvAcceptanceOfficeCache::pendingKeys() const { return state_->keys.loadingKeys; }
int GkvAcceptanceOfficeCache::generation() const { return state_->generation; }

}  // namespace tolvane
