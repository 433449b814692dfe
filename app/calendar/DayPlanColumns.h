#pragma once
// The calendar's side of the day plan: its day's appointments, schedules
// and meetings turned into the plain records the day plan layout draws.
// Pure functions; the moment of creation is passed in.

#include "core/DateTime.h"
#include "data/readmodels/PatientReadModels.h"
#include "documents/dayplan/DayPlanLayout.h"
#include "model/Appointment.h"
#include "model/Office.h"
#include "model/StoredEnums.h"

#include <QByteArray>
#include <QList>

namespace tolvane {

// "A. Muster": the first letter of the first name, ". " and the last name;
// the one part alone when the other is empty.
QString therapistShortName(const Therapist& therapist);

// One box: its minutes (an end on a later day counts as 1440), texts and marks.
documents::DayPlanEntry dayPlanEntryOf(const AppointmentWithDetails& item, const DateTime& createdAt);

// Entries in start order: each run of overlapping entries shares the
// column in equal lanes, in start order; an entry starting when the run's
// latest end is reached opens a new run.
QList<documents::DayPlanEntry> assignDayPlanLanes(QList<documents::DayPlanEntry> entries);

// One therapist: the working windows of the day less the absences, the
// absences cut to the windows, the colour pair and the boxes.
documents::DayPlanColumn buildDayPlanColumn(const QList<AppointmentWithDetails>& appointments, const DateTime& date,
                                            const TherapistWithDetails& schedule, const DateTime& createdAt,
                                            SchedulingMode mode);
// One column per schedule in the given order, each with its therapist's
// live, not cancelled appointments by start.
QList<documents::DayPlanColumn> buildDayPlanColumns(const QList<AppointmentWithDetails>& appointments,
                                                    const DateTime& date, const DateTime& createdAt,
                                                    SchedulingMode mode, const QList<TherapistWithDetails>& schedules);

// The meetings of the date's weekday that exist by then, each once, by start.
QList<documents::DayPlanLabelledSpan> collectDayPlanMeetings(const DateTime& date,
                                                             const QList<TherapistWithDetails>& schedules);

documents::DayPlanData buildDayPlanData(const QList<AppointmentWithDetails>& appointments, const DateTime& createdAt,
                                        const DateTime& date, const QByteArray& logo, const Office& office,
                                        SchedulingMode mode, const QList<TherapistWithDetails>& schedules);

}  // namespace tolvane
