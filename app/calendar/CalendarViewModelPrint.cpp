/*
 * Prints the plan of one day: it picks the therapists and their appointments out of the calendar's
 * state and event store, hands the lists to the PDF service and turns a bad outcome into an error
 * toast. All input is gathered before the single wait, and a second call during a running print
 * returns at once.
 */
#include "calendar/CalendarViewModel.h"
#include "calendar/DayPlanPdfService.h"
#include "core/ServiceLocator.h"
#include "ui/feedback/Toast.h"

#include <QSet>

#include <algorithm>

namespace tolvane {

bool CalendarViewModel::canPrintDayPlan() const { return locator_ && locator_->isRegistered<DayPlanPdfService>(); }

QCoro::Task<void> CalendarViewModel::printDayPlan(DateTime day) {
  // Tested and set before the first wait: a second click finds it set.
  if (isPrintingDayPlan_ || !canPrintDayPlan()) co_return;
  isPrintingDayPlan_ = true;
  struct Reset {
    bool* flag;
    ~Reset() { *flag = false; }
  } reset{&isPrintingDayPlan_};

  // An empty selection stands for all therapists of the state.
  const QList<Therapist>& chosen =
      state().selectedTherapists.isEmpty() ? state().therapists : state().selectedTherapists;
  QSet<qint64> ids;
  for (const Therapist& t : chosen) ids.insert(t.id.value_or(0));
  QList<TherapistWithDetails> schedules;
  for (const auto& schedule : state().schedules.items)
    if (ids.contains(schedule->therapist.id.value_or(0))) schedules.append(*schedule);
  // Sorted by id, so the order of the schedules in the state does not decide the order in the
  // plan.
  std::stable_sort(schedules.begin(), schedules.end(), [](const TherapistWithDetails& a, const TherapistWithDetails& b) {
    return a.therapist.id.value_or(0) < b.therapist.id.value_or(0);
  });
  const DateTime local = day.toLocal();
  QList<AppointmentWithDetails> appointments;
  for (const AppointmentPayload& item :
       notifiers_->calendarEventStore.appointmentsOnDay(QDate(local.year(), local.month(), local.day())))
    if (item && ids.contains(item->appointment->therapistId)) appointments.append(*item);

  const std::shared_ptr<DayPlanPdfService> service = locator_->get<DayPlanPdfService>();
  // Both are taken before the wait, because the page or this view model may be gone when it ends.
  const QPointer<QWidget> ui(page());
  const QPointer<CalendarViewModel> self(this);
  std::optional<documents::PrintResult> result;
  std::exception_ptr error;
  // The exception is kept instead of handled here, so that the check for a vanished page comes
  // before any toast.
  try {
    QCoro::Task<std::optional<documents::PrintResult>> printing =
        service->print(ui, std::move(appointments), day, std::move(schedules));
    result = co_await std::move(printing);
  } catch (...) {
    error = std::current_exception();
  }
  if (!ui || !self) co_return;
  if (error) {
    toast().showError(ui, QStringLiteral("Drucken des Tagesplans fehlgeschlagen."), error);
  } else if (!result || *result == documents::PrintResult::unreadable) {
    toast().showError(ui, QStringLiteral("Tagesplan konnte nicht erstellt werden."));
  } else if (*result == documents::PrintResult::failed) {
    // The printer failed and nothing was saved: not a success to keep quiet about.
    toast().showError(ui, QStringLiteral("Drucken des Tagesplans fehlgeschlagen."));
  }
}

}  // namespace tolvane
