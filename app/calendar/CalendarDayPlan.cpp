/*
 * Carries out the calendar's actions on a whole day: editing its note, completing its appointments
 * and printing its plan. Notes go to the repository first and to the local table only once that
 * succeeded; completing goes the other way, changing the local rows at once and putting refused
 * ones back. The work runs in coroutines during which the calendar may go away, so after a wait
 * they use copies taken beforehand or first test that the part and its page still exist. A
 * printing flag in the state keeps a second print from starting.
 */
#include "calendar/CalendarDayPlan.h"

#include "access/OneTimeHints.h"

#include "calendar/CalendarNavigation.h"
#include "calendar/CalendarViewModel.h"
#include "calendar/DayPlanPdfService.h"
#include "calendar/CalendarWrites.h"
#include "absences/HolidayService.h"
#include "calendar/views/CalendarDayDialogs.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "db/AppointmentDayRows.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "ui/feedback/Toast.h"
#include "ui/Launch.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace tolvane {

namespace {

const QString kSaveFailed = QStringLiteral("Tagesnotiz konnte nicht gespeichert werden.");
const QString kDeleteFailed = QStringLiteral("Tagesnotiz konnte nicht gelöscht werden.");

}  // namespace

CalendarDayPlan::CalendarDayPlan(const CalendarPartContext& context)
    : CalendarPart(CalendarDayPlanState{}, context) {}

void CalendarDayPlan::editDayNote(DateTime day) {
  if (!uiMounted()) return;
  // The local day counts, not the UTC one: in a zone one hour ahead, 4 March 23:30 UTC is 5 March
  // 00:30 and opens the note of 5 March.
  const DateTime midnight = day.toLocal().dateOnly();
  const QString note = calendar_.dayNotesByKey().value(dayNoteKey(midnight)).note;
  const std::shared_ptr<HolidayService> holidays = calendar_.holidays();
  const std::optional<QString> holiday = holidays ? holidays->holidayName(midnight, calendar_.officeZip()) : std::nullopt;
  // The answer may come after this part is gone; the guarded pointer then drops it.
  QPointer<CalendarDayPlan> self(this);
  openDayNoteDialog(page(), midnight, note, holiday, [self, midnight](const std::optional<QString>& text) {
    // No text means no answer and changes nothing, while an empty text is an answer and goes on to
    // delete an existing note.
    if (self && text) ui::launch(self->saveDayNote(midnight, *text), self);
  });
}

QCoro::Task<void> CalendarDayPlan::saveDayNote(DateTime day, QString answer) {
  const DateTime midnight = day.toLocal().dateOnly();
  const QString text = answer.trimmed();
  const QString key = dayNoteKey(midnight);
  const QHash<QString, CalendarDayNote>& notesByKey = calendar_.dayNotesByKey();
  // A copy rather than a reference into the calendar's table, which can change during the waits
  // below.
  const std::optional<CalendarDayNote> existing =
      notesByKey.contains(key) ? std::optional<CalendarDayNote>(notesByKey.value(key)) : std::nullopt;
  const std::optional<qint64> office = currentPracticeId(*locator_);
  if (!office) {
    if (uiMounted()) toast().showError(page(), QStringLiteral("Praxisdaten konnten nicht geladen werden."));
    co_return;
  }
  // A note without an id cannot be updated or deleted by id, so it counts as no row: text then
  // adds one, and empty text has nothing to do.
  const bool hasRow = existing && existing->id;
  if (text.isEmpty() && !hasRow) co_return;
  QPointer<QWidget> ui = page();
  // Fetched before the first wait: from there on the method uses only locals and does not touch a
  // part that may have gone.
  std::shared_ptr<ui::ToastService> toasts = locator_->get<ui::ToastService>();
  std::shared_ptr<EntityRepository> entities = locator_->get<EntityRepository>();
  std::shared_ptr<db::CalendarDayNoteDao> notes = locator_->get<db::CalendarDayNoteDao>();
  // One stamp for the whole save, so the fields sent and the local row agree.
  const DateTime stamp = now();
  const bool deleting = text.isEmpty();
  try {
    if (!text.isEmpty() && hasRow) {
      Json fields = Json::object();
      fields["note"] = toStd(text);
      fields["updated_at"] = toStd(stamp.toUtc().toIso8601String());
      fields["deleted"] = false;
      auto update = entities->updateFields<CalendarDayNote>(*existing->id, std::move(fields));
      const bool stored = co_await std::move(update);
      // The local table has not been touched yet, so a refusal leaves nothing to take back.
      if (!stored) {
        if (ui) toasts->showError(ui, kSaveFailed);
        co_return;
      }
      CalendarDayNote row = *existing;
      row.note = text;
      row.updatedAt = stamp;
      row.deleted = false;
      notes->insertOrReplace(row);
      if (ui) toasts->showInfo(ui, QStringLiteral("Tagesnotiz gespeichert."));
    } else if (!text.isEmpty()) {
      CalendarDayNote row;
      row.officeId = *office;
      row.date = midnight;
      row.note = text;
      row.createdAt = stamp;
      row.updatedAt = stamp;
      row.deleted = false;
      auto add = entities->add(row);
      const std::optional<CalendarDayNote> stored = co_await std::move(add);
      if (!stored) {
        if (ui) toasts->showError(ui, kSaveFailed);
        co_return;
      }
      // The row that came back is stored, not the one built above, which was given no id here.
      notes->insertOrReplace(*stored);
      if (ui) toasts->showInfo(ui, QStringLiteral("Tagesnotiz gespeichert."));
    } else {
      // Reached only with empty text and an existing row, so the id is there to read.
      auto remove = entities->softDelete<CalendarDayNote>(*existing->id);
      const bool removed = co_await std::move(remove);
      if (!removed) {
        if (ui) toasts->showError(ui, kDeleteFailed);
        co_return;
      }
      notes->deleteById(*existing->id);
      if (ui) toasts->showInfo(ui, QStringLiteral("Tagesnotiz gelöscht."));
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    log(QStringLiteral("❌ Failed to save calendar day note: ") + exceptionText(error));
    if (ui) toasts->showError(ui, deleting ? kDeleteFailed : kSaveFailed, error);
  }
}

QCoro::Task<void> CalendarDayPlan::markDayCompleted(DateTime day) {
  // The day header's pointer at the bulk status goes, and its one-time hint
  // counts as seen: the action it points at has been used.
  notifiers_->bulkCompletionOfferDay.emit(std::nullopt);
  if (const std::shared_ptr<access::OneTimeHints> hints = access::oneTimeHintsOf(*locator_))
    hints->markSeen(QStringLiteral("day_head_bulk_status"));
  const DateTime dayStart = day.toLocal().dateOnly();
  // The query below starts one second before midnight, for 5 March at 4 March 23:59:59; the
  // candidates are then chosen with the exact bounds of the day.
  const DateTime dayEnd = dayStart.addDays(1);
  const DateTime at = now();
  QSet<qint64> selected;
  for (const Therapist& t : calendar_.state().selectedTherapists)
    if (t.id) selected.insert(*t.id);
  CalendarWriteContext context = CalendarWriteContext::from(*locator_, notifiers_, page());
  if (!context.appointments || !context.entities) co_return;
  // The day's rows only, not the whole table.
  const QList<Appointment> candidates =
      bulkCompletionCandidates(db::appointmentsStartingBetween(*context.appointments, dayStart.addSeconds(-1), dayEnd),
                               dayStart, dayEnd, at, selected, calendar_.invoicedPrescriptionIds());
  if (candidates.isEmpty()) {
    if (context.mounted()) context.toasts->showInfo(context.ui, QStringLiteral("Keine geplanten Termine an diesem Tag."));
    co_return;
  }
  QList<qint64> ids;
  QList<Appointment> changed;
  QHash<qint64, Appointment> before;
  for (const Appointment& a : candidates) {
    if (!a.id) continue;
    ids.append(*a.id);
    before.insert(*a.id, a);
    changed.append(withStatus(a, AppointmentStatus::completed));
  }
  markBusy(*context.notifiers, ids);
  // Written before the backend has answered, so the local rows change at once; the busy marks are
  // set first and stay until the answer is in.
  context.appointments->insertAllOrReplace(changed);
  qsizetype failed = 0;
  try {
    auto update = updateEachReportingFailures(*context.entities, before, changed);
    // Only the rows the backend refused go back; the others did change there.
    const QList<qint64> back = co_await std::move(update);
    QList<Appointment> restore;
    for (qint64 id : back)
      if (before.contains(id)) restore.append(before.value(id));
    if (!restore.isEmpty()) context.appointments->insertAllOrReplace(restore);
    failed = restore.size();
  } catch (...) {
    // Needed on this way out too, or the rows would stay marked busy.
    clearBusy(*context.notifiers, ids);
    throw;
  }
  clearBusy(*context.notifiers, ids);
  if (!context.mounted()) co_return;
  const qsizetype done = candidates.size() - failed;
  // Two separate tests, not an else: a day refused in part shows both messages.
  if (done > 0) context.toasts->showInfo(context.ui, bulkCompletedText(int(done)));
  if (failed > 0) context.toasts->showError(context.ui, bulkFailedText(int(failed)));
}

bool CalendarDayPlan::canPrintDayPlan() const { return locator_ && locator_->isRegistered<DayPlanPdfService>(); }

QCoro::Task<void> CalendarDayPlan::printDayPlan(DateTime day) {
  // Tested and set before the first wait: a second click finds it set.
  if (state().printing || !canPrintDayPlan()) co_return;
  emit(CalendarDayPlanState{true});
  // Also when the print ends after the calendar has gone: then nothing is
  // left to reset.
  struct Reset {
    QPointer<CalendarDayPlan> plan;
    // Runs on every way out of the coroutine from here on, early returns and exceptions included.
    ~Reset() {
      if (plan) plan->emit(CalendarDayPlanState{false});
    }
  } reset{this};

  const CalendarState& calendar = calendar_.state();
  // With no therapist selected, the plan covers all of them.
  const QList<Therapist>& chosen = calendar.selectedTherapists.isEmpty() ? calendar.therapists : calendar.selectedTherapists;
  QSet<qint64> ids;
  for (const Therapist& t : chosen) ids.insert(t.id.value_or(0));
  QList<TherapistWithDetails> schedules;
  // Copied, because the service works across a wait while the calendar's state may change.
  for (const auto& schedule : calendar.schedules.items)
    if (ids.contains(schedule->therapist.id.value_or(0))) schedules.append(*schedule);
  // Ordered by therapist id, whatever order the calendar holds them in.
  std::stable_sort(schedules.begin(), schedules.end(), [](const TherapistWithDetails& a, const TherapistWithDetails& b) {
    return a.therapist.id.value_or(0) < b.therapist.id.value_or(0);
  });
  const DateTime local = day.toLocal();
  QList<AppointmentWithDetails> appointments;
  for (const AppointmentPayload& item :
       notifiers_->calendarEventStore.appointmentsOnDay(QDate(local.year(), local.month(), local.day())))
    if (item && ids.contains(item->appointment->therapistId)) appointments.append(*item);

  const std::shared_ptr<DayPlanPdfService> service = locator_->get<DayPlanPdfService>();
  const QPointer<QWidget> ui(page());
  const QPointer<CalendarDayPlan> self(this);
  std::optional<documents::PrintResult> result;
  std::exception_ptr error;
  try {
    QCoro::Task<std::optional<documents::PrintResult>> printing =
        service->print(ui, std::move(appointments), day, std::move(schedules));
    result = co_await std::move(printing);
  } catch (...) {
    error = std::current_exception();
  }
  // `toast()` is a member, so this part must still exist, not just the page.
  if (!ui || !self) co_return;
  if (error) {
    toast().showError(ui, QStringLiteral("Drucken des Tagesplans fehlgeschlagen."), error);
  } else if (!result || *result == documents::PrintResult::unreadable) {
    // No result at all is treated like an unreadable plan; results other than this and `failed`
    // end without a message.
    toast().showError(ui, QStringLiteral("Tagesplan konnte nicht erstellt werden."));
  } else if (*result == documents::PrintResult::failed) {
    // The printer failed and nothing was saved: not a success to keep quiet about.
    toast().showError(ui, QStringLiteral("Drucken des Tagesplans fehlgeschlagen."));
  }
}

}  // namespace tolvane
