/*
 * Opens a record's page in three steps: load the record through the functions in RecordSources,
 * fill the route's arguments, and hand the route to the navigator found from the context widget.
 * The public functions that take sources do the work; their shorter overloads build the sources
 * from the global ServiceLocator and forward. A coroutine holds its context in a QPointer, because
 * the page may be destroyed while a read is awaited, and tests it after the last read and before
 * navigating. A missing record ends the action without a message. The held-mail part goes to a
 * registered opener instead of a route when a matching mail exists.
 */
#include "shell/scaffold/RecordNavigation.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "db/TableDaos.h"
#include "shell/routing/Navigator.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace tolvane::shell {

namespace detail {

// Queues the resumption on the event loop instead of resuming inside finish(), which may be
// running within a stream callback. firstValue cancels its subscription right after it resumes, so
// a direct resume would cancel the subscription from inside its own callback.
void resumeLater(std::coroutine_handle<> handle) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

// The timer is not stopped when a value arrives early. A late shot does no harm because the
// callback firstValue passes holds only a weak pointer, and finish() ignores every call after the
// first.
void afterTimeout(std::chrono::milliseconds timeout, std::function<void()> then) {
  QTimer::singleShot(timeout, QCoreApplication::instance(), std::move(then));
}

}  // namespace detail

// Sets a source only when its service is registered, since the readers below take an unset
// function as "no record". The lambdas keep a pointer to the locator and fetch the service at call
// time, so the locator must outlive the returned sources. appointmentInWindow stays unset here,
// which sends appointmentOf straight to the local row.
RecordSources recordSourcesFrom(ServiceLocator& locator) {
  RecordSources s;
  ServiceLocator* l = &locator;
  if (locator.isRegistered<PatientRepository>())
    s.patientWithDetails = [l](qint64 id) { return l->get<PatientRepository>()->watchPatientWithDetails(id); };
  if (locator.isRegistered<PrescriptionRepository>())
    s.prescriptionWithDetails = [l](qint64 id) {
      return l->get<PrescriptionRepository>()->watchPrescriptionWithDetails(id);
    };
  if (locator.isRegistered<db::AppointmentDao>())
    s.localAppointment = [l](qint64 id) -> std::optional<Appointment> {
      const QList<Appointment> rows = l->get<db::AppointmentDao>()->findByIdsIncludingDeleted({id});
      if (rows.isEmpty()) return std::nullopt;
      return rows.first();
    };
  if (locator.isRegistered<AppointmentRepository>())
    s.appointmentsOfPatient = [l](qint64 patientId) {
      return l->get<AppointmentRepository>()->watchAppointmentsOfPatient(patientId);
    };
  if (locator.isRegistered<TherapistRepository>())
    s.therapists = [l] { return l->get<TherapistRepository>()->watchTherapists(); };
  if (locator.isRegistered<db::SentEmailDao>())
    s.holdableSentEmails = [l] { return l->get<db::SentEmailDao>()->findHoldable(); };
  return s;
}

namespace {

// The route is dropped when the context yields no navigator.
void navigateFrom(QWidget* context, RouteObject route) {
  if (Navigator* navigator = navigatorOf(context)) navigator->navigate(std::move(route));
}

// `sources` is a reference into the caller's coroutine frame, so the caller has to await the task
// before it ends.
QCoro::Task<std::optional<PatientWithDetails>> patientOf(const RecordSources& sources, qint64 id) {
  if (!sources.patientWithDetails) co_return std::nullopt;
  auto task = firstValue(sources.patientWithDetails(id), sources.timeout);
  auto value = co_await std::move(task);
  // Two levels of optional collapse into one: the outer is empty on an error, the stream's end or
  // a time-out, the inner when the stream answered that there is no such record.
  co_return value ? *value : std::nullopt;
}

QCoro::Task<std::optional<PrescriptionWithDetails>> prescriptionOf(const RecordSources& sources, qint64 id) {
  if (!sources.prescriptionWithDetails) co_return std::nullopt;
  auto task = firstValue(sources.prescriptionWithDetails(id), sources.timeout);
  auto value = co_await std::move(task);
  co_return value ? *value : std::nullopt;
}

// Tries the in-memory window first, which needs no wait. Otherwise the local row serves only to
// find the patient, and the full appointment is picked from that patient's list: for id 7 with a
// row of patient 3, the list of patient 3 is read and its item with id 7 returned.
QCoro::Task<Shared<AppointmentWithDetails>> appointmentOf(const RecordSources& sources, qint64 id) {
  if (sources.appointmentInWindow)
    if (auto inWindow = sources.appointmentInWindow(id)) co_return inWindow;
  if (!sources.localAppointment || !sources.appointmentsOfPatient) co_return Shared<AppointmentWithDetails>();
  const std::optional<Appointment> row = sources.localAppointment(id);
  // A patientId of 0 counts as no patient, so there is no list to search.
  if (!row || row->patientId == 0) co_return Shared<AppointmentWithDetails>();
  auto task = firstValue(sources.appointmentsOfPatient(row->patientId), sources.appointmentsTimeout);
  const auto list = co_await std::move(task);
  if (!list) co_return Shared<AppointmentWithDetails>();
  for (const auto& item : *list)
    if (item && item->appointment->id == id) co_return item;
  co_return Shared<AppointmentWithDetails>();
}

}  // namespace

QCoro::Task<void> openChangeHistoryRecord(QWidget* contextWidget, QString tableName, std::optional<qint64> recordId,
                                          RecordSources sources) {
  QPointer<QWidget> context = contextWidget;
  if (!recordId) co_return;
  const qint64 id = *recordId;
  // The invoice route needs only the id, so nothing is read or awaited.
  if (tableName == QLatin1String("invoice")) {
    InvoiceDetailRouteArgs args;
    args.invoiceId = id;
    navigateFrom(context, InvoiceDetailRoute(std::move(args)));
    co_return;
  }
  if (tableName == QLatin1String("patient")) {
    auto task = patientOf(sources, id);
    auto patient = co_await std::move(task);
    // `context` is tested after the await, as it turns null when the widget is destroyed during
    // the wait.
    if (!patient || !context) co_return;
    PatientDetailRouteArgs args;
    args.patientWithDetails = std::make_shared<const PatientWithDetails>(std::move(*patient));
    navigateFrom(context, PatientDetailRoute(std::move(args)));
    co_return;
  }
  if (tableName == QLatin1String("prescription")) {
    auto task = prescriptionOf(sources, id);
    auto prescription = co_await std::move(task);
    if (!prescription || !prescription->prescription->patientId) co_return;
    // The patient's id is known only from the prescription, so the two reads run one after the
    // other and their time-outs add up: with the default 5 s each, up to 10 s.
    auto patientTask = patientOf(sources, *prescription->prescription->patientId);
    auto patient = co_await std::move(patientTask);
    if (!patient || !context) co_return;
    PrescriptionDetailRouteArgs args;
    args.patient = std::make_shared<const PatientWithDetails>(std::move(*patient));
    args.prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(std::move(*prescription));
    navigateFrom(context, PrescriptionDetailRoute(std::move(args)));
    co_return;
  }
  if (tableName == QLatin1String("appointment")) {
    auto task = appointmentOf(sources, id);
    auto appointment = co_await std::move(task);
    if (!appointment || !context) co_return;
    AppointmentDetailRouteArgs args;
    args.appointment = appointment;
    navigateFrom(context, AppointmentDetailRoute(std::move(args)));
    co_return;
  }
  if (tableName == QLatin1String("therapist")) {
    if (!sources.therapists) co_return;
    auto task = firstValue(sources.therapists(), sources.timeout);
    auto list = co_await std::move(task);
    if (!list || !context) co_return;
    Shared<TherapistWithDetails> found;
    // There is no break, so among entries with the same id the last one wins, while appointmentOf
    // returns the first.
    for (const auto& t : *list)
      if (t && t->therapist.id == id) found = t;
    if (!found) co_return;
    TherapistDetailRouteArgs args;
    args.therapist = found;
    // The route also takes the whole list, copied entry by entry; null entries are not filtered
    // out.
    args.existingTherapists = QList<SharedValue<TherapistWithDetails>>(list->begin(), list->end());
    navigateFrom(context, TherapistDetailRoute(std::move(args)));
    co_return;
  }
  // Any other table has no page of its own.
}

QCoro::Task<void> openChangeHistoryRecord(QWidget* context, QString tableName, std::optional<qint64> recordId) {
  return openChangeHistoryRecord(context, std::move(tableName), recordId, recordSourcesFrom(ServiceLocator::instance()));
}

// List order decides between several matches. A held mail of another kind is passed over even when
// it names the appointment.
std::optional<SentEmail> heldMailOfAppointment(const QList<SentEmail>& emails, qint64 appointmentId) {
  static const QStringList kKinds{QStringLiteral("appointment_changes"), QStringLiteral("new_appointments"),
                                  QStringLiteral("booking_decision")};
  for (const SentEmail& email : emails) {
    if (!email.isHeldForRelease() || !kKinds.contains(email.heldKind())) continue;
    if (email.appointmentIds().contains(appointmentId)) return email;
  }
  return std::nullopt;
}

namespace {

// Built on first use, so an opener can be registered at any point of the start-up. Passing an
// empty opener to the setter unregisters it.
HeldMailReviewOpener& reviewOpener() {
  static HeldMailReviewOpener opener;
  return opener;
}

}  // namespace

void setHeldMailReviewOpener(HeldMailReviewOpener opener) { reviewOpener() = std::move(opener); }

bool hasHeldMailReviewOpener() { return bool(reviewOpener()); }

void openHeldMailForReview(QWidget* context, const SentEmail& email, const QString& patientName) {
  if (!context) return;
  // The log line carries only the e-mail's id (0 when it has none), not the patient's name.
  if (reviewOpener()) reviewOpener()(context, email, patientName);
  else log(QStringLiteral("⚠️ no review of held e-mails to open e-mail %1").arg(email.id.value_or(0)));
}

QCoro::Task<void> openHeldMailOfAppointment(QWidget* contextWidget, AppointmentWithDetails appointment,
                                            RecordSources sources) {
  QPointer<QWidget> context = contextWidget;
  QString patientName;
  // Trimming removes the joining space when the first or last name is empty.
  if (appointment.patient)
    patientName = (appointment.patient->firstName + QLatin1Char(' ') + appointment.patient->lastName).trimmed();
  std::optional<SentEmail> held;
  // Only the rows that can be held are read: the same first match as over
  // every sent e-mail, without loading them all.
  if (appointment.appointment->id && sources.holdableSentEmails)
    held = heldMailOfAppointment(sources.holdableSentEmails(), *appointment.appointment->id);
  if (!context) co_return;
  if (held) {
    // The action ends here even without a registered opener; the messages tab is only for the case
    // that no held mail was found.
    openHeldMailForReview(context, *held, patientName);
    co_return;
  }
  navigateFrom(context, MainScaffold({CommunicationRoute()}));
}

QCoro::Task<void> openHeldMailOfAppointment(QWidget* context, AppointmentWithDetails appointment) {
  return openHeldMailOfAppointment(context, std::move(appointment), recordSourcesFrom(ServiceLocator::instance()));
}

QCoro::Task<void> openPrescriptionForCompletion(QWidget* contextWidget, qint64 patientId, qint64 prescriptionId,
                                                std::shared_ptr<const PrescriptionWithDetails> held,
                                                RecordSources sources) {
  QPointer<QWidget> context = contextWidget;
  auto patientTask = patientOf(sources, patientId);
  auto patient = co_await std::move(patientTask);
  std::optional<PrescriptionWithDetails> prescription;
  // The caller's copy saves a read, but only for the requested record: with 12 held, a request for
  // 12 uses it and one for 15 reads the stream.
  if (held && held->prescription->id == prescriptionId) {
    prescription = *held;
  } else {
    auto task = prescriptionOf(sources, prescriptionId);
    prescription = co_await std::move(task);
  }
  // Tested together after both reads, so a missing patient still waits for the prescription. A
  // deleted patient is refused here, whereas openChangeHistoryRecord opens one.
  if (!patient || patient->patient.deleted || !prescription || !context) co_return;
  PrescriptionDetailRouteArgs args;
  args.patient = std::make_shared<const PatientWithDetails>(std::move(*patient));
  args.prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(std::move(*prescription));
  args.startInEditMode = true;
  navigateFrom(context, PrescriptionDetailRoute(std::move(args)));
}

QCoro::Task<void> openPrescriptionForCompletion(QWidget* context, qint64 patientId, qint64 prescriptionId,
                                                std::shared_ptr<const PrescriptionWithDetails> held) {
  return openPrescriptionForCompletion(context, patientId, prescriptionId, std::move(held),
                                       recordSourcesFrom(ServiceLocator::instance()));
}

}  // namespace tolvane::shell
