#pragma once
// The weekly working-hours plan of a therapist as the staff screens hold it:
// three rotation weeks of seven days, each day's windows ordered by start.
// Pure functions: the stored rows, the dates and the clock value are
// passed in.

#include "core/DateTime.h"
#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "data/readmodels/PatientReadModels.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace tolvane::staff {

// One working window of a day; the end is exclusive.
struct TimeWindow {
  TimeOfDay start;
  TimeOfDay end;
  int minutes() const { return end.minutesOfDay() - start.minutesOfDay(); }
  bool operator==(const TimeWindow&) const = default;
};

using PlanDay = QList<TimeWindow>;
using PlanWeek = std::array<PlanDay, 7>;  // 0 = Monday … 6 = Sunday
// Always all three rotation weeks, whatever the rotation count.
using WorkingHoursPlan = std::array<PlanWeek, 3>;

inline constexpr int kMaxRotationWeeks = 3;

// Puts every row into its week and weekday (rows of a week above 2 or a
// weekday outside 0…6 are skipped) and sorts each day by start.
WorkingHoursPlan planFromRows(const QList<TherapistWorkingHours>& rows);

// Each starts before the other ends: windows that only touch do not overlap.
bool windowsOverlap(const TimeWindow& a, const TimeWindow& b);
// Adds the window to the day, kept sorted by start; false (day unchanged)
// when it overlaps one of the day's windows or is empty or reversed.
bool addWindow(PlanDay& day, const TimeWindow& window);

// "count|week:day:h:m-h:m;…" over all three weeks, numbers without leading
// zeros: tells an edited plan from the one the editor opened with.
QString planSignature(const WorkingHoursPlan& plan, int rotationWeeks);

// "40 Std" for whole hours, else one decimal with a comma ("7,5 Std").
QString formatWorkHours(int minutes);
int weekMinutes(const PlanWeek& week);
int daysWithTimes(const PlanWeek& week);
// "7,5 Std · 3 Tage" ("1 Tag").
QString weekHoursText(const PlanWeek& week);
// "08:00 – 12:00".
QString windowText(const TimeWindow& window);
// The full German weekday name, 0 = "Montag".
QString weekdayName(int weekday);

// Saturday and Sunday are shown when the practice shows weekends or the
// week has windows on either.
bool weekShowsWeekend(const PlanWeek& week, bool showWeekends);

// The card's subtitle: "Wochenplan", "Wochenplan · 2-Wochen-Rotation",
// "Wochenplan · 3-Wochen-Rotation" (3 and more).
QString weekPlanSubtitle(std::optional<qint64> rotationWeeks);
// The card's heading of a rotation week: "Woche 2", " · läuft" appended for
// the current week.
QString cardWeekHeading(int weekIndex, int currentWeekIndex);
// The editor's closing lines: "Woche 1 40 Std · Woche 2 35 Std" and, from
// two weeks on, "Ø 37,5 Std / Woche · 2-Wochen-Rotation".
QStringList planSummaryLines(const WorkingHoursPlan& plan, int rotationWeeks);

// ---- the editor
// The note under the rhythm: "Gleich jede Woche", "Zwei Wochenpläne im
// Wechsel (A/B)", "Drei Wochenpläne im Wechsel (A/B/C)".
QString rhythmNote(int rotationWeeks);
// The editor's heading of a week: "Wochenplan" for one week, else "Woche n"
// with " · aktuelle Woche" on the current rotation week.
QString editorWeekHeading(int weekIndex, int rotationWeeks, int currentWeekIndex);
// Seven day columns when the practice shows weekends or any of the three
// weeks has a window on Saturday or Sunday.
bool editorShowsWeekend(const WorkingHoursPlan& plan, bool showWeekends);
// A week at or beyond the count that still holds a window (dropped by a save).
bool droppedWeeksHaveWindows(const WorkingHoursPlan& plan, int rotationWeeks);
// The weeks below the count; the others emptied.
WorkingHoursPlan planOfWeeks(const WorkingHoursPlan& plan, int rotationWeeks);

// The names of the days that hold windows now and none in the replacement,
// Monday first.
QStringList daysLosingTimes(const PlanWeek& current, const PlanWeek& replacement);
// "Der Freitext ersetzt die ganze Woche. Ohne Zeiten bleiben dann: Samstag."
QString replaceWeekQuestionText(const QStringList& dayNames);
// The normalised free text holds a range token "§hh:mm-hh:mm" whose end lies
// before its start (the plan ends such a range at 23:59).
bool namesRangeOverMidnight(const QString& normalizedText);

// The anchor a save stores: none for one week; else the stored one, or the
// Monday of today's week so that the current week becomes week 1.
std::optional<DateTime> rotationAnchorForSave(int rotationWeeks, const std::optional<DateTime>& storedAnchor,
                                              const DateTime& today);

// The rows that store the plan's weeks below the count: weeks ascending,
// weekdays 0…6, windows in order; no id.
QList<TherapistWorkingHours> rowsOfPlan(const WorkingHoursPlan& plan, int rotationWeeks, qint64 therapistId,
                                        qint64 officeId, const DateTime& createdAt);

// The therapist's booked appointments still to come (not deleted, not
// cancelled, no blocker, ending after now) that no window of the plan's
// rotation week and weekday holds from start to end; list order kept.
QList<AppointmentWithDetails> appointmentsOutsidePlan(const AppointmentItems& appointments,
                                                      qint64 therapistId, const WorkingHoursPlan& plan,
                                                      const std::optional<DateTime>& anchor, int rotationWeeks,
                                                      const DateTime& now);

}  // namespace tolvane::staff
