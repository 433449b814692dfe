#pragma once
// The function keys that act from every screen: Escape goes back, F1 opens
// the help, F2 to F6 jump to frequent places and F9 locks the device. The
// application's key handler asks these functions, for every key event,
// whether the event is swallowed without action and which shortcut it
// means. While shortcuts are suppressed (the device locked, an import
// running, an update required) none acts; while a patient-facing screen is
// open only Escape and F9 act. Modifiers play no part (Shift+F5 is F5).

#include <QHash>
#include <QList>

#include <memory>
#include <optional>

class QKeyEvent;

namespace tolvane::shell {

enum class GlobalShortcut { back, help, terminplaner, waitlist, calendarToday, patients, aiScanner, lock };

// The key event as these rules see it: its logical key and whether it is a
// first press, a repeat of a held key, or a release.
struct ShortcutKeyEvent {
  enum class Phase { press, repeat, release };
  int key = 0;  // Qt::Key
  Phase phase = Phase::press;
};
ShortcutKeyEvent shortcutKeyEventOf(const QKeyEvent& event);

const QHash<int, GlobalShortcut>& globalShortcutKeys();

// Whether the event is consumed with no action: a mapped key while
// suppressed, or a mapped key other than Escape and F9 while patient-facing.
bool isGlobalShortcutSwallowed(const ShortcutKeyEvent& event, bool suppressed, bool patientFacing);
// The shortcut a first press means; none for repeats and releases, while
// suppressed, for unmapped keys, and (patient-facing) for all but Escape
// and F9.
std::optional<GlobalShortcut> globalShortcutFor(const ShortcutKeyEvent& event, bool suppressed, bool patientFacing);

// A navigator observer with no behaviour of its own; the root navigator
// takes one besides the route observer.
class AppNavigatorObserver {
 public:
  virtual ~AppNavigatorObserver() = default;
};
QList<std::shared_ptr<AppNavigatorObserver>> rootNavigatorObservers();

}  // namespace tolvane::shell
