/*
 * Writes calendar changes to the local table first and to the backend afterwards, with a busy mark
 * on the appointment meanwhile. The single write marks, stores and toasts at once, then launches a
 * task that keeps the new row or puts the old one back. The batch update talks to the backend
 * alone and returns the failed ids; marks and local rows are left to its caller. The set of busy
 * ids in the notifiers is shared by all of them that mark or clear.
 */
#include "calendar/CalendarWrites.h"

#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "ui/feedback/Toast.h"
#include "ui/Launch.h"

namespace tolvane {

// The repository and the appointment table stay null when they are not registered, and the writes
// test for that. The toast service is fetched without such a test, so it is expected to be
// registered.
CalendarWriteContext CalendarWriteContext::from(ServiceLocator& locator, std::shared_ptr<CalendarNotifiers> notifiers,
                                                QWidget* ui) {
  CalendarWriteContext c;
  if (locator.isRegistered<EntityRepository>()) c.entities = locator.get<EntityRepository>();
  if (locator.isRegistered<db::AppointmentDao>()) c.appointments = locator.get<db::AppointmentDao>();
  c.notifiers = std::move(notifiers);
  c.toasts = locator.get<ui::ToastService>();
  c.ui = ui;
  return c;
}

// A registered service that knows no current office also gives no id; other exceptions pass
// through to the caller.
std::optional<qint64> currentPracticeId(ServiceLocator& locator) {
  if (!locator.isRegistered<OfficeService>()) return std::nullopt;
  try {
    return locator.get<OfficeService>()->currentOfficeId();
  } catch (const NoCurrentOfficeError&) {
    return std::nullopt;
  }
}

void writeOptimistically(CalendarWriteContext context, Appointment before, Appointment changed, QString infoText,
                         QString failureText) {
  if (changed.id) markBusy(*context.notifiers, {*changed.id});
  if (context.appointments) context.appointments->insertOrReplace(changed);
  if (context.mounted()) context.toasts->showInfo(context.ui, infoText);
  // Read ahead of the launch, which moves `context` away: arguments have no fixed order of
  // evaluation, so reading it there could find the context already moved from.
  QWidget* guard = context.ui;
  ui::launch(writeBackOrRevertIn(std::move(context), std::move(before), std::move(changed), std::move(failureText)),
             guard);
}

namespace {

// The grid draws a tile's busy spinner from the set when it builds the
// tile's day: the days of the appointments whose mark changed are told, so
// a spinner also goes when nothing else of the day changes.
void redrawDaysOf(CalendarNotifiers& notifiers, const QList<qint64>& ids) {
  if (ids.isEmpty()) return;
  const QSet<qint64> wanted(ids.cbegin(), ids.cend());
  QSet<int> keys;
  for (const AppointmentEventStore::Event& e : notifiers.calendarEventStore.allEvents()) {
    if (!e.payload || !*e.payload) continue;
    const std::optional<qint64> id = (*e.payload)->appointment->id;
    if (id && wanted.contains(*id)) keys.insert(dayKeyOf(e.date));
  }
  notifiers.calendarEventStore.notifyDays(keys);
}

}  // namespace

void markBusy(CalendarNotifiers& notifiers, const QList<qint64>& ids) {
  QSet<qint64> next = notifiers.appointmentBusyIds.state();
  for (qint64 id : ids) next.insert(id);
  // The days are told only when `emit` reports a change, so marking an id that is already busy
  // redraws nothing.
  if (notifiers.appointmentBusyIds.emit(std::move(next))) redrawDaysOf(notifiers, ids);
}

void clearBusy(CalendarNotifiers& notifiers, const QList<qint64>& ids) {
  QSet<qint64> next = notifiers.appointmentBusyIds.state();
  for (qint64 id : ids) next.remove(id);
  if (notifiers.appointmentBusyIds.emit(std::move(next))) redrawDaysOf(notifiers, ids);
}

QCoro::Task<QList<qint64>> updateEachReportingFailures(EntityRepository& entities, QHash<qint64, Appointment> before,
                                                       QList<Appointment> changed) {
  std::vector<QCoro::Task<bool>> running;
  running.reserve(size_t(changed.size()));
  // Each update starts here and is awaited further down, so a slow row does not delay the start of
  // the next. A row without an id, or without an entry in `before`, is compared with itself.
  for (const Appointment& a : changed)
    running.push_back(entities.updateChanged(a.id ? before.value(*a.id, a) : a, a));
  QList<qint64> failed;
  for (qsizetype i = 0; i < changed.size(); ++i) {
    bool stored = false;
    try {
      stored = co_await std::move(running[size_t(i)]);
    } catch (...) {
      stored = false;
    }
    if (!stored && changed[i].id) failed.append(*changed[i].id);
  }
  co_return failed;
}

QCoro::Task<void> writeBackOrRevertIn(CalendarWriteContext context, Appointment before, Appointment changed,
                                      QString failureText) {
  const QList<qint64> ids = changed.id ? QList<qint64>{*changed.id} : QList<qint64>{};
  bool stored = false;
  try {
    // Thrown inside the try, so a missing repository takes the same way back as a failed write.
    if (!context.entities) throw std::logic_error("no entity repository registered");
    stored = co_await context.entities->updateChanged(before, changed);
  } catch (...) {
    // The write failed as surely as a refused one: the row goes back and the
    // person is told; the error itself goes on to whoever launched the task.
    if (context.appointments) context.appointments->insertOrReplace(before);
    if (context.mounted()) context.toasts->showError(context.ui, failureText);
    // Has to come before the rethrow, or the tile would keep its spinner.
    clearBusy(*context.notifiers, ids);
    throw;
  }
  if (!stored) {
    if (context.appointments) context.appointments->insertOrReplace(before);
    if (context.mounted()) context.toasts->showError(context.ui, failureText);
  }
  clearBusy(*context.notifiers, ids);
  // Runs last, when the mark is already gone, and not at all after a refusal.
  if (stored && context.afterStored) context.afterStored();
}

}  // namespace tolvane
