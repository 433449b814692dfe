#pragma once
// Who pays a statutory prescription: the payer catalogue entry of the
// patient's insurer IK, else the practice's insurer record the patient
// links to, else the insurer record named on the prescription (or the
// patient), else the name alone. Also the creation times of the patients'
// therapy reports. Pure functions.

#include "model/Catalogue.h"
#include "model/GkvPayer.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/Prescription.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

struct ResolvedPayer {
  QString name;  // never empty
  std::optional<QString> ik;
  bool operator==(const ResolvedPayer&) const = default;
};

// The entry's name trimmed, else its short name.
QString payerDisplayName(const GkvPayer& entry);
// The target of the first link of kind "01" with a target, else the entry's own IK.
QString payerBillingIk(const GkvPayer& entry);
// The entry of the IK when it has links: (display name, billing IK).
std::optional<ResolvedPayer> payerFromIndex(const GkvPayerIndex& index, const std::optional<QString>& ik);

// First match: the catalogue (with an index), the patient's insurer link,
// the insurer named on the prescription (else the patient's), the name
// alone, "Ohne Kostenträger".
ResolvedPayer resolvePayer(const QList<HealthInsurer>& insurers, const Patient* patient, const GkvPayerIndex* index,
                           const Prescription& prescription);

// Patient id → creation times of the patient's live media titled
// "Therapiebericht…", in the rows' order.
QHash<qint64, QList<DateTime>> therapyReportDatesByPatient(const QList<PatientImage>& media);

}  // namespace tolvane
