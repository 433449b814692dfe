#pragma once
// What the calendar page's optimistic writes hold on their own: the
// repository, the local appointment table, the busy marks and the toasts
// with the page's widget as a weak context. A write that the page started
// finishes after the page has gone; only its toasts are then skipped.
//
// UI thread only.

#include "calendarevents/CalendarNotifiers.h"
#include "model/Appointment.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace tolvane {

class EntityRepository;
class ServiceLocator;
namespace db {
class AppointmentDao;
}
namespace ui {
class ToastService;
}

struct CalendarWriteContext {
  std::shared_ptr<EntityRepository> entities;
  std::shared_ptr<db::AppointmentDao> appointments;
  std::shared_ptr<CalendarNotifiers> notifiers;
  std::shared_ptr<ui::ToastService> toasts;
  QPointer<QWidget> ui;
  // Runs once the backend stored the change (a cancellation then prepares
  // the patient's change mail).
  std::function<void()> afterStored;

  static CalendarWriteContext from(ServiceLocator& locator, std::shared_ptr<CalendarNotifiers> notifiers,
                                   QWidget* ui);
  bool mounted() const { return !ui.isNull(); }
};

// The busy marks: a new set with the ids added or taken away.
void markBusy(CalendarNotifiers& notifiers, const QList<qint64>& ids);
void clearBusy(CalendarNotifiers& notifiers, const QList<qint64>& ids);

// The practice's id, none while no practice row is known locally.
std::optional<qint64> currentPracticeId(ServiceLocator& locator);

// The optimistic write of one appointment: the busy mark, the local row at
// once, the info toast (while mounted), then the write-back, not awaited.
void writeOptimistically(CalendarWriteContext context, Appointment before, Appointment changed, QString infoText,
                         QString failureText);

// The updates of the appointments row by row (all in flight at once), each
// with the columns it changes against its row in `before` by id
// (EntityRepository::updateChanged); the ids of those the backend did not
// store, in the order given. An exception of one row counts as its failure.
QCoro::Task<QList<qint64>> updateEachReportingFailures(EntityRepository& entities, QHash<qint64, Appointment> before,
                                                       QList<Appointment> changed);

// The backend update of `changed`; on a refusal or an exception `before`
// goes back into the local table and the error toast shows `failureText`
// (while mounted). The busy mark of the id is cleared in every case; an
// exception is passed on after that (launch reports it).
QCoro::Task<void> writeBackOrRevertIn(CalendarWriteContext context, Appointment before, Appointment changed,
                                      QString failureText);

}  // namespace tolvane
