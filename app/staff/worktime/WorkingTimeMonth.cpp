/*
 * Picks one person's rows out of the passed lists and turns them, with the computed days, into
 * totals, texts and buttons. A WorkingTimePerson holds a therapist or a user; its key decides
 * whose month is visible, while belongsTo matches closes, entries and unlocks to the same person
 * by id. Timestamps go through localDay before they are compared or used as a map key. The month's
 * state reaches monthActions and workingTimeCanEdit as plain facts, so buttons and editing follow
 * from the same flags. Nothing here keeps state between calls.
 */
#include "staff/worktime/WorkingTimeMonth.h"

#include "appointments/TherapistSchedule.h"

#include <QLocale>
#include <algorithm>

namespace tolvane::staff {

namespace {

// The conversion has to come before the fields are read: midnight of 1 March at UTC+1 is 23:00 on
// 28 February in UTC, which would file a March row under February.
QDate localDay(const DateTime& d) {
  const DateTime l = d.toLocal();
  return QDate(l.year(), l.month(), l.day());
}

// The therapist is tested first and decides alone, so a row without a therapist id does not fall
// back to the profile id. A missing id matches nobody, and neither does a person with both sides
// empty.
bool belongsTo(std::optional<qint64> therapistId, std::optional<qint64> userProfileId, const WorkingTimePerson& p) {
  if (p.therapist) return therapistId && therapistId == p.therapist->therapist.id;
  if (p.user) return userProfileId && *userProfileId == p.user->id;
  return false;
}

// Pads both parts: 450 gives "07:30", and the end of the day, 1440, gives "24:00".
QString clockOf(int minute) {
  return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString therapistPersonKey(qint64 therapistId) { return QStringLiteral("therapist:") + QString::number(therapistId); }
QString userPersonKey(qint64 profileId) { return QStringLiteral("user:") + QString::number(profileId); }

QString WorkingTimePerson::key() const {
  if (therapist) return therapistPersonKey(therapist->therapist.id.value_or(0));
  return user ? userPersonKey(user->id) : QString();
}

// Blank name parts are dropped before joining, so a lone last name has no leading space. The email
// and then a fixed word stand in when no name is left.
QString WorkingTimePerson::displayName() const {
  if (therapist)
    return fullName(therapist->therapist);
  if (!user) return {};
  QStringList parts;
  for (const std::optional<QString>& p : {user->firstName, user->lastName})
    if (p && !p->trimmed().isEmpty()) parts << p->trimmed();
  if (!parts.isEmpty()) return parts.join(QLatin1Char(' '));
  if (!user->email.trimmed().isEmpty()) return user->email.trimmed();
  return QStringLiteral("Benutzer");
}

std::optional<QString> ownPersonKey(const access::ActiveAccess& access) {
  if (access.type == access::ActiveAccessType::therapist && access.therapistId)
    return therapistPersonKey(*access.therapistId);
  const std::optional<UserProfile> actor = access::currentActor(access);
  if (actor && access::userRoleFromText(actor->role) == UserRole::receptionist) return userPersonKey(actor->id);
  return std::nullopt;
}

QList<WorkingTimePerson> workingTimePeople(const QList<TherapistWithDetails>& therapists,
                                           const QList<UserProfile>& profiles) {
  QList<WorkingTimePerson> people;
  QList<TherapistWithDetails> shown;
  for (const TherapistWithDetails& t : therapists)
    if (!t.therapist.deleted && t.therapist.active) shown << t;
  // Stable, so therapists whose first names differ only in case, or not at all, keep the order of
  // the passed list.
  std::stable_sort(shown.begin(), shown.end(), [](const TherapistWithDetails& a, const TherapistWithDetails& b) {
    return a.therapist.firstName.toLower() < b.therapist.firstName.toLower();
  });
  for (const TherapistWithDetails& t : shown) people << WorkingTimePerson{t, std::nullopt};
  for (const UserProfile& u : profiles)
    if (access::userRoleFromText(u.role) == UserRole::receptionist) people << WorkingTimePerson{std::nullopt, u};
  return people;
}

QList<WorkingTimePerson> visibleWorkingTimePeople(const QList<WorkingTimePerson>& people,
                                                  const std::optional<QString>& fixedKey,
                                                  const std::optional<QString>& ownKey, bool isAdmin) {
  // The bound key wins even over the person's own. With "therapist:7" bound and "therapist:3"
  // acting, a non-admin gets an empty list, not their own month; an admin gets therapist 7.
  // Without either key even an admin sees nobody.
  const std::optional<QString> viewKey = fixedKey ? fixedKey : ownKey;
  QList<WorkingTimePerson> out;
  if (!viewKey) return out;
  for (const WorkingTimePerson& p : people)
    if (p.key() == *viewKey && (isAdmin || (ownKey && p.key() == *ownKey))) out << p;
  return out;
}

std::optional<WorkingTimeMonthClose> monthCloseOf(const QList<WorkingTimeMonthClose>& closes,
                                                  const WorkingTimePerson& person, const QDate& month) {
  for (const WorkingTimeMonthClose& c : closes) {
    if (c.deleted || !belongsTo(c.therapistId, c.userProfileId, person)) continue;
    const QDate m = localDay(c.month);
    if (m.year() == month.year() && m.month() == month.month()) return c;
  }
  return std::nullopt;
}

QMap<QDate, WorkingTimeEntry> entriesByDayOf(const QList<WorkingTimeEntry>& entries, const WorkingTimePerson& person) {
  QMap<QDate, WorkingTimeEntry> out;
  for (const WorkingTimeEntry& e : entries)
    if (!e.deleted && belongsTo(e.therapistId, e.userProfileId, person)) out[localDay(e.workDate)] = e;
  return out;
}

QMap<QDate, DateTime> firstUnlocksByDay(const QList<TherapistFirstUnlock>& unlocks, const WorkingTimePerson& person) {
  QMap<QDate, DateTime> out;
  if (!person.therapist) return out;
  for (const TherapistFirstUnlock& u : unlocks) {
    if (u.deleted || u.therapistId != person.therapist->therapist.id.value_or(-1)) continue;
    const QDate day = localDay(u.firstUnlockAt);
    // The rows may come in any order; an earlier unlock replaces the one already held for that
    // local day.
    if (!out.contains(day) || u.firstUnlockAt.isBefore(out.value(day))) out[day] = u.firstUnlockAt;
  }
  return out;
}

// Admins are handled first, so they get the admin's buttons on their own month too. Closed is
// tested before submitted: a month with both flags offers an admin just the reopening, and the
// person nothing.
QList<MonthActionButton> monthActions(const MonthCloseFacts& f) {
  if (!f.hasPerson) return {};
  if (f.isAdmin) {
    if (f.closed) return {{QStringLiteral("Monat öffnen"), MonthAction::reopen}};
    if (f.submitted)
      return {{QStringLiteral("Abnehmen"), MonthAction::approve}, {QStringLiteral("Zurückgeben"), MonthAction::giveBack}};
    return {{QStringLiteral("Monat abschließen"), MonthAction::close}};
  }
  if (!f.approvalRequired || !f.isOwn || f.closed) return {};
  if (f.submitted) return {{QStringLiteral("Einreichung zurückziehen"), MonthAction::withdraw}};
  return {{QStringLiteral("Monat einreichen"), MonthAction::submit}};
}

// Approval being required plays no part here: a submitted month is locked for its person whatever
// that flag says.
bool workingTimeCanEdit(const MonthCloseFacts& f) {
  if (!f.hasPerson) return false;
  if (f.isAdmin) return true;
  return f.isOwn && !f.closed && !f.submitted;
}

QString monthActionDoneText(MonthAction action, bool isAdmin) {
  switch (action) {
    case MonthAction::reopen: return QStringLiteral("Monat wieder geöffnet.");
    case MonthAction::approve: return QStringLiteral("Monat abgenommen.");
    case MonthAction::giveBack:
    case MonthAction::withdraw:
      return isAdmin ? QStringLiteral("Monat zurückgegeben.") : QStringLiteral("Einreichung zurückgezogen.");
    case MonthAction::close: return QStringLiteral("Monat abgeschlossen.");
    case MonthAction::submit: return QStringLiteral("Monat eingereicht.");
  }
  return {};
}

WorkingTimeMonthTotals workingTimeMonthTotals(const QList<WorkingTimeDay>& days, const QDate& today) {
  WorkingTimeMonthTotals t;
  for (const WorkingTimeDay& d : days) {
    // Sums come before the skips below, so a vacation entered for a later day of the month already
    // counts in the hours and, with more than 0 minutes, as a workday.
    t.workedMinutes += d.workedMinutes;
    if (d.workedMinutes > 0) ++t.workdays;
    // A day before the therapist was created is nobody's to record, and a
    // public holiday is nobody's workday, with a plan or without one.
    if (d.date > today || d.isManual || d.beforeTherapist || d.isHoliday) continue;
    // QDate counts Monday as 1 and Sunday as 7. A past Tuesday with no plan, no start and 0
    // minutes is open; a Saturday like it is not, unless it has planned minutes. A provisional day
    // counts as open even with minutes worked.
    const bool weekday = d.date.dayOfWeek() <= 5;
    if (d.isProvisional || ((d.plannedMinutes > 0 || weekday) && d.workedMinutes == 0 && !d.startMinute)) ++t.openDays;
  }
  return t;
}

// The locale is fixed, so the month name stays German on a system set to another language.
QString germanMonthTitle(const QDate& month) { return QLocale(QLocale::German).toString(month, QStringLiteral("MMMM yyyy")); }

std::optional<QString> monthBannerText(const QDate& month, bool submitted, bool closed,
                                       const std::optional<QString>& submittedBy, const std::optional<QString>& closedBy) {
  const QString title = germanMonthTitle(month);
  // Submitted wins when both flags are set; the view picks the banner's colours in the same order.
  // A blank name drops its whole phrase instead of leaving an empty "von" or brackets.
  if (submitted) {
    const QString by = submittedBy.value_or(QString()).trimmed();
    return title + QStringLiteral(" ist eingereicht") + (by.isEmpty() ? QString() : QStringLiteral(" von ") + by) +
           QStringLiteral(" und wartet auf die Abnahme durch einen Admin.");
  }
  if (closed) {
    const QString by = closedBy.value_or(QString()).trimmed();
    return title + QStringLiteral(" ist abgeschlossen") + (by.isEmpty() ? QString() : QStringLiteral(" (") + by + QLatin1Char(')')) +
           QStringLiteral(". Einträge ändern nur noch Admins.");
  }
  return std::nullopt;
}

QList<WorkingTimeDay> visibleTableDays(const QList<WorkingTimeDay>& days, const QDate& today) {
  QList<WorkingTimeDay> out;
  for (const WorkingTimeDay& d : days) {
    if (d.date > today) continue;
    // Today is listed also on a free weekend day: it counts as open until it
    // is over, and the open days are those the table shows.
    const bool quietWeekend = d.date.dayOfWeek() >= 6 && d.plannedMinutes == 0 && d.workedMinutes == 0 &&
                              !d.startMinute && !d.isManual && !d.isProvisional;
    // A day before the therapist was entered is listed only with what it
    // holds (a holiday's plan, an entry): "nicht erfasst" there would name a
    // gap that the open days rightly do not count.
    const bool beforeHer = d.beforeTherapist && d.workedMinutes == 0 && !d.startMinute && !d.isManual;
    if (!quietWeekend && !beforeHer) out << d;
  }
  return out;
}

QString dayTimeText(const WorkingTimeDay& d) {
  // A full pair of times wins over the day's state, so a provisional day that has both shows them.
  // With one end missing the tests below decide, and a day that has only a start ends at the last
  // text.
  if (d.startMinute && d.endMinute) return clockOf(*d.startMinute) + QStringLiteral(" – ") + clockOf(*d.endMinute);
  if (d.isProvisional && !d.isManual && d.workedMinutes == 0 && !d.startMinute) return QStringLiteral("noch offen");
  if (d.isManual && d.source == WorkingTimeSource::manual) return QStringLiteral("Frei");
  return QStringLiteral("nicht erfasst");
}

}  // namespace tolvane::staff
