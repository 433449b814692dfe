/*
 * Finds out where the paper documents for each payer go. A payer's IK is routed through the payer
 * index to a paper office, whose address comes from the payer directory; if that gives none, the
 * address stored for the payer's own IK is used. resolvePaperDestinations does this for a list of
 * payers, and one payer's failure does not stop the rest. Database access sits behind the two
 * functions in Rows, which rowsOver builds over a client. Since the service may be destroyed while
 * a coroutine is suspended, the coroutines work on copies of its members.
 */
#include "billing/gkv/GkvPaperAddressService.h"

#include "core/ErrorText.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "data/client/BackendClient.h"
#include "data/services/GkvPayerCatalog.h"

#include <QPointer>

namespace tolvane {

namespace {

// A missing field and a null both give an empty string, so callers test for emptiness only.
QString trimmedField(const Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return {};
  return jsonValueText(*it).trimmed();
}

// Both parameters are taken by value, so the coroutine frame keeps the catalog and the IK alive
// across the co_await.
QCoro::Task<std::optional<GkvPaperAddress>> directoryAddress(std::shared_ptr<GkvPayerCatalog> catalog,
                                                             QString paperIk) {
  const Json rows = co_await catalog->loadPayerAddresses(paperIk);
  if (!rows.is_array()) throw std::runtime_error("gkv_payer: die Antwort ist keine Liste");
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    QString name = trimmedField(row, "name");
    if (name.isEmpty()) name = trimmedField(row, "short_name");
    const auto addresses = row.find("addresses");
    if (addresses == row.end()) continue;
    // The first row that yields an address wins; rows that are no object, lack addresses or yield
    // nothing are passed over.
    if (auto address = pickDirectoryAddress(*addresses, name)) co_return address;
  }
  co_return std::nullopt;
}

}  // namespace

GkvPaperAddressService::Rows GkvPaperAddressService::rowsOver(BackendClient& client) {
  Rows rows;
  // QPointer turns null once the client is destroyed. The test therefore happens at each call, not
  // when the functions are built.
  rows.loadStoredAddress = ownedCoroutine(
      [client = QPointer<BackendClient>(&client)](QString ik) -> QCoro::Task<std::optional<Json>> {
        if (!client) throw std::runtime_error("kein Backend");
        const Json row = co_await client->from(QStringLiteral("gkv_paper_address"))
                             .select(QStringLiteral("name,street,zip,city"))
                             .eq(QStringLiteral("cost_bearer_ik"), ik)
                             .limit(1)
                             .maybeSingle()
                             .execute();
        if (row.is_object()) co_return row;
        co_return std::nullopt;
      });
  rows.saveAddress = ownedCoroutine([client = QPointer<BackendClient>(&client)](Json row) -> QCoro::Task<void> {
    if (!client) throw std::runtime_error("kein Backend");
    // The second argument names the columns that identify an existing row, so the row passed in
    // must carry both office_id and cost_bearer_ik; savePaperAddress sets them.
    co_await client->from(QStringLiteral("gkv_paper_address"))
        .upsert(std::move(row), QStringLiteral("office_id,cost_bearer_ik"))
        .execute();
  });
  return rows;
}

GkvPaperAddressService::GkvPaperAddressService(std::shared_ptr<GkvPayerCatalog> catalog, Rows rows)
    : catalog_(std::move(catalog)), rows_(std::move(rows)) {}

QCoro::Task<std::optional<Json>> GkvPaperAddressService::loadStoredAddress(QString costBearerIk) {
  // The function object is copied into the coroutine frame, so it outlives the service if that
  // goes during the wait.
  const auto load = rows_.loadStoredAddress;
  co_return co_await load(std::move(costBearerIk));
}

QCoro::Task<void> GkvPaperAddressService::saveAddress(Json row) {
  const auto save = rows_.saveAddress;
  co_await save(std::move(row));
}

QCoro::Task<GkvPaperRoute> GkvPaperAddressService::resolvePaperRoute(GkvPayerIndex index, QString payerIk,
                                                                     QString practiceCode,
                                                                     std::optional<QString> stateCode) {
  // Copies: the service may go while the lookups run.
  const std::shared_ptr<GkvPayerCatalog> catalog = catalog_;
  const auto loadStored = rows_.loadStoredAddress;
  GkvPaperRoute route;
  const GkvPayerRouteResult routed = routeGkvPayer(index, payerIk, practiceCode, stateCode);
  // With any other routing result the paper office stays empty, and the stored address below is
  // still tried.
  if (const auto* found = std::get_if<GkvPayerRoute>(&routed)) route.paperOfficeIk = found->paperOfficeIk;

  if (route.paperOfficeIk && !route.paperOfficeIk->isEmpty() && catalog) {
    std::exception_ptr failure;
    try {
      route.address = co_await directoryAddress(catalog, *route.paperOfficeIk);
    } catch (...) {
      failure = std::current_exception();
    }
    // A failed directory lookup is only logged, and the stored address gets its turn. A failure of
    // loadStored further down is not caught here and reaches the caller.
    if (failure) log(QStringLiteral("⚠️ Anschrift der Papierannahmestelle nicht geladen: ") + errorText(failure));
    if (route.address) co_return route;
  }

  const QString ik = payerIk.trimmed();
  if (ik.isEmpty() || !loadStored) co_return route;
  const std::optional<Json> stored = co_await loadStored(ik);
  if (stored && stored->is_object()) {
    GkvPaperAddress address{trimmedField(*stored, "name"), trimmedField(*stored, "street"),
                            trimmedField(*stored, "zip"), trimmedField(*stored, "city")};
    // An incomplete stored address is ignored. The route then goes back without an address but
    // still with the paper office's IK, if one was found.
    if (address.isComplete()) route.address = address;
  }
  co_return route;
}

QCoro::Task<GkvPaperRoutingResult> GkvPaperAddressService::resolvePaperDestinations(QList<BillingPayerKey> records,
                                                                                     Office office) {
  // Copies: the service may go while the lookups run.
  GkvPaperAddressService self(catalog_, rows_);
  GkvPayerIndex index = GkvPayerIndex::empty();
  // Not caught per payer: if the index cannot be loaded, the whole call fails. Without a catalog
  // the empty index is used.
  if (catalog_) index = co_await catalog_->index();
  const QString code = gkvPracticeBillingCode(office);
  const std::optional<QString> state = gkvPracticeStateCode(office);

  QSet<QString> seen;
  // seen drops repeated keys, while this map saves lookups for different keys that share an IK.
  // Such keys share a failure as well, which is logged once.
  QHash<QString, std::optional<GkvPaperRoute>> routeByIk;  // none: the lookup failed
  GkvPaperRoutingResult result;
  for (const BillingPayerKey& record : records) {
    if (seen.contains(record.key)) continue;
    seen.insert(record.key);
    const QString ik = record.ik.value_or(QString()).trimmed();
    std::optional<GkvPaperRoute> route;
    if (!ik.isEmpty()) {
      // Tested with contains, because a stored none means "already tried and failed" and must not
      // start another lookup.
      if (!routeByIk.contains(ik)) {
        std::exception_ptr failure;
        try {
          const GkvPaperRoute resolved = co_await self.resolvePaperRoute(index, ik, code, state);
          routeByIk.insert(ik, resolved);
        } catch (...) {
          failure = std::current_exception();
        }
        if (failure) {
          routeByIk.insert(ik, std::nullopt);
          log(QStringLiteral("⚠️ Annahmestelle für ") + ik + QStringLiteral(" unbekannt: ") + errorText(failure));
        }
      }
      route = routeByIk.value(ik);
      // Only a failed lookup marks the key. A record without an IK is never looked up and does not
      // count as failed.
      if (!route) result.failedKeys.insert(record.key);
    }
    // Each distinct key gets a destination, even after a failure or without an IK; office and
    // address are then none.
    result.destinations.insert(
        record.key, gkvPaperDestination(record.key, record.name, route ? route->paperOfficeIk : std::nullopt,
                                        route ? route->address : std::nullopt));
  }
  co_return result;
}

QCoro::Task<void> savePaperAddress(GkvPaperAddressService& service, GkvPaperAddress address, QString payerIk,
                                   qint64 officeId, DateTime now) {
  // The three columns are set after toMap, so they replace any entries of the same name in the
  // address.
  Json row = address.toMap();
  row["office_id"] = officeId;
  // Trimmed because resolvePaperRoute searches with the trimmed IK; stored with blanks, the row
  // would not be found again.
  row["cost_bearer_ik"] = toStd(payerIk.trimmed());
  row["updated_at"] = toStd(now.toUtc().toIso8601String());
  co_await service.saveAddress(std::move(row));
}

}  // namespace tolvane
