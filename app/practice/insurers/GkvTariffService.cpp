#include "practice/insurers/GkvTariffService.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "db/TableDaos.h"

namespace tolvane::practice {

namespace {

// The rows a backend answer names under `key`, read as entities.
template <class T>
QList<T> entitiesOf(const Json& answer, const char* key) {
  QList<T> out;
  const Json rows = answer.is_object() ? answer.value(key, Json()) : Json();
  if (rows.is_array())
    for (const Json& row : rows) out << T::fromJson(row);
  return out;
}

// Retire and insert happen in one backend transaction, so that a failed
// insert cannot leave the practice without live rows of the table.
template <class T, class Dao>
QCoro::Task<ImportResult> replaceCatalogue(ServiceLocator& locator, QString table, ParsedRows<T> parsed) {
  ImportResult result{int(parsed.rows.size()), parsed.skipped};
  if (parsed.rows.isEmpty()) co_return result;
  Json rows = Json::array();
  for (const T& row : parsed.rows) {
    Json r = row.toJson();
    r.erase("id");
    rows.push_back(std::move(r));
  }
  const std::shared_ptr<BackendClient> client = locator.get<BackendClient>();
  QCoro::Task<Json> calling =
      client->rpc(QStringLiteral("replace_practice_catalogue"), Json{{"p_table", toStd(table)}, {"p_rows", rows}});
  const Json answer = co_await std::move(calling);
  const std::shared_ptr<Dao> dao = locator.get<Dao>();
  // Local readers leave deleted rows out: the retired ones go at once.
  dao->insertAllOrReplace(entitiesOf<T>(answer, "retired"));
  dao->insertAllOrReplace(entitiesOf<T>(answer, "inserted"));
  log(QStringLiteral("✅ %1: %2 importiert, %3 übersprungen").arg(table).arg(result.imported).arg(result.skipped));
  co_return result;
}

}  // namespace

QCoro::Task<ImportResult> GkvTariffService::importInsurers(QString csv) {
  const qint64 officeId = locator_.get<OfficeService>()->currentOfficeId();
  QCoro::Task<ImportResult> importing = replaceCatalogue<HealthInsurer, db::HealthInsurerDao>(
      locator_, QStringLiteral("health_insurer"), parseInsurerRows(parseImportCsv(csv), officeId));
  co_return co_await std::move(importing);
}

QCoro::Task<ImportResult> GkvTariffService::importTariffs(QString csv) {
  const qint64 officeId = locator_.get<OfficeService>()->currentOfficeId();
  QCoro::Task<ImportResult> importing = replaceCatalogue<GkvTariff, db::GkvTariffDao>(
      locator_, QStringLiteral("gkv_tariff"), parseTariffRows(parseImportCsv(csv), officeId));
  co_return co_await std::move(importing);
}

}  // namespace tolvane::practice
