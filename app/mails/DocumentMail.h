#pragma once
// A stored file of the patient sent to the patient's e-mail address: the
// backend's `send_patient_media_email` builds the e-mail with the file
// attached and holds it for the practice's release. The request, its
// answer read as an outcome, and the message shown for each outcome.

#include "core/Json.h"
#include "model/FeatureEnums.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvane {
class BackendClient;
namespace ui {
class ToastService;
}
}  // namespace tolvane

namespace tolvane {

inline constexpr const char* kPatientMediaMailFunction = "send_patient_media_email";

struct MediaEmailResult {
  MediaEmailOutcome outcome = MediaEmailOutcome::failed;
  std::optional<qint64> sentEmailId;  // the stored e-mail row, when there is one
};

// The function's answer: "ok" with a "sent" count above 0 is sent, "ok"
// with "held" true held; "skipped" names no e-mail address, too large or
// messaging switched off; everything else failed.
MediaEmailOutcome parseMediaEmailOutcome(const Json& data);
// The message of an outcome; `word` names the file ("Dokument",
// "Behandlungsbestätigung").
QString mediaEmailOutcomeText(MediaEmailOutcome outcome, const QString& word);
// Asks the backend to mail the stored medium; never throws (a failure is
// logged and gives failed). A medium without id is failed without a call.
QCoro::Task<MediaEmailResult> sendMediaByEmail(QPointer<BackendClient> client, std::optional<qint64> mediaId);
// The message as a toast: info for sent and held, warning for no address,
// too large and messaging off, error for failed.
void showMediaEmailOutcome(ui::ToastService& toasts, QPointer<QWidget> context, const MediaEmailResult& result,
                           const QString& word);

}  // namespace tolvane
