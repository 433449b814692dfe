#pragma once
// The calendar screen's immutable state: what every control of the screen
// draws. Value equality compares lists and maps element by element.

#include "core/DateTime.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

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

  bool operator==(const CalendarState&) const = default;
  // "CalendarState(selectedViewMode: week, showAllAppointments: false, …)".
  QString toString() const;
};

}  // namespace tolvane
