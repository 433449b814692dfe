/*
 * Computes the lock's decisions from its arguments alone, with no state and no clock of its own:
 * callers pass `now` in. The layout rules work together: the column count for a window width feeds
 * the row sizes, and the aspect turns the tile width into a height. The other rules give keys,
 * texts and the appointment to open.
 */
#include "access/lock/LockRules.h"

#include <cmath>

namespace tolvane::access {

// The prefix keeps equal ids of different kinds apart: id 5 gives "account_5", "local_user_5" or
// "therapist_5". A type whose id is missing falls through to none.
std::optional<QString> accessIdentityKey(const ActiveAccess& access) {
  switch (access.type) {
    case ActiveAccessType::authenticatedUser:
      if (access.userId) return QStringLiteral("account_%1").arg(*access.userId);
      break;
    case ActiveAccessType::localUser:
      if (access.userId) return QStringLiteral("local_user_%1").arg(*access.userId);
      break;
    case ActiveAccessType::therapist:
      if (access.therapistId) return QStringLiteral("therapist_%1").arg(*access.therapistId);
      break;
    case ActiveAccessType::none:
      break;
  }
  return std::nullopt;
}

int lockScreenColumns(int windowWidth) {
  if (windowWidth < 600) return 2;
  if (windowWidth < 850) return 3;
  return 4;
}

QList<int> lockScreenRowSizes(int tiles, int columns) {
  if (tiles < 1 || columns < 1) return {};
  // Rounded up, so no row exceeds `columns`: 5 tiles in 4 columns give 2 rows, base 2 and 1 longer
  // row, so 3 and 2 rather than 4 and 1.
  const int rows = (tiles + columns - 1) / columns;
  const int base = tiles / rows;
  const int longer = tiles % rows;
  QList<int> sizes;
  for (int r = 0; r < rows; ++r) sizes << (r < longer ? base + 1 : base);
  return sizes;
}

double lockTileAspect(int windowWidth) {
  if (windowWidth < 480) return 0.8;
  if (windowWidth < 600) return 1.0;
  if (windowWidth <= 1000) return 0.8;
  return 0.9;
}

LockTileStatus lockTileStatus(const LockAttemptInfo& info, const QString& roleText, const DateTime& now) {
  // A running cooldown wins over the failure count; one that has ended leaves zero or less and the
  // count shows again. With 1,000,001 microseconds left the text says 2s.
  const qint64 leftUs = info.cooldownUntil ? info.cooldownUntil->microsecondsSinceEpoch() - now.microsecondsSinceEpoch() : 0;
  if (leftUs > 0) {
    // Whole seconds, rounded up: "Warte 1s" until the very end.
    const qint64 seconds = (leftUs + 999999) / 1000000;
    return {QStringLiteral("Warte %1s").arg(seconds), true, false};
  }
  if (info.failedCount < 1) return {roleText, false, false};
  if (info.failedCount == 1) return {QStringLiteral("1 Fehlgeschlagener Login"), false, true};
  return {QStringLiteral("%1 Fehlgeschlagene Logins").arg(info.failedCount), false, true};
}

QString lockPinHint(int length) {
  return QStringLiteral("Bitte %1-stelligen PIN eingeben.").arg(length);
}

std::optional<Appointment> currentAppointmentOfTherapist(const QList<Appointment>& appointments, qint64 therapistId,
                                                         const DateTime& now) {
  const DateTime limit = now.addSeconds(30 * 60);
  std::optional<Appointment> best;
  for (const Appointment& a : appointments) {
    if (a.therapistId != therapistId || a.deleted) continue;
    if (a.status == QLatin1String("canceledByOffice") || a.status == QLatin1String("canceledByPatient") ||
        a.status == QLatin1String("canceledLate"))
      continue;
    // At 10:00 a start at 10:29 counts and one at 10:30 does not; an appointment ending at 10:00
    // is over.
    if (!a.start.isBefore(limit) || !a.end.isAfter(now)) continue;
    // Strictly earlier, so of two with the same start the first in the list stays.
    if (!best || a.start.isBefore(best->start)) best = a;
  }
  return best;
}

QString firstUnlockDayKey(qint64 officeId, qint64 therapistId, const DateTime& now) {
  // Converted before the parts are read, so the day changes at local midnight.
  const DateTime local = now.toLocal();
  return QStringLiteral("%1:%2:%3-%4-%5").arg(officeId).arg(therapistId).arg(local.year()).arg(local.month()).arg(local.day());
}

QString unlockedEventRole(const ActiveAccess& unlocked) {
  switch (roleOfAccess(unlocked)) {
    case UserRole::admin: return QStringLiteral("admin");
    case UserRole::therapist: return QStringLiteral("therapist");
    case UserRole::receptionist: return QStringLiteral("receptionist");
  }
  return QStringLiteral("receptionist");
}

}  // namespace tolvane::access
