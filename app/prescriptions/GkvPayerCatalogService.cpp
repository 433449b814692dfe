/*
 * Reads the payer table page by page and shares one built index among callers. The first call to
 * index() starts a load and keeps its future, and later calls await that same future. The state is
 * held by shared pointer, so a running load does not depend on the service object. Address lookups
 * go straight to their reader and are not kept.
 */
#include "prescriptions/GkvPayerCatalogService.h"

#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "data/client/BackendClient.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QPromise>

namespace tolvane {

struct GkvPayerCatalogService::State {
  PageReader reader;
  AddressReader addresses;
  std::function<QDate()> today;
  std::optional<QFuture<GkvPayerIndex>> held;
  // Numbers the loads, so a failing load clears the held future only if it is still its own.
  int generation = 0;
};

namespace {

QCoro::Task<GkvPayerIndex> loadAll(GkvPayerCatalogService::PageReader reader, QDate today) {
  QList<GkvPayer> payers;
  // With 2,300 rows the ranges are 0–999, 1000–1999 and 2000–2999, and the 300 rows of the last
  // end the loop. Exactly 2,000 rows need a third, empty page. A reader must therefore not return
  // short pages before the end.
  for (qint64 from = 0;; from += GkvPayerCatalogService::kPageSize) {
    const Json page = co_await reader(from, from + GkvPayerCatalogService::kPageSize - 1);
    if (!page.is_array()) throw std::runtime_error("gkv_payer: die Antwort ist keine Liste");
    for (const Json& row : page) payers.append(GkvPayer::fromJson(row));
    if (qint64(page.size()) < GkvPayerCatalogService::kPageSize) break;
  }
  co_return GkvPayerIndex::build(payers, today);
}

// Takes its arguments by value, because nobody awaits this coroutine and its frame must own what
// it uses.
QCoro::Task<void> runLoad(std::shared_ptr<GkvPayerCatalogService::State> state, int generation,
                          std::shared_ptr<QPromise<GkvPayerIndex>> promise) {
  try {
    GkvPayerIndex index = co_await loadAll(state->reader, state->today());
    promise->addResult(std::move(index));
  } catch (...) {
    // Cleared before the future finishes, so a caller woken by the failure can start a new load.
    if (state->generation == generation) state->held.reset();
    promise->setException(std::current_exception());
  }
  promise->finish();
}

}  // namespace

GkvPayerCatalogService::GkvPayerCatalogService(BackendClient& client, std::function<QDate()> today)
    : GkvPayerCatalogService(
          ownedCoroutine([client = QPointer<BackendClient>(&client)](qint64 from, qint64 to) -> QCoro::Task<Json> {
            // The guarded pointer turns null when the client is destroyed.
            if (!client) throw std::runtime_error("kein Backend");
            // The pages are separate queries cut by row position, so they need a common order.
            co_return co_await client->from(QStringLiteral("gkv_payer"))
                .select(QStringLiteral("ik,short_name,name,payer_type,links,valid_from,valid_to"))
                .eq(QStringLiteral("active"), true)
                .order(QStringLiteral("payer_type"), SortOrder::Desc, Nulls::Last)
                .order(QStringLiteral("ik"), SortOrder::Desc, Nulls::Last)
                .range(from, to)
                .execute();
          }),
          std::move(today),
          ownedCoroutine([client = QPointer<BackendClient>(&client)](QString ik) -> QCoro::Task<Json> {
            if (!client) throw std::runtime_error("kein Backend");
            co_return co_await client->from(QStringLiteral("gkv_payer"))
                .select(QStringLiteral("ik,short_name,name,addresses"))
                .eq(QStringLiteral("ik"), ik)
                .eq(QStringLiteral("active"), true)
                .execute();
          })) {}

GkvPayerCatalogService::GkvPayerCatalogService(PageReader reader, std::function<QDate()> today,
                                               AddressReader addresses)
    : state_(std::make_shared<State>()) {
  state_->reader = std::move(reader);
  state_->addresses = std::move(addresses);
  state_->today = today ? std::move(today) : [] { return QDate::currentDate(); };
}

GkvPayerCatalogService::~GkvPayerCatalogService() = default;

QCoro::Task<GkvPayerIndex> GkvPayerCatalogService::loadPayerIndex() {
  // Neither uses nor fills the held future.
  co_return co_await loadAll(state_->reader, state_->today());
}

QCoro::Task<Json> GkvPayerCatalogService::loadPayerAddresses(QString ik) {
  if (!state_->addresses) throw std::runtime_error("gkv_payer: keine Anschriften");
  // The copy keeps the reader's captures alive while its coroutine is suspended.
  const AddressReader reader = state_->addresses;
  co_return co_await reader(std::move(ik));
}

QCoro::Task<GkvPayerIndex> GkvPayerCatalogService::index() {
  std::shared_ptr<State> state = state_;
  if (!state->held) {
    auto promise = std::make_shared<QPromise<GkvPayerIndex>>();
    promise->start();
    state->held = promise->future();
    const int generation = ++state->generation;
    [[maybe_unused]] auto running = runLoad(state, generation, promise);
  }
  const QFuture<GkvPayerIndex> future = *state->held;
  try {
    co_return co_await future;
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Kostenträger-Katalog nicht geladen: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    log(QStringLiteral("⚠️ Kostenträger-Katalog nicht geladen: unbekannter Fehler"));
  }
  co_return GkvPayerIndex::empty();
}

}  // namespace tolvane
