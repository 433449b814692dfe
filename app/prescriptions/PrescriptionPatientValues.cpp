// Values of the prescription taken over into the patient's master data,
// and the differences settled on the prescription.
#include "prescriptions/PrescriptionDetailViewModel.h"

#include "core/Log.h"
#include "core/Stream.h"
#include "data/repositories/EntityRepository.h"
#include "model/FieldCipher.h"
#include "model/PreviousNames.h"
#include "ui/feedback/Toast.h"

#include <QPointer>

namespace tolvane {

namespace {

// Patient column ← prescription column.
const QHash<QString, const char*>& prescriptionColumns() {
  // Built once, on first use. The keys are also the only ones that can be taken over: "zip" reads
  // patient_zip_code, while a key not listed yields no value.
  static const QHash<QString, const char*> columns{
      {QStringLiteral("first_name"), "first_name"},
      {QStringLiteral("last_name"), "last_name"},
      {QStringLiteral("birth_date"), "birth_date"},
      {QStringLiteral("street"), "patient_street"},
      {QStringLiteral("house_number"), "patient_house_number"},
      {QStringLiteral("zip"), "patient_zip_code"},
      {QStringLiteral("city"), "patient_city"},
      {QStringLiteral("insurance_type"), "insured_type"},
      {QStringLiteral("insurance_company"), "insurance_company"},
  };
  return columns;
}

// The prescription's value for a patient key as its row stores it (the
// birth date as ISO text); none when it holds none.
std::optional<std::string> rawValueOf(const Prescription& prescription, const QString& key) {
  const auto column = prescriptionColumns().constFind(key);
  if (column == prescriptionColumns().cend()) return std::nullopt;
  // The row form carries sensitive columns encrypted; the patient write
  // encrypts its own.
  const Json row = FieldCipher::instance().decryptRow(QString::fromLatin1(Prescription::kTable), prescription.toJson());
  // A missing column falls back to a null Json, which the string check below turns into "no
  // value", just like a number or an explicit null.
  const Json value = row.value(*column, Json());
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

// The patient as the written map leaves it.
Patient patientWith(const Patient& stored, const Json& written) {
  // The stored patient is decrypted first because the written map holds plain values; overlaying
  // them on an encrypted row would mix both forms. Columns not in the map keep their stored value.
  Json row = FieldCipher::instance().decryptRow(QString::fromLatin1(Patient::kTable), stored.toJson());
  for (auto it = written.begin(); it != written.end(); ++it) row[it.key()] = it.value();
  return Patient::fromJson(row);
}

}  // namespace

// Takes over several values in one write. Keys without a value on the prescription are left out of
// the update, and if none has one nothing is written. The full key list still goes along: with
// first_name present and city missing, only first_name is written but both keys are dismissed.
QCoro::Task<void> PrescriptionDetailViewModel::applyPrescriptionFieldsToPatient(QStringList keys) {
  const Prescription* shown = shownPrescription();
  const Patient stored = state().patient->patient;
  if (!shown || !stored.id || !sources_.entities) co_return;
  Json update = Json::object();
  for (const QString& key : keys)
    if (const auto value = rawValueOf(*shown, key)) update[key.toStdString()] = *value;
  if (update.empty()) co_return;
  co_await writePrescriptionValuesToPatient(std::move(update), std::move(keys),
                                            QStringLiteral("❌ Failed to apply prescription fields to patient: %1"));
}

// Single-key form. Without a value it ends here, so the difference is not dismissed either.
QCoro::Task<void> PrescriptionDetailViewModel::applyPrescriptionFieldToPatient(QString key) {
  const Prescription* shown = shownPrescription();
  if (!shown || !sources_.entities) co_return;
  const auto value = rawValueOf(*shown, key);
  if (!value) co_return;
  Json update = Json::object();
  update[key.toStdString()] = *value;
  QStringList keys;
  keys << key;
  co_await writePrescriptionValuesToPatient(std::move(update), std::move(keys),
                                            QStringLiteral("❌ Failed to apply prescription field to patient: %1"));
}

// Common path of both forms, in a fixed order: complete the update, save it, publish the new
// patient, then dismiss the differences. A failed save stops before the last two, so the page
// keeps showing the old patient and the open differences.
QCoro::Task<void> PrescriptionDetailViewModel::writePrescriptionValuesToPatient(Json update, QStringList keys,
                                                                            QString failureLog) {
  // A copy, because the state may be replaced while the coroutine is suspended, and the update is
  // merged into this patient later.
  const Patient stored = state().patient->patient;
  if (!stored.id) co_return;
  QPointer<PrescriptionDetailViewModel> self(this);
  // Holding the repository here keeps it alive across the awaits, even if the view model goes
  // away.
  std::shared_ptr<EntityRepository> entities = sources_.entities;
  const QString failure = QStringLiteral("Aktualisierung fehlgeschlagen.");
  // A new postal code brings its locality, in the same write.
  if (update.contains("zip") && lookupLocality) {
    const QString zip = QString::fromStdString(update["zip"].get<std::string>()).trimmed();
    if (needsLocalityLookup(&stored, zip)) {
      std::optional<QString> location;
      try {
        // The lookup is optional help. If it throws, the failure is logged and the postal code is
        // saved without a locality.
        location = co_await lookupLocality(zip);
      } catch (...) {
        log(QStringLiteral("⚠️ Locality of the postal code not found: ") + exceptionText(std::current_exception()));
      }
      if (!self) co_return;
      // Set only when a locality was found; otherwise the update does not mention the column.
      if (location) update["location"] = location->toStdString();
    }
  }
  // The result, not the plain update, is used for both the save and the patient shown afterwards,
  // so the two agree on whatever is added here.
  const Json sent = addPreviousNamesToUpdate(stored, update, now());
  std::exception_ptr error;
  bool ok = false;
  try {
    ok = co_await entities->updateFields<Patient>(*stored.id, sent);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  if (error) logf(failureLog, exceptionText(error));
  // Reached by a throw as well as by a refused write, since ok stays false in both cases. Only a
  // throw gives the toast an error to go with its text.
  if (!ok) {
    toast().showError(page(), failure, error);
    co_return;
  }
  // Copies the details and swaps just the patient, so the rest of the loaded data survives. The
  // published object is a new one, as the state holds it as const.
  PatientWithDetails details = *state().patient;
  details.patient = patientWith(stored, sent);
  PrescriptionDetailState::Changes c;
  c.patient = std::make_shared<const PatientWithDetails>(std::move(details));
  emitChanges(c);
  co_await dismissPatientDiffKeys(std::move(keys));
  // Dismissing suspends too, hence another check of the guard.
  if (self) toast().showInfo(page(), QStringLiteral("Patient aktualisiert."));
}

// Records differences as settled on the shown prescription. The column is written as a whole list,
// so the keys already there are merged in without duplicates: zip stored plus zip and city passed
// gives zip, city.
QCoro::Task<void> PrescriptionDetailViewModel::dismissPatientDiffKeys(QStringList keys) {
  const Prescription* shown = shownPrescription();
  if (!shown || !shown->id || !sources_.entities) co_return;
  QStringList next = shown->dismissedPatientDiffKeys;
  for (const QString& key : keys)
    if (!next.contains(key)) next << key;
  Json list = Json::array();
  for (const QString& key : next) list.push_back(key.toStdString());
  // The id is copied because the shown prescription may be replaced during the save, leaving the
  // pointer above unusable.
  const qint64 id = *shown->id;
  std::shared_ptr<EntityRepository> entities = sources_.entities;
  QPointer<PrescriptionDetailViewModel> self(this);
  bool ok = false;
  try {
    Json fields = Json::object();
    fields["dismissed_patient_diff_keys"] = list;
    ok = co_await entities->updateFields<Prescription>(id, std::move(fields));
  } catch (...) {
    log(QStringLiteral("❌ Failed to persist dismissed_patient_diff_keys: ") + exceptionText(std::current_exception()));
    co_return;
  }
  if (!self) co_return;
  if (!ok) {
    toast().showError(page(), QStringLiteral("Änderung konnte nicht gespeichert werden."));
    co_return;
  }
  // Another prescription may be shown by now, and it must not receive this list. If it is still
  // the same one, the current version is copied rather than the earlier one, so changes made
  // meanwhile are kept.
  if (const Prescription* now = shownPrescription(); now && now->id == id) {
    Prescription p = *now;
    p.dismissedPatientDiffKeys = next;
    replaceShownPrescription(p);
  }
  // Runs after the new list is in place, so the comparison sees the dismissed keys.
  recheckPatientDifferences();
}

}  // namespace tolvane
