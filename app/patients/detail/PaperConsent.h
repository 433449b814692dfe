#pragma once
// "Zugestimmt markieren": the rows that record the patient's signature on
// paper for the declarations still open, and how a short answer of the
// backend is settled by reading the stored rows back.

#include "core/DateTime.h"
#include "model/Communication.h"
#include "model/PatientRecords.h"

#include <QList>
#include <QStringList>

namespace tolvane::patients {

// "datenschutz" and "einwilligung" that lack a signature of the current version.
QStringList declarationsToSign(const QList<PatientSignature>& signatures, const QList<OfficeDocument>& documents);
// The version the row carries: that of the practice's current document of
// the kind (what the consent state compares), else the version id of the
// declaration's base version.
QString paperConsentVersion(const QString& kind, const QList<OfficeDocument>& documents);
QList<PatientSignature> paperConsentRows(qint64 officeId, qint64 patientId, const QStringList& kinds,
                                         const QList<OfficeDocument>& documents, const DateTime& now);

}  // namespace tolvane::patients
