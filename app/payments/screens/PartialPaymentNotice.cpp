/*
 * Turns a short payment into one backend request and exactly one visible reaction to its answer.
 * notifyPartialPayment sends the request through the ports and hands the JSON, or nothing after a
 * failure, to partialNoticeAnswer, which picks either a held mail's id or a toast. A held mail is
 * opened if an opener takes it; otherwise a toast tells where it waits. PartialNoticePorts::from
 * ties the three ports to the app's services, so the decision and the flow themselves never touch
 * the locator.
 */
#include "payments/screens/PartialPaymentNotice.h"

#include "core/ErrorText.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "model/FeatureEnums.h"
#include "shell/ProcessState.h"
#include "ui/feedback/Toast.h"

#include <cmath>

namespace tolvane::payments {

namespace {

// Takes an id written as a JSON integer or as a numeric string: 42 and "42" both give 42. Zero,
// negatives, "4x" and floating-point numbers such as 42.0 give none.
std::optional<qint64> positiveId(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_integer() && it->get<qint64>() > 0) return it->get<qint64>();
  if (it->is_string()) {
    bool ok = false;
    const qint64 n = fromStd(it->get<std::string>()).toLongLong(&ok);
    if (ok && n > 0) return n;
  }
  return std::nullopt;
}

// A plain coroutine: the lambda that hands it out captures, the coroutine
// takes its values as parameters.
QCoro::Task<Json> invokeJson(QPointer<BackendClient> client, QString name, Json body) {
  const FunctionResponse response = co_await invokeEdgeFunction(client, std::move(name), std::move(body));
  co_return response.data.json;
}

const QString kNotPrepared = QStringLiteral("Benachrichtigung konnte nicht vorbereitet werden.");

}  // namespace

// Rounding matters because the product can land just below the whole cent: 0.29 * 100.0 is
// 28.999…, which a bare cast would cut to 28 while llround gives 29.
qint64 missingCentsOf(double missingEuros) { return qint64(std::llround(missingEuros * 100.0)); }

// The checks run from the strongest outcome to the weakest: a held mail wins over a sent count,
// that over an `ok` with a reason, and whatever fits none of them is the error.
PartialNoticeAnswer partialNoticeAnswer(const std::optional<Json>& answer) {
  if (!answer || !answer->is_object()) return {std::nullopt, QStringLiteral("error"), kNotPrepared};
  const Json& a = *answer;
  std::optional<qint64> held = positiveId(a, "sent_email_id");
  if (!held) {
    // Only the first id of the list is tried, and here a numeric string does not count, unlike in
    // `sent_email_id`.
    const auto ids = a.find("held_sent_email_ids");
    if (ids != a.end() && ids->is_array() && !ids->empty() && (*ids)[0].is_number_integer() && (*ids)[0].get<qint64>() > 0)
      held = (*ids)[0].get<qint64>();
  }
  if (held) return {held, QString(), QString()};
  const auto sent = a.find("sent");
  // `sent` is read as a count: 0 or a boolean true falls through to the `ok` branch.
  if (sent != a.end() && sent->is_number_integer() && sent->get<qint64>() > 0)
    return {std::nullopt, QStringLiteral("info"), QStringLiteral("Patient wurde über offenen Betrag benachrichtigt.")};
  const auto ok = a.find("ok");
  if (ok != a.end() && ok->is_boolean() && ok->get<bool>()) {
    const auto reasonIt = a.find("reason");
    const QString reason = reasonIt != a.end() && reasonIt->is_string() ? fromStd(reasonIt->get<std::string>()) : QString();
    // A substring match, so the code may stand inside a longer reason. If both codes appear, the
    // postal one decides the text.
    if (reason.contains(QLatin1String("postal_dispatch")))
      return {std::nullopt, QStringLiteral("denied"),
              QStringLiteral("Der Patient bekommt Post statt E-Mail — keine E-Mail vorbereitet.")};
    if (reason.contains(QLatin1String("patient_has_no_email")))
      return {std::nullopt, QStringLiteral("denied"), QStringLiteral("Der Patient hat keine E-Mail-Adresse.")};
    return {std::nullopt, QStringLiteral("denied"), QStringLiteral("Keine Benachrichtigung vorbereitet.")};
  }
  return {std::nullopt, QStringLiteral("error"), kNotPrepared};
}

PartialNoticePorts PartialNoticePorts::from(ServiceLocator& locator) {
  PartialNoticePorts p;
  // The lambda holds a QPointer rather than the service's own pointer, so it does not keep the
  // client alive and reads null once the client is destroyed.
  QPointer<BackendClient> client(locator.isRegistered<BackendClient>() ? locator.get<BackendClient>().get() : nullptr);
  p.invoke = [client](QString name, Json body) { return invokeJson(client, std::move(name), std::move(body)); };
  p.openHeldMail = [](QPointer<QWidget> context, qint64 id) {
    const shell::HeldMailOpener& opener = shell::heldMailOpener();
    // Returning false leads notifyPartialPayment to the toast that names where the mail waits.
    if (!opener) return false;
    opener(context.data(), id, PendingMailMode::review);
    return true;
  };
  // Unlike the client, the toast service is shared into the lambda and lives at least as long as
  // the port.
  std::shared_ptr<ui::ToastService> toasts =
      locator.isRegistered<ui::ToastService>() ? locator.get<ui::ToastService>() : nullptr;
  p.toast = [toasts](QPointer<QWidget> context, QString kind, QString text) {
    if (!toasts) return;
    if (kind == QLatin1String("info"))
      toasts->showInfo(context, text);
    else if (kind == QLatin1String("denied"))
      toasts->showPermissionDenied(context, text);
    else
      toasts->showError(context, text);
  };
  return p;
}

QCoro::Task<void> notifyPartialPayment(PartialNoticePorts ports, QPointer<QWidget> context, qint64 invoiceId,
                                       qint64 missingCents) {
  // A payment that covers the invoice or exceeds it gives zero or negative missing cents and ends
  // here without a request.
  if (!ports.invoke || missingCents <= 0) co_return;
  std::optional<Json> answer;
  try {
    // Body and task named: GCC 12 mishandles temporaries in a co_await.
    Json body = Json::object();
    body["invoice_id"] = invoiceId;
    body["missing_cents"] = missingCents;
    body["hold"] = true;
    auto calling = ports.invoke(QStringLiteral("send_partial_payment_notice"), std::move(body));
    answer = co_await std::move(calling);
  } catch (...) {
    log(QStringLiteral("❌ notifyPartialPayment failed: ") + errorText(std::current_exception()));
    answer.reset();
  }
  // The widget may have been destroyed while the call was pending. The backend has had the request
  // by then; only the reaction is dropped.
  if (!context) co_return;
  const PartialNoticeAnswer shown = partialNoticeAnswer(answer);
  // Without an opener port, or when it returns false, control goes on to the next branch with the
  // id still set.
  if (shown.heldMailId && ports.openHeldMail && ports.openHeldMail(context, *shown.heldMailId)) co_return;
  if (shown.heldMailId) {
    // Nothing opens the review here: say where the notice waits.
    if (ports.toast)
      ports.toast(context, QStringLiteral("info"),
                  QStringLiteral("Die Benachrichtigung wartet unter Nachrichten › Freigabe."));
    co_return;
  }
  if (ports.toast) ports.toast(context, shown.toastKind, shown.toastText);
}

}  // namespace tolvane::payments
