/*
 * Adds a looked-up locality to a patient update that carries a postal code. addLocalityForZip
 * reads the code from the update, awaits lookupLocalityForZip and writes `location` only when that
 * returned a value.
 */
#include "patients/PatientLocality.h"

#include "data/readmodels/PatientReadModels.h"
#include "model/PreviousNames.h"

namespace tolvane::patients {

namespace {
// Outside the coroutines: GCC 12 refuses some literal arguments in
// coroutine bodies.
bool holdsZip(const Json& update) { return update.is_object() && update.contains("zip"); }

// A code sent as a number is taken by its JSON form, so 12345 gives "12345"; null gives none.
std::optional<QString> zipOf(const Json& update) {
  const Json& zip = update.at("zip");
  if (zip.is_string()) return QString::fromStdString(zip.get<std::string>());
  if (!zip.is_null()) return QString::fromStdString(zip.dump());
  return std::nullopt;
}

Json withLocation(Json update, const QString& locality) {
  update["location"] = locality.toStdString();
  return update;
}
}  // namespace

// The patient and the code are taken by value so that they live in the coroutine frame across the
// suspension. The repository is a plain pointer that is not owned here.
QCoro::Task<std::optional<QString>> lookupLocalityForZip(PatientRepository* repository, std::optional<Patient> stored,
                                                         std::optional<QString> code) {
  if (!repository || !needsLocalityLookup(stored ? &*stored : nullptr, code)) co_return std::nullopt;
  co_return co_await repository->geocodeZip(code.value_or(QString()).trimmed());
}

QCoro::Task<Json> addLocalityForZip(PatientRepository* repository, Json update, std::optional<Patient> stored) {
  if (!holdsZip(update)) co_return update;
  const std::optional<QString> locality = co_await lookupLocalityForZip(repository, std::move(stored), zipOf(update));
  if (locality) co_return withLocation(std::move(update), *locality);
  co_return update;
}

}  // namespace tolvane::patients
