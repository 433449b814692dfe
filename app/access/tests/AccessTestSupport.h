#pragma once
// Helpers of the access tests: profile and therapist rows, and draining the
// event loop (stream deliveries are queued).

#include "model/Accounts.h"
#include "model/Staff.h"
#include "core/tests/EventDrain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <optional>

namespace tolvane::access::testing {

inline void drainEvents() { ::tolvane::testing::drainPostedEvents(); }

// A key press and release sent to `w` as the application delivers them
// (event filters first, then up the parents while nobody takes it).
// Returns whether the press was accepted.
inline bool sendKey(QWidget* w, int key, const QString& text = QString(), bool autoRepeat = false) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text, autoRepeat);
  QApplication::sendEvent(w, &release);
  return press.isAccepted();
}

// Typed text: one key per character (digits and letters).
inline void typeText(QWidget* w, const QString& text) {
  for (QChar c : text) sendKey(w, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A + (c.toLower().unicode() - 'a'), QString(c));
}

// A left click at `pos` (the widget's centre when none).
inline void clickAt(QWidget* w, std::optional<QPoint> pos = std::nullopt) {
  const QPointF at = pos ? QPointF(*pos) : QPointF(w->rect().center());
  const QPointF global = w->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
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
