#pragma once
// The lock's pure rules: who unlocked (identity key), the lock screen's
// columns, rows and tile aspect, a tile's status line, the PIN request's
// hint, a therapist's current appointment and the first-unlock day key.

#include "access/ActiveAccess.h"
#include "access/LockAttemptStore.h"
#include "access/pin/UnlockPin.h"
#include "model/Appointment.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::access {

// "account_" / "local_user_" / "therapist_" + id; none without type or id.
std::optional<QString> accessIdentityKey(const ActiveAccess& access);

// 2 below 600, 3 below 850, else 4.
int lockScreenColumns(int windowWidth);
// ceil(n / c) rows; the first n mod rows rows take one more.
QList<int> lockScreenRowSizes(int tiles, int columns);
// Tile width / height: 0.8 below 480, 1.0 below 600, 0.8 up to 1000, else 0.9.
double lockTileAspect(int windowWidth);

// The tile's line under the name: "Warte Ns" while cooling down, the role
// label without failures, else "1 Fehlgeschlagener Login" / "N Fehlgeschlagene Logins".
struct LockTileStatus {
  QString text;
  bool coolingDown = false;
  bool failureBadge = false;
};
LockTileStatus lockTileStatus(const LockAttemptInfo& info, const QString& roleText, const DateTime& now);

// "Bitte <n>-stelligen PIN eingeben.", in the demo practice too: the lock
// screen never shows a PIN (the demo's banner says how its people unlock).
QString lockPinHint(int length);

// The therapist's appointment running now or starting within 30 minutes
// (start strictly before now + 30 min, end strictly after now; neither
// deleted nor cancelled), earliest start first.
std::optional<Appointment> currentAppointmentOfTherapist(const QList<Appointment>& appointments, qint64 therapistId,
                                                         const DateTime& now);

// "<officeId>:<therapistId>:Y-M-D" without leading zeros, in local time.
QString firstUnlockDayKey(qint64 officeId, qint64 therapistId, const DateTime& now);

// The usage event's role of the person who unlocked.
QString unlockedEventRole(const ActiveAccess& unlocked);

}  // namespace tolvane::access
