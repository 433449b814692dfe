#pragma once
// The calendar screen's immutable state: what every control of the screen
// draws. Equality follows the state records' rule (model/RecordEquality.h):
// the therapist lists hold entities and compare by identity (the same
// shared list, or both empty), the day labels by value.

#include "core/DateTime.h"
#include "model/RecordEquality.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <tuple>

namespace tolvane {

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
  QString filterText;
  bool topBarExpanded = false;

  auto fields() const {
    return std::tie(selectedViewMode, showAllAppointments, selectedDate, selectedDateInPicker, therapists,
                    selectedTherapists, dayNotesByDate, openingHour, closingHour, slotLength,
                    appointmentDurationMinutes, showBreaksAsAbsence, filterText, topBarExpanded);
  }
  TOLVANE_STATE_RECORD(CalendarState)
  // "CalendarState(selectedViewMode: week, showAllAppointments: false, …)".
  QString toString() const;
};

}  // namespace tolvane
