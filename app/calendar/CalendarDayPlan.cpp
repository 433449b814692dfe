// The calendar page's per-day actions: the day note (backend first, then
// the local mirror) and the day's bulk status (optimistic, reverting only
// the rows the backend refused).

#include "calendar/CalendarViewModel.h"

#include "calendar/CalendarNavigation.h"
#include "calendar/CalendarViewModelWrites.h"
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

namespace tolvane {

namespace {

const QString kSaveFailed = QStringLiteral("Tagesnotiz konnte nicht gespeichert werden.");
const QString kDeleteFailed = QStringLiteral("Tagesnotiz konnte nicht gelöscht werden.");

}  // namespace

void CalendarViewModel::editDayNote(DateTime day) {
  if (!uiMounted()) return;
  const DateTime midnight = day.toLocal().dateOnly();
  const QString note = dayNotesByKey_.value(dayNoteKey(midnight)).note;
  const std::optional<QString> holiday =
      sources_.holidays ? sources_.holidays->holidayName(midnight, officeZip_) : std::nullopt;
  QPointer<CalendarViewModel> self(this);
  openDayNoteDialog(page(), midnight, note, holiday, [self, midnight](const std::optional<QString>& text) {
    if (self && text) ui::launch(self->saveDayNote(midnight, *text), self);
  });
}

QCoro::Task<void> CalendarViewModel::saveDayNote(DateTime day, QString answer) {
  const DateTime midnight = day.toLocal().dateOnly();
  const QString text = answer.trimmed();
  const QString key = dayNoteKey(midnight);
  const std::optional<CalendarDayNote> existing =
      dayNotesByKey_.contains(key) ? std::optional<CalendarDayNote>(dayNotesByKey_.value(key)) : std::nullopt;
  const std::optional<qint64> office = currentPracticeId(*locator_);
  if (!office) {
    if (uiMounted()) toast().showError(page(), QStringLiteral("Praxisdaten konnten nicht geladen werden."));
    co_return;
  }
  const bool hasRow = existing && existing->id;
  if (text.isEmpty() && !hasRow) co_return;
  QPointer<QWidget> ui = page();
  std::shared_ptr<ui::ToastService> toasts = locator_->get<ui::ToastService>();
  std::shared_ptr<EntityRepository> entities = locator_->get<EntityRepository>();
  std::shared_ptr<db::CalendarDayNoteDao> notes = locator_->get<db::CalendarDayNoteDao>();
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
      notes->insertOrReplace(*stored);
      if (ui) toasts->showInfo(ui, QStringLiteral("Tagesnotiz gespeichert."));
    } else {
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

QCoro::Task<void> CalendarViewModel::markDayCompleted(DateTime day) {
  // The one-time mark of the day header's pointer is the help area's to keep.
  notifiers_->bulkCompletionOfferDay.emit(std::nullopt);
  const DateTime dayStart = day.toLocal().dateOnly();
  const DateTime dayEnd = dayStart.addDays(1);
  const DateTime at = now();
  QSet<qint64> selected;
  for (const Therapist& t : state().selectedTherapists)
    if (t.id) selected.insert(*t.id);
  CalendarWriteContext context = CalendarWriteContext::from(*locator_, notifiers_, page());
  if (!context.appointments || !context.entities) co_return;
  // The day's rows only, not the whole table.
  const QList<Appointment> candidates =
      bulkCompletionCandidates(db::appointmentsStartingBetween(*context.appointments, dayStart.addSeconds(-1), dayEnd),
                               dayStart, dayEnd, at, selected, state().invoicedPrescriptionIds);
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
  context.appointments->insertAllOrReplace(changed);
  qsizetype failed = 0;
  try {
    auto update = updateEachReportingFailures(*context.entities, changed);
    // Only the rows the backend refused go back; the others did change there.
    const QList<qint64> back = co_await std::move(update);
    QList<Appointment> restore;
    for (qint64 id : back)
      if (before.contains(id)) restore.append(before.value(id));
    if (!restore.isEmpty()) context.appointments->insertAllOrReplace(restore);
    failed = restore.size();
  } catch (...) {
    clearBusy(*context.notifiers, ids);
    throw;
  }
  clearBusy(*context.notifiers, ids);
  if (!context.mounted()) co_return;
  const qsizetype done = candidates.size() - failed;
  if (done > 0) context.toasts->showInfo(context.ui, bulkCompletedText(int(done)));
  if (failed > 0) context.toasts->showError(context.ui, bulkFailedText(int(failed)));
}

}  // namespace tolvane
