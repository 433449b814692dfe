#pragma once
// The QR path of a questionnaire: the patient's personal link from the
// backend, and the claim that binds the practice's printed code to it.

#include "core/Json.h"

#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace tolvane {
class BackendClient;
}

namespace tolvane::questionnaires {

struct FormLink {
  QString url;
  QString token;
};

struct FormQrClaimResult {
  bool ok = false;
  std::optional<QString> deviceName;
  std::optional<QString> error;
  bool isActiveElsewhere() const { return error == QLatin1String("active_elsewhere"); }
};

// The claim procedure's answer: ok only for an object with ok true; with
// "active_elsewhere" the holder's name trimmed; any other error as given,
// else "unknown".
FormQrClaimResult claimResultFromAnswer(const Json& answer);

// The link, or none with the backend's error code when it answered one
// (e.g. "patient_app_not_configured"; empty for any other failure).
struct FormLinkResult {
  std::optional<FormLink> link;
  QString error;
};

// The patient's personal questionnaire link; none for any failure (another
// status, ok not true, no url or token, the call failing).
QCoro::Task<FormLinkResult> createFormToken(QPointer<BackendClient> client, qint64 patientId, QString appointmentType,
                                            std::optional<qint64> prescriptionId);
// What the practice is told when no link came: the reason where the
// backend named one the practice can act on.
QString formLinkFailureText(const QString& error);
// Never throws: a failed call is a result with its text as the error.
QCoro::Task<FormQrClaimResult> claimFormQrSession(QPointer<BackendClient> client, QString token, QString deviceKey,
                                                  QString deviceName);

// The message of "Praxis-QR-Code ist belegt".
QString activeElsewhereText(const std::optional<QString>& deviceName);
// The hint under the personal code when the printed code cannot be used.
QString personalCodeHint(const QString& reason);

}  // namespace tolvane::questionnaires
