// The actions of the prescription page that change a stored prescription
// as a whole: its documentation columns (abort, corrections, doctor
// consultations, video therapy), activation, the follow-up mark, reopening
// billing, setting it billable and cancelling its future appointments.
//
// Each writes only the columns it changes (`updateFields`), so a value
// another device stored meanwhile is never written back with an old value.
#include "prescriptions/PrescriptionDetailViewModel.h"
#include "prescriptions/PrescriptionPageRules.h"

#include "access/PermissionService.h"
#include "appointments/AppointmentStatusRules.h"
#include "appointments/GkvPositions.h"
#include "core/Log.h"
#include "core/Stream.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/EntityRepository.h"
#include "model/DomainRules.h"
#include "model/FieldCipher.h"
#include "ui/feedback/Toast.h"

#include <QPointer>

namespace tolvane {

namespace {

// An absent text becomes a JSON null, which clears the column. A present but empty string is still
// written as an empty string.
Json textOrNull(const std::optional<QString>& text) { return text ? Json(text->toStdString()) : Json(); }

// Only exactly 1 takes the singular, so countWord(1, "Termin", "Termine") gives "1 Termin", while
// 0 and 2 give "0 Termine" and "2 Termine".
QString countWord(qsizetype n, const char* one, const char* more) {
  return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : more);
}

}  // namespace

// ---- the common frame

void PrescriptionDetailViewModel::replaceShownPrescription(const Prescription& prescription) {
  // With nothing shown there is nothing to swap. Otherwise the whole details object is copied,
  // only its prescription is exchanged, and the copy is published as a new shared object, so a
  // reader still holding the old pointer keeps a consistent view.
  if (!state().prescription) return;
  PrescriptionWithDetails details = *state().prescription;
  details.prescription = prescription;
  PrescriptionDetailState::Changes c;
  c.prescription = std::make_shared<const PrescriptionWithDetails>(std::move(details));
  emitChanges(c);
}

// `fields` and `apply` must describe the same change: the first goes to the store, the second
// repeats it on the shown prescription once the store has accepted it. Without a stored
// prescription or a repository the result is false and no toast appears; a failed write is
// reported here with `failure`, so callers need no error message of their own.
QCoro::Task<bool> PrescriptionDetailViewModel::writeShownColumns(Json fields, std::function<Prescription(Prescription)> apply,
                                                             QString failure) {
  const Prescription* shown = shownPrescription();
  if (!shown || !shown->id || !sources_.entities) co_return false;
  // The id is copied out because `shown` points into the state, which may be replaced while the
  // write is awaited.
  const qint64 id = *shown->id;
  // `fields` is moved into the repository call, but its keys are needed afterwards for
  // noteOwnWrite, hence this copy.
  const Json written = fields;
  // Holding a share of the repository keeps it alive through the await, even if the view model is
  // destroyed meanwhile.
  std::shared_ptr<EntityRepository> entities = sources_.entities;
  QPointer<PrescriptionDetailViewModel> self(this);
  bool ok = false;
  std::exception_ptr error;
  try {
    ok = co_await entities->updateFields<Prescription>(id, std::move(fields));
  } catch (...) {
    // The exception is kept rather than handled here, so that the check of `self` comes first and
    // a thrown error and a plain false then take the same path.
    error = std::current_exception();
  }
  // The view model may be gone after the await, so no member is touched. The stored result is
  // still returned; callers therefore have to check their own QPointer before they use a member,
  // even when the result is true.
  if (!self) co_return ok;
  if (!ok) {
    if (error) logf(QStringLiteral("❌ Prescription %1 not changed: %2"), id, exceptionText(error));
    toast().showError(page(), failure, error);
    co_return false;
  }
  // Noted only after success, since a failed write must not hold back rows, and before the new
  // state goes out.
  noteOwnWrite(id, written);
  // The shown prescription is read again and `apply` works on that one, so other columns that
  // changed during the await are kept. If the user has moved on to another prescription, the write
  // stays stored and the display is left alone.
  if (const Prescription* now = shownPrescription(); now && now->id == id) replaceShownPrescription(apply(*now));
  co_return true;
}

// Keeps the column names but not the values, because the later comparison takes its values from
// the local row. There is one slot: a new write replaces the note of the previous one.
void PrescriptionDetailViewModel::noteOwnWrite(qint64 prescriptionId, const Json& fields) {
  OwnColumnWrite written;
  written.prescriptionId = prescriptionId;
  for (auto it = fields.cbegin(); it != fields.cend(); ++it) written.columns << QString::fromStdString(it.key());
  ownWrite_ = std::move(written);
}

// True means that the incoming row is older than the last write and should be held back. Example:
// is_follow_up was just set to true and the local row says true; an echo still saying false
// differs in a noted column and gives true. An echo of another prescription, or one without an id,
// gives false.
bool PrescriptionDetailViewModel::echoPredatesOwnWrite(const Prescription& echo) {
  if (!ownWrite_ || echo.id != ownWrite_->prescriptionId) return false;
  const std::optional<Prescription> local =
      sources_.localPrescription ? sources_.localPrescription(ownWrite_->prescriptionId) : std::nullopt;
  if (local) {
    const QString table = QString::fromLatin1(Prescription::kTable);
    // Both rows pass through the same decryption, so that encrypted columns are compared by their
    // content and not by their stored form.
    const Json echoed = FieldCipher::instance().decryptRow(table, echo.toJson());
    const Json stored = FieldCipher::instance().decryptRow(table, local->toJson());
    // Only the columns of the noted write count. A difference elsewhere in the row is someone
    // else's change and does not hold the echo back.
    for (const QString& column : ownWrite_->columns) {
      const std::string key = column.toStdString();
      // A missing key reads as null, so a column left out on one side equals a null on the other.
      if (echoed.value(key, Json()) != stored.value(key, Json())) return true;
    }
  }
  // The echo carries the write (or nothing tells it apart): follow it. The
  // write stays noted: the feeds deliver what they read, and a read begun
  // before the write can still arrive after this one. An echo that differs
  // from the local row in those columns is always older than the row, so
  // holding it back loses nothing — a colleague's later change reaches the
  // local row first and is followed.
  return false;
}

// ---- documentation and corrections

QCoro::Task<void> PrescriptionDetailViewModel::setVideoTherapyExcluded(bool excluded) {
  const Json fields{{"video_therapy_excluded", excluded}};
  // Captured by value, because this runs only after the write has come back.
  const auto apply = [excluded](Prescription p) {
    p.videoTherapyExcluded = excluded;
    return p;
  };
  co_await writeShownColumns(fields, apply, QStringLiteral("Rezept konnte nicht geändert werden."));
}

// An invalid day or a prescription without an id ends with false and no message; a blank reason is
// answered with a toast. The reason is checked and stored in its trimmed form, so spaces alone do
// not pass.
QCoro::Task<bool> PrescriptionDetailViewModel::recordTreatmentAbort(QDate day, QString reason) {
  const Prescription* shown = shownPrescription();
  if (!shown || !shown->id || !day.isValid()) co_return false;
  const QString trimmed = reason.trimmed();
  if (trimmed.isEmpty()) {
    toast().showPermissionDenied(page(),
                                 QStringLiteral("Bitte eine Begründung angeben — sie gehört auf die Rückseite."));
    co_return false;
  }
  // Noon keeps the calendar day stable when the time is converted to UTC. At UTC+2, 12:00 becomes
  // 10:00 on the same day, whereas midnight would become 22:00 on the day before.
  const DateTime at = DateTime::local(day.year(), day.month(), day.day(), 12, 0);
  QPointer<PrescriptionDetailViewModel> self(this);
  // Day and reason go out in one update, so neither is stored without the other.
  const Json fields{{"treatment_aborted_at", at.toUtc().toIso8601String().toStdString()}, {"abort_reason", trimmed.toStdString()}};
  const auto apply = [at, trimmed](Prescription p) {
    p.treatmentAbortedAt = at;
    p.abortReason = trimmed;
    return p;
  };
  const bool ok =
      co_await writeShownColumns(fields, apply, QStringLiteral("Behandlungsabbruch konnte nicht gespeichert werden."));
  if (self && ok) toast().showInfo(page(), QStringLiteral("Behandlungsabbruch dokumentiert."));
  co_return ok;
}

// The counterpart of recordTreatmentAbort: both columns are set to null together, and the shown
// prescription loses both values in the same way.
QCoro::Task<void> PrescriptionDetailViewModel::undoTreatmentAbort() {
  const Json fields{{"treatment_aborted_at", nullptr}, {"abort_reason", nullptr}};
  co_await writeShownColumns(
      fields,
      [](Prescription p) {
        p.treatmentAbortedAt.reset();
        p.abortReason.reset();
        return p;
      },
      QStringLiteral("Abbruch konnte nicht zurückgenommen werden."));
}

// A log that is not writable is dropped here without a message; the callers below have already
// told the user through editableLogOf.
QCoro::Task<void> PrescriptionDetailViewModel::saveCorrectionLog(PrescriptionChangeLog log) {
  if (!log.writable()) co_return;
  // When the encoding yields no text, the column becomes null. The same value is used for the
  // store and for the display, so the two cannot differ.
  const std::optional<QString> text = log.encode();
  const Json fields{{"correction_log", textOrNull(text)}};
  const auto apply = [text](Prescription p) {
    p.correctionLog = text;
    return p;
  };
  co_await writeShownColumns(fields, apply, QStringLiteral("Korrekturvermerk konnte nicht gespeichert werden."));
}

namespace {

// The shown prescription's log, or none (with the toast) when it is stored
// in a form this build cannot read: such a log is never written over.
std::optional<PrescriptionChangeLog> editableLogOf(const Prescription& shown, ui::ToastService& toast,
                                                   QPointer<QWidget> page) {
  // Parsed afresh from the shown prescription on each call, so an edit starts from the log as it
  // currently stands in the state.
  PrescriptionChangeLog log = PrescriptionChangeLog::read(shown.correctionLog);
  if (log.writable()) return log;
  logf(QStringLiteral("❌ Correction log of prescription %1 is not a list; left unchanged"), shown.id.value_or(0));
  toast.showError(page, QStringLiteral("Korrekturvermerk konnte nicht gespeichert werden. Das gespeicherte "
                                       "Korrekturprotokoll ist nicht lesbar und bleibt unverändert."));
  return std::nullopt;
}

}  // namespace

QCoro::Task<void> PrescriptionDetailViewModel::removeCorrection(PrescriptionCorrectionKey key) {
  const Prescription* shown = shownPrescription();
  if (!shown) co_return;
  std::optional<PrescriptionChangeLog> log = editableLogOf(*shown, toast(), page());
  // When the removal reports false, nothing is written, and the column is not stored again for no
  // reason.
  if (!log || !log->remove(key)) co_return;
  // A QCoro task starts running as soon as it is called, so the save is already under way here;
  // the next line waits for its end.
  QCoro::Task<void> saving = saveCorrectionLog(std::move(*log));
  co_await std::move(saving);
}

QCoro::Task<void> PrescriptionDetailViewModel::setCorrectionConsulted(PrescriptionCorrectionKey key, bool consulted) {
  const Prescription* shown = shownPrescription();
  if (!shown) co_return;
  std::optional<PrescriptionChangeLog> log = editableLogOf(*shown, toast(), page());
  // The same pattern as the removal: a false from the log ends the action before any write.
  if (!log || !log->setConsulted(key, consulted)) co_return;
  QCoro::Task<void> saving = saveCorrectionLog(std::move(*log));
  co_await std::move(saving);
}

// The day decides everything: without a valid one both columns are cleared, even if a note was
// passed. A day with a blank note stores the day and a null note.
QCoro::Task<void> PrescriptionDetailViewModel::saveDoctorConsult(DoctorConsultKind kind, std::optional<QDate> day,
                                                             std::optional<QString> note) {
  const bool frequency = kind == DoctorConsultKind::frequency;
  const std::optional<DateTime> at =
      day && day->isValid() ? std::optional<DateTime>(DateTime::local(day->year(), day->month(), day->day()))
                            : std::nullopt;
  std::optional<QString> kept;
  if (at && note && !note->trimmed().isEmpty()) kept = note->trimmed();
  // The kind picks one pair of columns. The other pair does not appear in the update, so the
  // consultation of the other kind stays as it is.
  const char* atColumn = frequency ? "doctor_consult_frequency_at" : "doctor_consult_group_at";
  const char* noteColumn = frequency ? "doctor_consult_frequency_note" : "doctor_consult_group_note";
  Json fields = Json::object();
  // `at` is local midnight and is formatted without a toUtc() call here; at UTC+2 that conversion
  // would move it to 22:00 on the previous day.
  fields[atColumn] = at ? Json(formatIsoDate(*at).toStdString()) : Json();
  fields[noteColumn] = textOrNull(kept);
  const auto apply = [frequency, at, kept](Prescription p) {
    (frequency ? p.doctorConsultFrequencyAt : p.doctorConsultGroupAt) = at;
    (frequency ? p.doctorConsultFrequencyNote : p.doctorConsultGroupNote) = kept;
    return p;
  };
  co_await writeShownColumns(std::move(fields), apply, QStringLiteral("Rücksprache konnte nicht gespeichert werden."));
}

// ---- deleting

bool PrescriptionDetailViewModel::isAdminDeleter() const {
  // A missing actingIsAdmin callback counts as not being an admin, so the wider deletion is
  // offered only on an explicit yes.
  return state().canDeletePrescriptions && !state().hasBilledInvoice && sources_.actingIsAdmin && sources_.actingIsAdmin();
}

// The result has two parts: whether the prescription was deleted, and how many appointments
// prevented it. {true, 0} is success and {false, 3} means three appointments still stand, which
// the caller can explain. The refusals before the repository call return a default-built result,
// and nothing has been touched by then.
QCoro::Task<PrescriptionDeleteResult> PrescriptionDetailViewModel::deletePrescriptionAction(bool withAppointments) {
  const Prescription* shown = shownPrescription();
  if (!shown || !shown->id || !sources_.prescriptions) co_return PrescriptionDeleteResult{};
  const qint64 id = *shown->id;
  if (!state().canDeletePrescriptions) {
    toast().showInfo(page(), QStringLiteral("Rezepte löschen — dafür fehlt dieser Rolle das Recht."));
    co_return PrescriptionDeleteResult{};
  }
  if (withAppointments && !isAdminDeleter()) {
    toast().showPermissionDenied(page(), QStringLiteral("Nur Admins können ein Rezept samt Terminen löschen."));
    co_return PrescriptionDeleteResult{};
  }
  // Checked only when the appointments are to go as well; a plain deletion is not stopped by a
  // draft at this point.
  if (withAppointments && state().hasDraftInvoice) {
    toast().showPermissionDenied(
        page(), QStringLiteral("Zu diesem Rezept gibt es einen Rechnungsentwurf — bitte zuerst den Entwurf löschen."));
    co_return PrescriptionDeleteResult{};
  }
  if (blockIfBilled(BilledLockTexts::deletion())) co_return PrescriptionDeleteResult{};

  std::shared_ptr<PrescriptionRepository> prescriptions = sources_.prescriptions;
  QPointer<PrescriptionDetailViewModel> self(this);
  bool deleted = false;
  std::optional<int> remaining;
  std::exception_ptr error;
  try {
    // The repository answers in three ways: true or false, the exception for remaining
    // appointments, or another error. The specific handler has to stand before the catch-all,
    // which would otherwise swallow the count.
    deleted = co_await prescriptions->deletePrescription(id, withAppointments);
  } catch (const PrescriptionHasAppointmentsException& e) {
    remaining = e.count();
  } catch (...) {
    error = std::current_exception();
  }
  // Handled before the check of `self` because it uses only local values; the caller receives the
  // count even if the view model is gone.
  if (remaining) {
    logf(QStringLiteral("⛔ Prescription %1 keeps %2 appointments."), id, *remaining);
    co_return PrescriptionDeleteResult{false, *remaining};
  }
  if (!self) co_return PrescriptionDeleteResult{deleted, 0};
  if (error) {
    logf(QStringLiteral("❌ Failed to delete prescription: %1"), exceptionText(error));
    toast().showError(page(), QStringLiteral("Fehler beim Löschen des Rezepts"), error);
    co_return PrescriptionDeleteResult{};
  }
  // The repository reported failure without an exception. With appointments included, the work may
  // have stopped halfway, so that message warns that some may already be gone.
  if (!deleted) {
    toast().showError(page(), withAppointments ? QStringLiteral("Nicht alles ließ sich löschen — das Rezept besteht "
                                                                "noch, einzelne Termine können schon gelöscht sein.")
                                               : QStringLiteral("Fehler beim Löschen des Rezepts."));
    co_return PrescriptionDeleteResult{};
  }
  log(QStringLiteral("✅ Prescription deleted."));
  // Change mails concern appointments, so they start only when some were to be deleted too, and
  // only if the hook is set.
  if (withAppointments && startAppointmentChangeMails) startAppointmentChangeMails();
  toast().showInfo(page(), withAppointments ? QStringLiteral("Rezept und Termine gelöscht.")
                                            : QStringLiteral("Rezept erfolgreich gelöscht."));
  co_return PrescriptionDeleteResult{true, 0};
}

// ---- activation, follow-up, reopening

QCoro::Task<void> PrescriptionDetailViewModel::setAdditionallyActive(std::optional<DateTime> at) {
  const Prescription* shown = shownPrescription();
  if (!shown || !shown->id) co_return;
  const qint64 id = *shown->id;
  QPointer<PrescriptionDetailViewModel> self(this);
  const Json fields{{"activated_at", at ? Json(at->toUtc().toIso8601String().toStdString()) : Json()}};
  const auto apply = [at](Prescription p) {
    p.activatedAt = at;
    return p;
  };
  const bool ok = co_await writeShownColumns(fields, apply, QStringLiteral("Rezept konnte nicht geändert werden."));
  if (!self || !ok) co_return;
  // writeShownColumns updates only the shown prescription. The patient's list holds its own entry
  // for it, which has to be changed as well or the two would disagree about the activation.
  QList<PrescriptionWithDetails> prescriptions = state().patientPrescriptions;
  for (auto& item : prescriptions)
    if (item.prescription->id == id) item.prescription.edit().activatedAt = at;
  // Dropped before the new list is set, so that nothing reacting to that change works with a
  // result from the old activation.
  activationMemo_.reset();
  set(&PrescriptionEditorState::patientPrescriptions, std::move(prescriptions));
  toast().showInfo(page(), at ? QStringLiteral("Rezept zusätzlich aktiviert")
                              : QStringLiteral("Rezept ist nicht mehr zusätzlich aktiv"));
}

QCoro::Task<void> PrescriptionDetailViewModel::setFollowUp(bool followUp) {
  const Prescription* shown = shownPrescription();
  // Choosing the value that is already shown ends here, without a write.
  if (!shown || !shown->id || shown->isFollowUp == followUp) co_return;
  const Json fields{{"is_follow_up", followUp}};
  const auto apply = [followUp](Prescription p) {
    p.isFollowUp = followUp;
    return p;
  };
  co_await writeShownColumns(fields, apply, QStringLiteral("Änderung konnte nicht gespeichert werden."));
}

bool PrescriptionDetailViewModel::canReopenBilling() const {
  const Prescription* shown = shownPrescription();
  return shown && shown->id && shown->billingClosedAt && !state().hasBilledInvoice && state().canDeleteRecords;
}

QCoro::Task<bool> PrescriptionDetailViewModel::reopenBilling() {
  // The condition is tested again at the time of the action, since the state may have changed
  // after the entry was offered.
  if (!canReopenBilling() || !sources_.entities) co_return false;
  // canReopenBilling() has just established that both the prescription and its id exist, and
  // nothing is awaited in between.
  const qint64 id = *shownPrescription()->id;
  std::shared_ptr<EntityRepository> entities = sources_.entities;
  QPointer<PrescriptionDetailViewModel> self(this);
  bool ok = false;
  std::exception_ptr error;
  try {
    const Json fields{{"billing_closed_at", nullptr}};
    ok = co_await entities->updateFields<Prescription>(id, fields);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return ok;
  if (ok)
    toast().showInfo(page(), QStringLiteral("Abschluss aufgehoben — das Rezept ist wieder abrechenbar."));
  else
    toast().showError(page(), QStringLiteral("Abschluss konnte nicht aufgehoben werden."), error);
  co_return ok;
}

// ---- set billable and cancel future appointments

bool PrescriptionDetailViewModel::hasAnyAppointments() const {
  return !state().appointments.isEmpty() || !state().canceledAppointments.isEmpty();
}

QList<Appointment> PrescriptionDetailViewModel::futureAppointments() const {
  QList<Appointment> out;
  // Once an invoice is billed the list is empty, so every caller that counts or cancels future
  // appointments finds none.
  if (state().hasBilledInvoice) return out;
  const DateTime at = now();
  for (const auto& item : state().appointments) {
    const Appointment& a = item->appointment;
    // Strictly later than now: at 10:00, an appointment starting at 10:00 is no longer future, one
    // starting at 10:01 is.
    if (!isCanceledStatus(a) && a.start.compareInstant(at) > 0) out << a;
  }
  return out;
}

bool PrescriptionDetailViewModel::canSetBillableManually() const {
  const Prescription* shown = shownPrescription();
  if (!shown || shown->manuallyBillable || state().hasBilledInvoice) return false;
  const auto& appointments = state().appointments;
  if (appointments.isEmpty()) return false;
  const DateTime at = now();
  // A prescription's appointments still to come are cancelled by setting it
  // billable (the question says how many), so they do not hold it back; one
  // under way does. The placeholder of appointments without prescription
  // keeps them: its future appointments are cancelled by "Termine absagen"
  // only.
  const bool orphan = isOrphanPrescription(*shown);
  int booked = 0;
  bool future = false;
  for (const auto& item : appointments) {
    const Appointment& a = item->appointment;
    const bool upcoming = !isCanceledStatus(a) && a.start.compareInstant(at) > 0;
    // Example at 10:00: an appointment from 09:45 to 10:15 has started but not ended, so it
    // blocks. One from 11:00 to 11:30 is upcoming and blocks only on the placeholder.
    if (a.end.compareInstant(at) > 0 && (orphan || !upcoming)) return false;
    future = future || upcoming;
    // Counts units rather than rows, because the comparison below is with the prescribed number.
    booked += appointmentUnits(a);
  }
  // A missing number counts as 0, which allows setting it by hand. With 6 prescribed and all
  // appointments past, 4 booked units give true and 6 give false; 6 booked with one still to come
  // gives true.
  const qint64 prescribed = shown->numberOfAppointments.value_or(0);
  // Fully planned with all appointments past, it is billable by itself.
  return future || prescribed < 1 || booked < prescribed;
}

QCoro::Task<void> PrescriptionDetailViewModel::requestSetBillable() {
  const DateTime at = now();
  bool pastWithoutStatus = false;
  int missingReports = 0;
  for (const auto& item : state().appointments) {
    if (isPastPlannedAppointment(item->appointment, at)) pastWithoutStatus = true;
    if (isReportMissing(item->appointment, at)) ++missingReports;
  }
  // A missing status stops the action outright, while missing reports further down only lead to a
  // question.
  if (pastWithoutStatus) {
    if (showNotice)
      showNotice(QStringLiteral("Abrechnen noch nicht möglich"),
                 QStringLiteral("Bitte korrigiere zuerst folgende Punkte:\n•  Bei mindestens einem Termin fehlt der "
                                "Status."));
    co_return;
  }
  QPointer<PrescriptionDetailViewModel> self(this);
  // Without a confirmation hook this question is skipped and the flow goes on; the questions that
  // cancel or override something treat a missing hook as a no.
  if (missingReports > 0 && askConfirmation) {
    ConfirmationQuestion q;
    q.title = QStringLiteral("Berichte fehlen");
    q.message = missingReports == 1
                    ? QStringLiteral("Bei einem Termin fehlt der Bericht. Du kannst das Rezept trotzdem als abrechenbar "
                                     "setzen — den Bericht danach bitte nachtragen.")
                    : QStringLiteral("Bei %1 Terminen fehlt der Bericht. Du kannst das Rezept trotzdem als abrechenbar "
                                     "setzen — die Berichte danach bitte nachtragen.")
                          .arg(missingReports);
    q.confirmLabel = QStringLiteral("Trotzdem setzen");
    q.cancelLabel = QStringLiteral("Abbrechen");
    const bool go = co_await askConfirmation(std::move(q));
    if (!self || !go) co_return;
  }
  co_await confirmSetBillable();
}

// Example with 10 prescribed: 6 booked, 2 of them future, asks the question about the incomplete
// prescription with the added sentence on cancelling. 10 booked with 2 future asks only about
// cancelling. 10 booked with none future sets it billable at once. The counts are taken anew,
// since an earlier question may have been open for a while.
QCoro::Task<void> PrescriptionDetailViewModel::confirmSetBillable() {
  const Prescription* shown = shownPrescription();
  if (!shown) co_return;
  const qsizetype future = futureAppointments().size();
  const qint64 prescribed = shown->numberOfAppointments.value_or(0);
  int booked = 0;
  for (const auto& item : state().appointments) booked += appointmentUnits(item->appointment);
  QPointer<PrescriptionDetailViewModel> self(this);
  // A prescription without a prescribed number is never treated as incomplete.
  if (prescribed > 0 && booked < prescribed) {
    ConfirmationQuestion q;
    q.title = QStringLiteral("Rezept noch nicht vollständig");
    q.message = QStringLiteral("Es wurden erst %1 von %2 Terminen angelegt. Wenn du das Rezept jetzt als abrechenbar "
                               "setzt, wird es trotz fehlender Termine abgerechnet.")
                    .arg(booked)
                    .arg(prescribed);
    if (future >= 1) q.message += QStringLiteral(" Die %1 zukünftigen Termine werden abgesagt.").arg(future);
    q.confirmLabel = QStringLiteral("Trotzdem setzen");
    q.cancelLabel = QStringLiteral("Abbrechen");
    q.destructive = true;
    const bool go = askConfirmation ? co_await askConfirmation(std::move(q)) : false;
    if (!self || !go) co_return;
    // The two paths must stay apart: cancelFutureAppointments() returns false when there is
    // nothing to cancel, so going through it with no future appointments would never set the
    // prescription billable.
    if (future == 0)
      co_await markBillable();
    else
      co_await cancelFutureAndMarkBillable();
    co_return;
  }
  if (future == 0) {
    co_await markBillable();
    co_return;
  }
  ConfirmationQuestion q;
  q.title = QStringLiteral("Als abrechenbar setzen");
  q.message = QStringLiteral(
                  "Es gibt %1 zukünftige Termine zu diesem Rezept. Diese werden abgesagt und das Rezept wird als "
                  "abrechenbar gesetzt.")
                  .arg(future);
  q.confirmLabel = QStringLiteral("Ja, absagen und setzen");
  q.cancelLabel = QStringLiteral("Abbrechen");
  q.destructive = true;
  const bool go = askConfirmation ? co_await askConfirmation(std::move(q)) : false;
  if (self && go) co_await cancelFutureAndMarkBillable();
}

// The number in the question is the one at the time of asking. The cancellation draws up its own
// list after the answer, so it works on the appointments that are future by then.
QCoro::Task<void> PrescriptionDetailViewModel::requestCancelFutureAppointments() {
  ConfirmationQuestion q;
  q.title = QStringLiteral("Termine absagen");
  q.message = QStringLiteral("Möchtest du wirklich alle %1 zukünftigen Termine dieses Rezepts absagen?")
                  .arg(futureAppointments().size());
  q.confirmLabel = QStringLiteral("Ja, absagen");
  q.cancelLabel = QStringLiteral("Abbrechen");
  q.destructive = true;
  QPointer<PrescriptionDetailViewModel> self(this);
  const bool go = askConfirmation ? co_await askConfirmation(std::move(q)) : false;
  if (self && go) co_await cancelFutureAppointments();
}

// True means that each appointment in the list was cancelled. cancelFutureAndMarkBillable relies
// on this, so a partial failure, an empty list or a closed page must stay false.
QCoro::Task<bool> PrescriptionDetailViewModel::cancelFutureAppointments() {
  // Comes before the list is read: with a billed invoice that list is empty, and the user would be
  // told there are no appointments instead of the real reason.
  if (state().hasBilledInvoice) {
    blockIfBilled(BilledLockTexts::cancelAppointments());
    co_return false;
  }
  // The same right as moving appointments: the backend refuses the status
  // change without it anyway, so nobody is told of a cancellation that fails.
  if (sources_.permissions) {
    if (const auto refusal = sources_.permissions->appointmentTimeChangeRefusal(QStringLiteral("Termine absagen"))) {
      toast().showPermissionDenied(page(), *refusal);
      co_return false;
    }
  }
  // A copy of its own, so changes to the state during the awaits below do not disturb the loop.
  const QList<Appointment> list = futureAppointments();
  if (list.isEmpty()) {
    toast().showInfo(page(), QStringLiteral("Keine zukünftigen Termine zum Absagen"));
    co_return false;
  }
  if (!sources_.entities) co_return false;
  std::shared_ptr<EntityRepository> entities = sources_.entities;
  bool patientHasEmail = false;
  // The patient of the first future appointment decides for the whole list, and this is read
  // before the first await, while the state still matches it.
  for (const auto& item : state().appointments) {
    if (item->appointment->id != list.first().id) continue;
    patientHasEmail = item->patient && !item->patient->email.value_or(QString()).trimmed().isEmpty();
  }
  QPointer<PrescriptionDetailViewModel> self(this);
  int failed = 0;
  std::exception_ptr error;
  // An update that returns false is counted and the loop goes on; an exception ends the loop.
  // Appointments cancelled before that stay cancelled, as nothing is rolled back.
  try {
    for (const Appointment& a : list) {
      if (!a.id) {
        ++failed;
        continue;
      }
      // Only the status: the row may have moved on elsewhere.
      const Json fields{{"status", "canceledByOffice"}};
      const bool ok = co_await entities->updateFields<Appointment>(*a.id, fields);
      if (!ok) ++failed;
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return false;
  if (error) {
    logf(QStringLiteral("❌ Failed to cancel future appointments: %1"), exceptionText(error));
    toast().showError(page(), QStringLiteral("Termine konnten nicht abgesagt werden."), error);
    co_return false;
  }
  // With three appointments and one refusal the toast reads "1 Termin konnte nicht abgesagt
  // werden."; for the appointment page a general sentence without the number is used.
  if (failed > 0) {
    toast().showError(page(), cancelsForAppointmentPage
                                  ? QStringLiteral("Einige Termine konnten nicht abgesagt werden.")
                                  : countWord(failed, "Termin konnte", "Termine konnten") +
                                        QStringLiteral(" nicht abgesagt werden."));
    co_return false;
  }
  QString text = countWord(list.size(), "Termin", "Termine") + QStringLiteral(" abgesagt");
  // The patient is promised a message only when the change mails were started.
  const bool mailsStarted = bool(startAppointmentChangeMails);
  if (mailsStarted) startAppointmentChangeMails();
  if (cancelsForAppointmentPage) {
    if (mailsStarted && patientHasEmail)
      text += QStringLiteral(". E-Mail liegt in Kürze unter Nachrichten › Freigabe bereit.");
  } else {
    text += QLatin1Char('.');
    if (mailsStarted && patientHasEmail) text += QStringLiteral(" Der Patient erhält in Kürze eine Benachrichtigung.");
  }
  toast().showInfo(page(), text);
  co_return true;
}

QCoro::Task<void> PrescriptionDetailViewModel::markBillable() {
  const Prescription* shown = shownPrescription();
  if (!shown || !shown->id || !sources_.entities) co_return;
  const qint64 id = *shown->id;
  std::shared_ptr<EntityRepository> entities = sources_.entities;
  QPointer<PrescriptionDetailViewModel> self(this);
  bool ok = false;
  std::exception_ptr error;
  try {
    const Json fields{{"manually_billable", true}};
    ok = co_await entities->updateFields<Prescription>(id, fields);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  if (!ok) {
    toast().showError(page(), QStringLiteral("Fehler beim Aktualisieren des Rezepts"), error);
    co_return;
  }
  // The local `now` hides the now() method inside this block. As in writeShownColumns, the flag is
  // put on the prescription shown at this moment, and only if it is still the same one.
  if (const Prescription* now = shownPrescription(); now && now->id == id) {
    Prescription p = *now;
    p.manuallyBillable = true;
    replaceShownPrescription(p);
  }
  toast().showInfo(page(), QStringLiteral("Rezept als abrechenbar markiert"));
}

QCoro::Task<void> PrescriptionDetailViewModel::cancelFutureAndMarkBillable() {
  QPointer<PrescriptionDetailViewModel> self(this);
  // Cancelling has to come first and succeed completely, because its result decides whether the
  // flag is written at all.
  const bool cancelled = co_await cancelFutureAppointments();
  // A prescription billed while some of its future appointments still stand
  // would bill treatments that may yet take place.
  if (self && cancelled) co_await markBillable();
}

}  // namespace tolvane
