#pragma once
// A therapist's roster of dated shifts as the roster page edits it: shifts
// grouped by calendar day (a day may be named without times), its change
// signature, the day a new entry proposes, the day editor's result, the
// free text merged in, the rows a save writes and the booked appointments
// the roster leaves out. Pure functions: dates and clock values passed in.

#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "data/readmodels/PatientReadModels.h"
#include "staff/WorkingHoursPlan.h"

#include <QDate>
#include <QMap>

namespace tolvane::staff {

// Calendar day → windows ordered by start.
using ShiftsPerDate = QMap<QDate, QList<TimeWindow>>;

ShiftsPerDate groupShiftsByDate(const QList<TherapistShift>& shifts);
// "yyyy-MM-ddT00:00:00.000=480-720,780-1080;…" in date order.
QString rosterSignature(const ShiftsPerDate& roster);
// The day after the last planned day from today on; tomorrow when none.
QDate defaultNewShiftDate(const ShiftsPerDate& roster, const QDate& today);
// The editor's result: a moved entry leaves its old day; an empty list
// removes the day; else the day holds exactly the editor's windows.
ShiftsPerDate applyShiftDay(const ShiftsPerDate& roster, const QDate& day, QList<TimeWindow> windows,
                            const std::optional<QDate>& openedFor);
// Each parsed day replaces what the roster held (an empty list too).
ShiftsPerDate applyParsedDays(const ShiftsPerDate& roster, const ShiftsPerDate& parsed);
// The days with windows only.
ShiftsPerDate plannedDays(const ShiftsPerDate& roster);
QList<TherapistShift> rowsOfRoster(const ShiftsPerDate& roster, qint64 therapistId, qint64 officeId,
                                   const DateTime& createdAt);
// Booked future appointments no window of their start's day holds; a day
// without shifts holds none.
QList<AppointmentWithDetails> appointmentsOutsideRoster(const AppointmentItems& appointments, qint64 therapistId,
                                                        const ShiftsPerDate& roster, const DateTime& now);

// Shift rows (not days) from today on, and the card's line about them.
int upcomingShiftCount(const QList<TherapistShift>& shifts, const QDate& today);
QString upcomingShiftsText(int count);

}  // namespace tolvane::staff
