/*
 * Converts stored working-hours rows into a fixed array of three weeks by seven days and back, and
 * derives from it the texts, warnings and checks shown around editing. planFromRows builds the
 * array, addWindow changes a single day, and rowsOfPlan flattens the weeks in use again. Functions
 * that only read the plan take it by const reference, and no plan is kept between calls. Both ways
 * of filling a day end in sortDay, so that planSignature sees the same times in the same order.
 * Comparisons run on minutes since midnight.
 */
#include "staff/WorkingHoursPlan.h"

#include "appointments/TherapistSchedule.h"
#include "absences/AbsenceHandover.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace tolvane::staff {

namespace {

// Only the start is compared, and the stable sort leaves windows with equal starts in their
// incoming order. Without sorting, the same times entered in another order would give another
// planSignature.
void sortDay(PlanDay& day) {
  std::stable_sort(day.begin(), day.end(),
                   [](const TimeWindow& a, const TimeWindow& b) { return a.start.minutesOfDay() < b.start.minutesOfDay(); });
}

// Pads both parts to two digits, so 8 and 5 become "08:05".
QString planClock(const TimeOfDay& t) {
  return QStringLiteral("%1:%2").arg(t.hour, 2, 10, QLatin1Char('0')).arg(t.minute, 2, 10, QLatin1Char('0'));
}

// Pulls a count into 1…3, so loops bounded by it cannot index past the plan array.
int clampWeeks(int weeks) { return std::clamp(weeks, 1, kMaxRotationWeeks); }

}  // namespace

WorkingHoursPlan planFromRows(const QList<TherapistWorkingHours>& rows) {
  WorkingHoursPlan plan;
  for (const TherapistWorkingHours& r : rows) {
    // Must come before the indexing: the casts below would turn a week index of -1 into a huge
    // array position.
    if (r.weekIndex < 0 || r.weekIndex >= kMaxRotationWeeks || r.weekday < 0 || r.weekday > 6) continue;
    plan[size_t(r.weekIndex)][size_t(r.weekday)].append(TimeWindow{r.startTime, r.endTime});
  }
  // Sorted once after all rows are in, so the rows may arrive in any order.
  for (PlanWeek& week : plan)
    for (PlanDay& day : week) sortDay(day);
  return plan;
}

bool windowsOverlap(const TimeWindow& a, const TimeWindow& b) {
  // Both comparisons are strict. 08:00–12:00 against 12:00–16:00 gives 480 < 960 but not 720 <
  // 720, hence no overlap.
  return a.start.minutesOfDay() < b.end.minutesOfDay() && b.start.minutesOfDay() < a.end.minutesOfDay();
}

bool addWindow(PlanDay& day, const TimeWindow& window) {
  // The overlap test alone would let an empty window through: 12:00–12:00 beside 08:00–12:00 fails
  // 720 < 720 and would be appended.
  if (window.minutes() <= 0) return false;
  for (const TimeWindow& w : day)
    if (windowsOverlap(w, window)) return false;
  day.append(window);
  sortDay(day);
  return true;
}

// The count comes first so that a changed rhythm alone alters the text. Weeks beyond the count are
// written too, so an edit there also shows. One week with Monday 08:00–12:30 gives
// "1|0:0:8:0-12:30;".
QString planSignature(const WorkingHoursPlan& plan, int rotationWeeks) {
  QString out = QString::number(rotationWeeks) + QLatin1Char('|');
  for (int w = 0; w < kMaxRotationWeeks; ++w)
    for (int d = 0; d < 7; ++d)
      for (const TimeWindow& t : plan[size_t(w)][size_t(d)])
        out += QStringLiteral("%1:%2:%3:%4-%5:%6;")
                   .arg(w)
                   .arg(d)
                   .arg(t.start.hour)
                   .arg(t.start.minute)
                   .arg(t.end.hour)
                   .arg(t.end.minute);
  return out;
}

QString formatWorkHours(int minutes) {
  if (minutes % 60 == 0) return QString::number(minutes / 60) + QStringLiteral(" Std");
  // 450 minutes become 7.5 and then "7,5"; 455 are rounded to "7,6". QString::number writes a
  // point whatever the locale, which is why it is replaced afterwards.
  QString text = QString::number(double(minutes) / 60.0, 'f', 1);
  text.replace(QLatin1Char('.'), QLatin1Char(','));
  return text + QStringLiteral(" Std");
}

int weekMinutes(const PlanWeek& week) {
  int sum = 0;
  for (const PlanDay& day : week)
    for (const TimeWindow& t : day) sum += t.minutes();
  return sum;
}

int daysWithTimes(const PlanWeek& week) {
  // A day with two windows still counts once.
  return int(std::count_if(week.begin(), week.end(), [](const PlanDay& d) { return !d.isEmpty(); }));
}

QString weekHoursText(const PlanWeek& week) {
  const int days = daysWithTimes(week);
  return formatWorkHours(weekMinutes(week)) + QStringLiteral(" · ") + QString::number(days) +
         (days == 1 ? QStringLiteral(" Tag") : QStringLiteral(" Tage"));
}

QString windowText(const TimeWindow& window) { return planClock(window.start) + QStringLiteral(" – ") + planClock(window.end); }

QString weekdayName(int weekday) {
  static const QStringList names = {QStringLiteral("Montag"),   QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"),
                                    QStringLiteral("Donnerstag"), QStringLiteral("Freitag"),  QStringLiteral("Samstag"),
                                    QStringLiteral("Sonntag")};
  // value() gives an empty string for an index outside the list, where operator[] would be out of
  // bounds.
  return names.value(weekday);
}

bool weekShowsWeekend(const PlanWeek& week, bool showWeekends) {
  return showWeekends || !week[5].isEmpty() || !week[6].isEmpty();
}

QString weekPlanSubtitle(std::optional<qint64> rotationWeeks) {
  // A missing count reads as a single week.
  const qint64 n = rotationWeeks.value_or(1);
  if (n < 2) return QStringLiteral("Wochenplan");
  return n == 2 ? QStringLiteral("Wochenplan · 2-Wochen-Rotation") : QStringLiteral("Wochenplan · 3-Wochen-Rotation");
}

QString cardWeekHeading(int weekIndex, int currentWeekIndex) {
  QString text = QStringLiteral("Woche ") + QString::number(weekIndex + 1);
  if (weekIndex == currentWeekIndex) text += QStringLiteral(" · läuft");
  return text;
}

QStringList planSummaryLines(const WorkingHoursPlan& plan, int rotationWeeks) {
  const int n = clampWeeks(rotationWeeks);
  QStringList weeks;
  int total = 0;
  for (int w = 0; w < n; ++w) {
    const int minutes = weekMinutes(plan[size_t(w)]);
    // Sums only the weeks in use. With 2400 and 2100 minutes over two weeks, the average below is
    // 4500 / 2 = 2250 minutes, shown as "37,5 Std".
    total += minutes;
    weeks << QStringLiteral("Woche %1 ").arg(w + 1) + formatWorkHours(minutes);
  }
  QStringList lines{weeks.join(QStringLiteral(" · "))};
  if (n >= 2)
    lines << QStringLiteral("Ø ") + formatWorkHours(total / n) + QStringLiteral(" / Woche · ") + QString::number(n) +
                 QStringLiteral("-Wochen-Rotation");
  return lines;
}

QString rhythmNote(int rotationWeeks) {
  // After clamping, the default branch can only mean three weeks.
  switch (clampWeeks(rotationWeeks)) {
    case 1: return QStringLiteral("Gleich jede Woche");
    case 2: return QStringLiteral("Zwei Wochenpläne im Wechsel (A/B)");
    default: return QStringLiteral("Drei Wochenpläne im Wechsel (A/B/C)");
  }
}

QString editorWeekHeading(int weekIndex, int rotationWeeks, int currentWeekIndex) {
  if (rotationWeeks < 2) return QStringLiteral("Wochenplan");
  QString out = QStringLiteral("Woche ") + QString::number(weekIndex + 1);
  if (weekIndex == currentWeekIndex) out += QStringLiteral(" · aktuelle Woche");
  return out;
}

bool editorShowsWeekend(const WorkingHoursPlan& plan, bool showWeekends) {
  if (showWeekends) return true;
  // Passing false leaves the decision to the windows alone. Weeks beyond the rotation count are
  // looked at as well.
  return std::any_of(plan.begin(), plan.end(), [](const PlanWeek& w) { return weekShowsWeekend(w, false); });
}

bool droppedWeeksHaveWindows(const WorkingHoursPlan& plan, int rotationWeeks) {
  // The lower bound keeps a negative count from indexing before the array. A count of 1 checks
  // indices 1 and 2; a count of 3 or more skips the loop and gives false.
  for (int w = std::max(rotationWeeks, 0); w < kMaxRotationWeeks; ++w)
    if (daysWithTimes(plan[size_t(w)]) > 0) return true;
  return false;
}

WorkingHoursPlan planOfWeeks(const WorkingHoursPlan& plan, int rotationWeeks) {
  WorkingHoursPlan out;
  // The weeks of the new plan start out empty, so those not copied stay empty. Clamping means the
  // first week is kept even for a count of 0.
  for (int w = 0; w < clampWeeks(rotationWeeks); ++w) out[size_t(w)] = plan[size_t(w)];
  return out;
}

QStringList daysLosingTimes(const PlanWeek& current, const PlanWeek& replacement) {
  QStringList out;
  // A day that merely loses some of its windows is not named, only one that ends up with none.
  for (int d = 0; d < 7; ++d)
    if (!current[size_t(d)].isEmpty() && replacement[size_t(d)].isEmpty()) out << weekdayName(d);
  return out;
}

QString replaceWeekQuestionText(const QStringList& dayNames) {
  return QStringLiteral("Der Freitext ersetzt die ganze Woche. Ohne Zeiten bleiben dann: ") +
         dayNames.join(QStringLiteral(", ")) + QLatin1Char('.');
}

bool namesRangeOverMidnight(const QString& normalizedText) {
  static const QRegularExpression token(QString::fromUtf8("§(\\d{2}):(\\d{2})-(\\d{2}):(\\d{2})"));
  QRegularExpressionMatchIterator it = token.globalMatch(normalizedText);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    const int start = m.captured(1).toInt() * 60 + m.captured(2).toInt();
    const int end = m.captured(3).toInt() * 60 + m.captured(4).toInt();
    // 22:00-06:00 compares 360 with 1320 and counts as crossing midnight; equal times such as
    // 08:00-08:00 do not.
    if (end < start) return true;
  }
  return false;
}

std::optional<DateTime> rotationAnchorForSave(int rotationWeeks, const std::optional<DateTime>& storedAnchor,
                                              const DateTime& today) {
  // Tested before the stored anchor, so going back to one week drops it. With a rotation, keeping
  // the stored anchor preserves which calendar week is which.
  if (rotationWeeks < 2) return std::nullopt;
  if (storedAnchor) return storedAnchor;
  return startOfWeek(today);
}

QList<TherapistWorkingHours> rowsOfPlan(const WorkingHoursPlan& plan, int rotationWeeks, qint64 therapistId,
                                        qint64 officeId, const DateTime& createdAt) {
  QList<TherapistWorkingHours> rows;
  const int n = clampWeeks(rotationWeeks);
  for (int w = 0; w < n; ++w)
    for (int d = 0; d < 7; ++d)
      for (const TimeWindow& t : plan[size_t(w)][size_t(d)]) {
        TherapistWorkingHours r;
        r.createdAt = createdAt;
        r.therapistId = therapistId;
        // Weekday and week index stay zero-based, the form planFromRows reads back.
        r.weekday = d;
        r.startTime = t.start;
        r.endTime = t.end;
        r.officeId = officeId;
        r.weekIndex = w;
        rows << r;
      }
  return rows;
}

QList<AppointmentWithDetails> appointmentsOutsidePlan(const AppointmentItems& appointments, qint64 therapistId,
                                                      const WorkingHoursPlan& plan,
                                                      const std::optional<DateTime>& anchor, int rotationWeeks,
                                                      const DateTime& now) {
  QList<AppointmentWithDetails> out;
  for (const AppointmentWithDetails& item : futureAppointmentsOf(appointments, therapistId, now)) {
    // Converted to local time first, because the plan holds local clock times and a UTC instant
    // near midnight can fall on another weekday.
    const DateTime start = item.appointment->start.toLocal();
    const DateTime end = item.appointment->end.toLocal();
    const int week = rotationWeekIndex(start, anchor, rotationWeeks);
    // Shifts a weekday counted from 1 to the plan's index, where 0 is Monday.
    const int weekday = start.weekday() - 1;
    QList<MinuteRange> windows;
    // Guards the array access; an index outside the plan leaves the list of windows empty.
    if (week >= 0 && week < kMaxRotationWeeks && weekday >= 0 && weekday < 7)
      for (const TimeWindow& t : plan[size_t(week)][size_t(weekday)])
        windows << MinuteRange{t.start.minutesOfDay(), t.end.minutesOfDay()};
    if (!windowsContainRange(start, end, windows)) out << item;
  }
  return out;
}

}  // namespace tolvane::staff
