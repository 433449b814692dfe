/*
 * Turns key events into application-wide shortcuts by way of one fixed key map. A `QKeyEvent` is
 * first reduced to key and phase; the result then answers two separate questions, whether the key
 * is swallowed and which shortcut it starts, with no state kept between calls.
 */
#include "shell/scaffold/GlobalShortcuts.h"

#include "core/ServiceLocator.h"

#include <QKeyEvent>

namespace tolvane::shell {

namespace {
bool actsWhilePatientFacing(GlobalShortcut s) { return s == GlobalShortcut::back || s == GlobalShortcut::lock; }
}  // namespace

ShortcutKeyEvent shortcutKeyEventOf(const QKeyEvent& event) {
  ShortcutKeyEvent out;
  out.key = event.key();
  // Release is tested before auto-repeat, because a held key can also send releases flagged as
  // auto-repeat; those stay releases.
  if (event.type() == QEvent::KeyRelease) out.phase = ShortcutKeyEvent::Phase::release;
  else if (event.isAutoRepeat()) out.phase = ShortcutKeyEvent::Phase::repeat;
  return out;
}

const QHash<int, GlobalShortcut>& globalShortcutKeys() {
  static const QHash<int, GlobalShortcut> keys = {
      {Qt::Key_Escape, GlobalShortcut::back},      {Qt::Key_F1, GlobalShortcut::help},
      {Qt::Key_F2, GlobalShortcut::terminplaner},  {Qt::Key_F3, GlobalShortcut::waitlist},
      {Qt::Key_F4, GlobalShortcut::calendarToday}, {Qt::Key_F5, GlobalShortcut::patients},
      {Qt::Key_F6, GlobalShortcut::aiScanner},     {Qt::Key_F9, GlobalShortcut::lock},
  };
  return keys;
}

// The phase plays no part here: while suppressed, the release of F5 is swallowed like its press.
bool isGlobalShortcutSwallowed(const ShortcutKeyEvent& event, bool suppressed, bool patientFacing) {
  const auto it = globalShortcutKeys().constFind(event.key);
  if (it == globalShortcutKeys().cend()) return false;
  if (suppressed) return true;
  if (patientFacing) return !actsWhilePatientFacing(*it);
  return false;
}

std::optional<GlobalShortcut> globalShortcutFor(const ShortcutKeyEvent& event, bool suppressed, bool patientFacing) {
  // Holding F5 down gives one shortcut, as its repeats end here.
  if (suppressed || event.phase != ShortcutKeyEvent::Phase::press) return std::nullopt;
  const auto it = globalShortcutKeys().constFind(event.key);
  if (it == globalShortcutKeys().cend()) return std::nullopt;
  if (patientFacing && !actsWhilePatientFacing(*it)) return std::nullopt;
  return *it;
}

QList<std::shared_ptr<AppNavigatorObserver>> rootNavigatorObservers() {
  return {std::make_shared<AppNavigatorObserver>()};
}

}  // namespace tolvane::shell
