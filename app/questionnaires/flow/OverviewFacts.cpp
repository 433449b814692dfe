/*
 * Derives the patient's current treatments, the fee agreement the prescription calls for, and
 * whether a signature is still due. Callers put the first two results into the facts that the last
 * check reads, so they have to be computed first. Nothing is kept between calls.
 */
#include "questionnaires/flow/OverviewFacts.h"

#include "model/DocumentVersion.h"
#include "model/DomainRules.h"
#include "model/FeeAgreementRules.h"
#include "model/PracticeDocumentText.h"
#include "model/Prescription.h"
#include "officedocuments/FeeAgreementLines.h"

namespace tolvane::questionnaires {

QSet<qint64> activeAppointmentTreatmentIds(const AppointmentItems& items, const DateTime& now) {
  QSet<qint64> ids;
  for (const auto& item : items) {
    if (!item) continue;
    const Appointment& a = item->appointment;
    // The end decides, not the start: a visit from 10:00 to 10:30 still counts at 10:15.
    if (a.deleted || a.blocker || isCanceledStatus(a) || a.status == QLatin1String("didNotShowUp") || a.end.isBefore(now))
      continue;
    for (const Treatment& t : item->treatments)
      if (t.id) ids.insert(*t.id);
  }
  return ids;
}

std::optional<QString> currentFeeAgreementId(const FeeAgreementFacts& facts) {
  if (!facts.prescription || !facts.prescription->prescription->id) return std::nullopt;
  const Prescription& p = facts.prescription->prescription;
  if (p.imported) return std::nullopt;
  // Without a loaded patient the insurance counts as not statutory, and the kind is chosen on that
  // basis.
  const bool statutory = facts.patient && isStatutoryInsurance(facts.patient->insuranceType);
  const FeeAgreementKind kind = feeAgreementKindFor(p.formType, statutory);
  if (!officedocs::feeAgreementApplies(*facts.prescription, kind) || officedocs::feeAgreementWaived(p, facts.office))
    return std::nullopt;
  officedocs::FeeAgreementInputs in;
  in.catalogue = facts.catalogue;
  in.prescription = *facts.prescription;
  in.insurers = facts.insurers;
  in.kind = kind;
  in.patient = facts.patient;
  in.tariffs = facts.tariffs;
  in.now = facts.now;
  // The id is made from the prescription's id and the computed lines, so the inputs above have to
  // be filled before this call.
  return officedocs::feeAgreementId(*p.id, officedocs::feeAgreementLines(in));
}

bool overviewNeedsDocuments(const OverviewFacts& facts) {
  for (const QString& type : {QStringLiteral("datenschutz"), QStringLiteral("einwilligung")}) {
    const QString text = officedocs::composeDocumentText(type, facts.documents, facts.office, facts.treatmentIds);
    // The version comes from the composed text, so the signature check is made against the wording
    // this patient would get for the current office and treatments.
    const QString version = documentVersionId(officedocs::baseVersionOf(type), type, text);
    if (officedocs::documentNeedsSignature(type, version, facts.office, facts.documents, facts.findings,
                                           facts.signatures, facts.treatmentIds))
      return true;
  }
  return facts.feeAgreementId &&
         officedocs::documentNeedsSignature(QStringLiteral("honorarvereinbarung"), *facts.feeAgreementId, facts.office,
                                            facts.documents, facts.findings, facts.signatures, facts.treatmentIds);
}

}  // namespace tolvane::questionnaires
