#pragma once
// Taking over a practice's existing patients from a list file: which column
// feeds which patient field (the backend's proposal from the header texts,
// or the local synonyms), the rows as unsaved patients, and their saving in
// batches that leave out patients the practice already has. The rules are
// pure; SpreadsheetReader talks to the backend. UI thread only.

#include "core/DateTime.h"
#include "appointments/PatientImportColumns.h"
#include "core/ImportTable.h"
#include "model/FeatureEnums.h"
#include "model/Patient.h"
#include "model/StoredEnums.h"
#include "onboarding/OnboardingState.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace tolvane {
class BackendClient;
class EntityRepository;
}  // namespace tolvane

namespace tolvane::onboarding {

// ---- column mapping ----

// The header guess, shared with the messages' unsubscribe import.
using tolvane::mapImportColumnsByHeader;
using tolvane::normalizeImportHeader;
// Column index -> field, from a map by header text.
QMap<int, PatientImportField> mappingByColumn(const QStringList& headers,
                                             const QMap<QString, std::optional<PatientImportField>>& byHeader);
// The first row reads as column names: no cell looks like a date, an
// e-mail address or a number. Only then are its texts sent to the backend.
bool headerLooksLikeLabels(const QStringList& headers);

// ---- cell readers ----

// "1980-03-12…" or "12.03.1980" / "12/3/80" (two-digit years in the
// current century unless that lies ahead); local midnight, after 1899 and
// not after `now`.
std::optional<DateTime> parseImportDate(const std::optional<QString>& text, DateTime now = DateTime::now());
std::optional<TitleType> parseImportTitle(const std::optional<QString>& text);
std::optional<GenderType> parseImportGender(const std::optional<QString>& text);
std::optional<GenderType> genderFromSalutation(const std::optional<QString>& text);
std::optional<InsuranceType> parseImportInsuranceType(const std::optional<QString>& text);
// (street, house number).
std::pair<std::optional<QString>, std::optional<QString>> splitStreetAndNumber(const QString& text);
// (first name, last name); "Müller, Hans" and "Hans Peter Müller" alike.
std::pair<QString, QString> splitFullName(const QString& text);

// ---- preview and saving ----

struct PatientImportPreview {
  QList<Patient> patients;
  int skippedWithoutName = 0;
};

PatientImportPreview buildPatientImportPreview(const QMap<int, PatientImportField>& mapping, qint64 officeId,
                                               const ImportTable& table, DateTime now = DateTime::now());

// "first|last|<birth date ms>" in lower case (empty after the last bar
// without a birth date).
QString patientImportDuplicateKey(const Patient& patient);

class SpreadsheetReader {
 public:
  static constexpr int kBatchSize = 100;

  SpreadsheetReader(std::shared_ptr<EntityRepository> entities, QPointer<BackendClient> client);
  virtual ~SpreadsheetReader() = default;

  // The backend's field per header text; none when it could not answer.
  virtual QCoro::Task<std::optional<QMap<QString, std::optional<PatientImportField>>>> mapPatientImportColumns(
      QStringList headers);
  // Saves the preview's patients in batches, leaving out duplicates of the
  // practice and of the file; reloads the patient table once when any was
  // saved. A failing batch raises its error; earlier batches stay saved.
  virtual QCoro::Task<PatientImportResult> importPatients(PatientImportPreview preview);

 private:
  std::shared_ptr<EntityRepository> entities_;
  QPointer<BackendClient> client_;
};

}  // namespace tolvane::onboarding
