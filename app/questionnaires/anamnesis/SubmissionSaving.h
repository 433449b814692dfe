#pragma once
// Storing what a patient filled in on the device, for the practice to
// review: the anamnesis row, the prescription's completion time and the
// complaint proposal; the personal-data proposal and the optional
// recommendation. Each save runs once at a time, and a retry after a
// failure writes only what the failed run did not, so a patient pressing
// "Weiter" again never leaves a row twice. UI thread only.

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/DeviceAnamnesis.h"
#include "model/MasterDataProposal.h"
#include "model/PatientRecords.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::questionnaires {

struct SubmissionStore {
  std::function<std::optional<qint64>()> officeId;
  // The stored rows (the backend's answer); raises on a refusal.
  std::function<QCoro::Task<QList<PatientSignature>>(QList<PatientSignature> rows)> addSignatures;
  std::function<void(const PatientSignature&)> storeLocally;
  // Whether a row was updated.
  std::function<QCoro::Task<bool>(qint64 prescriptionId, Json fields)> updatePrescription;
  std::function<QCoro::Task<std::optional<PatientReferral>>(PatientReferral row)> addReferral;
  std::function<DateTime()> now;
  static SubmissionStore from(ServiceLocator& locator);
};

class AnamnesisSaver {
 public:
  explicit AnamnesisSaver(SubmissionStore store) : store_(std::move(store)) {}

  enum class Outcome {
    saved,
    // The rows are stored, but the prescription took no completion time
    // (no such row): logged, the answers are safe.
    savedWithoutPrescriptionMark,
    failed,
    busy
  };
  // Patient ids below 1 write nothing and fail.
  QCoro::Task<Outcome> save(qint64 patientId, AnamnesisInput input, std::optional<qint64> prescriptionId);
  bool isRunning() const { return running_; }

 private:
  QCoro::Task<bool> addRow(PatientSignature row, QString failureLog);

  SubmissionStore store_;
  bool running_ = false;
  // What earlier runs of this page already stored: "anamnese",
  // "complaint_proposal", "prescription".
  QSet<QString> done_;
};

class MasterDataSaver {
 public:
  explicit MasterDataSaver(SubmissionStore store) : store_(std::move(store)) {}

  // True when stored or nothing changed against `initial`, false on a
  // failure, none while a save runs. Patient ids below 1 fail.
  QCoro::Task<std::optional<bool>> saveProposal(qint64 patientId, Json initial, Json proposal);
  // The recommendation when a name is given; failures are logged only.
  // True when nothing was left to store.
  QCoro::Task<bool> saveReferral(qint64 patientId, QString name, QString phone, QString email);

 private:
  SubmissionStore store_;
  bool running_ = false;
  // The proposal a failed run already stored, so a retry does not add it
  // again.
  std::optional<Json> stored_;
};

}  // namespace tolvane::questionnaires
