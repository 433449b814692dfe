/*
 * Prepares the signature rows that record consent given on paper. declarationsToSign names the
 * kinds whose consent status is not signed, and paperConsentRows turns a list of kinds into rows,
 * asking paperConsentVersion for the version of each.
 */
#include "patients/detail/PaperConsent.h"

#include "model/DocumentVersion.h"
#include "model/DomainRules.h"
#include "model/FeatureEnums.h"

namespace tolvane::patients {

QStringList declarationsToSign(const QList<PatientSignature>& signatures, const QList<OfficeDocument>& documents) {
  QStringList open;
  for (const QString& kind : {QStringLiteral("datenschutz"), QStringLiteral("einwilligung")})
    if (consentStatusOf(kind, signatures, documents) != ConsentStatus::signed_) open << kind;
  return open;
}

QString paperConsentVersion(const QString& kind, const QList<OfficeDocument>& documents) {
  const OfficeDocument* current = nullptr;
  for (const OfficeDocument& d : documents) {
    // Only the document's type is trimmed and lower-cased, so kind must arrive in lower case, as
    // declarationsToSign gives it.
    if (d.deleted || d.type.trimmed().toLower() != kind) continue;
    // The latest updatedAt wins; on a tie the document that comes first in the list stays.
    if (!current || current->updatedAt.compareInstant(d.updatedAt) < 0) current = &d;
  }
  // If the latest document has a blank version, the base version below is used, not the version of
  // an older document.
  if (current && !current->version.trimmed().isEmpty()) return current->version.trimmed();
  const QString base = kind == QLatin1String("datenschutz") ? QStringLiteral("tolvane-2026-10")
                                                            : QStringLiteral("2026-11-02");
  return documentVersionId(base, kind, QString());
}

QList<PatientSignature> paperConsentRows(qint64 officeId, qint64 patientId, const QStringList& kinds,
                                         const QList<OfficeDocument>& documents, const DateTime& now) {
  QList<PatientSignature> rows;
  for (const QString& kind : kinds) {
    PatientSignature r;
    r.officeId = officeId;
    r.patientId = patientId;
    r.documentType = kind;
    r.documentVersion = paperConsentVersion(kind, documents);
    r.storagePath = QString();
    r.signedAt = now;
    r.createdAt = now;
    r.deleted = false;
    rows << r;
  }
  return rows;
}

}  // namespace tolvane::patients
