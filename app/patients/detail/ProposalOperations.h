#pragma once
// What the practice does with what a patient proposed through the
// questionnaire: one proposed field taken over onto the patient, the
// review status of a proposal written, complaint proposals taken over or
// rejected, and everything rejected at once. The patient page's state
// holder runs these and shows the merged patient they give back.
//
// Sound forms kept on purpose:
// - the questionnaire's source header goes on the patient update alone,
//   never on the client's shared headers;
// - the backend and the local row are both written for the stored
//   patient's id (a proposal naming another patient writes nothing);
// - the local row keeps the new `previous_names` entry the backend got;
// - complaints taken over keep "operated", and the items created are
//   recorded in the proposal, so a retry after a failed status write does
//   not create them twice;
// - "Alle ablehnen" says so only when every write succeeded.

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tolvane::patients {

// The update laid over the stored patient: the master-data texts and
// `location` when present and not null, `beihilfe` when a boolean, the
// birth date when it parses; everything else as stored.
Patient mergeProposalIntoPatient(const Patient& stored, const Json& update);
// The backend map of one proposed field: the birth date as proposed when
// not null, Beihilfe when a boolean, other fields as non-empty text; an
// empty map when there is nothing to write.
Json proposalFieldUpdate(const PatientSignature& proposal, const QString& key);
// One complaint row of a proposal item (operated kept, pain level 5 unless
// an integer, the drawing object unchanged, an empty object otherwise).
PainArea complaintOfProposalItem(const Json& item, qint64 patientId, qint64 officeId);
// The items already created from a proposal (its "created_items").
QSet<int> createdProposalItems(const PatientSignature& proposal);

struct ProposalSources {
  using Headers = QList<QPair<QByteArray, QByteArray>>;
  // EntityRepository::updateFieldsWithHeaders on the patient row.
  std::function<QCoro::Task<bool>(qint64 id, Json fields, Headers headers)> updatePatientFields;
  std::function<void(const Patient&)> storePatientLocally;
  std::function<QCoro::Task<bool>(qint64 id, Json fields)> updateSignatureFields;
  std::function<void(const PatientSignature&)> storeSignatureLocally;
  // All rows in one request: the stored rows; a refusal is raised.
  std::function<QCoro::Task<QList<PainArea>>(QList<PainArea> rows)> addComplaints;
  // The locality of a postal code; none: unknown.
  std::function<QCoro::Task<std::optional<QString>>(std::optional<Patient> stored, QString zip)> lookupLocality;
  std::function<std::optional<qint64>()> currentOfficeId;
  std::function<DateTime()> now;
  std::function<void(QString text)> info;
  std::function<void(QString text, std::exception_ptr cause)> error;
};

class ProposalOperations {
 public:
  explicit ProposalOperations(ProposalSources sources) : sources_(std::move(sources)) {}

  struct Applied {
    bool ok = false;
    std::optional<Patient> merged;  // the patient as now stored; none when nothing changed
  };
  QCoro::Task<Applied> applyProposalField(std::optional<Patient> stored, PatientSignature proposal, QString key);
  // "accepted" with taken-over keys, else "rejected"; true when written.
  QCoro::Task<bool> setProposalReviewStatus(PatientSignature proposal, QSet<QString> takenOver);
  // The given items (none: all) of a complaint proposal become complaints;
  // then the proposal is "accepted", or "rejected" when no item was taken.
  QCoro::Task<bool> acceptComplaintItems(std::optional<Patient> stored, PatientSignature proposal,
                                         std::optional<QSet<int>> accepted);
  QCoro::Task<bool> rejectComplaintProposal(PatientSignature proposal);
  QCoro::Task<void> rejectAllProposals(QList<PatientSignature> questionnaires, QList<PatientSignature> complaints);

 private:
  QCoro::Task<bool> writeStatus(PatientSignature proposal, QString status, Json extra, QString failureText);
  void showError(const QString& text, std::exception_ptr cause = {});

  ProposalSources sources_;
  // Items created per proposal in this page's life, also when recording
  // them in the proposal failed.
  QHash<qint64, QSet<int>> created_;
};

}  // namespace tolvane::patients
