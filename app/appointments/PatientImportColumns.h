#pragma once
// Which column of a patient list file holds which patient field: the local
// guess from the header texts and the backend's proposal. Shared by the
// patient import of the first steps and the messages' unsubscribe import.

#include "model/FeatureEnums.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

class BackendClient;

// Lower case; ä ö ü ß as ae oe ue ss; everything outside a-z and 0-9 removed.
QString normalizeImportHeader(const QString& header);
// Each header by the synonym table; a field goes to the first header that
// names it only.
QMap<QString, std::optional<PatientImportField>> mapImportColumnsByHeader(const QStringList& headers);
// The backend's field per header text (`map_patient_import_columns`); none
// when it could not answer (the call failed, is not offered, or answered
// no mapping). Each header is looked up as it stands, then trimmed.
QCoro::Task<std::optional<QMap<QString, std::optional<PatientImportField>>>> requestPatientImportColumns(
    QPointer<BackendClient> client, QStringList headers);

}  // namespace tolvane
