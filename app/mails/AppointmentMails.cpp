/*
 * Asks the backend's edge functions to prepare appointment e-mails, turns the replies into
 * outcomes and leads the user to the held message or to the communication page. The overview
 * requests share one body, but their replies go through different readings, which judge the same
 * JSON by different rules. Change mails run as a call of their own, kept in a process-wide slot;
 * the functions that open them wait on that slot first and look for the message afterwards. A page
 * may close during such a wait, so widgets travel as QPointer and are checked again before use.
 */
#include "mails/AppointmentMails.h"

#include "core/JsonRead.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "db/TableDaos.h"
#include "model/FieldCipher.h"
#include "shell/ProcessState.h"
#include "shell/page/AreaLinks.h"
#include "shell/routing/Navigator.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/feedback/Toast.h"

#include <QStringList>

#include <algorithm>

#include <memory>
#include <utility>

namespace tolvane {

namespace {

// Null when no client is registered. The QPointer owns nothing and turns null once the client is
// destroyed, so holding it across an await does not keep the client alive.
QPointer<BackendClient> backendOf(ServiceLocator& locator) {
  if (!locator.isRegistered<BackendClient>()) return nullptr;
  return QPointer<BackendClient>(locator.get<BackendClient>().get());
}

// None for a body that is no object, an absent key or a value of another type. Comparing that none
// with a text gives false, so callers can test the result against a word without unpacking it.
std::optional<QString> textAt(const Json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  const auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// A key that is absent or null counts as none.
bool hasValue(const Json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && !it->is_null();
}

// Strict on the type: the number 1 or the text "true" does not count as true.
bool isTrue(const Json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

void openCommunication(QWidget* root) {
  if (!root) return;
  if (shell::Navigator* navigator = shell::navigatorOf(root))
    navigator->navigate(shell::MainScaffold({shell::CommunicationRoute()}));
}

// The communication page on its tab of the held appointment mails: the main
// scaffold keeps the page it built, which may stand on another tab.
void openChangeMailsTab(QWidget* root) {
  if (!root) return;
  // Stored before the navigation, so the wanted tab is already known when the communication page
  // comes up.
  shell::pendingAreaLink().setPendingAreaLink(QStringLiteral("nachrichten:terminaenderungen"));
  openCommunication(root);
}

// The latest change-mail call; `done` delivers once it ended.
struct ChangeMailCall {
  StreamController<bool> done{Replay::Latest};
  // Lets a caller see that the call has ended without subscribing to `done`.
  bool finished = false;
};

// One slot for the whole process, null until the first change-mail call. It is returned by
// reference because triggerAppointmentChangeEmails assigns to it.
std::shared_ptr<ChangeMailCall>& latestChangeMailCall() {
  static std::shared_ptr<ChangeMailCall> call;
  return call;
}

// Holds `call` by value, so the running coroutine keeps its record alive even after a newer call
// has taken the slot. Errors end in the log and do not leave the function, so a failed call
// reaches the last two lines as well and its waiters are released.
QCoro::Task<void> runChangeMailCall(QPointer<BackendClient> client, std::shared_ptr<ChangeMailCall> call) {
  try {
    QCoro::Task<FunctionResponse> calling =
        invokeEdgeFunction(client, QString::fromLatin1(kAppointmentChangeMailsFunction));
    (void)co_await std::move(calling);
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ send_appointment_change_emails: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    log(QStringLiteral("⚠️ send_appointment_change_emails: unbekannter Fehler"));
  }
  // Set before `done` delivers, so whoever wakes up on the stream already finds the call finished.
  call->finished = true;
  call->done.add(true);
}

}  // namespace

Json appointmentOverviewMailBody(qint64 patientId) { return Json{{"patient_id", patientId}, {"hold", true}}; }

// {"ok": true} with status 200 gives sent, and with "held": true added it gives held. If
// "skipped": "messaging_disabled" is there too, the result is messagingDisabled, whatever `held`
// says. With status 409 the same bodies are all failed.
AppointmentMailOutcome mapAppointmentMailReply(int status, const Json& body) {
  using O = AppointmentMailOutcome;
  if (status != 200 || !body.is_object() || !isTrue(body, "ok")) return O::failed;
  // Checked ahead of `skipped` and `held`, so a reply for the letter queue stays a letter task
  // even if it carries one of them.
  if (textAt(body, "channel") == QStringLiteral("letter")) return O::letterTask;
  if (!hasValue(body, "skipped")) return isTrue(body, "held") ? O::held : O::sent;
  // A `skipped` that is not a text still counts as skipped: it matches neither reason below and
  // ends in noContact.
  const std::optional<QString> skipped = textAt(body, "skipped");
  if (skipped == QStringLiteral("no_open_appointments")) return O::noOpenAppointments;
  if (skipped == QStringLiteral("messaging_disabled")) return O::messagingDisabled;
  return O::noContact;
}

// The id is read whatever the outcome is; showAppointmentMailOutcome looks at it for held alone.
AppointmentMailResult appointmentMailResultOf(int status, const Json& body) {
  return AppointmentMailResult{mapAppointmentMailReply(status, body), sentEmailIdFromResult(body)};
}

// `held` is not read here: {"ok": true} counts as held, while mapAppointmentMailReply calls the
// same body sent. A change to the reply's fields has to be checked against both readings.
BookingMailReply readBookingMailReply(const Json& body) {
  if (!body.is_object() || !isTrue(body, "ok")) return BookingMailReply::unexpected;
  if (hasValue(body, "skipped")) return BookingMailReply::notHeld;
  // A letter is no e-mail waiting for release.
  if (textAt(body, "channel") == QStringLiteral("letter")) return BookingMailReply::notHeld;
  return BookingMailReply::held;
}

// An object with `ok` and `skipped` gives "status 200, keys [ok, skipped]"; an array gives "status
// 200, array".
QString replyShapeText(int status, const Json& body) {
  QString shape;
  if (body.is_object()) {
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.append(QString::fromStdString(it.key()));
    shape = QStringLiteral("keys [") + keys.join(QStringLiteral(", ")) + QLatin1Char(']');
  } else {
    shape = QString::fromLatin1(body.type_name());
  }
  // The shape is filled in last, so a percent sign inside a key is not taken for a placeholder.
  return QStringLiteral("status %1, %2").arg(status).arg(shape);
}

void showAppointmentMailOutcome(ui::ToastService& toasts, QPointer<QWidget> context,
                                const AppointmentMailResult& result) {
  using O = AppointmentMailOutcome;
  switch (result.outcome) {
    case O::sent:
      toasts.showInfo(context, QStringLiteral("Termine per E-Mail gesendet."));
      return;
    case O::held:
      // A held message with its id opens for review and release, where the
      // messages area is there; else the toast says where it waits.
      if (const shell::HeldMailOpener& open = shell::heldMailOpener(); result.sentEmailId && open && context) {
        open(context.data(), *result.sentEmailId, PendingMailMode::review);
        return;
      }
      // Reached when the id, the opener or the widget is missing, so a held message is still
      // reported.
      toasts.showInfo(context, QString::fromUtf8(kHeldMailWaitingText));
      return;
    case O::letterTask:
      toasts.showInfo(context, QStringLiteral("Keine E-Mail-Adresse — die Terminübersicht liegt im Briefversand bereit."));
      return;
    // This outcome and the next two are answers of the backend, not failed calls; they use the
    // denial toast, and the error toast is left to failed.
    case O::noOpenAppointments:
      toasts.showPermissionDenied(context, QStringLiteral("Keine offenen Termine zum Senden."));
      return;
    case O::noContact:
      toasts.showPermissionDenied(context, QStringLiteral("Weder E-Mail-Adresse noch Anschrift hinterlegt."));
      return;
    case O::messagingDisabled:
      toasts.showPermissionDenied(context, QStringLiteral("Der Nachrichtenversand der Praxis ist deaktiviert."));
      return;
    case O::failed:
      toasts.showError(context, QStringLiteral("Termine konnten nicht gesendet werden."));
      return;
  }
}

// The same holder under a second name, so a value emitted here is seen by whoever watches the
// shell's one.
StateHolder<bool>& mailApprovalAttention() { return shell::heldMailsAttention(); }

namespace {

// One call of the overview function: the status and body of the answer
// (also of a refusal, whose body is judged like any other), or the error of
// a call that gave none.
struct NewAppointmentsMailCall {
  // Stays 0 when the call gave no answer; `error` is then set and has to be checked before the
  // other two fields.
  int status = 0;
  // Null until a JSON answer fills it; the readings take null as a body that is no object.
  Json body;
  std::exception_ptr error;
};

// Folds the three endings of a call (answer, refusal, error) into one value, so both callers can
// apply their own reading and their own error text.
QCoro::Task<NewAppointmentsMailCall> callNewAppointmentsMail(ServiceLocator& locator, qint64 patientId) {
  NewAppointmentsMailCall call;
  try {
    QCoro::Task<FunctionResponse> calling = invokeEdgeFunction(
        backendOf(locator), QString::fromLatin1(kNewAppointmentsMailFunction), appointmentOverviewMailBody(patientId));
    const FunctionResponse response = co_await std::move(calling);
    call.status = response.status;
    if (response.data.kind == FunctionData::Kind::Json) call.body = response.data.json;
  } catch (const FunctionException& e) {
    // A refusal arrives as an exception but has a status and perhaps a JSON body. It is stored
    // like an answer and leaves `error` empty, so no toast about a failed call follows.
    call.status = e.status();
    if (e.data().kind == FunctionData::Kind::Json) call.body = e.data().json;
  } catch (...) {
    call.error = std::current_exception();
  }
  co_return call;
}

// The failed call: logged, and told in `root` with `text`.
void reportMailNotPrepared(ServiceLocator& locator, QPointer<QWidget> root, std::exception_ptr error, const char* text) {
  QString reason;
  try {
    // Thrown again to reach its message by type. `error` must not be null here; both callers test
    // it first.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    reason = QString::fromUtf8(e.what());
  } catch (...) {
    reason = QStringLiteral("unbekannter Fehler");
  }
  log(QStringLiteral("❌ send_new_appointments_email failed: ") + reason);
  // The registered service comes first, the process-wide one is the fallback. The log line above
  // is written even when no toast can be shown.
  ui::ToastService* toasts =
      locator.isRegistered<ui::ToastService>() ? locator.get<ui::ToastService>().get() : ui::toastServiceOrNull();
  if (toasts && root) toasts->showError(root, QString::fromUtf8(text), error);
}

// Shares `pending` with the caller of startNewAppointmentsEmail, so the result has a place to go
// even if that caller has dropped it. The locator is held by reference and must outlive the call.
QCoro::Task<void> runNewAppointmentsEmail(ServiceLocator& locator, QPointer<QWidget> root, qint64 patientId,
                                          std::shared_ptr<PendingNewAppointmentsMail> pending) {
  QCoro::Task<std::optional<qint64>> sending = sendNewAppointmentsEmail(locator, root, patientId);
  pending->sentEmailId = co_await std::move(sending);
  // Id and flag are set before the callback runs, so code reached from it finds a complete result.
  pending->finished = true;
  // The callback is taken out before it is called: it runs at most once, and the object it
  // captured is not kept in `pending` afterwards.
  if (auto then = std::exchange(pending->whenFinished, nullptr)) then(pending->sentEmailId);
}

}  // namespace

QCoro::Task<bool> requestHeldNewAppointmentsMail(ServiceLocator& locator, QPointer<QWidget> root, qint64 patientId) {
  QCoro::Task<NewAppointmentsMailCall> calling = callNewAppointmentsMail(locator, patientId);
  const NewAppointmentsMailCall call = co_await std::move(calling);
  if (call.error) {
    reportMailNotPrepared(locator, root, call.error, kMailNotPreparedText);
    co_return false;
  }
  // Judged by the body alone: a refusal carries no `ok` true.
  switch (readBookingMailReply(call.body)) {
    case BookingMailReply::held:
      // Raised for a held e-mail alone; the other results leave the mark as it was instead of
      // clearing it.
      mailApprovalAttention().emit(true);
      co_return true;
    case BookingMailReply::notHeld:
      co_return false;
    case BookingMailReply::unexpected:
      log(QStringLiteral("⚠️ send_new_appointments_email returned unexpected payload: ") +
          replyShapeText(call.status, call.body));
      co_return false;
  }
  co_return false;
}

// Shares the call with requestHeldNewAppointmentsMail but not the reading: an `ok` reply that was
// skipped is not logged as unexpected, it simply yields whatever id the body holds.
QCoro::Task<std::optional<qint64>> sendNewAppointmentsEmail(ServiceLocator& locator, QPointer<QWidget> root,
                                                            qint64 patientId) {
  QCoro::Task<NewAppointmentsMailCall> calling = callNewAppointmentsMail(locator, patientId);
  const NewAppointmentsMailCall call = co_await std::move(calling);
  if (call.error) {
    reportMailNotPrepared(locator, root, call.error, kSeriesMailNotPreparedText);
    co_return std::nullopt;
  }
  if (!call.body.is_object() || !isTrue(call.body, "ok")) {
    log(QStringLiteral("⚠️ send_new_appointments_email returned unexpected payload: ") +
        replyShapeText(call.status, call.body));
    co_return std::nullopt;
  }
  co_return sentEmailIdFromResult(call.body);
}

std::shared_ptr<PendingNewAppointmentsMail> startNewAppointmentsEmail(ServiceLocator& locator, QPointer<QWidget> root,
                                                                      qint64 patientId) {
  // Created before the launch, so the coroutine and the returned pointer refer to the same object
  // from the start.
  auto pending = std::make_shared<PendingNewAppointmentsMail>();
  launch(runNewAppointmentsEmail(locator, root, patientId, pending), nullptr);  // the finder may close meanwhile
  return pending;
}

void openHeldNewAppointmentsMail(std::shared_ptr<PendingNewAppointmentsMail> pending, QPointer<QWidget> root) {
  if (!pending) return;
  // The opener is looked up when the answer is there, not when the lambda is made, and `root` is
  // tested at that moment too, since the page may have closed in between.
  auto open = [root](std::optional<qint64> id) {
    if (id && root && shell::heldMailOpener()) shell::heldMailOpener()(root.data(), *id, PendingMailMode::newAppointments);
  };
  // With the answer already in, the callback would not be called any more, so the review opens at
  // once. Otherwise the lambda waits in the single slot and replaces one handed in earlier.
  if (pending->finished)
    open(pending->sentEmailId);
  else
    pending->whenFinished = std::move(open);
}

// Unlike the booking path, the status counts here, and errors reach the caller as an outcome
// instead of a toast.
QCoro::Task<AppointmentMailResult> sendAppointmentOverviewMail(ServiceLocator& locator, qint64 patientId) {
  try {
    QCoro::Task<FunctionResponse> calling = invokeEdgeFunction(
        backendOf(locator), QString::fromLatin1(kNewAppointmentsMailFunction), appointmentOverviewMailBody(patientId));
    const FunctionResponse response = co_await std::move(calling);
    const Json body = response.data.kind == FunctionData::Kind::Json ? response.data.json : Json();
    co_return appointmentMailResultOf(response.status, body);
  } catch (const FunctionException& e) {
    // A refusal goes through the same reading as an answer. Its status, for example 403, makes it
    // failed, and it is not logged here.
    co_return appointmentMailResultOf(e.status(), e.data().kind == FunctionData::Kind::Json ? e.data().json : Json());
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ send_new_appointments_email failed: ") + QString::fromUtf8(e.what()));
  }
  co_return AppointmentMailResult{};
}

QCoro::Task<void> openHeldBookingMail(ServiceLocator& locator, QPointer<QWidget> root, qint64 patientId,
                                      QString patientName) {
  std::optional<SentEmail> held;
  if (locator.isRegistered<db::SentEmailDao>())
    held = findHeldNewAppointmentsMail(locator.get<db::SentEmailDao>()->findHoldable(), patientId);
  if (!root) co_return;
  // The held message's review when the messages area is there and the
  // message is found; else the communication page, where it waits.
  (void)patientName;  // the review titles itself from the message
  // The id is tested as well, because the opener needs a row to open.
  if (held && held->id && shell::heldMailOpener()) {
    shell::heldMailOpener()(root.data(), *held->id, PendingMailMode::newAppointments);
    co_return;
  }
  openCommunication(root);
}

void triggerAppointmentChangeEmails(ServiceLocator& locator) {
  auto call = std::make_shared<ChangeMailCall>();
  // The slot is filled before the call starts, so a "Zur E-Mail" right after this waits for the
  // new call. If A is still running when B is triggered, B alone decides whether the latest call
  // is done.
  latestChangeMailCall() = call;
  launch(runChangeMailCall(backendOf(locator), call), nullptr);  // runs on; nobody waits for it here
}

bool latestAppointmentChangeMailsDone() {
  const auto& call = latestChangeMailCall();
  return !call || call->finished;
}

QCoro::Task<void> openAppointmentChangeMails(QPointer<QWidget> root, std::chrono::milliseconds wait) {
  // The local shared_ptr keeps this call alive if another trigger replaces the slot during the
  // wait; the wait stays with the call that was the latest at the start.
  if (std::shared_ptr<ChangeMailCall> call = latestChangeMailCall(); call && !call->finished) {
    // The result is dropped on purpose: whether the call ended or the time ran out, the page opens
    // next.
    QCoro::Task<std::optional<bool>> waiting = shell::firstValue(call->done.stream(), wait);
    (void)co_await std::move(waiting);
  }
  if (!root) co_return;
  openChangeMailsTab(root);
}

// For the appointments 7 and 9, a message from 10:00 naming 9 and 12 and one from 10:05 naming 7
// both match, and the later one wins. An empty list of appointments matches nothing.
std::optional<SentEmail> heldChangeMailOf(const QList<SentEmail>& emails, const QList<qint64>& appointmentIds) {
  std::optional<SentEmail> newest;
  for (const SentEmail& email : emails) {
    // Rows without an id are left out, which is why callers may read the id of the result without
    // testing it.
    if (email.deleted || !email.id || !email.isHeldAppointmentMail()) continue;
    const QList<qint64> named = email.appointmentIds();
    const bool names = std::any_of(appointmentIds.begin(), appointmentIds.end(),
                                   [&named](qint64 id) { return named.contains(id); });
    // Strictly later, so of two messages with the same time the one listed first stays.
    if (names && (!newest || email.createdAt.isAfter(newest->createdAt))) newest = email;
  }
  return newest;
}

QCoro::Task<void> openAppointmentChangeMails(ServiceLocator& locator, QPointer<QWidget> root, QList<qint64> appointmentIds,
                                             std::chrono::milliseconds wait) {
  if (std::shared_ptr<ChangeMailCall> call = latestChangeMailCall(); call && !call->finished) {
    QCoro::Task<std::optional<bool>> waiting = shell::firstValue(call->done.stream(), wait);
    (void)co_await std::move(waiting);
  }
  // Tested before the lookups, so a page closed during the wait costs no request.
  if (!root) co_return;
  std::optional<SentEmail> held;
  if (locator.isRegistered<db::SentEmailDao>())
    held = heldChangeMailOf(locator.get<db::SentEmailDao>()->findHoldable(), appointmentIds);
  // The row the call just wrote may not have reached the local table yet.
  if (!held && shell::heldMailOpener()) {
    // Asked only when an opener exists, since without one the result could not be shown anyway.
    if (QPointer<BackendClient> client = backendOf(locator)) {
      try {
        // Fetches the pending rows without naming the appointments; heldChangeMailOf does the
        // matching here, after each row has been decrypted.
        QCoro::Task<Json> reading =
            client->from(QStringLiteral("sent_email")).select().eq(QStringLiteral("status"), QStringLiteral("pending")).execute();
        const Json rows = co_await std::move(reading);
        QList<SentEmail> pending;
        if (rows.is_array())
          for (const Json& row : rows) pending << SentEmail::fromJson(FieldCipher::instance().decryptRow(QStringLiteral("sent_email"), row));
        held = heldChangeMailOf(pending, appointmentIds);
      } catch (const std::exception& e) {
        // A failed read is not shown to the user; `held` stays empty and the communication page
        // opens instead.
        log(QStringLiteral("⚠️ Zurückgehaltene Änderungs-Mail nicht gefunden: ") + QString::fromUtf8(e.what()));
      }
    }
  }
  // Tested a second time because the read above may have suspended the coroutine again.
  if (!root) co_return;
  if (held && shell::heldMailOpener()) {
    shell::heldMailOpener()(root.data(), *held->id, PendingMailMode::approval);
    co_return;
  }
  openChangeMailsTab(root);
}

// Takes the first match in list order, so the order of the list decides, not the creation time as
// in heldChangeMailOf.
std::optional<SentEmail> heldAppointmentMailOf(const QList<SentEmail>& emails, qint64 appointmentId) {
  for (const SentEmail& email : emails)
    if (email.id && !email.deleted && email.isHeldAppointmentMail() && email.appointmentIds().contains(appointmentId))
      return email;
  return std::nullopt;
}

void openHeldAppointmentEmail(ServiceLocator& locator, QWidget* root, std::optional<qint64> appointmentId) {
  if (!root) return;
  std::optional<SentEmail> held;
  // Without an appointment id there is nothing to match, and the communication page opens
  // directly.
  if (appointmentId && locator.isRegistered<db::SentEmailDao>())
    held = heldAppointmentMailOf(locator.get<db::SentEmailDao>()->findHoldable(), *appointmentId);
  if (held && shell::heldMailOpener()) {
    shell::heldMailOpener()(root, *held->id, PendingMailMode::approval);
    return;
  }
  openCommunication(root);
}

}  // namespace tolvane
