/*
 * Carries a decision on a booking request from the click to the toast. decideBookingRequest runs
 * the checks and questions, marks the appointment busy, reads the stored row again and writes on
 * the condition that it is still requested. After a successful write it launches
 * prepareBookingDecisionMail and ends without waiting for it. That part queues per patient through
 * the process-wide mailChain, calls the backend within a time limit and turns the outcome into one
 * toast. A failed mail changes the toast, not the stored decision.
 */
#include "booking/requests/BookingRequestDecisions.h"

#include "core/ErrorText.h"
#include "appointments/SpacingRules.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "data/repositories/EntityRepository.h"
#include "model/DomainRules.h"
#include "mails/AppointmentMails.h"
#include "booking/CalendarBooking.h"
#include "shell/routing/Navigator.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"

#include <QHash>

#include <memory>

namespace tolvane::booking {

namespace {

constexpr std::chrono::milliseconds kRequestReadLimit{5000};
// A queued preparation waits for the one before it, which ends within its
// own time limit; this only keeps a lost one from holding the queue.
constexpr std::chrono::milliseconds kQueueWaitLimit{120000};

// The preparations per patient: the completion of the last one started.
struct MailChainEntry {
  // The latest value is replayed, so a waiter that subscribes after finish() still gets its answer
  // and does not sit out the queue limit.
  StreamController<bool> done{Replay::Latest};
  bool finished = false;
  void finish() {
    if (finished) return;
    finished = true;
    done.add(true);
  }
};

// The map and the running coroutine share ownership of an entry, and a queued follower holds its
// own copy. Replacing or removing the map's entry therefore leaves the others' pointers valid.
QHash<qint64, std::shared_ptr<MailChainEntry>>& mailChain() {
  static QHash<qint64, std::shared_ptr<MailChainEntry>> chain;
  return chain;
}

// One call of the answer-mail function, which the time limit may give up
// on while it still runs.
struct MailCall {
  StreamController<bool> done{Replay::Latest};
  Json answer;
  std::exception_ptr error;
  bool failed = false;
};

// Every exception is stored in the call, so the launched task itself ends normally. `done` is
// signalled last on both paths: whoever sees it finds answer, error and failed already settled.
// The shared call keeps these fields alive after the waiting side has given up.
QCoro::Task<void> runMailCall(QPointer<BackendClient> client, qint64 patientId, std::shared_ptr<MailCall> call) {
  try {
    QCoro::Task<FunctionResponse> calling = invokeEdgeFunction(
        client, QString::fromLatin1(kBookingDecisionMailFunction), Json{{"patient_id", patientId}});
    const FunctionResponse response = co_await std::move(calling);
    switch (response.data.kind) {
      case FunctionData::Kind::Json: call->answer = response.data.json; break;
      // Wrapped as a JSON string here; parseBookingDecisionMailAnswer decodes the text inside it.
      case FunctionData::Kind::Text: call->answer = Json(response.data.text.toStdString()); break;
      // A null value is no object, so the parser turns a binary reply into `failed`.
      case FunctionData::Kind::Bytes: call->answer = Json(); break;
    }
  } catch (...) {
    call->failed = true;
    call->error = std::current_exception();
  }
  call->done.add(true);
}

ui::ToastService* toastsOf(ServiceLocator* locator) {
  if (locator && locator->isRegistered<ui::ToastService>()) return locator->get<ui::ToastService>().get();
  return ui::toastServiceOrNull();
}

QCoro::Task<bool> defaultCoPaymentCheck(ServiceLocator* locator, QPointer<QWidget> context, Appointment appointment) {
  if (!locator) co_return true;
  QCoro::Task<bool> checking = checkCoPaymentsBeforeConfirm(*locator, context, std::move(appointment));
  co_return co_await std::move(checking);
}

DateTime nowOf(const BookingDecisionServices& services) { return services.now ? services.now() : DateTime::now(); }

}  // namespace

// The first sentence states the decision whatever became of the mail: a confirmation with outcome
// failed still begins with "Termin bestätigt.". For skipped it stands alone.
QString bookingDecisionToastText(bool confirm, RequestDecisionMailOutcome outcome) {
  QString text = confirm ? QStringLiteral("Termin bestätigt.") : QStringLiteral("Terminanfrage abgelehnt.");
  switch (outcome) {
    case RequestDecisionMailOutcome::prepared:
      text += QStringLiteral(" Die Antwort an den Patienten liegt unter Nachrichten › Freigabe bereit.");
      break;
    case RequestDecisionMailOutcome::skipped: break;
    case RequestDecisionMailOutcome::nothingToReport:
      text += QStringLiteral(" Dazu geht keine E-Mail an den Patienten.");
      break;
    case RequestDecisionMailOutcome::failed:
      text += QStringLiteral(" Die Antwort an den Patienten konnte nicht vorbereitet werden.");
      break;
  }
  return text;
}

RequestDecisionMailOutcome parseBookingDecisionMailAnswer(const Json& answer) {
  using O = RequestDecisionMailOutcome;
  Json data = answer;
  if (answer.is_string()) {
    const auto decoded = parseJsonText(QString::fromStdString(answer.get<std::string>()));
    if (!decoded) return O::failed;
    data = *decoded;
  }
  if (!data.is_object()) return O::failed;
  const auto ok = data.find("ok");
  // Only a real boolean counts: the text "true" or the number 1 gives failed. The type is tested
  // before get<bool>(), which throws on another type.
  if (ok == data.end() || !ok->is_boolean() || !ok->get<bool>()) return O::failed;
  const auto held = data.find("held");
  // Tested before the skip reason, so a reply with both `held` true and a `skipped` text gives
  // prepared.
  if (held != data.end() && held->is_boolean() && held->get<bool>()) return O::prepared;
  QString reason;
  // Strings are taken as they are because dump() would keep their quotes and "no_requests" would
  // no longer match below. Other types are dumped for the log: the number 5 becomes "5" and ends
  // as skipped. Without a reason the text stays empty, which is skipped too.
  if (const auto skipped = data.find("skipped"); skipped != data.end() && !skipped->is_null())
    reason = skipped->is_string() ? QString::fromStdString(skipped->get<std::string>())
                                  : QString::fromStdString(skipped->dump());
  log(QStringLiteral("ℹ️ prepare_booking_decision_email skipped: ") + reason);
  if (reason == QLatin1String("nothing_decided") || reason == QLatin1String("no_requests")) return O::nothingToReport;
  return O::skipped;
}

// The comparison is strict: a request for 10:00 can still be confirmed at exactly 10:00, and a
// moment later it is past.
bool isBookingRequestInPast(const Appointment& appointment, const DateTime& now) {
  return appointment.start.isBefore(now);
}

Json bookingDecisionFields(bool confirm) {
  if (confirm) return Json{{"status", "planned"}};
  return Json{{"status", "canceledByOffice"}, {"status_reason", ""}};
}

BookingDecisionServices BookingDecisionServices::from(ServiceLocator& locator) {
  BookingDecisionServices s;
  s.locator = &locator;
  s.now = [] { return DateTime::now(); };
  // The check below keeps this plain pointer, as does `s.locator`. The locator must outlive every
  // copy of the services, including the one a launched mail preparation carries on after the
  // decision has ended.
  ServiceLocator* l = &locator;
  s.checkCoPayments = [l](QPointer<QWidget> context, Appointment appointment) {
    return defaultCoPaymentCheck(l, std::move(context), std::move(appointment));
  };
  s.confirmDecline = [](QPointer<QWidget> context) { return declineBookingRequestDialog(std::move(context)); };
  s.rootContext = []() -> QPointer<QWidget> { return QPointer<QWidget>(shell::rootNavigator()); };
  return s;
}

ui::ToastService* BookingDecisionServices::toasts() const { return toastsOf(locator); }

QCoro::Task<bool> checkCoPaymentsBeforeConfirm(ServiceLocator& locator, QPointer<QWidget> context,
                                               Appointment appointment) {
  if (!context || !context->isVisible()) co_return true;
  BookingContext booking;
  booking.ui = context;
  booking.locator = &locator;
  booking.now = [] { return DateTime::now(); };
  // The route callback holds the widget weakly, so a route requested after the screen is gone is
  // dropped.
  QPointer<QWidget> from = context;
  booking.pushRoute = [from](const shell::RouteObject& route) {
    if (from) launch(shell::pushRouteFrom(from, route), from);
  };
  QSet<qint64> leaveOut;
  if (appointment.prescriptionId) leaveOut.insert(*appointment.prescriptionId);
  QCoro::Task<bool> checking =
      confirmOpenCoPayments(std::move(booking), appointment.patientId, leaveOut, QStringLiteral("Termin bestätigen"));
  co_return co_await std::move(checking);
}

QCoro::Task<bool> declineBookingRequestDialog(QPointer<QWidget> context) {
  if (!context) co_return false;
  ui::AppDialogParams params;
  params.kind = DialogAlertKind::message;
  params.title = QStringLiteral("Terminanfrage ablehnen?");
  params.message = QStringLiteral("Möchtest du die Anfrage wirklich ablehnen?");
  params.confirmLabel = QStringLiteral("Ablehnen");
  params.cancelLabel = QStringLiteral("Abbrechen");
  QCoro::Task<std::optional<bool>> asking = ui::showAppDialog(context.data(), std::move(params));
  const std::optional<bool> answer = co_await std::move(asking);
  // A dialog closed without an answer gives an empty optional, which compares unequal to true and
  // so counts as not declining.
  co_return answer == true;
}

// Two levels of optional meet here: the outer one is empty when nothing arrived within the limit,
// the inner one when there is no such row. Both give the same empty result as a deleted or already
// decided appointment, so the caller reports all of them as already handled.
QCoro::Task<std::optional<Appointment>> findOpenBookingRequest(ServiceLocator& locator, qint64 appointmentId) {
  if (!locator.isRegistered<EntityRepository>()) co_return std::nullopt;
  QCoro::Task<std::optional<std::optional<Appointment>>> reading = shell::firstValue(
      locator.get<EntityRepository>()->watchEntityById<Appointment>(appointmentId), kRequestReadLimit);
  const std::optional<std::optional<Appointment>> row = co_await std::move(reading);
  if (!row || !*row) co_return std::nullopt;
  const Appointment& a = **row;
  if (a.deleted || appointmentStatusFromName(a) != AppointmentStatus::requested) co_return std::nullopt;
  co_return a;
}

namespace {

// The write and, for a refusal that names an overlap, its text.
struct StatusWrite {
  bool changed = false;
  std::optional<QString> overlap;
};

QCoro::Task<StatusWrite> writeBookingRequestStatus(ServiceLocator& locator, qint64 appointmentId, bool confirm) {
  if (!locator.isRegistered<EntityRepository>()) co_return StatusWrite{};
  // The last argument is the condition of the write. It closes the gap between the re-read and the
  // write, in which another device may have decided the same request.
  QCoro::Task<EntityRepository::FieldsUpdate> writing =
      locator.get<EntityRepository>()->updateFieldsWithRefusal<Appointment>(
          appointmentId, bookingDecisionFields(confirm), Json{{"status", "requested"}});
  const EntityRepository::FieldsUpdate done = co_await std::move(writing);
  StatusWrite out{done.changed, std::nullopt};
  if (done.refusal) {
    try {
      // An exception_ptr can only be inspected by throwing it again. The refusal ends here as
      // data: `changed` keeps the write's own result, and `overlap` is filled when mapOverlapError
      // recognises the error.
      std::rethrow_exception(done.refusal);
    } catch (const std::exception& e) {
      out.overlap = mapOverlapError(e);
    } catch (...) {
      // Not a std::exception: no overlap to read; the write's result says what happened.
    }
  }
  co_return out;
}

}  // namespace

QCoro::Task<bool> setBookingRequestStatus(ServiceLocator& locator, qint64 appointmentId, bool confirm) {
  QCoro::Task<StatusWrite> writing = writeBookingRequestStatus(locator, appointmentId, confirm);
  const StatusWrite done = co_await std::move(writing);
  co_return done.changed;
}

QCoro::Task<RequestDecisionMailOutcome> requestBookingDecisionMail(BookingDecisionServices services,
                                                                    qint64 patientId) {
  QPointer<BackendClient> client;
  if (services.locator && services.locator->isRegistered<BackendClient>())
    client = services.locator->get<BackendClient>().get();
  // Shared with the launched call, because that call may still write its result after this
  // coroutine has returned on the time limit.
  auto call = std::make_shared<MailCall>();
  launch(runMailCall(client, patientId, call), nullptr);  // may outlive the time limit; its result is then dropped
  QCoro::Task<std::optional<bool>> waiting = shell::firstValue(call->done.stream(), services.mailTimeLimit);
  const std::optional<bool> ended = co_await std::move(waiting);
  if (!ended) {
    // Dividing by a double keeps fractions: 20000 ms is logged as 20 s and 1500 ms as 1.5 s.
    log(QStringLiteral("⚠️ prepare_booking_decision_email: keine Antwort nach %1 s")
            .arg(services.mailTimeLimit.count() / 1000.0));
    co_return RequestDecisionMailOutcome::failed;
  }
  if (call->failed) {
    log(QStringLiteral("⚠️ prepare_booking_decision_email: ") + errorText(call->error));
    co_return RequestDecisionMailOutcome::failed;
  }
  co_return parseBookingDecisionMailAnswer(call->answer);
}

bool bookingDecisionMailPending(qint64 patientId) { return mailChain().contains(patientId); }

QCoro::Task<RequestDecisionMailOutcome> queueBookingDecisionMail(BookingDecisionServices services, qint64 patientId) {
  // Reading the predecessor and inserting the own entry happen before the first co_await, so no
  // other call on the UI thread can slip in between. With decisions A, B and C for one patient, B
  // waits for A and C waits for B, which keeps their order.
  std::shared_ptr<MailChainEntry> previous = mailChain().value(patientId);
  auto entry = std::make_shared<MailChainEntry>();
  mailChain().insert(patientId, entry);
  if (previous && !previous->finished) {
    // The result is ignored on purpose: whether the predecessor finished or the wait ran out, this
    // preparation goes ahead.
    QCoro::Task<std::optional<bool>> waiting = shell::firstValue(previous->done.stream(), kQueueWaitLimit);
    (void)co_await std::move(waiting);
  }
  // Starts as failed, so an exception on the way leaves the right outcome.
  RequestDecisionMailOutcome outcome = RequestDecisionMailOutcome::failed;
  try {
    QCoro::Task<RequestDecisionMailOutcome> requesting = requestBookingDecisionMail(services, patientId);
    outcome = co_await std::move(requesting);
  } catch (...) {
    log(QStringLiteral("⚠️ prepare_booking_decision_email: ") + errorText(std::current_exception()));
  }
  // Reached after an error as well, since the catch above swallows it. Without this call a queued
  // follower would wait for the whole queue limit.
  entry->finish();
  // A later decision for the patient may have queued behind this one.
  if (mailChain().value(patientId) == entry) mailChain().remove(patientId);
  co_return outcome;
}

QCoro::Task<void> prepareBookingDecisionMail(BookingDecisionServices services, bool confirm, QPointer<QWidget> context,
                                             qint64 patientId) {
  QCoro::Task<RequestDecisionMailOutcome> queued = queueBookingDecisionMail(services, patientId);
  const RequestDecisionMailOutcome outcome = co_await std::move(queued);
  const QString text = bookingDecisionToastText(confirm, outcome);
  QPointer<QWidget> where = context;
  // Tested only now because the user may have left the screen while the mail was queued or
  // running.
  if (!where || !where->isVisible()) where = services.rootContext ? services.rootContext() : QPointer<QWidget>();
  ui::ToastService* toasts = services.toasts();
  if (!toasts) co_return;
  // Raised for prepared alone: with the other outcomes no answer waits for release.
  if (outcome == RequestDecisionMailOutcome::prepared) mailApprovalAttention().emit(true);
  if (outcome == RequestDecisionMailOutcome::failed) toasts->showError(where, text);
  else toasts->showInfo(where, text);
}

QCoro::Task<void> decideBookingRequest(BookingDecisionServices services, DecisionPlace place, DecisionBusySet busy,
                                       QPointer<QWidget> context, Appointment appointment, bool confirm) {
  if (!appointment.id || !services.locator) co_return;
  const qint64 id = *appointment.id;
  ui::ToastService* toasts = services.toasts();
  // Capturing by reference holds across the co_awaits, because the lambda, `toasts` and the
  // `context` parameter all live in the same coroutine frame.
  const auto pastRefusal = [&] {
    if (toasts) toasts->showPermissionDenied(context, QString::fromUtf8(kPastRequestText));
  };
  // The requests page does not test the status at this point; a request decided meanwhile is
  // caught by the re-read below. The calendar drops such an appointment silently, before any
  // question or toast.
  if (place == DecisionPlace::requestsPage) {
    if (confirm && isBookingRequestInPast(appointment, nowOf(services))) {
      pastRefusal();
      co_return;
    }
  } else if (appointmentStatusFromName(appointment) != AppointmentStatus::requested) {
    co_return;
  }
  if (busy.contains && busy.contains(id)) co_return;
  if (place == DecisionPlace::calendar && confirm && isBookingRequestInPast(appointment, nowOf(services))) {
    pastRefusal();
    co_return;
  }
  if (confirm) {
    // A missing co-payment check means go on, whereas a missing decline question or a vanished
    // context ends a calendar decline: nothing is declined there without a yes.
    if (services.checkCoPayments) {
      QCoro::Task<bool> checking = services.checkCoPayments(context, appointment);
      if (!(co_await std::move(checking))) co_return;
    }
  } else if (place == DecisionPlace::calendar) {
    if (!context || !services.confirmDecline) co_return;
    QCoro::Task<bool> asking = services.confirmDecline(context);
    if (!(co_await std::move(asking))) co_return;
  }
  // Asked twice while the question was open: only one goes on.
  if (busy.contains && busy.contains(id)) co_return;

  // No co_await lies between the last busy test and this line, so two decisions on one appointment
  // cannot both pass. The mark is not set while a question is open, hence the second test after
  // it.
  if (busy.add) busy.add(id);
  std::exception_ptr failure;
  try {
    // The passed appointment may be outdated after the questions, so from here on the stored row
    // counts, for its start as well as its patient.
    QCoro::Task<std::optional<Appointment>> reading = findOpenBookingRequest(*services.locator, id);
    const std::optional<Appointment> fresh = co_await std::move(reading);
    if (!fresh) {
      if (toasts) toasts->showInfo(context, QString::fromUtf8(kRequestAlreadyHandledText));
    } else if (confirm && isBookingRequestInPast(*fresh, nowOf(services))) {
      // The clock is read again too: a request for 10:00 that passed the first test at 09:58 is
      // refused here when the question was answered at 10:01.
      pastRefusal();
    } else {
      QCoro::Task<StatusWrite> writing = writeBookingRequestStatus(*services.locator, id, confirm);
      const StatusWrite written = co_await std::move(writing);
      if (!written.changed) {
        // The overlap refusal names what is in the way; any other miss
        // keeps the text that names both causes.
        const QString text = confirm ? written.overlap.value_or(QString::fromUtf8(kConfirmFailedText))
                                     : QString::fromUtf8(kDeclineFailedText);
        if (toasts) toasts->showError(context, text);
      } else {
        // Not awaited, so the busy mark goes while the mail may still be in preparation. The null
        // owner keeps it from being tied to the deciding screen, and the queue orders it behind
        // earlier mails for this patient.
        launch(prepareBookingDecisionMail(services, confirm, context, fresh->patientId), nullptr);
      }
    }
  } catch (...) {
    // Held back so that the busy mark is removed on the error path as well; otherwise this
    // appointment could not be decided again on that screen.
    failure = std::current_exception();
  }
  if (busy.remove) busy.remove(id);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tolvane::booking
