/*
 * Holds a roster as a date-sorted map of windows and derives from it what the page, the change
 * check and the save need. Stored shifts are grouped into the map, edits and free text come back
 * as changed copies of it, and it is flattened into shift rows again for saving. Days with an
 * empty list may sit in the map until plannedDays() drops them.
 */
#include "staff/ShiftRoster.h"

#include "appointments/TherapistSchedule.h"
#include "absences/AbsenceHandover.h"

#include <QStringList>
#include <algorithm>

namespace tolvane::staff {

namespace {

// Compares start minutes only; windows with equal starts keep their incoming order.
void sortByStart(QList<TimeWindow>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const TimeWindow& a, const TimeWindow& b) { return a.start.minutesOfDay() < b.start.minutesOfDay(); });
}

QDate dayOf(const DateTime& d) { return QDate(d.year(), d.month(), d.day()); }

}  // namespace

ShiftsPerDate groupShiftsByDate(const QList<TherapistShift>& shifts) {
  ShiftsPerDate out;
  for (const TherapistShift& s : shifts) out[dayOf(s.date)].append(TimeWindow{s.startTime, s.endTime});
  for (auto it = out.begin(); it != out.end(); ++it) sortByStart(*it);
  return out;
}

// A day with an empty list still adds its date and "=", so naming a day without times changes the
// signature.
QString rosterSignature(const ShiftsPerDate& roster) {
  QStringList pieces;
  for (auto it = roster.begin(); it != roster.end(); ++it) {
    QStringList windows;
    for (const TimeWindow& w : it.value())
      windows << QStringLiteral("%1-%2").arg(w.start.minutesOfDay()).arg(w.end.minutesOfDay());
    pieces << it.key().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00.000=") +
                  windows.join(QLatin1Char(','));
  }
  return pieces.join(QLatin1Char(';'));
}

// The map iterates in date order, so the last hit is the latest day. With today 10 June and
// entries on 8, 12 and 15 June the result is 16 June; a day with an empty list counts too.
QDate defaultNewShiftDate(const ShiftsPerDate& roster, const QDate& today) {
  QDate last = today;
  for (auto it = roster.begin(); it != roster.end(); ++it)
    if (it.key() >= today) last = it.key();
  return last.addDays(1);  // calendar days: a change of summer time plays no part
}

ShiftsPerDate applyShiftDay(const ShiftsPerDate& roster, const QDate& day, QList<TimeWindow> windows,
                            const std::optional<QDate>& openedFor) {
  ShiftsPerDate out = roster;
  // An entry opened for 16 June and saved for 17 June takes the 16th out and replaces whatever the
  // 17th held.
  if (openedFor && *openedFor != day) out.remove(*openedFor);
  if (windows.isEmpty()) {
    out.remove(day);
  } else {
    sortByStart(windows);
    out[day] = windows;
  }
  return out;
}

ShiftsPerDate applyParsedDays(const ShiftsPerDate& roster, const ShiftsPerDate& parsed) {
  ShiftsPerDate out = roster;
  for (auto it = parsed.begin(); it != parsed.end(); ++it) out[it.key()] = it.value();
  return out;
}

ShiftsPerDate plannedDays(const ShiftsPerDate& roster) {
  ShiftsPerDate out;
  for (auto it = roster.begin(); it != roster.end(); ++it)
    if (!it.value().isEmpty()) out.insert(it.key(), it.value());
  return out;
}

QList<TherapistShift> rowsOfRoster(const ShiftsPerDate& roster, qint64 therapistId, qint64 officeId,
                                   const DateTime& createdAt) {
  QList<TherapistShift> rows;
  for (auto it = roster.begin(); it != roster.end(); ++it)
    for (const TimeWindow& w : it.value()) {
      TherapistShift s;
      s.createdAt = createdAt;
      s.therapistId = therapistId;
      s.date = DateTime::local(it.key().year(), it.key().month(), it.key().day());
      s.startTime = w.start;
      s.endTime = w.end;
      s.officeId = officeId;
      rows << s;
    }
  return rows;
}

QList<AppointmentWithDetails> appointmentsOutsideRoster(const AppointmentItems& appointments, qint64 therapistId,
                                                        const ShiftsPerDate& roster, const DateTime& now) {
  QList<AppointmentWithDetails> out;
  for (const AppointmentWithDetails& item : futureAppointmentsOf(appointments, therapistId, now)) {
    // Converted to local time because the roster's days are local calendar days.
    const DateTime start = item.appointment->start.toLocal();
    QList<MinuteRange> windows;
    // value() yields an empty list for a day the roster lacks, without inserting it.
    for (const TimeWindow& w : roster.value(dayOf(start)))
      windows << MinuteRange{w.start.minutesOfDay(), w.end.minutesOfDay()};
    if (!windowsContainRange(start, item.appointment->end.toLocal(), windows)) out << item;
  }
  return out;
}

int upcomingShiftCount(const QList<TherapistShift>& shifts, const QDate& today) {
  return int(std::count_if(shifts.begin(), shifts.end(), [&](const TherapistShift& s) { return dayOf(s.date) >= today; }));
}

QString upcomingShiftsText(int count) {
  if (count <= 0) return QStringLiteral("Kein Dienstplan hinterlegt");
  return QString::number(count) + (count == 1 ? QStringLiteral(" kommende Schicht") : QStringLiteral(" kommende Schichten"));
}

}  // namespace tolvane::staff
