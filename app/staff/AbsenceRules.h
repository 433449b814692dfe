#pragma once
// The absences of a therapist as the therapist page lists and changes them:
// the two states (a request, status "requested", and an effective absence,
// status empty; deleted rows are hidden), who may do what with a row, the
// rows of a year, the working-day count, the duration and the status chip,
// and the texts of the row's questions and toasts. Pure functions: the
// current day is passed in.

#include "model/Staff.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

namespace tolvane::staff {

inline const QString kAbsenceRequested = QStringLiteral("requested");

bool isAbsenceRequest(const TherapistAbsence& absence);

// The acting person's two rights that decide over absences.
struct AbsenceActor {
  bool manager = false;                 // manageAbsences
  bool canManageThisTherapist = false;  // manageTherapists, or the person's own page
};

enum class AbsenceStep { create, edit, takeOver, reject, withdraw, remove };

// A request is created by non-managers; edits need the therapist and, for
// a non-manager, a request; take-over by managers; reject by managers who
// manage the therapist; withdraw by the others who manage the therapist;
// delete of an effective absence by managers who manage the therapist.
bool mayTakeAbsenceStep(const AbsenceActor& actor, AbsenceStep step, const TherapistAbsence& absence);

// Not deleted, and either a request (any year) or an effective absence
// touching the year; requests first, each group latest start first.
QList<TherapistAbsence> visibleAbsencesOfYear(const QList<TherapistAbsence>& absences, int year);

// Calendar days from the start date to the end date whose weekday (0 =
// Monday) is a working weekday; holidays are not excluded here.
int absenceWorkingDayCount(const TherapistAbsence& absence, const QSet<int>& workingWeekdays);
// Whole days of (end − start) + 1: "1 Tag", "8 Tage", "1 Woche", "2 Wochen".
QString absenceDurationText(const TherapistAbsence& absence);
// "MO, 03.06. – FR, 07.06.2024 · 5 Arbeitstage".
QString absenceRowSubtitle(const TherapistAbsence& absence, const QSet<int>& workingWeekdays);
// "03.06. – 07.06.".
QString absenceDateRangeText(const TherapistAbsence& absence);

struct AbsenceChip {
  QString label;
  QColor color;
  QString tooltip;
  bool operator==(const AbsenceChip&) const = default;
};
// "Beantragt", "Vergangen" (ended before today 00:00), "Geplant" (starts
// after today 00:00), else "Aktiv".
AbsenceChip absenceStatusChip(const TherapistAbsence& absence, const DateTime& todayMidnight, bool offersTakeOver);

struct AbsenceQuestion {
  QString title;
  QString text;
  QString confirm;
};
// The delete question of a row: reject, withdraw or delete.
AbsenceQuestion absenceDeleteQuestion(const TherapistAbsence& absence, bool requestMode);
// The toast after a soft delete, chosen by the row as it was.
QString absenceDeletedText(const TherapistAbsence& absence, bool manager);

}  // namespace tolvane::staff
