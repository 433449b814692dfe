#pragma once
// The calendar screen's immutable state: what every control of the screen
// draws. Equality follows the state records' rule (model/RecordEquality.h):
// the therapist lists hold entities and compare by identity (the same
// shared list, or both empty), the day labels by value.

#include "core/DateTime.h"
#include "core/SharedItems.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/RecordEquality.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"
#include "shell/ProcessState.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <tuple>

namespace tolvane {

// The therapists' schedules as the state holds them: equal when each item
// is the same object or holds the same rows (a list read afresh with the
// same rows draws nothing new); hashed and written by their count.
struct CalendarSchedules {
  TherapistItems items;
  bool operator==(const CalendarSchedules& other) const;
};
std::size_t qHash(const CalendarSchedules& value, std::size_t seed = 0) noexcept;
QString recordText(const CalendarSchedules& value);

struct CalendarState {
  CalendarViewMode selectedViewMode = CalendarViewMode::week;
  // The list of all future appointments instead of a grid.
  bool showAllAppointments = false;
  // The shown date; in week and nine-weeks mode any day of the range.
  DateTime selectedDate;
  // The month of the mini month calendar.
  std::optional<DateTime> selectedDateInPicker;
  // The active therapists in the order of their schedules.
  QList<Therapist> therapists;
  QList<Therapist> selectedTherapists;
  // The day labels (holiday, day note) of the visible range by "yyyy-MM-dd".
  QMap<QString, QString> dayNotesByDate;
  int openingHour = 7;
  int closingHour = 18;
  int slotLength = 60;
  int appointmentDurationMinutes = 60;
  bool showBreaksAsAbsence = false;
  // The practice's weekend setting, and what the weekend draws: the
  // columns, and the side panel's switch while it is offered (the user's
  // switch itself is kept by the page: hidden, it draws nothing).
  bool officeShowsWeekends = false;
  bool weekendsShown = false;
  bool weekendSwitchOn = false;
  // The therapists with their working hours, meetings and absences.
  CalendarSchedules schedules;
  // Prescriptions with an issued or paid invoice (their tiles show it).
  QSet<qint64> invoicedPrescriptionIds;
  // The cancelled appointments by day, as the notifiers hold them.
  Shared<shell::AppointmentsByDay> cancelledByDay;
  // The time of the last repaint tick: the "now" line follows it.
  std::optional<DateTime> clock;
  // (The open quick view's content, where it points and its print are the
  // quick view's own state: CalendarQuickViewState.)
  QString filterText;
  bool topBarExpanded = false;
  // Whether the schedules and the office row have had their first value (or
  // failed, ended without one, or are not there): the grid's hours and scale
  // follow from them, so the first grid waits for both.
  bool schedulesKnown = false;
  bool officeKnown = false;
  bool gridSettingsKnown() const { return schedulesKnown && officeKnown; }

  auto fields() const {
    return std::tie(selectedViewMode, showAllAppointments, selectedDate, selectedDateInPicker, therapists,
                    selectedTherapists, dayNotesByDate, openingHour, closingHour, slotLength,
                    appointmentDurationMinutes, showBreaksAsAbsence, officeShowsWeekends, weekendsShown,
                    weekendSwitchOn, schedules, invoicedPrescriptionIds, cancelledByDay, clock, filterText,
                    topBarExpanded, schedulesKnown, officeKnown);
  }
  TOLVANE_STATE_RECORD(CalendarState)
  // "CalendarState(selectedViewMode: week, showAllAppointments: false, …)".
  QString toString() const;
};

}  // namespace tolvane
