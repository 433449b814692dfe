#pragma once
// Confirming or declining a patient's online booking request (an
// appointment in status "requested"): the checks before, the conditional
// write, and the answer e-mail the backend prepares and holds for release
// afterwards, with the one toast that reports both. The calendar and the
// booking requests page start decisions here; each keeps its own set of
// appointments whose decision runs.
//
// UI thread only.

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/Appointment.h"
#include "model/FeatureEnums.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace tolvane {

class ServiceLocator;

namespace ui {
class ToastService;
}

namespace booking {

inline constexpr const char* kBookingDecisionMailFunction = "prepare_booking_decision_email";
inline constexpr const char* kPastRequestText =
    "Der angefragte Termin liegt in der Vergangenheit und kann nicht mehr bestätigt werden. Bitte lehne die Anfrage ab.";
inline constexpr const char* kRequestAlreadyHandledText = "Die Terminanfrage wurde inzwischen schon bearbeitet.";
inline constexpr const char* kConfirmFailedText =
    "Termin konnte nicht bestätigt werden. Die Anfrage wurde inzwischen bearbeitet oder der Zeitraum ist belegt.";
inline constexpr const char* kDeclineFailedText =
    "Terminanfrage konnte nicht abgelehnt werden. Sie wurde inzwischen womöglich schon bearbeitet.";

// "Termin bestätigt." or "Terminanfrage abgelehnt.", then what became of
// the answer e-mail.
QString bookingDecisionToastText(bool confirm, RequestDecisionMailOutcome outcome);

// The reply of the answer-mail function: a text is read as JSON first;
// `ok` true and `held` true → prepared; the skip reasons "nothing_decided"
// and "no_requests" → nothingToReport; any other (or none) → skipped;
// everything else → failed.
RequestDecisionMailOutcome parseBookingDecisionMailAnswer(const Json& answer);

// The appointment's start lies before `now`.
bool isBookingRequestInPast(const Appointment& appointment, const DateTime& now);

// {"status": "planned"} or {"status": "canceledByOffice", "status_reason": ""}.
Json bookingDecisionFields(bool confirm);

// What a decision reaches: the services of the locator (repository,
// backend, toasts), the clock, the two questions and the time limit of the
// answer e-mail. `from` fills the real ones; tests replace single pieces.
struct BookingDecisionServices {
  ServiceLocator* locator = nullptr;
  std::function<DateTime()> now;
  // The open co-payment check before a confirmation (true: go on).
  std::function<QCoro::Task<bool>(QPointer<QWidget>, Appointment)> checkCoPayments;
  // "Terminanfrage ablehnen?" (true only for "Ablehnen").
  std::function<QCoro::Task<bool>(QPointer<QWidget>)> confirmDecline;
  // Where a toast goes once the deciding screen is gone.
  std::function<QPointer<QWidget>()> rootContext;
  std::chrono::milliseconds mailTimeLimit{20000};

  static BookingDecisionServices from(ServiceLocator& locator);
  ui::ToastService* toasts() const;
};

// The ids whose decision runs on one screen. The calendar's set is the
// page's busy set; the requests page keeps its own.
struct DecisionBusySet {
  std::function<bool(qint64)> contains;
  std::function<void(qint64)> add;
  std::function<void(qint64)> remove;
};

// Where the decision was started: the calendar (and the hints beside it)
// tests the status first and asks before a decline; the requests page
// checks the past first and has asked before a decline already.
enum class DecisionPlace { calendar, requestsPage };

// The whole decision on `appointment` (see the file comment). Ends when the
// decision is made or refused; the answer e-mail runs on afterwards. An
// unexpected error of the re-read is passed on after the busy mark is gone.
QCoro::Task<void> decideBookingRequest(BookingDecisionServices services, DecisionPlace place, DecisionBusySet busy,
                                       QPointer<QWidget> context, Appointment appointment, bool confirm);

// "Termin bestätigen" through the co-payment check; true at once without a
// mounted context.
QCoro::Task<bool> checkCoPaymentsBeforeConfirm(ServiceLocator& locator, QPointer<QWidget> context,
                                               Appointment appointment);
// The dialog "Terminanfrage ablehnen?".
QCoro::Task<bool> declineBookingRequestDialog(QPointer<QWidget> context);

// The stored appointment when it still is an open request (not deleted,
// status "requested"), from the local table.
QCoro::Task<std::optional<Appointment>> findOpenBookingRequest(ServiceLocator& locator, qint64 appointmentId);

// The conditional write: only while the stored status is still
// "requested". True when the backend changed the row (a miss or a refusal,
// such as an overlap, gives false).
QCoro::Task<bool> setBookingRequestStatus(ServiceLocator& locator, qint64 appointmentId, bool confirm);

// Asks the backend for the patient's answer e-mail and shows the decision
// toast (in `context`, or the root context once it is gone); never fails.
QCoro::Task<void> prepareBookingDecisionMail(BookingDecisionServices services, bool confirm, QPointer<QWidget> context,
                                             qint64 patientId);
// One preparation per patient at a time, in the order of the decisions;
// different patients side by side.
QCoro::Task<RequestDecisionMailOutcome> queueBookingDecisionMail(BookingDecisionServices services, qint64 patientId);
// One call within the time limit; any error, the limit included, is
// logged and gives `failed`.
QCoro::Task<RequestDecisionMailOutcome> requestBookingDecisionMail(BookingDecisionServices services,
                                                                    qint64 patientId);
// Whether a preparation for the patient is running or queued.
bool bookingDecisionMailPending(qint64 patientId);

}  // namespace booking
}  // namespace tolvane
