#pragma once
// Helpers of the access tests: profile and therapist rows, and draining the
// event loop (stream deliveries are queued).

#include "model/Accounts.h"
#include "model/Staff.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace tolvane::access::testing {

inline void drainEvents() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

inline UserProfile profileRow(qint64 id, const QString& uuid, bool pin, const QString& email = QStringLiteral("a@praxis.de"),
                              const QString& role = QStringLiteral("admin")) {
  UserProfile p;
  p.id = id;
  p.uuid = uuid;
  p.officeId = 1;
  p.email = email;
  p.role = role;
  if (pin) {
    p.unlockPinHash = QStringLiteral("hash");
    p.unlockPinSalt = QStringLiteral("salt");
  }
  return p;
}

inline Therapist therapistRow(qint64 id, bool pin = true) {
  Therapist t;
  t.id = id;
  t.firstName = QStringLiteral("Tina");
  t.lastName = QStringLiteral("Berg");
  if (pin) {
    t.unlockPinHash = QStringLiteral("h");
    t.unlockPinSalt = QStringLiteral("s");
  }
  return t;
}

}  // namespace tolvane::access::testing
