#pragma once
// The calendar page's per-day actions: the day note (backend first, then
// the local mirror), the day's bulk status (optimistic, reverting only the
// rows the backend refused) and the printed day plan. A part of the
// calendar's view model (CalendarPart.h). UI thread only.

#include "calendar/CalendarPart.h"
#include "model/RecordEquality.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <tuple>

namespace tolvane {

struct CalendarDayPlanState {
  // A day plan is being made; a second request meanwhile is dropped.
  bool printing = false;
  auto fields() const { return std::tie(printing); }
  TOLVANE_STATE_RECORD(CalendarDayPlanState)
};

class CalendarDayPlan : public CalendarPart<CalendarDayPlanState> {
 public:
  explicit CalendarDayPlan(const CalendarPartContext& context);

  // `day`: any time of the local calendar day.
  void editDayNote(DateTime day);
  QCoro::Task<void> saveDayNote(DateTime day, QString text);
  QCoro::Task<void> markDayCompleted(DateTime day);

  // The day's columns of the chosen therapists (all when none is chosen) to
  // the registered DayPlanPdfService; a second request while one runs is
  // dropped.
  QCoro::Task<void> printDayPlan(DateTime day);
  bool canPrintDayPlan() const;
  bool isPrintingDayPlan() const { return state().printing; }
};

}  // namespace tolvane
