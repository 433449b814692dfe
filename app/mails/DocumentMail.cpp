/*
 * Asks the backend to mail a stored file, reads the answer as an outcome and shows that outcome to
 * the user. sendMediaByEmail makes the call and hands the JSON to parseMediaEmailOutcome; the
 * resulting outcome and row id go to showMediaEmailOutcome, which opens the held message or shows
 * a toast. Failures of the call end as the failed outcome, so the display side has a single path
 * to handle.
 */
#include "mails/DocumentMail.h"

#include "mails/AppointmentMails.h"
#include "core/Log.h"
#include "data/client/FunctionsClient.h"
#include "shell/ProcessState.h"
#include "ui/feedback/Toast.h"

namespace tolvane {

namespace {

// An integer, or the integer its text form reads as; none otherwise.
std::optional<qint64> integerOf(const Json& data, const char* key) {
  // The presence test has to come first, because reading an absent key from a constant JSON object
  // is not allowed.
  if (!data.is_object() || !data.contains(key)) return std::nullopt;
  const Json& v = data[key];
  if (v.is_number_integer()) return v.get<qint64>();
  bool ok = false;
  // The text " 42 " gives 42. Other types are read from their JSON form, so 42.0, true and null
  // give none.
  const qint64 n = (v.is_string() ? fromStd(v.get<std::string>()) : fromStd(v.dump())).trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

bool isTrue(const Json& data, const char* key) {
  return data.contains(key) && data[key].is_boolean() && data[key].get<bool>();
}

}  // namespace

// `sent` is looked at before `held`: {"ok": true, "sent": 1, "held": true} is sent, and with
// "sent": 0 it is held.
MediaEmailOutcome parseMediaEmailOutcome(const Json& data) {
  using O = MediaEmailOutcome;
  if (!data.is_object()) return O::failed;
  const qint64 sent = integerOf(data, "sent").value_or(0);
  if (isTrue(data, "ok") && sent > 0) return O::sent;
  if (isTrue(data, "ok") && isTrue(data, "held")) return O::held;
  // Read without regard to `ok`, so a reason given along with "ok": false still gets its own
  // message. A reason not listed below ends in failed.
  const QString skipped =
      data.contains("skipped") && data["skipped"].is_string() ? fromStd(data["skipped"].get<std::string>()) : QString();
  if (skipped == QLatin1String("no_email")) return O::noEmail;
  if (skipped == QLatin1String("too_large")) return O::tooLarge;
  if (skipped == QLatin1String("messaging_disabled")) return O::messagingDisabled;
  return O::failed;
}

QString mediaEmailOutcomeText(MediaEmailOutcome outcome, const QString& word) {
  using O = MediaEmailOutcome;
  switch (outcome) {
    case O::sent:
      return word + QStringLiteral(" versendet.");
    case O::held:
      return QString::fromUtf8(kHeldMailWaitingText);
    case O::noEmail:
      return QStringLiteral("Patient hat keine E-Mail-Adresse.");
    case O::tooLarge:
      return word + QStringLiteral(" ist zu groß für eine E-Mail — bitte herunterladen.");
    case O::messagingDisabled:
      return QStringLiteral("Nachrichten sind für die Praxis abgeschaltet.");
    // Leaves the switch for the failure text at the end, which also serves as the function's
    // default.
    case O::failed:
      break;
  }
  return word + QStringLiteral(" konnte nicht versendet werden.");
}

QCoro::Task<MediaEmailResult> sendMediaByEmail(QPointer<BackendClient> client, std::optional<qint64> mediaId) {
  if (!mediaId) co_return MediaEmailResult{};
  try {
    QCoro::Task<FunctionResponse> calling = invokeEdgeFunction(
        client, QString::fromLatin1(kPatientMediaMailFunction), Json{{"patient_image_id", *mediaId}, {"hold", true}});
    const FunctionResponse response = co_await std::move(calling);
    // An answer that is not JSON becomes null, which is read as failed.
    const Json data = response.data.kind == FunctionData::Kind::Json ? response.data.json : Json();
    const MediaEmailOutcome outcome = parseMediaEmailOutcome(data);
    // {"ok": true, "held": true, "sent_email_id": "31"} gives held with row 31. A failed outcome
    // drops the id, even if the answer named one.
    co_return MediaEmailResult{outcome, outcome == MediaEmailOutcome::failed ? std::nullopt
                                                                              : integerOf(data, "sent_email_id")};
  } catch (const std::exception& e) {
    log(QStringLiteral("send_patient_media_email failed: ") + QString::fromUtf8(e.what()));
  }
  co_return MediaEmailResult{};
}

void showMediaEmailOutcome(ui::ToastService& toasts, QPointer<QWidget> context, const MediaEmailResult& result,
                           const QString& word) {
  using O = MediaEmailOutcome;
  const QString text = mediaEmailOutcomeText(result.outcome, word);
  switch (result.outcome) {
    case O::held:
      // A held message with its row opens for review; without one the hint
      // says where it waits.
      if (const shell::HeldMailOpener& open = shell::heldMailOpener(); result.sentEmailId && open && context) {
        open(context.data(), *result.sentEmailId, PendingMailMode::review);
        return;
      }
      // Used when the id, the opener or the widget is missing.
      toasts.showInfo(context, text);
      return;
    case O::sent:
      toasts.showInfo(context, text);
      return;
    case O::noEmail:
    case O::tooLarge:
    case O::messagingDisabled:
      toasts.showWarning(context, text);
      return;
    // Goes on to the error toast below the switch, the one outcome shown as an error.
    case O::failed:
      break;
  }
  toasts.showError(context, text);
}

}  // namespace tolvane
