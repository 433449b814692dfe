/*
 * Turns key events that no control took into application-wide actions. The event filter passes
 * keys that reach a window widget to the handler, which samples the blocked and questionnaire
 * states, lets the key rules swallow or name a shortcut, and runs it. The lock state comes from
 * the access session in the service locator, looked up anew for each question. Without a
 * registered session nothing counts as locked and the lock key does nothing.
 */
#include "access/lock/LockKey.h"

#include "access/AccessSessionService.h"
#include "access/ScaffoldAccess.h"
#include "core/Launch.h"
#include "core/ServiceLocator.h"
#include "shell/ProcessState.h"
#include "shell/routing/Navigator.h"
#include "shell/scaffold/QuickActions.h"
#include "ui/feedback/Toast.h"
#include "ui/routes/Routes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace tolvane::access {

namespace {

// Asks for the registration first, so that a missing session becomes null, which the callers here
// check. The pointer is borrowed for the current call and not kept.
AccessSessionService* locatorAccess() {
  ServiceLocator& locator = ServiceLocator::instance();
  return locator.isRegistered<AccessSessionService>() ? locator.get<AccessSessionService>().get() : nullptr;
}

QWidget* lockRootContext() {
  shell::Navigator* navigator = shell::rootNavigator();
  if (!navigator) return nullptr;
  QWidget* page = navigator->topPage();
  return page ? page : navigator;
}

bool blockedNow() {
  if (shell::shortcutsSuppressed()()) return true;
  AccessSessionService* access = locatorAccess();
  return access && access->current().locked;
}

bool questionnaireNow() {
  AccessSessionService* access = locatorAccess();
  return access && access->current().questionnaireActive;
}

// Nothing comes back from the started action, so its key counts as handled whatever the outcome.
template <class Run>
void detach(Run&& run) {
  launch(run(), nullptr);
}

}  // namespace

void lockNow(AccessSessionService& access, QWidget* context) {
  const ActiveAccess& current = access.current();
  // Tested before the PIN, so that a locked device shows no PIN warning either.
  if (current.locked) return;
  if (current.needsPinSetup()) {
    if (ui::ToastService* toasts = ui::toastServiceOrNull()) toasts->showWarning(context, scaffoldPinPromptText(current));
    return;
  }
  access.autoLock();
}

void lockNow() {
  if (AccessSessionService* access = locatorAccess()) lockNow(*access, lockRootContext());
}

bool runGlobalShortcut(shell::GlobalShortcut shortcut) {
  using S = shell::GlobalShortcut;
  switch (shortcut) {
    case S::back: {
      // An open dialog of the kit is the top route: it closes itself on Escape.
      if (ui::topModalWidget()) return false;
      shell::Navigator* navigator = shell::rootNavigator();
      // At depth 1 only the first page is left; Escape is then reported as not handled and the
      // event goes on.
      if (!navigator || navigator->depth() < 2) return false;
      // The page's pop check still answers: Escape must not drop unsaved input.
      navigator->maybePop(QVariant());
      // Handled even when the page refuses the pop: the refusal is the answer to Escape.
      return true;
    }
    case S::help: detach(&shell::openHelp); return true;
    case S::terminplaner: detach(&shell::openAppointmentPlanner); return true;
    case S::waitlist: detach(&shell::openWaitlist); return true;
    case S::calendarToday: detach(&shell::openCalendarToday); return true;
    case S::patients: detach(&shell::openPatients); return true;
    case S::aiScanner: detach(&shell::openAiScanner); return true;
    case S::lock: lockNow(); return true;
  }
  return false;
}

bool globalShortcutHandler(const QKeyEvent& event, const GlobalShortcutOptions& options) {
  const shell::ShortcutKeyEvent key = shell::shortcutKeyEventOf(event);
  // A given `blocked` replaces the whole default, the test for a locked device included.
  const bool blocked = options.blocked ? options.blocked() : blockedNow();
  const bool questionnaire = options.questionnaire ? options.questionnaire() : questionnaireNow();
  // Swallowing comes before the lookup: such a key is consumed and runs nothing.
  if (shell::isGlobalShortcutSwallowed(key, blocked, questionnaire)) return true;
  const std::optional<shell::GlobalShortcut> shortcut = shell::globalShortcutFor(key, blocked, questionnaire);
  if (!shortcut) return false;
  return options.run ? options.run(*shortcut) : runGlobalShortcut(*shortcut);
}

GlobalShortcutFilter::GlobalShortcutFilter(GlobalShortcutOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

bool GlobalShortcutFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  // The root of the key handling: a key goes to the focused widget first and
  // up through its parents while nobody takes it; what arrives at the window
  // widget was left by every control on the way.
  auto* widget = qobject_cast<QWidget*>(watched);
  // Qt also sends the key to the window's QWindow, which is no QWidget; the cast drops that
  // delivery, so the key is judged at the widget only.
  if (!widget || !widget->isWindow()) return false;
  return globalShortcutHandler(*static_cast<QKeyEvent*>(event), options_);
}

GlobalShortcutFilter* installGlobalShortcutHandler(QObject* owner) {
  auto* filter = new GlobalShortcutFilter({}, owner);
  // Qt drops a filter from the application when it is destroyed, so deleting `owner` is enough to
  // end the handling.
  qApp->installEventFilter(filter);
  return filter;
}

}  // namespace tolvane::access
