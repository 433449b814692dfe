#include "patients/PatientLocality.h"

#include "data/readmodels/PatientReadModels.h"
#include "model/PreviousNames.h"

namespace tolvane::patients {

QCoro::Task<std::optional<QString>> lookupLocalityForZip(PatientRepository* repository, std::optional<Patient> stored,
                                                         std::optional<QString> code) {
  if (!repository || !needsLocalityLookup(stored ? &*stored : nullptr, code)) co_return std::nullopt;
  co_return co_await repository->geocodeZip(code.value_or(QString()).trimmed());
}

QCoro::Task<Json> addLocalityForZip(PatientRepository* repository, Json update, std::optional<Patient> stored) {
  if (!update.is_object() || !update.contains("zip")) co_return update;
  const Json& zip = update["zip"];
  std::optional<QString> code;
  if (zip.is_string()) code = QString::fromStdString(zip.get<std::string>());
  else if (!zip.is_null()) code = QString::fromStdString(zip.dump());
  const std::optional<QString> locality = co_await lookupLocalityForZip(repository, std::move(stored), code);
  if (locality) update["location"] = locality->toStdString();
  co_return update;
}

}  // namespace tolvane::patients
