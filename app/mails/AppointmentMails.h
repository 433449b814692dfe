#pragma once
// Appointment e-mails: the application never writes them itself. It asks
// the backend to prepare the patient's overview of open appointments
// (`send_new_appointments_email`) or the e-mails about changed appointments
// (`send_appointment_change_emails`); the backend holds them until the
// practice releases them under Nachrichten › Freigabe. Here: the request,
// how a reply reads, the toasts of each outcome, the attention mark of the
// main navigation's communication entry and the "Zur E-Mail" actions.
//
// UI thread only.

#include "core/Json.h"
#include "core/StateHolder.h"
#include "model/Communication.h"
#include "model/FeatureEnums.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

class ServiceLocator;

namespace ui {
class ToastService;
}

struct AppointmentMailResult {
  AppointmentMailOutcome outcome = AppointmentMailOutcome::failed;
  std::optional<qint64> sentEmailId;
  bool operator==(const AppointmentMailResult&) const = default;
};

inline constexpr const char* kNewAppointmentsMailFunction = "send_new_appointments_email";
inline constexpr const char* kAppointmentChangeMailsFunction = "send_appointment_change_emails";
inline constexpr const char* kMailNotPreparedText = "Termin erstellt, aber die E-Mail konnte nicht vorbereitet werden.";
inline constexpr const char* kSeriesMailNotPreparedText =
    "Termine erstellt, aber die E-Mail konnte nicht vorbereitet werden.";
inline constexpr const char* kHeldMailWaitingText = "Die E-Mail liegt unter Nachrichten › Freigabe bereit.";
inline constexpr const char* kToMailAction = "Zur E-Mail";

// {"patient_id": id, "hold": true}, a new object per call.
Json appointmentOverviewMailBody(qint64 patientId);

// The overview path's reading: status 200 and `ok` true (a boolean) first;
// then "letter" as channel, a missing `skipped` (held or sent), and the
// reasons "no_open_appointments", "messaging_disabled" or any other (no
// contact).
AppointmentMailOutcome mapAppointmentMailReply(int status, const Json& body);
AppointmentMailResult appointmentMailResultOf(int status, const Json& body);

// The booking path's reading of a reply body (the status is not looked at):
// an e-mail waits for release when `ok` is true, nothing was skipped and the
// overview did not go to the letter queue. `unexpected` when the body is no
// object or `ok` is not true.
enum class BookingMailReply { held, notHeld, unexpected };
BookingMailReply readBookingMailReply(const Json& body);

// The status and the reply's keys for a log line, never its values (they
// may name the patient).
QString replyShapeText(int status, const Json& body);

// The toast of an outcome; a held message with its id opens for review
// instead, through the held-mail opener when one is registered.
void showAppointmentMailOutcome(ui::ToastService& toasts, QPointer<QWidget> context, const AppointmentMailResult& result);

// Raised when an appointment e-mail waits for release; the main
// navigation's communication entry shows a mark while it is set, the
// sign-out clears it. (The shell's process-wide holder.)
StateHolder<bool>& mailApprovalAttention();

// Asks for the held overview after a booking: true when an e-mail now
// waits for release (and then raises mailApprovalAttention). A failed call
// is logged and shown as an error toast in `root`; false.
QCoro::Task<bool> requestHeldNewAppointmentsMail(ServiceLocator& locator, QPointer<QWidget> root, qint64 patientId);

// The overview sent from a page: the reply read by the overview rules; a
// failed call is logged and gives `failed`.
QCoro::Task<AppointmentMailResult> sendAppointmentOverviewMail(ServiceLocator& locator, qint64 patientId);

// The held overview asked for after the finder created appointments: the
// id of the held e-mail once the backend answered (none when it held none
// or failed). Whoever wants the review hands `whenFinished` in.
struct PendingNewAppointmentsMail {
  bool finished = false;
  std::optional<qint64> sentEmailId;
  std::function<void(std::optional<qint64>)> whenFinished;
};

// The finder's reading of the overview's reply: the held e-mail's id when
// `ok` is true (`sent_email_id`, else the first of `held_sent_email_ids`);
// `skipped` is not read and mailApprovalAttention stays as it is, since the
// review opens itself. Any other body is logged; a failed call is logged
// and shown as an error toast in `root`. None in both cases.
QCoro::Task<std::optional<qint64>> sendNewAppointmentsEmail(ServiceLocator& locator, QPointer<QWidget> root,
                                                            qint64 patientId);
// Starts sendNewAppointmentsEmail without waiting for it.
std::shared_ptr<PendingNewAppointmentsMail> startNewAppointmentsEmail(ServiceLocator& locator, QPointer<QWidget> root,
                                                                      qint64 patientId);
// Once the pending mail has its answer: the review of the held e-mail
// (mode newAppointments) from `root`; nothing without an id, a pending mail
// or a root that is still there.
void openHeldNewAppointmentsMail(std::shared_ptr<PendingNewAppointmentsMail> pending, QPointer<QWidget> root);


// "Zur E-Mail" after a booking: the review of the patient's held overview
// when it is in the local table, else the messages page.
QCoro::Task<void> openHeldBookingMail(ServiceLocator& locator, QPointer<QWidget> root, qint64 patientId,
                                      QString patientName);

// Starts one call of `send_appointment_change_emails` and remembers it as
// the latest; callers never wait for it. A failure is logged.
void triggerAppointmentChangeEmails(ServiceLocator& locator);
// "Zur E-Mail" after change e-mails: waits for the latest call (at most
// `wait`), then opens the communication page from `root`.
QCoro::Task<void> openAppointmentChangeMails(QPointer<QWidget> root,
                                             std::chrono::milliseconds wait = std::chrono::seconds(2));
// The newest held appointment message that names one of `appointmentIds`.
std::optional<SentEmail> heldChangeMailOf(const QList<SentEmail>& emails, const QList<qint64>& appointmentIds);
// "Zur E-Mail" after change e-mails of these appointments: waits for the
// latest call as above, then opens the review of the held message that
// names them (the local row, else the backend's pending rows); the
// communication page when there is none or the messages area is missing.
QCoro::Task<void> openAppointmentChangeMails(ServiceLocator& locator, QPointer<QWidget> root, QList<qint64> appointmentIds,
                                             std::chrono::milliseconds wait = std::chrono::seconds(2));
// The first held appointment message (changes, new appointments, booking
// decision) that names the appointment.
std::optional<SentEmail> heldAppointmentMailOf(const QList<SentEmail>& emails, qint64 appointmentId);
// "Freigeben" of an appointment's hint: the release dialog of the held
// message that names it; the communication page when none is held (or the
// messages area is missing).
void openHeldAppointmentEmail(ServiceLocator& locator, QWidget* root, std::optional<qint64> appointmentId);
// Whether the latest change-mail call has ended (true without any call).
bool latestAppointmentChangeMailsDone();

}  // namespace tolvane
