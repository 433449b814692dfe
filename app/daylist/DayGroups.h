#pragma once
// The day-level facts the day headers and the list of appointments show:
// groups of appointments by day, the relative day label, the counts of past
// appointments without a status, which appointments the bulk status takes,
// the cancelled appointments of a day, and the texts of the list and its
// two dialogs. Pure functions; now and today are passed in.

#include "appointments/PrescriptionValidity.h"
#include "core/DateTime.h"
#include "core/SharedItems.h"
#include "model/Appointment.h"
#include "shell/ProcessState.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane {

template <class P>
struct CalendarEvent;

// The appointments of one local day in list order.
struct AppointmentDayGroup {
  QDate date;
  int isoWeek = 0;
  QList<Shared<AppointmentWithDetails>> appointments;
};
// Walks the list in order; an appointment whose start day differs from the
// last group's day opens a new group.
QList<AppointmentDayGroup> groupAppointmentsByDay(const QList<Shared<AppointmentWithDetails>>& sorted);
// A week header stands before the first group and before every group whose
// week's Monday differs from the previous group's.
bool opensListWeek(const QList<AppointmentDayGroup>& groups, int index);
QString listWeekHeaderText(int isoWeek);  // "KW 51"

// "Heute", "Morgen" or "in N Tagen", counted between UTC midnights of the
// two calendar dates.
QString relativeDayLabel(const QDate& day, const QDate& today);
// "1 Termin" or "N Termine": `appointmentCountText` of appointments/PrescriptionValidity.h.
// The "Tag in der Liste" help text.
QString listDayHelpText(const DateTime& day, const QString& relativeLabel, int count);
// "Keine passenden Termine gefunden." with an active filter, else "Keine anstehenden Termine.".
QString emptyAppointmentListText(bool filterActive);

// Not deleted, not a blocker, ended before now and still planned; with ids,
// of one of those therapists (an empty set counts nothing).
int pastPlannedCount(const QList<Shared<AppointmentWithDetails>>& ofDay, const std::optional<QSet<qint64>>& ids,
                     const DateTime& now);
bool hasPastPlanned(const QList<Shared<AppointmentWithDetails>>& ofDay, const DateTime& now);
// Both in one pass over the day (a day header needs both): `any` of every
// therapist, `count` as pastPlannedCount; of the day's items or of the
// day's calendar events (their payloads).
struct PastPlanned {
  bool any = false;
  int count = 0;
};
PastPlanned pastPlannedOf(const QList<Shared<AppointmentWithDetails>>& ofDay, const std::optional<QSet<qint64>>& ids,
                          const DateTime& now);
PastPlanned pastPlannedOf(const QList<CalendarEvent<Shared<AppointmentWithDetails>>>& dayEvents,
                          const std::optional<QSet<qint64>>& ids, const DateTime& now);
// What the day's bulk status changes: as above for the selected therapists,
// without a billed prescription, starting on the day.
bool isBulkCompletable(const AppointmentWithDetails& item, const DateTime& day, const QSet<qint64>& selectedIds,
                       const QSet<qint64>& invoicedPrescriptionIds, const DateTime& now);

// The day's entry of the cancelled-by-day map, kept to the ids when given
// (an empty set gives nothing).
QList<shell::SharedAppointment> cancelledAppointmentsOn(const shell::AppointmentsByDay& byDay, const DateTime& day,
                                                        const std::optional<QSet<qint64>>& ids);

// The texts of the dialog of a day's cancelled appointments.
QString cancelledDialogTitle(const DateTime& day);  // "Abgesagte Termine am dd.MM.yyyy"
QString cancelledDialogMessage(int count);
// "HH:mm", the patient's name, and "first last · status[ · reason]".
struct CancelledRowTexts {
  QString time;
  QString patient;
  QString details;
  bool operator==(const CancelledRowTexts&) const = default;
};
CancelledRowTexts cancelledRowTexts(const AppointmentWithDetails& item);
// "Tagesnotiz dd.MM.yyyy".
QString dayNoteDialogTitle(const DateTime& day);

}  // namespace tolvane
