/*
 * Finds the column and minute under a point of the slot grid and returns a title, an explaining
 * text and the rectangle they refer to. slotGridHelpAt turns the position into a therapist and a
 * minute, then puts both into a ColumnHelp whose methods each test one explanation. The first that
 * applies wins: meeting or absence, no hours at all, time inside a window, the gap between
 * windows, and last off hours. That order matters, because the later ones rely on the earlier
 * having been ruled out.
 */
#include "calendar/SlotGridHelp.h"

#include "slotgrid/Availability.h"
#include "calendarevents/CalendarFormats.h"
#include "calendar/SlotGridStatus.h"
#include "calendar/TileDescription.h"

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

QString clock(int minute) {
  // 1440 is let through as the end of the day and reads "24:00". Minutes are padded to two digits,
  // so 545 becomes "9:05".
  minute = std::clamp(minute, 0, 1440);
  return QString::number(minute / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(minute % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString formatMinuteRange(int start, int end) {
  // Checked before formatting, so that 0 to 1440 reads as a whole day instead of "0:00 bis 24:00
  // Uhr".
  if (start < 1 && end > 1439) return QStringLiteral("ganztägig");
  return clock(start) + QStringLiteral(" bis ") + clock(end) + QStringLiteral(" Uhr");
}

namespace {

// The windows of the column's day; on a holiday with fixed hours, Sunday's.
QList<MinuteRange> helpWindows(const SlotGridInputs& in, const TherapistWithDetails& s) {
  QList<MinuteRange> windows = in.schedulingMode == SchedulingMode::fixed && in.isHoliday
                                   ? QList<MinuteRange>{}
                                   : workingWindowsOn(s, in.date, in.schedulingMode);
  if (in.schedulingMode == SchedulingMode::fixed && in.isHoliday) {
    for (const TherapistWorkingHours& row : weeklyHoursOn(s, in.date, 6))
      windows.append({row.startTime.minutesOfDay(), row.endTime.minutesOfDay()});
  }
  // breakBetween compares neighbouring windows and offHours keeps the last one that ended, so both
  // need them ordered by start.
  std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  return windows;
}

// What the help says of one column at one minute.
struct ColumnHelp {
  // The two references are not copies: the inputs and the list holding the therapist must outlive
  // this object, which is why it stays local to one lookup.
  const SlotGridInputs& in;
  const TherapistWithDetails& s;
  QString name;
  double left = 0, w = 0;
  // Minutes since midnight, not since the opening hour. A point above or below the grid can take
  // it outside 0 to 1440.
  int m = 0;
  DateTime day;

  SlotGridHelp answer(const QString& title, const QString& text, int start, int end) const {
    // With an opening hour of 7 and 2 pixels a minute, a start at 480 lies (480 − 420) · 2 = 120
    // pixels down. A start before opening is pulled to the top edge, and the height never falls
    // below one pixel, so there is something to mark.
    const double top = std::clamp((start - in.openingHour * 60) * in.pixelsPerMinute, 0.0, std::max(0.0, in.height));
    const double height = std::clamp((end - start) * in.pixelsPerMinute, 1.0, std::max(1.0, in.height));
    return SlotGridHelp{title, text, QRectF(left, top, w, height)};
  }

  // A meeting or an absence at the minute.
  std::optional<SlotGridHelp> meetingOrAbsence() const {
    for (const TherapistMeeting& meeting : s.meetings) {
      // Meeting weekdays count from 0, those of the date from 1, hence the + 1. A meeting has no
      // effect on days before the one it was created on.
      if (meeting.deleted || meeting.weekday + 1 != in.date.weekday() || day.isBefore(meeting.createdAt.dateOnly())) continue;
      const int start = meeting.startTime.minutesOfDay(), end = meeting.endTime.minutesOfDay();
      // The end is exclusive: a meeting from 600 to 660 answers at 659 but no longer at 660. The
      // same holds for absences and windows.
      if (start <= m && m < end) {
        const QString title = meeting.title.trimmed().isEmpty() ? QStringLiteral("Meeting") : meeting.title.trimmed();
        return answer(QStringLiteral("Meeting"),
                      QStringLiteral("Meeting „") + title + QStringLiteral("“, ") + formatMinuteRange(start, end) +
                          QStringLiteral(": gilt für die ganze Praxis, alle Therapeuten sind geblockt. Ein Klick fragt, "
                                         "ob trotzdem ein Termin entstehen soll. Meetings stehen unter Praxis › Meetings."),
                      start, end);
      }
    }
    for (const AbsenceRange& a : absenceRangesOn(s, in.date)) {
      if (a.start <= m && m < a.end) {
        const QString label = a.label.trimmed().isEmpty() ? QStringLiteral("abwesend") : a.label;
        return answer(QStringLiteral("Abwesenheit"),
                      QStringLiteral("Abwesenheit von ") + name + QStringLiteral(": ") + label + QStringLiteral(", ") +
                          formatMinuteRange(a.start, a.end) +
                          QStringLiteral(". In dieser Zeit lässt sich kein Termin buchen; der schraffierte Bereich zeigt "
                                         "das. Eintragen und ändern unter Therapeuten › ") +
                          name + QStringLiteral(" › Abwesenheiten."),
                      a.start, a.end);
      }
    }
    return std::nullopt;
  }

  // The minute inside a working window: travel, a break after an
  // appointment, or free time.
  std::optional<SlotGridHelp> workingTime(const QList<MinuteRange>& windows, int slot) const {
    // Slots are counted from midnight. With a slot of 15, minute 620 has offset 5 and belongs to
    // the slot at 615. The second modulo keeps the offset from going negative: minute −5 gives 10,
    // not −5.
    const int offset = ((m % slot) + slot) % slot;
    const int slotStart = m - offset;
    for (const MinuteRange& window : windows) {
      if (!(window.start <= m && m < window.end)) continue;
      // Filled only once a window holds the minute, so points outside working time do not pay for
      // copying the appointments.
      GridPointerState state;
      for (const AppointmentWithDetails& item : in.appointments)
        state.items.append(std::make_shared<AppointmentWithDetails>(item));
      const DateTime start = day.addSeconds(qint64(slotStart) * 60);
      const auto spacing = slotBlockReason(SlotDay{day, in.schedulingMode, in.isHoliday}, state, &s, start,
                                           in.slotSettings, SlotBlockOptions{slot});
      // Only travel and break reasons get a text of their own; with another reason, or none, the
      // slot is described as free time.
      if (spacing && spacing->kind == BlockReasonKind::travel) {
        return answer(QStringLiteral("Fahrzeit"),
                      QStringLiteral("Fahrzeit vor oder nach einem Hausbesuch von ") + name +
                          QStringLiteral(": Der Kalender hält sie frei, damit der Weg zum Patienten eingeplant ist."),
                      slotStart, slotStart + slot);
      }
      if (spacing && spacing->kind == BlockReasonKind::breakTime) {
        return answer(QStringLiteral("Pause"),
                      QStringLiteral("Pause nach einem Termin von ") + name +
                          QStringLiteral(": Die eingestellte Pause zwischen zwei Terminen bleibt frei. Länge: Praxis › "
                                         "Einstellungen › Kalender."),
                      slotStart, slotStart + slot);
      }
      return answer(QStringLiteral("Freie Zeit"),
                    QStringLiteral("Freie Zeit bei ") + name + QStringLiteral(", ") + formatWeekdayDate(in.date) +
                        QStringLiteral(" um ") + formatClockTime(start) + QStringLiteral(" (Arbeitszeit ") +
                        formatMinuteRange(window.start, window.end) +
                        QStringLiteral("). Ein Klick erstellt hier einen Termin, mit gedrückter Maus lässt sich die "
                                       "Dauer aufziehen. Strg/Cmd + Klick bietet „Freier Termin“ und „Abwesenheit“, "
                                       "Rechtsklick „Einfügen“ und „Freier Termin erstellen“."),
                    slotStart, slotStart + slot);
    }
    return std::nullopt;
  }

  // A break between two working windows.
  std::optional<SlotGridHelp> breakBetween(const QList<MinuteRange>& windows) const {
    // k + 1 in the condition keeps the loop from running for an empty list or a single window.
    for (int k = 0; k + 1 < windows.size(); ++k) {
      const int end = windows[k].end, next = windows[k + 1].start;
      // end < next skips windows that touch or overlap, as no pause lies between them. For windows
      // ending at 720 and starting at 780, minutes 720 to 779 count as the pause.
      if (end < next && end <= m && m < next) {
        return answer(QStringLiteral("Pause"),
                      QStringLiteral("Pause von ") + name + QStringLiteral(", ") + formatMinuteRange(end, next) +
                          QStringLiteral(", zwischen zwei Arbeitszeit-Blöcken") +
                          (in.showBreaksAsAbsence ? QStringLiteral(" (schraffiert)") : QString()) +
                          QStringLiteral(". Ein Termin geht hier nur nach Rückfrage."),
                      end, next);
      }
    }
    return std::nullopt;
  }

  // Outside the working windows: a holiday, a free day or off hours.
  SlotGridHelp offHours(const QList<MinuteRange>& windows) const {
    // The marked stretch runs from the last window's end before the minute to the next window's
    // start, with the day's bounds as fallback. For windows 480–720 and 780–1020, minute 400 gives
    // 0 to 480 and minute 1100 gives 1020 to 1440.
    int next = 1440, previous = 0;
    for (const MinuteRange& window : windows) {
      if (window.start > m) next = std::min(next, window.start);
      if (window.end <= m) previous = window.end;
    }
    // A holiday takes precedence over the usual off-hours text, even when the column has windows
    // that day.
    if (in.isHoliday) {
      return answer(QStringLiteral("Feiertag"),
                    formatWeekdayDate(in.date) +
                        QStringLiteral(" ist ein Feiertag: Es gelten die Sonntags-Arbeitszeiten, hier hat ") + name +
                        QStringLiteral(" frei. Ein Termin geht nur nach Rückfrage."),
                    previous, next);
    }
    const QString tail = QStringLiteral(" Ein Klick erstellt nach Rückfrage trotzdem einen Termin. Arbeitszeiten: "
                                        "Therapeuten › ") +
                         name + QStringLiteral(" › Arbeitszeiten.");
    return answer(QStringLiteral("Keine Arbeitszeit"),
                  windows.isEmpty() ? name + QStringLiteral(" hat an diesem Tag frei (keine Arbeitszeit).") + tail
                                    : QStringLiteral("Außerhalb der Arbeitszeit von ") + name + QStringLiteral(" (frei).") + tail,
                  previous, next);
  }
};

}  // namespace

std::optional<SlotGridHelp> slotGridHelpAt(const SlotGridInputs& in, const QPointF& pos) {
  const QList<TherapistWithDetails> schedules = orderedSchedules(in.schedules);
  const int n = int(schedules.size());
  // Also guards the divisions below by the number of columns, the column width and the scale.
  if (n == 0 || in.width <= 0 || in.pixelsPerMinute <= 0) return std::nullopt;
  const double w = in.width / n;
  // At a width of 900 with three columns, x = 650 falls into column 2. The right edge, x = 900,
  // would give 3 and is clamped to 2.
  const int i = std::clamp(int(std::floor(pos.x() / w)), 0, n - 1);
  const TherapistWithDetails& s = schedules[i];
  const QString name = fullName(s.therapist);
  const double left = i * w;

  // The name band exists only from two columns on; with a single column these 16 pixels already
  // count as time.
  if (n >= 2 && pos.y() < 16) {
    const QString label = topBandLabel(s.therapist, n);
    return SlotGridHelp{QStringLiteral("Therapeuten-Spalte"),
                        QStringLiteral("„") + label + QStringLiteral("“ = ") + name +
                            QStringLiteral(": Die Spalte darunter zeigt die Termine und Arbeitszeiten von ") + name +
                            QStringLiteral(" an diesem Tag, farbig hinterlegt ist die Arbeitszeit. Ein- und ausblenden "
                                           "lässt sich die Spalte links unter „Therapeuten“."),
                        QRectF(left, 0, w, 16)};
  }

  // With an opening hour of 7 and 2 pixels a minute, y = 95 gives 420 + 47 = 467, which is 7:47.
  const int m = in.openingHour * 60 + int(std::floor(pos.y() / in.pixelsPerMinute));
  const ColumnHelp help{in, s, name, left, w, m, in.date.dateOnly()};

  // The windows, meetings and absences of the column's day.
  const QList<MinuteRange> windows = helpWindows(in, s);
  // Comes before the check for missing hours, so a therapist without any working hours still has
  // meetings and absences explained.
  if (auto blocked = help.meetingOrAbsence()) return blocked;
  // A slot length of zero would make the modulo in workingTime divide by zero.
  const int slot = std::max(1, in.slotLength);
  // Without this step a therapist who has no hours entered would be described as merely having the
  // day off.
  if (hasNoWorkingTime(s, in.schedulingMode)) {
    return help.answer(QStringLiteral("Keine Arbeitszeiten"),
                       QStringLiteral("Für ") + name +
                           QStringLiteral(" sind noch keine Arbeitszeiten hinterlegt — deshalb ist die Spalte leer. "
                                          "Ein Klick führt zu den Arbeitszeiten."),
                       m, m + slot);
  }
  if (auto working = help.workingTime(windows, slot)) return working;
  if (auto pause = help.breakBetween(windows)) return pause;
  // Has no condition of its own, so every point that gets past the guard at the top receives an
  // answer.
  return help.offHours(windows);
}

}  // namespace tolvane
