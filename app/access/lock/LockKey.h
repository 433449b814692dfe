#pragma once
// The lock key and the other application-wide function keys. The root key
// handler sits outside the lock gate (one event filter on the application,
// looking at what the controls left), so it sees keys while the lock layer
// is shown; it asks the main
// scaffold's key rules which shortcut an event means and runs it: F1 to F6
// through the scaffold's quick actions, Escape as a pop of the root
// navigator that the top page's pop check may refuse, F9 as `lockNow`.
// UI thread only.

#include "shell/scaffold/GlobalShortcuts.h"

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

namespace tolvane::access {

class AccessSessionService;

// The lock key and the side menu's "Sperren": nothing when already locked;
// with a PIN still to set the warning toast with the PIN prompt in
// `context` and no lock (a person without a PIN could not unlock); else the
// device locks now.
void lockNow(AccessSessionService& access, QWidget* context);
// The same with the locator's access session in the root navigator's
// context; nothing without an access session.
void lockNow();

struct GlobalShortcutOptions {
  // The shell's input block; unset: shortcutsSuppressed, or the device locked.
  std::function<bool()> blocked;
  // A patient-facing screen is open; unset: questionnaireActive of the
  // locator's access (false without one).
  std::function<bool()> questionnaire;
  // Runs a shortcut; false: not handled (the event goes on). Unset: the
  // scaffold's quick actions, the root navigator's pop and lockNow.
  std::function<bool(shell::GlobalShortcut)> run;
};

// Whether the handler consumes the event (acted on or swallowed).
bool globalShortcutHandler(const QKeyEvent& event, const GlobalShortcutOptions& options = {});

// The default action of a shortcut (see GlobalShortcutOptions::run).
bool runGlobalShortcut(shell::GlobalShortcut shortcut);

// The handler as an event filter on the application: it looks at a key when
// it arrives at the window widget, after the focused control and its
// parents have left it.
class GlobalShortcutFilter : public QObject {
  Q_OBJECT
 public:
  explicit GlobalShortcutFilter(GlobalShortcutOptions options = {}, QObject* parent = nullptr);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  GlobalShortcutOptions options_;
};

// Installs the handler on the application for as long as `owner` lives.
GlobalShortcutFilter* installGlobalShortcutHandler(QObject* owner);

}  // namespace tolvane::access
