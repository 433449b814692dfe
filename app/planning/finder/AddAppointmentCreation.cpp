// The finder's write: the selection becomes appointments in one batch,
// their treatment links in a second, then the patient's therapist, the
// usage count, the messages, the waitlist entry and the e-mail.
#include "planning/finder/AddAppointmentViewModel.h"

#include "access/PermissionService.h"
#include "appointments/AppointmentLength.h"
#include "appointments/YearRevenue.h"
#include "core/ErrorText.h"
#include "mails/AppointmentMails.h"
#include "booking/BookSlot.h"
#include "booking/SmallBusinessCheck.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/UsageEvents.h"
#include "db/TableDaos.h"
#include "model/StoredEnums.h"
#include "model/Waitlist.h"
#include "planning/finder/FinderCreation.h"
#include "planning/waitlist/WaitlistEntryRemoval.h"
#include "shell/ProcessState.h"
#include "ui/feedback/Toast.h"

#include <QPointer>

#include <algorithm>

namespace tolvane {

namespace {

// One day in microseconds, 86,400,000,000. That exceeds 32 bits, so the LL makes the whole product
// 64 bits wide.
constexpr qint64 kDayUs = 24LL * 3600 * 1000 * 1000;

// The appointments of each checked therapist around its selected slots.
QHash<qint64, QList<Appointment>> existingAround(db::AppointmentDao& dao, const QList<ConfirmedSlot>& slots) {
  // One span per therapist, from the earliest start to the latest end, so each therapist costs one
  // query. Slots on Monday 9:00 to 9:30 and Thursday 14:00 to 14:30 give a span that is read from
  // Sunday 9:00 to Friday 14:30.
  QHash<qint64, TimeRange> spans;
  for (const ConfirmedSlot& slot : slots) {
    // Slots without a stored therapist and those of pure sport therapists add no span, so their
    // therapists are missing from the result unless another slot brings them in.
    if (!slot.therapist || !slot.therapist->id || isOnlySportTherapist(*slot.therapist)) continue;
    const qint64 id = *slot.therapist->id;
    auto it = spans.find(id);
    if (it == spans.end()) {
      spans.insert(id, slot.range);
    } else {
      if (slot.range.start.isBefore(it->start)) it->start = slot.range.start;
      if (slot.range.end.isAfter(it->end)) it->end = slot.range.end;
    }
  }
  QHash<qint64, QList<Appointment>> existing;
  for (auto it = spans.cbegin(); it != spans.cend(); ++it) {
    // Declared outside the try, so a failed read still inserts an empty list for the therapist and
    // the remaining therapists are read as usual.
    QList<Appointment> around;
    try {
      around = dao.activeOfTherapistBetween(it.key(), it->start.addMicroseconds(-kDayUs),
                                            it->end.addMicroseconds(kDayUs));
    } catch (...) {
      // The local check only spares the user a refusal; the backend's
      // overlap rule still stands behind the write.
      log(QStringLiteral("⚠️ Belegungsprüfung fehlgeschlagen: ") + errorText(std::current_exception()));
    }
    existing.insert(it.key(), around);
  }
  return existing;
}

// Links the stored appointments to their treatments. When that fails the
// batch is taken back before the error goes on: appointments without their
// treatments would be billed wrongly and a second press would create them
// again.
QCoro::Task<void> linkTreatmentsOrTakeBack(ServiceLocator& l, EntityRepository& entities,
                                           QList<QPair<qint64, qint64>> links, QList<Appointment> stored) {
  // Without links there is nothing that could fail halfway, and the stored appointments simply
  // stay.
  if (links.isEmpty()) co_return;
  // The error is carried out of the handler because C++ allows no co_await inside a catch block,
  // and taking the batch back has to be awaited.
  std::exception_ptr linkError;
  try {
    co_await l.get<JoinTableRepository>()->addAssociations<AppointmentTreatment, Appointment, Treatment>(links);
  } catch (...) {
    linkError = std::current_exception();
  }
  if (!linkError) co_return;
  // Only rows that came back with an id can be addressed by the update.
  QList<qint64> storedIds;
  for (const Appointment& a : stored)
    if (a.id) storedIds << *a.id;
  // The rows are marked as deleted, not removed.
  Json deleted = Json::object();
  deleted["deleted"] = true;
  std::exception_ptr rollbackError;
  try {
    co_await entities.updateFieldsForIds<Appointment>(storedIds, std::move(deleted));
  } catch (...) {
    rollbackError = std::current_exception();
  }
  // A failed take-back is only logged. The caller gets the link error in either case, as that is
  // the one that stopped the creation.
  if (rollbackError) log(QStringLiteral("❌ Termine ohne Behandlungen nicht zurückgenommen."));
  std::rethrow_exception(linkError);
}

// The chosen therapist becomes the patient's, in the backend and then the local table.
QCoro::Task<void> rememberPatientTherapist(ServiceLocator& l, EntityRepository& entities, qint64 patientId,
                                           qint64 therapistId) {
  Json fields = Json::object();
  fields["therapist_id"] = therapistId;
  // When the backend does not accept the change, the local row keeps its old therapist, so the two
  // do not drift apart.
  if (!co_await entities.updateFields<Patient>(patientId, std::move(fields))) co_return;
  const auto patients = l.get<db::PatientDao>();
  // The lookup also returns deleted rows; these are skipped and not written again. If there is no
  // local row, nothing is inserted.
  for (Patient row : patients->findByIdsIncludingDeleted({patientId})) {
    if (row.deleted) continue;
    row.therapistId = therapistId;
    patients->insertOrReplace(row);
  }
}

// The held mail of the new appointments, then its review on the window's
// current screen once the backend names it; the finder has usually left by
// then. A failure here never touches the appointments.
QCoro::Task<void> requestAndReviewHeldMail(ServiceLocator& l, QPointer<QWidget> root, qint64 patientId) {
  // Runs on its own after the finder's work is done, with nobody awaiting it, so errors of the
  // request are caught and logged here.
  std::optional<qint64> heldId;
  try {
    heldId = co_await requestHeldNewAppointmentsMailId(l, root, patientId);
  } catch (...) {
    log(QStringLiteral("⚠️ Terminbestätigung nicht angefragt: ") + errorText(std::current_exception()));
    // The appointments are stored already; a mail that cannot be asked for leaves them as they are.
  }
  // The window may have closed while the backend answered. Without it, or without a mail id, there
  // is nothing to open.
  if (!heldId || !root) co_return;
  // The opener is a registered function and may be unset; the mail then stays held without a
  // review.
  if (const shell::HeldMailOpener& open = shell::heldMailOpener())
    open(root.data(), *heldId, PendingMailMode::newAppointments);
}

}  // namespace

// Runs the checks in order: permission, patient, selection, occupancy, and last the question about
// open co-payments, so the user is not asked about a booking that would be refused anyway. Each
// refusal shows its own message. The state comes by value, which keeps the slots alive across the
// wait.
QCoro::Task<bool> AddAppointmentViewModel::mayCreateAppointments(BookingContext context, AddAppointmentState st) {
  ServiceLocator& l = *context.locator;
  const QPointer<QWidget> ui = context.ui;
  if (l.isRegistered<access::PermissionService>()) {
    if (const auto refusal = l.get<access::PermissionService>()->appointmentTimeChangeRefusal(QStringLiteral("Termine erstellen"))) {
      toast().showPermissionDenied(ui, *refusal);
      co_return false;
    }
  }
  if (!st.selectedPatient || !st.selectedPatient->id) {
    toast().showError(ui, QStringLiteral("Erstellen der Termine fehlgeschlagen."), nullptr);
    co_return false;
  }
  const QList<ConfirmedSlot>& slots = st.confirmedSlots;
  if (slots.isEmpty()) {
    toast().showError(ui, QStringLiteral("Keine Termine ausgewählt."), nullptr);
    co_return false;
  }
  const auto dao = l.get<db::AppointmentDao>();
  // Compares the slots with the locally stored appointments; the first conflict found stops the
  // whole batch, not just the slot concerned.
  if (const auto conflict = findOccupancyConflict(slots, existingAround(*dao, slots))) {
    toast().showPermissionDenied(ui, occupancyRefusalText(*conflict));
    co_return false;
  }
  // With the widget gone there is no place to ask the question, so the co-payment step is skipped.
  if (!ui) co_return true;
  QPointer<AddAppointmentViewModel> self(this);
  // A set, so several slots of one prescription ask about it once. Slots without a prescription
  // add nothing.
  QSet<qint64> prescriptionIds;
  for (const ConfirmedSlot& slot : slots) {
    if (const auto id = prescriptionIdOf(slot.prescription)) prescriptionIds.insert(*id);
  }
  const QString action = slots.size() == 1 ? QStringLiteral("Termin erstellen") : QStringLiteral("Termine erstellen");
  const bool goOn = co_await confirmOpenCoPayments(context, st.selectedPatient->id, prescriptionIds, action);
  // Closing the finder during the question counts as a no, even if the user agreed.
  co_return goOn && self && !self->isDisposed();
}

QCoro::Task<bool> AddAppointmentViewModel::createAppointments(BookingContext context) {
  // While a creation is being saved, a further call ends here without writing.
  if (state().saving || isDisposed() || !context.locator) co_return false;
  // This copy is used to the end, so the rows, links and messages all describe the same selection
  // even if the state changes during a wait.
  const AddAppointmentState st = state();
  QPointer<AddAppointmentViewModel> self(this);
  if (!co_await mayCreateAppointments(context, st) || !self) co_return false;

  ServiceLocator& l = *context.locator;
  const QPointer<QWidget> ui = context.ui;
  const QList<ConfirmedSlot> slots = st.confirmedSlots;
  // Copied now because the view model may be gone when the entry has to be removed.
  const std::optional<qint64> waitlistEntryId = opening_.waitlistEntryId;
  // Set only after the checks have passed, so a refusal leaves no saving flag behind to reset.
  emitChange({.saving = true});
  // Safe to dereference: mayCreateAppointments has already refused a state without a stored
  // patient.
  const qint64 patientId = *st.selectedPatient->id;
  EntityRepository& entities = *l.get<EntityRepository>();
  OfficeService& offices = *l.get<OfficeService>();
  const DateTime now = context.now ? context.now() : services_.now();
  bool created = false;
  try {
    const qint64 officeId = offices.currentOfficeId();
    std::optional<SmallBusinessRevenue> revenue;
    std::optional<qint64> orphanId;
    const bool anyWithout = std::any_of(slots.begin(), slots.end(),
                                        [](const ConfirmedSlot& s) { return !prescriptionIdOf(s.prescription); });
    if (anyWithout) {
      // The revenue only feeds a later warning. If loading it fails, the value stays empty, the
      // warning is left out and the booking goes on.
      try {
        SmallBusinessCheckService check(l, context.now);
        revenue = co_await check.loadCurrentYear();
      } catch (const std::exception& e) {
        log(QStringLiteral("⚠️ Kleinunternehmer-Prüfung fehlgeschlagen: ") + QString::fromUtf8(e.what()));
      }
      const auto orphan = co_await ensureOrphanPrescription(l, officeId, patientId, now);
      // Thrown before any appointment is stored, so nothing has to be taken back.
      if (!orphan || !orphan->id) throw std::runtime_error("Rezept für Termine ohne Rezept fehlt");
      orphanId = orphan->id;
    }
    const std::optional<Office> office = offices.currentOffice();
    const int slotMinutes = minutesPerUnit(parseAppointmentDurationPreset(office ? office->appointmentDurationPreset
                                                                                 : std::optional<QString>{}));
    const QList<BookedLength> lengths = appointmentLengthsForSlots(slots, slotMinutes, office ? &*office : nullptr);
    // All slots go into one write. The rows come back with their ids, which the treatment links
    // need.
    const QList<Appointment> stored =
        co_await entities.addAll(appointmentRowsForSlots(slots, lengths, patientId, officeId, orphanId), true);
    // If linking fails this throws after the take-back, so the steps below are not reached and the
    // user sees the error.
    co_await linkTreatmentsOrTakeBack(l, entities, treatmentLinksOfStored(st, slots, stored), stored);
    created = true;
    // The appointments stand: the waitlist entry they served goes also when
    // the finder has closed meanwhile.
    if (self)
      co_await afterAppointmentsCreated(context, st, stored, revenue, now);
    else
      co_await removeWaitlistEntryAfterBooking(l, waitlistEntryId, ui);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ createAppointments failed: ") + QString::fromUtf8(e.what()));
    const QString text = QString::fromUtf8(e.what());
    // An overlap refused by the backend is shown as a refusal, like the local conflict, and not as
    // a technical error.
    if (self && isOverlapRefusal(text)) {
      toast().showPermissionDenied(ui, createAppointmentsErrorText(text));
    } else if (self) {
      // The exception is handed over while its handler is still active; outside it,
      // current_exception would return null.
      toast().showError(ui, createAppointmentsErrorText(text), std::current_exception());
    }
    created = false;
  } catch (...) {
    // Catches what does not derive from std::exception. There is no text to read then, so the
    // message is built from an empty one.
    log(QStringLiteral("❌ createAppointments failed"));
    if (self) toast().showError(ui, createAppointmentsErrorText(QString()), std::current_exception());
    created = false;
  }
  // Reached after success and after a caught error, so the saving flag does not stay set in a
  // finder that is still open.
  if (self) self->emitChange({.saving = false});
  co_return created;
}

// Follow-up steps for appointments that are already stored and linked. The view model may vanish
// at any wait, so patient and waitlist id are copied first and self is tested before messages and
// mail.
QCoro::Task<void> AddAppointmentViewModel::afterAppointmentsCreated(BookingContext context, AddAppointmentState st,
                                                                QList<Appointment> stored,
                                                                std::optional<SmallBusinessRevenue> revenue,
                                                                DateTime now) {
  ServiceLocator& l = *context.locator;
  const QPointer<QWidget> ui = context.ui;
  const Patient patient = *st.selectedPatient;
  const std::optional<qint64> waitlistEntryId = opening_.waitlistEntryId;
  QPointer<AddAppointmentViewModel> self(this);
  EntityRepository& entities = *l.get<EntityRepository>();
  // Written only when the choice differs from the patient's therapist; a patient without one
  // counts as different, since an empty optional never equals a set one.
  if (st.selectedTherapist && st.selectedTherapist->id && st.selectedTherapist->id != patient.therapistId)
    co_await rememberPatientTherapist(l, entities, *patient.id, *st.selectedTherapist->id);
  if (l.isRegistered<TrackingService>()) {
    try {
      co_await l.get<TrackingService>()->trackAppointmentsCreated(stored.size());
    } catch (...) {
      log(QStringLiteral("⚠️ Nutzungszählung nicht gespeichert: ") + errorText(std::current_exception()));
      // A lost usage count never touches the appointments.
    }
  }

  // Messages appear only while the finder exists. The waitlist entry below is removed either way.
  if (self) {
    toast().showInfo(ui, appointmentsCreatedText(static_cast<int>(stored.size())), std::nullopt);
    if (const auto hint = prescriptionHintAfterCreation(st.confirmedSlots)) toast().showInfo(ui, *hint, std::nullopt);
    if (revenue) {
      // Only the appointments without prescription count towards the limit,
      // each with the treatments of its own slot.
      const qint64 amount =
          revenueOfStoredWithoutPrescription(st, st.confirmedSlots, stored, patient.insuranceType, now);
      // The revenue was loaded before the batch was stored, so the new appointments are not in it
      // and their amount is passed separately.
      if (const auto warning = smallBusinessLimitWarning(amount, *revenue)) toast().showWarning(ui, *warning);
    }
  }
  co_await removeWaitlistEntryAfterBooking(l, waitlistEntryId, ui);
  // A finder closed by now asks for no confirmation mail.
  if (!self) co_return;
  const QString email = patient.email.value_or(QString()).trimmed();
  if (!email.isEmpty() && l.get<OfficeService>()->messagingEnabledFlag().state()) {
    // Not awaited: the held e-mail is reviewed whenever the backend answers.
    const QPointer<QWidget> root = ui ? ui->window() : nullptr;
    // Tied to the top-level window and not to the finder's widget, since the answer may arrive
    // after the finder has left.
    launch(requestAndReviewHeldMail(l, root, *patient.id), root.data());
  }
}

// Deletes on the server first and then locally, so a refused delete leaves the local entry and the
// finder's selection untouched.
QCoro::Task<bool> AddAppointmentViewModel::deleteWaitlistEntryFromFinder(BookingContext context) {
  if (!opening_.waitlistEntryId || !context.locator) co_return false;
  ServiceLocator& l = *context.locator;
  const qint64 id = *opening_.waitlistEntryId;
  QPointer<AddAppointmentViewModel> self(this);
  const bool deleted = co_await l.get<EntityRepository>()->softDelete<WaitlistEntry>(id);
  if (!self) co_return deleted;
  if (!deleted) {
    toast().showError(context.ui, QStringLiteral("Warteeintrag konnte nicht gelöscht werden."), nullptr);
    co_return false;
  }
  try {
    l.get<db::WaitlistEntryDao>()->deleteByIds({id});
  } catch (...) {
    log(QStringLiteral("⚠️ Lokaler Warteeintrag nicht gelöscht: ") + errorText(std::current_exception()));
    // The entry is deleted on the server, which is what counts; the local copy's delete changes nothing of that.
  }
  // With the id gone, a second call ends at the first check and a later booking has no entry left
  // to remove.
  opening_.waitlistEntryId.reset();
  // The selected slots and the suggestions are emptied together with the entry.
  emitChange({.confirmedSlots = QList<ConfirmedSlot>{}, .suggestions = QList<TimeRange>{}});
  toast().showInfo(context.ui, QStringLiteral("Warteeintrag gelöscht."), std::nullopt);
  co_return true;
}

}  // namespace tolvane
