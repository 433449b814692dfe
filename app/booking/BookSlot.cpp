/*
 * Books an appointment slot from the first check to the closing toast. bookSlot gathers the facts
 * from local stores, lets planBooking decide, stores the row and only then does the side work:
 * usage count, treatment links, closing pages, held mail and toast. Failures caught in that side
 * work are logged or shown, and the booking still counts. bookSlotOnce puts the same booking
 * behind a guard keyed by patient, therapist and start, and the class at the end offers that path
 * to callers of AppointmentBookingGuard. Coroutines here take the locator by reference, so it has
 * to outlive each booking.
 */
#include "booking/BookSlot.h"

#include "access/PermissionService.h"
#include "appointments/AppointmentLength.h"
#include "appointments/BookingFollowUps.h"
#include "appointments/PrescriptionValidity.h"
#include "appointments/SpacingRules.h"
#include "appointments/TherapistRoles.h"
#include "appointments/YearRevenue.h"
#include "mails/AppointmentMails.h"
#include "booking/BookingTexts.h"
#include "booking/PendingSlot.h"
#include "booking/SlotBookingGuard.h"
#include "booking/SmallBusinessCheck.h"
#include "core/ErrorText.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/UsageEvents.h"
#include "db/TableDaos.h"
#include "model/DomainRules.h"
#include "model/StoredEnums.h"
#include "shell/routing/Navigator.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/feedback/NamedToast.h"
#include "ui/feedback/Toast.h"
#include "ui/guide/TolHint.h"
#include "ui/Launch.h"

namespace tolvane {

namespace {

// Applies to each load by itself: prescriptions and invoices are read one after the other, so
// preparing an orphan can wait up to 10 seconds on the two together.
constexpr std::chrono::milliseconds kSlotLoadLimit{5000};
// One day is 86,400,000,000 microseconds, beyond 32 bits; the LL on the first factor makes the
// whole product 64-bit.
constexpr qint64 kDayUs = 24LL * 3600 * 1000 * 1000;

// The locator's own service wins over the general one. The result may be null, so callers test it
// before showing anything.
ui::ToastService* toastsOf(const BookingContext& context) {
  if (context.locator && context.locator->isRegistered<ui::ToastService>())
    return context.locator->get<ui::ToastService>().get();
  return ui::toastServiceOrNull();
}

}  // namespace

// Reusable means not deleted, of this patient, an orphan and not yet on an invoice. The id is
// tested before the last line reads it; a prescription without one can't be matched against billed
// ids.
bool isReusableOrphanPrescription(const PrescriptionWithDetails& prescription, qint64 patientId,
                                  const QList<Invoice>& invoices) {
  const Prescription& p = prescription.prescription;
  if (p.deleted || p.patientId != patientId || !isOrphanPrescription(p) || !p.id) return false;
  return !billedPrescriptionIds(invoices).contains(*p.id);
}

// Gives the first reusable orphan of the patient, or stores a new one. Reuse keeps a patient who
// books repeatedly without a prescription from collecting one orphan row per appointment. Without
// an EntityRepository there is nothing to store into, so the result is empty.
QCoro::Task<std::optional<Prescription>> ensureOrphanPrescription(ServiceLocator& locator, qint64 officeId,
                                                                  qint64 patientId, DateTime now) {
  if (!locator.isRegistered<EntityRepository>()) co_return std::nullopt;
  EntityRepository& entities = *locator.get<EntityRepository>();
  if (locator.isRegistered<PrescriptionRepository>()) {
    auto loadPrescriptions = shell::firstValue(locator.get<PrescriptionRepository>()->watchByPatient(patientId), kSlotLoadLimit);
    const auto prescriptions = co_await std::move(loadPrescriptions);
    auto loadInvoices = shell::firstValue(entities.watchAll<Invoice>(), kSlotLoadLimit);
    const QList<Invoice> invoices = (co_await std::move(loadInvoices)).value_or(QList<Invoice>{});
    // No value from the load counts as an empty list, and the code goes on to create a fresh
    // orphan.
    for (const auto& p : prescriptions.value_or(PrescriptionItems{})) {
      if (isReusableOrphanPrescription(*p, patientId, invoices)) co_return p->prescription;
    }
  }
  Prescription fresh;
  fresh.createdAt = now;
  fresh.patientId = patientId;
  fresh.officeId = officeId;
  fresh.type = QStringLiteral("orphan");
  co_return co_await entities.add(fresh);
}

// Context and patient come by value so that they live in the coroutine's frame while it waits for
// the stores.
QCoro::Task<std::optional<PrescriptionWithDetails>> orphanPrescriptionForPatient(BookingContext context,
                                                                                 PatientWithDetails patient) {
  if (!patient.patient.id || !context.locator) co_return std::nullopt;
  std::optional<Prescription> orphan;
  // Kept beyond the catch so that one place reports both kinds of failure: a thrown error, and an
  // empty result, for which this stays null.
  std::exception_ptr failure;
  try {
    const qint64 officeId = context.locator->get<OfficeService>()->currentOfficeId();
    const DateTime now = context.now ? context.now() : DateTime::now();
    orphan = co_await ensureOrphanPrescription(*context.locator, officeId, *patient.patient.id, now);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!orphan) {
    log(QStringLiteral("❌ Termin ohne Rezept konnte nicht vorbereitet werden."));
    if (auto* toasts = toastsOf(context); toasts && context.ui)
      toasts->showError(context.ui, QString::fromUtf8(kOrphanFailedText), failure);
    co_return std::nullopt;
  }
  PrescriptionWithDetails details;
  details.prescription = *orphan;
  co_return details;
}

namespace {

// The facts of the booking, read from the local stores. Nothing more is
// read once the permission is refused; the days around the slot are read a
// day beyond the longest appointment, so that the plan's end falls inside.
BookingFacts gatherBookingFacts(ServiceLocator& l, const SlotBooking& booking) {
  BookingFacts facts;
  facts.prescription = booking.prescription;
  facts.patient = booking.patient;
  facts.chosenTherapistId = booking.therapistId;
  facts.start = booking.start;
  facts.minutes = booking.minutes;
  facts.homeVisit = booking.homeVisit;
  if (l.isRegistered<access::PermissionService>()) {
    facts.permissionRefusal =
        l.get<access::PermissionService>()->appointmentTimeChangeRefusal(QStringLiteral("Termine erstellen"));
    if (facts.permissionRefusal) return facts;
  }
  // The therapist may come from the booking, the prescription or the patient. With none found, the
  // office and the days aren't read.
  const std::optional<qint64> therapistId =
      bookingTherapistId(booking.therapistId, booking.prescription, booking.patient);
  if (!therapistId) return facts;
  facts.therapists = l.get<EntityRepository>()->getAll<Therapist>();
  OfficeService& offices = *l.get<OfficeService>();
  facts.office = offices.currentOffice();
  facts.officeId = offices.currentOfficeId();
  // For a slot on 14 December at 09:00 the range runs from 13 December 09:00 to 16 December 09:00,
  // three days in all.
  const DateTime from = booking.start.addMicroseconds(-kDayUs);
  const DateTime to = booking.start.addMicroseconds(2 * kDayUs);
  const auto dao = l.get<db::AppointmentDao>();
  // Reads the patient's id without a test; bookSlot has already turned away a patient without one.
  facts.patientDay = dao->activeOfPatientBetween(*booking.patient.patient.id, from, to);
  const SlotSettings settings = SlotSettings::fromOffice(facts.office ? &*facts.office : nullptr);
  // The therapist's day matters only for breaks and travel time, so the read is skipped when both
  // settings are zero.
  if (settings.breakGridMinutes > 0 || settings.travelMinutes > 0) {
    try {
      facts.therapistDay = dao->activeOfTherapistBetween(*therapistId, from, to);
    } catch (const std::exception& e) {
      // The booking goes on without the therapist's day. The patient's day above has no such
      // catch, so a failure there leaves this function.
      logf(QStringLiteral("⚠️ Pausenprüfung fehlgeschlagen: %1"), QString::fromUtf8(e.what()));
    }
  }
  return facts;
}

// The year's revenue for the small-business notice; a failed load skips the
// notice, never the booking.
QCoro::Task<std::optional<SmallBusinessRevenue>> loadSmallBusinessRevenue(ServiceLocator& l,
                                                                         std::function<DateTime()> now) {
  try {
    SmallBusinessCheckService check(l, now);
    co_return co_await check.loadCurrentYear();
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Kleinunternehmer-Prüfung fehlgeschlagen: ") + QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

// Writes the planned row; the stored row, or none with the backend's
// overlap refusal in German in `overlap` when that was the cause.
QCoro::Task<std::optional<Appointment>> storeBookedRow(EntityRepository& entities, Appointment row,
                                                       std::optional<QString>* overlap) {
  QCoro::Task<Result<Appointment>> adding = entities.addOrError(std::move(row), true);
  const Result<Appointment> stored = co_await std::move(adding);
  // A row without an id counts as not stored, since links, report and mail all build on the id.
  if (stored && stored->id) co_return *stored;
  if (!stored && stored.error().cause) {
    try {
      // Rethrown because an exception_ptr can only be inspected by catching it. The test for a
      // cause comes first, as rethrowing a null pointer is undefined.
      std::rethrow_exception(stored.error().cause);
    } catch (const std::exception& e) {
      *overlap = mapOverlapError(e);
    } catch (...) {
      // Not a std::exception: no overlap to read; the booking fails as any other refusal.
    }
  }
  co_return std::nullopt;
}

// A refused booking says why: an error, or a refusal that may name the
// person it concerns.
void showRefusal(ui::ToastService& toasts, QWidget* context, const BookingRefusal& refusal) {
  if (refusal.kind == BookingRefusal::Kind::error)
    toasts.showError(context, refusal.text);
  else if (refusal.person)
    ui::showToastNamingPerson(toasts, context, ui::NamedToastKind::permissionDenied, refusal.text, *refusal.person);
  else
    toasts.showPermissionDenied(context, refusal.text);
}

// Links the stored appointment to its treatments; false when the links
// were not written.
QCoro::Task<bool> linkTreatments(ServiceLocator& l, qint64 appointmentId, QList<qint64> treatmentIds) {
  QList<QPair<qint64, qint64>> links;
  for (const qint64 treatmentId : treatmentIds) links.append({appointmentId, treatmentId});
  if (links.isEmpty() || !l.isRegistered<JoinTableRepository>()) co_return true;
  try {
    co_await l.get<JoinTableRepository>()->addAssociations<AppointmentTreatment, Appointment, Treatment>(links);
  } catch (const std::exception& e) {
    // The appointment is stored: the booking counts as made, so no caller
    // books it a second time.
    logf(QStringLiteral("❌ Behandlungen des Termins %1 nicht gespeichert: %2"), appointmentId,
         QString::fromUtf8(e.what()));
    co_return false;
  }
  co_return true;
}

}  // namespace

// Returns false while nothing has been booked, and true once the row is stored, even if the links
// fail. A caller may therefore offer another try on false, but must not on true.
QCoro::Task<bool> bookSlot(BookingContext context, SlotBooking booking) {
  const Patient& patient = booking.patient.patient;
  if (!patient.id || !context.locator) co_return false;
  ServiceLocator& l = *context.locator;
  ui::ToastService* toasts = toastsOf(context);
  const auto fail = [&](const QString& text) {
    if (toasts && context.ui) toasts->showError(context.ui, text);
  };

  const BookingDecision decision = planBooking(gatherBookingFacts(l, booking));
  if (const auto* refusal = std::get_if<BookingRefusal>(&decision)) {
    // A refusal with an empty text ends the booking without a toast.
    if (toasts && context.ui && !refusal->text.isEmpty()) showRefusal(*toasts, context.ui, *refusal);
    co_return false;
  }
  // A reference into decision, which lives in the coroutine's frame and so stays valid across the
  // awaits below.
  const BookingPlan& plan = std::get<BookingPlan>(decision);

  std::optional<SmallBusinessRevenue> revenue;
  // Loaded before the new row is written and only when the plan asks for it; the report further
  // down turns it into a note.
  if (plan.checksSmallBusinessLimit) revenue = co_await loadSmallBusinessRevenue(l, context.now);

  std::optional<QString> addError;
  const std::optional<Appointment> stored = co_await storeBookedRow(*l.get<EntityRepository>(), plan.row, &addError);
  if (!stored) {
    // An empty addError means the cause wasn't an overlap, so the general text is shown. An
    // overlap appears as a refusal with its own text.
    if (!addError)
      fail(QString::fromUtf8(kBookingFailedText));
    else if (toasts && context.ui)
      toasts->showPermissionDenied(context.ui, *addError);
    co_return false;
  }

  if (l.isRegistered<TrackingService>()) {
    try {
      co_await l.get<TrackingService>()->trackAppointmentsCreated(1);
    } catch (...) {
      log(QStringLiteral("⚠️ Nutzungszählung nicht gespeichert: ") + errorText(std::current_exception()));
      // A lost usage count never touches the booking.
    }
  }
  const bool linked = co_await linkTreatments(l, *stored->id, plan.treatmentIds);
  // Shown before the pages close, because fail speaks through context.ui, which may be gone
  // afterwards.
  if (!linked) fail(QString::fromUtf8(kTreatmentLinksFailedText));
  // The page that started the booking may close below; what follows speaks
  // in its window, which stays.
  const QPointer<QWidget> root = context.ui ? context.ui->window() : nullptr;
  if (context.ui)
    if (shell::Navigator* navigator = shell::navigatorOf(context.ui))
      while (navigator->depth() > 1 && navigator->pop()) {
      }

  bool held = false;
  // An address of blanks only counts as none, and then neither the messaging setting nor the mail
  // is asked for.
  const QString email = patient.email.value_or(QString()).trimmed();
  if (!email.isEmpty()) {
    const bool messaging = co_await l.get<OfficeService>()->isMessagingEnabled();
    if (messaging) held = co_await requestHeldNewAppointmentsMail(l, root, *patient.id);
  }

  BookingReportFacts reportFacts;
  reportFacts.prescription = booking.prescription;
  reportFacts.patient = booking.patient;
  // The start is taken from the planned row, so the report speaks of the time that was stored.
  reportFacts.start = plan.row.start;
  reportFacts.storedId = stored->id;
  reportFacts.revenue = revenue;
  reportFacts.now = context.now ? context.now() : DateTime::now();
  const BookingReport report = bookingReport(reportFacts);
  const QString text = bookingToastText(held, booking.prescription.prescription, report.note);
  if (toasts && root) {
    // A held overview is offered for review ("Zur E-Mail"), also when the
    // text carries the small-business warning: the action is what the user
    // needs next.
    if (held && patient.id) {
      // The button may be pressed long after this coroutine has ended, and patient refers into its
      // frame. The lambda therefore holds copies of the id and the name, and a pointer to the
      // locator instead of the local reference.
      ServiceLocator* locator = &l;
      const qint64 patientId = *patient.id;
      const QString name = patientFullName(patient);
      toasts->showInfoWithAction(root, text, QStringLiteral("Zur E-Mail"), [locator, root, patientId, name] {
        // The window may have closed while the toast was up; the QPointer is then null and the
        // press does nothing.
        if (root) ui::launch(openHeldBookingMail(*locator, root, patientId, name), root.data());
      });
    } else if (!report.warning) {
      toasts->showInfo(root, text);
    } else {
      toasts->showWarning(root, text);
    }
  }
  ui::TolHintService* hints =
      l.isRegistered<ui::TolHintService>() ? l.get<ui::TolHintService>().get() : ui::tolHintServiceOrNull();
  if (hints) hints->recordFeatureUse(QStringLiteral("single_appointment"));
  co_return true;
}

// The key holds the therapist as chosen, before any fallback to prescription or patient. Length
// and home visit aren't part of it, so two requests that differ only there carry the same key.
QCoro::Task<bool> bookSlotOnce(BookingContext context, SlotBooking booking, QString origin) {
  SlotBookingKey key{booking.patient.patient.id, booking.therapistId, booking.start};
  // Named: GCC 12 destroys the captures of a lambda written inside a
  // co_await expression twice.
  std::function<QCoro::Task<bool>()> action = [context, booking]() -> QCoro::Task<bool> {
    // bookSlot takes both arguments by value, so the task it returns has its own copies and
    // doesn't depend on this lambda staying alive.
    return bookSlot(context, booking);
  };
  co_return co_await SlotBookingGuard::instance().run(key, std::move(origin), std::move(action));
}

namespace {

// Translates a GuardedBooking into the types used above. Both booking methods end in bookSlotOnce,
// so calendar bookings pass the same guard.
class ApplicationBookingGuard : public AppointmentBookingGuard {
 public:
  explicit ApplicationBookingGuard(ServiceLocator& locator) : locator_(locator) {}
  QCoro::Task<void> bookAppointmentGuarded(GuardedBooking booking) override {
    // The calendar's paste needs no answer: the booking shows its own messages.
    const Result<void> outcome = co_await bookAppointment(std::move(booking));
    (void)outcome;
  }
  QCoro::Task<Result<void>> bookAppointment(GuardedBooking booking) override {
    BookingContext context;
    context.locator = &locator_;
    context.ui = booking.ui;
    context.now = booking.now;
    SlotBooking slot;
    slot.prescription = booking.prescription;
    // Only the patient record itself is filled in; the other details stay as constructed.
    slot.patient.patient = booking.patient;
    // A therapistId that tests false is passed on as no choice, which leaves the pick to
    // bookingTherapistId.
    slot.therapistId = booking.therapistId ? std::optional<qint64>(booking.therapistId) : std::nullopt;
    slot.start = booking.start;
    slot.minutes = booking.explicitMinutes;
    slot.homeVisit = booking.homeVisit;
    const bool booked = co_await bookSlotOnce(context, std::move(slot), QStringLiteral("calendar_booking"));
    if (booked) co_return Result<void>::ok();
    // The text is empty on purpose: the caller learns that nothing was booked but gets no second
    // message to show.
    co_return Error::refused(QString());
  }
  void setPendingSlot(std::optional<PendingBookingSlot> slot) override {
    if (!slot) {
      // Clears length and start together, so no half of an earlier slot stays behind.
      rememberPendingSlot(std::nullopt, std::nullopt);
      return;
    }
    rememberPendingSlot(slot->minutes, slot->start, slot->homeVisit);
  }

 private:
  ServiceLocator& locator_;
};

}  // namespace

// The guard keeps a reference to the very locator that holds it, so it must not be used after that
// locator is gone.
void registerAppointmentBookingGuard(ServiceLocator& locator) {
  locator.registerSingleton<AppointmentBookingGuard>(std::make_shared<ApplicationBookingGuard>(locator));
}

}  // namespace tolvane
