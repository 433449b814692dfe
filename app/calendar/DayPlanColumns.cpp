/*
 * Turns appointments and therapist schedules into the data of a printed day plan: one column per
 * schedule, plus the meetings of the day. Times become minutes since midnight, so windows,
 * absences and entries can be compared and cut as plain numbers. Appointments are filtered and
 * sorted by start once, then split by therapist; the lane assignment depends on that order. The
 * time range of the sheet is worked out last, from the finished columns and meetings.
 */
#include "calendar/DayPlanColumns.h"

#include "appointments/AppointmentTileTexts.h"
#include "appointments/TherapistSchedule.h"
#include "slotgrid/SlotGridModel.h"
#include "model/DomainRules.h"
#include "ui/theme/TherapistPalette.h"

#include <QSet>

#include <algorithm>

namespace tolvane {

namespace {

using documents::DayPlanColumn;
using documents::DayPlanEntry;
using documents::DayPlanLabelledSpan;
using documents::DayPlanSpan;

QString hhmm(const DateTime& t) {
  return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

// "Anna" and "Berg" give "A. Berg"; when one name is blank the other is returned in full.
QString initialAndLast(const QString& firstName, const QString& lastName) {
  const QString first = firstName.trimmed(), last = lastName.trimmed();
  if (first.isEmpty()) return last;
  if (last.isEmpty()) return first;
  return first.left(1) + QStringLiteral(". ") + last;
}

QDate calendarDate(const DateTime& t) { return QDate(t.year(), t.month(), t.day()); }

// The windows less every absence span (a window cut in two keeps both parts).
QList<DayPlanSpan> freeWindowsOf(const QList<MinuteRange>& windows, const QList<MinuteRange>& absences) {
  QList<DayPlanSpan> free;
  for (const MinuteRange& w : windows) free.append({w.start, w.end});
  // Each absence cuts what the earlier ones left. The window 480 to 720 with an absence from 540
  // to 600 leaves 480 to 540 and 600 to 720; an absence that covers the whole window leaves
  // nothing.
  for (const MinuteRange& a : absences) {
    QList<DayPlanSpan> next;
    for (const DayPlanSpan& f : free) {
      // Spans that merely touch do not overlap: an absence ending at 480 leaves a window starting
      // at 480 whole.
      if (a.end <= f.start || a.start >= f.end) {
        next.append(f);
        continue;
      }
      if (a.start > f.start) next.append({f.start, a.start});
      if (a.end < f.end) next.append({a.end, f.end});
    }
    free = next;
  }
  free.removeIf([](const DayPlanSpan& s) { return s.isEmpty(); });
  std::stable_sort(free.begin(), free.end(), [](const DayPlanSpan& a, const DayPlanSpan& b) { return a.start < b.start; });
  return free;
}

}  // namespace

QString therapistShortName(const Therapist& therapist) {
  return initialAndLast(therapist.firstName, therapist.lastName);
}

DayPlanEntry dayPlanEntryOf(const AppointmentWithDetails& item, const DateTime& createdAt) {
  const Appointment& a = item.appointment;
  const DateTime start = a.start.toLocal(), end = a.end.toLocal();
  DayPlanEntry e;
  e.span.start = minuteOfDay(start);
  // An end on another date is drawn to the bottom of the day, while the time text keeps the real
  // end. From 23:30 to 00:15 the span is 1410 to 1440; an end at exactly midnight also gives 1440,
  // where its own minute of the day would be 0.
  e.span.end = calendarDate(end) != calendarDate(start) ? 1440 : minuteOfDay(end);
  e.timeText = hhmm(start) + QStringLiteral(" – ") + hhmm(end);
  if (!a.blocker) {
    e.kind = DayPlanEntryKind::appointment;
    const QString first = item.patient ? item.patient->firstName : QString();
    const QString last = item.patient ? item.patient->lastName : QString();
    e.title = (first.trimmed() + QLatin1Char(' ') + last.trimmed()).trimmed();
    e.shortTitle = first.trimmed().isEmpty() ? last.trimmed() : first.trimmed().left(1) + QStringLiteral(". ") + last.trimmed();
    QStringList names;
    for (const Treatment& t : item.treatments) {
      // The short name wins; the full name steps in when it is missing or blank, and a treatment
      // with neither is left out.
      const QString shortName = t.shortName.value_or(QString()).trimmed();
      const QString name = shortName.isEmpty() ? t.name.trimmed() : shortName;
      if (!name.isEmpty()) names.append(name);
    }
    e.treatments = names.join(QStringLiteral(", "));
    e.statusText = appointmentStateLabel(a, createdAt);
  } else {
    e.kind = DayPlanEntryKind::blocker;
    const QString note = a.note.value_or(QString()).trimmed();
    e.title = note.isEmpty() ? QStringLiteral("Freier Termin") : QStringLiteral("Freier Termin · ") + note;
    e.shortTitle = note.isEmpty() ? QStringLiteral("Frei") : note;
  }
  e.room = item.room ? item.room->name.trimmed() : QString();
  // Measured against the time the plan is made: an appointment still running then does not count
  // as past.
  e.past = end.isBefore(createdAt);
  e.homeVisit = a.homeVisit;
  return e;
}

// Expects the entries sorted by start. Entries linked by a chain of overlaps form a group, and
// each gets a lane of its own. With 540 to 600, 570 to 630 and 615 to 660 the latest end grows
// from 600 to 630 to 660, so all three share one group with lanes 0, 1 and 2 of 3, although the
// first and the last do not overlap.
QList<DayPlanEntry> assignDayPlanLanes(QList<DayPlanEntry> entries) {
  if (entries.size() < 2) return entries;
  qsizetype groupStart = 0;
  int latestEnd = entries.first().span.end;
  const auto close = [&](qsizetype from, qsizetype to) {
    const int k = int(to - from);
    // An entry that overlaps no other keeps the lane values it came with.
    if (k < 2) return;
    for (qsizetype i = from; i < to; ++i) {
      entries[i].lane = int(i - from);
      entries[i].laneCount = k;
    }
  };
  for (qsizetype i = 1; i < entries.size(); ++i) {
    if (entries[i].span.start >= latestEnd) {
      close(groupStart, i);
      groupStart = i;
      latestEnd = entries[i].span.end;
    } else {
      // The maximum is needed because a long entry can outlast a later, shorter one; taking the
      // last end would close the group too early.
      latestEnd = std::max(latestEnd, entries[i].span.end);
    }
  }
  close(groupStart, entries.size());
  return entries;
}

DayPlanColumn buildDayPlanColumn(const QList<AppointmentWithDetails>& appointments, const DateTime& date,
                                 const TherapistWithDetails& schedule, const DateTime& createdAt, SchedulingMode mode) {
  const QList<MinuteRange> windows = workingWindowsOn(schedule, date, mode);
  const QList<AbsenceRange> absences = absenceRangesOn(schedule, date);
  QList<MinuteRange> absenceSpans;
  for (const AbsenceRange& a : absences) absenceSpans.append({a.start, a.end});

  DayPlanColumn c;
  c.freeWindows = freeWindowsOf(windows, absenceSpans);
  for (const AbsenceRange& a : absences) {
    const QString label = a.label.trimmed().isEmpty() ? QStringLiteral("Abwesend") : a.label.trimmed();
    // Absences are shown only inside working time, cut to each window. One from 0 to 1440 over the
    // windows 480 to 720 and 780 to 1020 gives two labelled spans; one outside all windows gives
    // none.
    for (const MinuteRange& w : windows) {
      const int start = std::max(a.start, w.start), end = std::min(a.end, w.end);
      if (start < end) c.absences.append({{start, end}, label});
    }
  }
  c.name = fullName(schedule.therapist);
  c.shortName = therapistShortName(schedule.therapist);
  // Brings any colour number into 0 to 9, negative ones included: 13 gives 3, and -3 gives -3,
  // then 7, then 7.
  const int index = int(((schedule.therapist.color % 10) + 10) % 10);
  c.lightColor = ui::therapistPaletteColor(index, false);
  c.darkColor = ui::therapistPaletteColor(index, true);
  QList<DayPlanEntry> entries;
  for (const AppointmentWithDetails& item : appointments) entries.append(dayPlanEntryOf(item, createdAt));
  c.entries = assignDayPlanLanes(entries);
  return c;
}

QList<DayPlanColumn> buildDayPlanColumns(const QList<AppointmentWithDetails>& appointments, const DateTime& date,
                                         const DateTime& createdAt, SchedulingMode mode,
                                         const QList<TherapistWithDetails>& schedules) {
  QList<AppointmentWithDetails> kept;
  for (const AppointmentWithDetails& item : appointments)
    if (!item.appointment->deleted && !isCanceledStatus(item.appointment)) kept.append(item);
  // The lane assignment relies on this order, and picking out one therapist's items below
  // preserves it.
  std::stable_sort(kept.begin(), kept.end(), [](const AppointmentWithDetails& a, const AppointmentWithDetails& b) {
    return a.appointment->start.isBefore(b.appointment->start);
  });
  QList<DayPlanColumn> columns;
  // The columns follow the order of `schedules`. A therapist without appointments still gets a
  // column, and appointments of a therapist who is not in the list are dropped.
  for (const TherapistWithDetails& schedule : schedules) {
    QList<AppointmentWithDetails> own;
    const qint64 id = schedule.therapist.id.value_or(0);
    for (const AppointmentWithDetails& item : kept)
      if (item.appointment->therapistId == id) own.append(item);
    columns.append(buildDayPlanColumn(own, date, schedule, createdAt, mode));
  }
  return columns;
}

QList<DayPlanLabelledSpan> collectDayPlanMeetings(const DateTime& date, const QList<TherapistWithDetails>& schedules) {
  const QDate day = calendarDate(date);
  const int weekday = date.weekday() - 1;  // 0 = Monday
  // The same meeting can hang on several schedules; its id lets it into the plan once.
  QSet<qint64> taken;
  QList<DayPlanLabelledSpan> out;
  for (const TherapistWithDetails& schedule : schedules) {
    for (const TherapistMeeting& m : schedule.meetings) {
      if (m.deleted || !m.id || taken.contains(*m.id)) continue;
      taken.insert(*m.id);
      if (m.weekday != weekday) continue;
      // A meeting repeats by weekday, so without this test it would also show on days before it
      // was created.
      if (calendarDate(m.createdAt.toLocal()) > day) continue;
      const int start = m.startTime.hour * 60 + m.startTime.minute;
      const int end = m.endTime.hour * 60 + m.endTime.minute;
      if (start >= end) continue;
      const QString title = m.title.trimmed();
      out.append({{start, end}, title.isEmpty() ? QStringLiteral("Meeting") : title});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const DayPlanLabelledSpan& a, const DayPlanLabelledSpan& b) { return a.span.start < b.span.start; });
  return out;
}

documents::DayPlanData buildDayPlanData(const QList<AppointmentWithDetails>& appointments, const DateTime& createdAt,
                                        const DateTime& date, const QByteArray& logo, const Office& office,
                                        SchedulingMode mode, const QList<TherapistWithDetails>& schedules) {
  documents::DayPlanData d;
  d.office = office;
  d.logo = logo;
  d.date = calendarDate(date);
  const DateTime now = createdAt.toLocal();
  d.createdAt = QDateTime(calendarDate(now), QTime(now.hour(), now.minute(), now.second()));
  d.columns = buildDayPlanColumns(appointments, date, createdAt, mode, schedules);
  d.meetings = collectDayPlanMeetings(date, schedules);
  // Needs the columns and the meetings filled in above, as the range is derived from both.
  const auto [first, last] = documents::dayPlanTimeRange(d.columns, d.meetings);
  d.firstMinute = first;
  d.lastMinute = last;
  return d;
}

}  // namespace tolvane
