#pragma once
// What the questionnaire overview decides from the patient's rows: whether
// the run starts with documents to sign (privacy text, consent, the fee
// agreement of the visit's prescription), the treatments that select the
// consent's blocks, and the fee agreement's id. Pure.

#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Catalogue.h"
#include "model/Communication.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane::questionnaires {

// The treatments of the patient's appointments that have not ended yet and
// are neither deleted, blockers, cancelled nor missed.
QSet<qint64> activeAppointmentTreatmentIds(const AppointmentItems& items, const DateTime& now);

struct FeeAgreementFacts {
  std::optional<PrescriptionWithDetails> prescription;  // the visit's, when loaded
  std::optional<Patient> patient;
  std::optional<Office> office;
  QList<Treatment> catalogue;
  QList<HealthInsurer> insurers;
  QList<GkvTariff> tariffs;
  DateTime now;
};
// The id of the agreement the visit's prescription needs; none without a
// loaded prescription, for an imported one, or when none is needed.
std::optional<QString> currentFeeAgreementId(const FeeAgreementFacts& facts);

struct OverviewFacts {
  QList<OfficeDocument> documents;
  QList<PatientSignature> signatures;
  std::optional<Office> office;
  QSet<qint64> treatmentIds;        // active appointments' and the prescription's
  QHash<qint64, QString> findings;  // prescription id → diagnosis
  std::optional<QString> feeAgreementId;
};
// The privacy text, then the consent, then the fee agreement: the first
// that the patient must sign now answers true.
bool overviewNeedsDocuments(const OverviewFacts& facts);

}  // namespace tolvane::questionnaires
