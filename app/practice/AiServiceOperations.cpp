// The page view model's part of the AI service: what the backend says of
// it, and an administrator setting it, switching it off and testing it. The
// key goes to the backend once and is never read back, shown or logged.
#include "practice/OfficeViewModel.h"

#include "core/Log.h"
#include "data/client/FunctionsClient.h"
#include "ui/feedback/Toast.h"

#include <QPointer>

namespace tolvane::practice {

namespace {

// Answers an empty string for a reply that is no object, a missing key or a value that is not a
// string, so callers test only isEmpty(). The checks come before the read because a const
// subscript cannot add an absent key and must not be asked for one.
QString textOf(const Json& answer, const char* key) {
  return answer.is_object() && answer.contains(key) && answer[key].is_string() ? fromStd(answer[key].get<std::string>())
                                                                               : QString();
}

// Only a JSON boolean counts: the string "true", the number 1 and a missing key all read as false.
bool flagOf(const Json& answer, const char* key) {
  return answer.is_object() && answer.contains(key) && answer[key].is_boolean() && answer[key].get<bool>();
}

// The settings an administrator may change, from "ai_service_settings".
void takeSettings(AiServiceStatus& status, const Json& answer) {
  // Overwrites all six fields and leaves `enabled` and `host` as loadAiStatus filled them. A reply
  // without these keys therefore ends as not settable, with empty texts and no key set.
  status.settable = flagOf(answer, "settable");
  status.url = textOf(answer, "url");
  status.textModel = textOf(answer, "text_model");
  status.visionModel = textOf(answer, "vision_model");
  status.speechModel = textOf(answer, "speech_model");
  status.keySet = flagOf(answer, "key_set");
}

// The backend's own words for a refusal, else `fallback`.
QString refusalText(std::exception_ptr failure, const QString& fallback) {
  // `failure` must not be null, since rethrowing a null exception_ptr is undefined; both callers
  // test it first. An exception of another type, or a refusal without a text in "message", falls
  // through to `fallback`.
  try {
    std::rethrow_exception(failure);
  } catch (const FunctionException& e) {
    const QString message = textOf(e.data().json, "message");
    if (!message.isEmpty()) return message;
  } catch (...) {
  }
  return fallback;
}

}  // namespace

QCoro::Task<void> OfficeViewModel::loadAiStatus() {
  // The view model can be destroyed while a call is awaited, so after each co_await `self` is
  // tested before any member is touched.
  QPointer<OfficeViewModel> self(this);
  std::optional<AiServiceStatus> status;
  try {
    QCoro::Task<Json> asking = hooks_.callFunction(QStringLiteral("ai_status"), Json::object());
    const Json reply = co_await std::move(asking);
    if (!self) co_return;
    // Without a boolean "enabled" the reply counts as no answer: `status` stays unset and nothing
    // is published.
    if (reply.is_object() && reply.contains("enabled") && reply["enabled"].is_boolean()) {
      status = AiServiceStatus{};
      status->enabled = reply["enabled"].get<bool>();
      status->host = textOf(reply, "host");
    }
  } catch (...) {
    // An older backend without the function: the settings show nothing about AI.
    log(QStringLiteral("⚠️ ai_status: ") + exceptionText(std::current_exception()));
  }
  // Leaving here skips the update, so the state keeps the aiService value it had before the call.
  if (!self || isDisposed() || !status) co_return;
  // The second call adds only the settings. When it fails, `enabled` and `host` from the first
  // reply are still published, with the settings fields at their defaults.
  if (isCurrentUserAdmin()) {
    try {
      QCoro::Task<Json> reading = hooks_.callFunction(QStringLiteral("ai_service_settings"), Json::object());
      const Json settings = co_await std::move(reading);
      if (!self) co_return;
      takeSettings(*status, settings);
    } catch (...) {
      // A backend whose operator sets the service, or one without the function.
      log(QStringLiteral("⚠️ ai_service_settings: ") + exceptionText(std::current_exception()));
    }
    if (!self || isDisposed()) co_return;
  }
  // The one write to the state, made after both calls, so it never holds a status whose settings
  // are still on their way.
  update([&](OfficeState& s) { s.aiService = status; });
}

// The common path of saving and switching off: check the role, call, tell the outcome, reload. The
// parameters are taken by value so that the coroutine owns them while it is suspended.
QCoro::Task<void> OfficeViewModel::changeAiService(Json body, QString done, QString failed) {
  if (!isCurrentUserAdmin()) {
    toast().showError(page(), QStringLiteral("Nur Admins können den KI-Dienst einrichten."));
    co_return;
  }
  QPointer<OfficeViewModel> self(this);
  std::exception_ptr failure;
  try {
    QCoro::Task<Json> changing = hooks_.callFunction(QStringLiteral("ai_service_settings"), std::move(body));
    co_await std::move(changing);
  } catch (...) {
    // Kept instead of handled here, so that the lifetime check below stands before the toast of
    // either outcome.
    failure = std::current_exception();
  }
  if (!self || isDisposed()) co_return;
  if (failure) {
    toast().showError(page(), refusalText(failure, failed), failure);
    co_return;
  }
  toast().showInfo(page(), done);
  // Reads the status back, so the state shows what the backend reports and not what was sent.
  QCoro::Task<void> reloading = loadAiStatus();
  co_await std::move(reloading);
}

QCoro::Task<void> OfficeViewModel::saveAiService(AiServiceChoice choice) {
  // Saving also switches the service on, as `enabled` is sent as true whatever the state was
  // before.
  Json body{{"enabled", true},
            {"url", toStd(choice.url.trimmed())},
            {"text_model", toStd(choice.textModel.trimmed())},
            {"vision_model", toStd(choice.visionModel.trimmed())},
            {"speech_model", toStd(choice.speechModel.trimmed())}};
  // Without a new key the body has no "key" entry at all, which is different from sending an empty
  // one.
  if (choice.key) body["key"] = toStd(choice.key->trimmed());
  QCoro::Task<void> changing = changeAiService(std::move(body), QStringLiteral("KI-Dienst gespeichert."),
                                               QStringLiteral("Der KI-Dienst ließ sich nicht speichern."));
  co_await std::move(changing);
}

QCoro::Task<void> OfficeViewModel::switchOffAiService() {
  QCoro::Task<void> changing = changeAiService(Json{{"enabled", false}}, QStringLiteral("KI-Dienst ausgeschaltet."),
                                               QStringLiteral("Der KI-Dienst ließ sich nicht ausschalten."));
  co_await std::move(changing);
}

QCoro::Task<void> OfficeViewModel::testAiService() {
  if (!isCurrentUserAdmin()) co_return;
  // The test changes no state: its result is only a toast, so nothing is reloaded afterwards.
  QPointer<OfficeViewModel> self(this);
  std::exception_ptr failure;
  Json answer;
  try {
    QCoro::Task<Json> testing = hooks_.callFunction(QStringLiteral("test_ai_service"), Json::object());
    answer = co_await std::move(testing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || isDisposed()) co_return;
  if (failure) {
    toast().showError(page(), refusalText(failure, QStringLiteral("Der KI-Dienst antwortet nicht.")), failure);
    co_return;
  }
  // The model name is optional in the answer; without it the toast uses the shorter wording.
  const QString model = textOf(answer, "model");
  toast().showInfo(page(), model.isEmpty() ? QStringLiteral("Der KI-Dienst antwortet.")
                                           : QStringLiteral("Der KI-Dienst antwortet (Modell %1).").arg(model));
}

}  // namespace tolvane::practice
