/*
 * Resolves the payer of a prescription by trying sources from the most to the least specific and
 * stopping at the first hit, and groups therapy report times by patient. A payer found by name
 * alone has no IK, which callers must expect.
 */
#include "appointments/CostCarrier.h"

namespace tolvane {

QString payerDisplayName(const GkvPayer& entry) {
  const QString name = entry.name.trimmed();
  return name.isEmpty() ? entry.shortName : name;
}

QString payerBillingIk(const GkvPayer& entry) {
  for (const GkvPayerDirectoryEntry& link : entry.links) {
    if (link.kind == QLatin1String("01") && !link.targetIk.isEmpty()) return link.targetIk;
  }
  return entry.ik;
}

std::optional<ResolvedPayer> payerFromIndex(const GkvPayerIndex& index, const std::optional<QString>& ik) {
  const GkvPayer* entry = index.entryForIk(ik);
  // An entry without links counts as not found, so resolvePayer goes on to the practice's own
  // insurers.
  if (!entry || entry->links.isEmpty()) return std::nullopt;
  return ResolvedPayer{payerDisplayName(*entry), payerBillingIk(*entry)};
}

namespace {

std::optional<QString> ikOf(const HealthInsurer& insurer) {
  if (insurer.ik.isEmpty()) return std::nullopt;
  return insurer.ik;
}

}  // namespace

ResolvedPayer resolvePayer(const QList<HealthInsurer>& insurers, const Patient* patient, const GkvPayerIndex* index,
                           const Prescription& prescription) {
  if (index) {
    if (auto found = payerFromIndex(*index, patient ? patient->insurerIk : std::nullopt)) return *found;
  }
  if (patient && patient->insurerId) {
    for (const HealthInsurer& insurer : insurers) {
      // If no insurer in the list has the linked id, the search falls through to the names.
      if (insurer.id == patient->insurerId) return {insurer.name, ikOf(insurer)};
    }
  }
  QString name = prescription.insuranceCompany.value_or(QString()).trimmed();
  // The patient's insurer name is used only when the prescription's is blank after trimming.
  if (name.isEmpty() && patient) name = patient->insuranceCompany.value_or(QString()).trimmed();
  if (!name.isEmpty()) {
    const QString folded = name.toLower();
    for (const HealthInsurer& insurer : insurers) {
      // Both sides are trimmed and lowercased, so " aok " finds "AOK"; the first match in list
      // order wins.
      if (insurer.name.trimmed().toLower() == folded) return {insurer.name, ikOf(insurer)};
    }
    // An unknown name is still returned, without an IK.
    return {name, std::nullopt};
  }
  return {QStringLiteral("Ohne Kostenträger"), std::nullopt};
}

QHash<qint64, QList<DateTime>> therapyReportDatesByPatient(const QList<PatientImage>& media) {
  QHash<qint64, QList<DateTime>> out;
  for (const PatientImage& row : media) {
    if (row.deleted) continue;
    // startsWith is case-sensitive, so a title beginning in lower case is not counted.
    if (!row.title || !row.title->trimmed().startsWith(QLatin1String("Therapiebericht"))) continue;
    out[row.patientId].append(row.createdAt);
  }
  return out;
}

}  // namespace tolvane
