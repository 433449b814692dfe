#pragma once
// Opening records from other screens: the record whose change history a
// history panel shows, and the targets of an appointment's hints (its held
// e-mail, its prescription to complete).
//
// Every record is read as the first value of its stream within a time-out
// (5 s, 15 s for a patient's appointments); an error or a time-out counts as
// no record, which ends the action silently, as does a context page that
// has gone away in the meantime. Navigation goes through the navigator of
// the context.
//
// UI thread only.

#include "core/SharedItems.h"
#include "core/Stream.h"
#include "model/Appointment.h"
#include "model/Communication.h"
#include "model/Patient.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class ServiceLocator;
struct PrescriptionWithDetails;
struct TherapistWithDetails;
}  // namespace tolvane

namespace tolvane::shell {

// Where the records come from; an unset source has no record.
struct RecordSources {
  std::function<Stream<std::optional<PatientWithDetails>>(qint64 id)> patientWithDetails;
  std::function<Stream<std::optional<PrescriptionWithDetails>>(qint64 id)> prescriptionWithDetails;
  // The appointment in the repository's in-memory window, or null.
  std::function<Shared<AppointmentWithDetails>(qint64 id)> appointmentInWindow;
  // The local row (deleted ones included), or none.
  std::function<std::optional<Appointment>(qint64 id)> localAppointment;
  std::function<Stream<SharedList<AppointmentWithDetails>>(qint64 patientId)> appointmentsOfPatient;
  std::function<Stream<SharedList<TherapistWithDetails>>()> therapists;
  // The sent e-mails that can be held: not deleted, status "pending".
  std::function<QList<SentEmail>()> holdableSentEmails;
  std::chrono::milliseconds timeout{5000};
  std::chrono::milliseconds appointmentsTimeout{15000};
};
// The read models and tables registered in the locator.
RecordSources recordSourcesFrom(ServiceLocator& locator);

// The first value of the stream, none on an error, its end or the time-out.
template <class T>
QCoro::Task<std::optional<T>> firstValue(Stream<T> stream, std::chrono::milliseconds timeout);

// The panel's table ("invoice", "patient", "prescription", "appointment",
// "therapist") and record id; any other table or no id opens nothing.
QCoro::Task<void> openChangeHistoryRecord(QWidget* context, QString tableName, std::optional<qint64> recordId,
                                          RecordSources sources);
QCoro::Task<void> openChangeHistoryRecord(QWidget* context, QString tableName, std::optional<qint64> recordId);

// The first held e-mail (held for release, of kind "appointment_changes",
// "new_appointments" or "booking_decision") that names the appointment.
std::optional<SentEmail> heldMailOfAppointment(const QList<SentEmail>& emails, qint64 appointmentId);

// Opens the appointment's held e-mail for review, else the messages tab.
// The review belongs to the messages area, which registers its opener.
using HeldMailReviewOpener = std::function<void(QWidget* context, const SentEmail& email, const QString& patientName)>;
void setHeldMailReviewOpener(HeldMailReviewOpener opener);
bool hasHeldMailReviewOpener();
// Opens a held e-mail for review over `context`; without a registered
// opener it only logs that (it never shows a page that is not built).
void openHeldMailForReview(QWidget* context, const SentEmail& email, const QString& patientName);
QCoro::Task<void> openHeldMailOfAppointment(QWidget* context, AppointmentWithDetails appointment,
                                            RecordSources sources);
QCoro::Task<void> openHeldMailOfAppointment(QWidget* context, AppointmentWithDetails appointment);

// Opens the prescription in edit mode when the patient exists and is not
// deleted and the prescription exists; `held` is the prescription the hints
// panel holds (used when its id matches).
QCoro::Task<void> openPrescriptionForCompletion(QWidget* context, qint64 patientId, qint64 prescriptionId,
                                                std::shared_ptr<const PrescriptionWithDetails> held,
                                                RecordSources sources);
QCoro::Task<void> openPrescriptionForCompletion(QWidget* context, qint64 patientId, qint64 prescriptionId,
                                                std::shared_ptr<const PrescriptionWithDetails> held = nullptr);

// ---------------------------------------------------------------------------

namespace detail {

template <class T>
struct FirstValueState {
  std::optional<T> value;
  bool done = false;
  std::coroutine_handle<> waiter;
  Subscription subscription;
  void finish(std::optional<T> v);
  struct Awaiter {
    std::shared_ptr<FirstValueState> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> h) const { state->waiter = h; }
    void await_resume() const noexcept {}
  };
};

void resumeLater(std::coroutine_handle<> handle);
void afterTimeout(std::chrono::milliseconds timeout, std::function<void()> then);

template <class T>
void FirstValueState<T>::finish(std::optional<T> v) {
  if (done) return;
  done = true;
  value = std::move(v);
  if (auto h = std::exchange(waiter, nullptr)) resumeLater(h);
}

}  // namespace detail

template <class T>
QCoro::Task<std::optional<T>> firstValue(Stream<T> stream, std::chrono::milliseconds timeout) {
  auto state = std::make_shared<detail::FirstValueState<T>>();
  std::weak_ptr<detail::FirstValueState<T>> weak = state;
  state->subscription = stream.listen(
      [weak](const T& v) {
        if (auto s = weak.lock()) s->finish(v);
      },
      [weak](std::exception_ptr) {
        if (auto s = weak.lock()) s->finish(std::nullopt);
      },
      [weak] {
        if (auto s = weak.lock()) s->finish(std::nullopt);
      });
  detail::afterTimeout(timeout, [weak] {
    if (auto s = weak.lock()) s->finish(std::nullopt);
  });
  typename detail::FirstValueState<T>::Awaiter awaiter{state};
  co_await awaiter;
  state->subscription.cancel();
  co_return std::move(state->value);
}

}  // namespace tolvane::shell
