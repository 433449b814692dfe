/*
 * Asks the backend for a patient's personal form link and claims the practice's QR session for a
 * device, and words the messages for both. Each request coroutine turns exceptions from its call
 * into a result, so callers check the result instead of catching. Answers are read through
 * textField and okTrue, which treat a field of the wrong type as absent. The error kept in a
 * failed link result is what formLinkFailureText chooses its message by.
 */
#include "questionnaires/flow/FormLinks.h"

#include "core/ErrorText.h"
#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"

namespace tolvane::questionnaires {

namespace {

std::optional<QString> textField(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  // The type check comes before get, which throws on a value that is not a string; a JSON null
  // therefore reads as absent.
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

bool okTrue(const Json& object) {
  if (!object.is_object()) return false;
  const auto it = object.find("ok");
  // Requires a real boolean: 1 or "true" does not count as ok.
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

FormQrClaimResult claimResultFromAnswer(const Json& answer) {
  FormQrClaimResult r;
  if (okTrue(answer)) {
    r.ok = true;
    return r;
  }
  const std::optional<QString> error = textField(answer, "error");
  if (error == QLatin1String("active_elsewhere")) {
    r.error = error;
    // The name is passed on for this error alone. A blank one becomes empty after trimming, which
    // activeElsewhereText treats like no name.
    if (const auto name = textField(answer, "device_name")) r.deviceName = name->trimmed();
    return r;
  }
  r.error = error.value_or(QStringLiteral("unknown"));
  return r;
}

// The parameters are taken by value because the coroutine suspends and the caller's own objects
// may be gone when it resumes.
QCoro::Task<FormLinkResult> createFormToken(QPointer<BackendClient> client, qint64 patientId, QString appointmentType,
                                            std::optional<qint64> prescriptionId) {
  FormLinkResult failed;
  if (!client) co_return failed;
  Json body{{"patient_id", patientId},
            {"purpose", "questionnaire"},
            {"appointment_type", appointmentType.toStdString()},
            {"prescription_id", prescriptionId ? Json(*prescriptionId) : Json(nullptr)}};
  try {
    QCoro::Task<FunctionResponse> calling = invokeEdgeFunction(client, QStringLiteral("create_form_token"), std::move(body));
    const FunctionResponse response = co_await std::move(calling);
    const Json& answer = response.data.json;
    const std::optional<QString> url = textField(answer, "url");
    const std::optional<QString> token = textField(answer, "token");
    // A 200 status is not enough: ok must be true and both url and token filled. Otherwise the
    // failure is logged with its status and returned with an empty error, which leads to the
    // general message.
    if (response.status == 200 && okTrue(answer) && url && token && !url->isEmpty() && !token->isEmpty())
      co_return FormLinkResult{FormLink{*url, *token}, QString()};
    log(QStringLiteral("⚠️ create_form_token: HTTP %1").arg(response.status));
  } catch (const FunctionException& e) {
    // The code from the refusal's body is kept so that "patient_app_not_configured" gets its own
    // text.
    failed.error = textField(e.data().json, "error").value_or(QString());
    log(QStringLiteral("⚠️ create_form_token: HTTP %1 %2").arg(e.status()).arg(failed.error));
  } catch (...) {
    log(QStringLiteral("⚠️ create_form_token: ") + errorText(std::current_exception()));
  }
  co_return failed;
}

QString formLinkFailureText(const QString& error) {
  if (error == QLatin1String("patient_app_not_configured"))
    return QStringLiteral("Die Patienten-App ist für diese Praxis nicht eingerichtet. Ohne sie lässt sich kein "
                          "Fragebogen-Link erstellen.");
  return QStringLiteral("Fehler beim Erstellen des Links.");
}

QCoro::Task<FormQrClaimResult> claimFormQrSession(QPointer<BackendClient> client, QString token, QString deviceKey,
                                                  QString deviceName) {
  FormQrClaimResult failed;
  if (!client) {
    failed.error = QStringLiteral("unknown");
    co_return failed;
  }
  Json params{{"p_token", token.toStdString()},
              {"p_device_key", deviceKey.toStdString()},
              {"p_device_name", deviceName.toStdString()}};
  try {
    QCoro::Task<Json> calling = client->rpc(QStringLiteral("claim_form_qr_session"), std::move(params));
    const Json answer = co_await std::move(calling);
    co_return claimResultFromAnswer(answer);
  } catch (...) {
    // Here the error is readable exception text rather than a code such as "active_elsewhere", so
    // comparing it with known codes falls through to the caller's general case.
    failed.error = errorText(std::current_exception());
  }
  co_return failed;
}

QString activeElsewhereText(const std::optional<QString>& deviceName) {
  const QString name = deviceName.value_or(QString());
  // With the name "Tablet 2" the sentence reads "... anderen Gerät (Tablet 2) angezeigt ...";
  // without one the brackets and their trailing blank drop out together.
  return QStringLiteral("Der Praxis-QR-Code wird gerade auf einem anderen Gerät ") +
         (name.isEmpty() ? QString() : QStringLiteral("(") + name + QStringLiteral(") ")) +
         QStringLiteral("angezeigt und führt zu dessen Fragebogen. Bitte dort das Fenster schließen oder kurz warten — "
                        "dann lässt sich der Fragebogen hier öffnen.");
}

QString personalCodeHint(const QString& reason) {
  return QStringLiteral("Der Praxis-QR-Code ist gerade nicht verfügbar — gezeigt wird der persönliche Code dieses "
                        "Patienten. Der gedruckte Code am Tresen führt jetzt NICHT zu diesem Fragebogen. (Grund: ") +
         reason + QStringLiteral(")");
}

}  // namespace tolvane::questionnaires
