#pragma once
// The month of one person's working time as the view shows it: whose month
// may be seen, the month-close state and its buttons, who may edit, the
// totals, the banner and the listed days. Pure functions: the access, the
// rows and today are passed in.

#include "access/ActiveAccess.h"
#include "staff/worktime/WorkingTimeDays.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane::staff {

// A therapist (with details) or a receptionist (a profile).
struct WorkingTimePerson {
  std::optional<TherapistWithDetails> therapist;
  std::optional<UserProfile> user;
  // "therapist:<id>" or "user:<id>".
  QString key() const;
  QString displayName() const;
  bool isReceptionist() const { return !therapist && user; }
};

QString therapistPersonKey(qint64 therapistId);
QString userPersonKey(qint64 profileId);

// A therapist access: its therapist; else a receptionist acting: that
// profile; else none (an admin, or a therapist signed in with a profile).
std::optional<QString> ownPersonKey(const access::ActiveAccess& access);
// Active, not deleted therapists by first name (lower-cased), then the
// receptionists in list order.
QList<WorkingTimePerson> workingTimePeople(const QList<TherapistWithDetails>& therapists,
                                           const QList<UserProfile>& profiles);
// At most one: the person of the view's key (the bound one, else the own
// one) when an admin looks or it is the acting person.
QList<WorkingTimePerson> visibleWorkingTimePeople(const QList<WorkingTimePerson>& people,
                                                  const std::optional<QString>& fixedKey,
                                                  const std::optional<QString>& ownKey, bool isAdmin);

// The person's live rows: the first close of the month, the entries by day
// (a later row of the same day wins), the earliest first unlock per day.
std::optional<WorkingTimeMonthClose> monthCloseOf(const QList<WorkingTimeMonthClose>& closes,
                                                  const WorkingTimePerson& person, const QDate& month);
QMap<QDate, WorkingTimeEntry> entriesByDayOf(const QList<WorkingTimeEntry>& entries, const WorkingTimePerson& person);
QMap<QDate, DateTime> firstUnlocksByDay(const QList<TherapistFirstUnlock>& unlocks, const WorkingTimePerson& person);

// What the view decides its buttons and editing by.
struct MonthCloseFacts {
  bool hasPerson = false;
  bool isOwn = false;  // the person's key is the acting person's
  bool isAdmin = false;
  bool closed = false;
  bool submitted = false;
  bool approvalRequired = false;
};

enum class MonthAction { reopen, approve, giveBack, close, submit, withdraw };
struct MonthActionButton {
  QString label;
  MonthAction action;
  bool operator==(const MonthActionButton&) const = default;
};
QList<MonthActionButton> monthActions(const MonthCloseFacts& facts);
// The person edits their own days until they submit; an admin always.
bool workingTimeCanEdit(const MonthCloseFacts& facts);
// The success text of a month step ("Monat zurückgegeben." for an admin's give-back).
QString monthActionDoneText(MonthAction action, bool isAdmin);

struct WorkingTimeMonthTotals {
  int workedMinutes = 0;
  int workdays = 0;
  int openDays = 0;
  bool operator==(const WorkingTimeMonthTotals&) const = default;
};
WorkingTimeMonthTotals workingTimeMonthTotals(const QList<WorkingTimeDay>& days, const QDate& today);

// "März 2025 ist eingereicht von … und wartet auf die Abnahme durch einen
// Admin." / "März 2025 ist abgeschlossen (…). Einträge ändern nur noch Admins.";
// none for an open month.
std::optional<QString> monthBannerText(const QDate& month, bool submitted, bool closed,
                                       const std::optional<QString>& submittedBy, const std::optional<QString>& closedBy);
// "März 2025".
QString germanMonthTitle(const QDate& month);

// The listed days: not after today, no quiet weekend day (today is never
// quiet) and no empty day before the therapist was entered.
QList<WorkingTimeDay> visibleTableDays(const QList<WorkingTimeDay>& days, const QDate& today);
// The day's "Zeit" column: "08:00 – 16:30", "noch offen", "Frei" or "nicht erfasst".
QString dayTimeText(const WorkingTimeDay& day);

}  // namespace tolvane::staff
