#pragma once
// The lines of a prescription's fee agreement: for a statutory
// prescription the co-payment per treatment (by the statutory tariffs) and
// the prescription fee, for every other one the agreed prices (the
// catalogue's initial consultation first). Amounts come from the
// co-payment and catalogue rules; nothing is recomputed here. Pure.

#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Catalogue.h"
#include "model/FeeAgreementRules.h"
#include "model/Office.h"
#include "model/Patient.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <optional>

namespace tolvane::officedocs {

// At least one treatment, or a co-payment agreement with a self-pay extra.
bool feeAgreementApplies(const PrescriptionWithDetails& prescription, FeeAgreementKind kind);
// A Bundeswehr prescription, or a professional-association case of a
// practice that charges no missed appointments.
bool feeAgreementWaived(const Prescription& prescription, const std::optional<Office>& office);
// 1 for an initial consultation or a treatment without id, else the
// prescribed count (1 when none).
qint64 feeAgreementLineCount(const Treatment& treatment, const QHash<qint64, qint64>& counts);

// The ids of the prescription's treatments and its self-pay extra: what a
// prescription adds to the treatments that select consent blocks. Empty
// without a prescription.
QSet<qint64> prescriptionTreatmentIds(const PrescriptionWithDetails* prescription);

struct FeeAgreementInputs {
  QList<Treatment> catalogue;
  PrescriptionWithDetails prescription;
  QList<HealthInsurer> insurers;
  FeeAgreementKind kind = FeeAgreementKind::fee;
  std::optional<Patient> patient;
  QList<GkvTariff> tariffs;
  DateTime now;  // the fee date when the prescription has none
};
QList<FeeAgreementLine> feeAgreementLines(const FeeAgreementInputs& in);

}  // namespace tolvane::officedocs
