#pragma once
// The statutory payer catalogue, loaded once per run and shared: all active
// `gkv_payer` rows in pages of 1000 (ordered by payer type and IK, until a
// short page) built into the index valid today. A failed load is forgotten,
// so the next request loads again; the caller then gets the empty index and
// the log line "⚠️ Kostenträger-Katalog nicht geladen: …". Nothing is stored
// locally. UI thread only.

#include "core/Json.h"
#include "data/services/GkvPayerCatalog.h"
#include "model/GkvPayer.h"

#include <QCoro/QCoroTask>
#include <QDate>

#include <functional>
#include <memory>

namespace tolvane {

class BackendClient;

class GkvPayerCatalogService : public GkvPayerCatalog {
 public:
  static constexpr qint64 kPageSize = 1000;
  // Reads the rows from..to (inclusive) of the ordered catalogue.
  using PageReader = std::function<QCoro::Task<Json>(qint64 from, qint64 to)>;

  explicit GkvPayerCatalogService(BackendClient& client, std::function<QDate()> today = {});
  // Reads the active rows of one IK with their directory addresses.
  using AddressReader = std::function<QCoro::Task<Json>(QString ik)>;

  GkvPayerCatalogService(PageReader reader, std::function<QDate()> today, AddressReader addresses = {});
  ~GkvPayerCatalogService() override;

  // The shared index; the empty index after a failed load.
  QCoro::Task<GkvPayerIndex> index() override;
  QCoro::Task<Json> loadPayerAddresses(QString ik) override;
  // Every page through the reader, built into the index; a failure is thrown.
  QCoro::Task<GkvPayerIndex> loadPayerIndex();

  // The reader and the held load, shared with a load still running.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tolvane
