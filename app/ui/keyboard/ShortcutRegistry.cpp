/*
 * Decides which shortcut callback a key press runs. Scopes register themselves on construction and
 * leave on destruction; the first one installs the application's event filter and the last one
 * removes it. The filter passes a press to handleKeyEvent once, at the widget where it first
 * arrives, and that method searches the scopes from newest to oldest until a callback reports the
 * press as handled. Callbacks may change scopes and bindings while this runs, so the search works
 * on copies.
 */
#include "ui/keyboard/ShortcutRegistry.h"

#include "ui/routes/Routes.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tolvane::ui {

namespace {
constexpr Qt::KeyboardModifiers kCompared = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
}

bool ShortcutActivator::accepts(const QKeyEvent& e) const {
  if (e.type() != QEvent::KeyPress) return false;
  if (e.key() != key) return false;
  const Qt::KeyboardModifiers held = e.modifiers() & kCompared;
  // Each modifier must match in both directions: an activator for Control+N does not accept
  // Control+Shift+N.
  return held.testFlag(Qt::ControlModifier) == control && held.testFlag(Qt::ShiftModifier) == shift &&
         held.testFlag(Qt::AltModifier) == alt && held.testFlag(Qt::MetaModifier) == meta;
}

QList<ShortcutActivator> primaryModifierActivators(int key) {
  static const auto build = [](int k) {
    return QList<ShortcutActivator>{{k, true, false, false, false}, {k, false, false, false, true}};
  };
  return build(key);
}

QList<ShortcutActivator> enterActivators() {
  static const QList<ShortcutActivator> list{{Qt::Key_Return}, {Qt::Key_Enter}};
  return list;
}

ShortcutScope::ShortcutScope(QWidget* widget, QList<ShortcutBinding> bindings)
    : QObject(widget), widget_(widget), bindings_(std::move(bindings)) {
  // Registration comes last, once widget and bindings are in place for the registry to read.
  ShortcutRegistry::instance().registerScope(this);
}

ShortcutScope::~ShortcutScope() { ShortcutRegistry::instance().unregisterScope(this); }

KeyEventIdentity KeyEventIdentity::of(const QKeyEvent& e) {
  return {int(e.type()), e.key(), int(e.modifiers()), e.timestamp(), e.isAutoRepeat()};
}

ShortcutRegistry& ShortcutRegistry::instance() {
  // As it is never deleted, a scope destroyed late in the shutdown can still unregister.
  static ShortcutRegistry* registry = new ShortcutRegistry();  // lives to the end of the process
  return *registry;
}

void ShortcutRegistry::registerScope(ShortcutScope* scope) {
  // Entries of deleted scopes go first, so that an empty list really means no live scope. The
  // first scope needs an existing QApplication, because the filter is installed only at that
  // moment.
  scopes_.removeIf([](const QPointer<ShortcutScope>& p) { return !p; });
  if (scopes_.isEmpty() && !installed_ && qApp) {
    qApp->installEventFilter(this);
    installed_ = true;
  }
  scopes_.append(scope);
}

void ShortcutRegistry::unregisterScope(ShortcutScope* scope) {
  // Called from the scope's destructor body, before ~QObject clears the QPointers, so the entry
  // still compares equal to the scope.
  scopes_.removeIf([scope](const QPointer<ShortcutScope>& p) { return !p || p == scope; });
  if (scopes_.isEmpty() && installed_) {
    if (qApp) qApp->removeEventFilter(this);
    installed_ = false;
  }
}

bool ShortcutRegistry::handleKeyEvent(const QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress) return false;
  if (scopes_.isEmpty()) return false;
  if (shortcutsSuppressed()) return false;
  const bool inText = isEditableTextFocused();
  // A callback may open or close a page and so change scopes_. The copy keeps the iteration valid,
  // and its QPointers turn null for scopes deleted on the way.
  const QList<QPointer<ShortcutScope>> copy = scopes_;
  for (auto it = copy.crbegin(); it != copy.crend(); ++it) {
    const QPointer<ShortcutScope>& scope = *it;
    if (!scope || !scope->widget() || !isContextOnCurrentRoute(scope->widget())) continue;
    // Copied as well: a callback that calls setBindings would otherwise destroy the function it is
    // running in.
    const QList<ShortcutBinding> bindings = scope->bindings();
    for (const ShortcutBinding& b : bindings) {
      if (inText && !b.allowedInTextFields) continue;
      bool matches = false;
      for (const ShortcutActivator& a : b.activators) matches = matches || a.accepts(event);
      if (!matches) continue;
      // A held key is swallowed without running the callback again, so holding Control+N opens one
      // item and the repeats do not reach the field.
      if (event.isAutoRepeat()) {
        lastConsumed_ = KeyEventIdentity::of(event);
        return true;
      }
      // A callback that returns false passes the press on to the remaining bindings and then to
      // older scopes.
      if (b.callback && b.callback()) {
        lastConsumed_ = KeyEventIdentity::of(event);
        return true;
      }
    }
  }
  return false;
}

bool ShortcutRegistry::isLastConsumed(const QKeyEvent& event) const {
  return lastConsumed_ && *lastConsumed_ == KeyEventIdentity::of(event);
}

void ShortcutRegistry::setShortcutsSuppressed(std::function<bool()> predicate) { suppressed_ = std::move(predicate); }

bool ShortcutRegistry::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  // The application filter sees a press once per widget it travels through:
  // the focus widget first, then its parents. Decide at the first receiver
  // only; a widget that holds the focus below it is a later step.
  auto* receiver = static_cast<QWidget*>(watched);
  QWidget* focus = QApplication::focusWidget();
  // With the focus in a line edit inside a dialog, the press is decided at the line edit and
  // ignored when it travels up to the dialog. Without this the same press could run a callback
  // twice.
  if (focus && receiver != focus && receiver->isAncestorOf(focus)) return false;
  if (!handleKeyEvent(*static_cast<QKeyEvent*>(event))) return false;
  // Returning true keeps the event from this receiver; accepting it also stops Qt from offering it
  // to the parents.
  event->accept();
  return true;
}

bool isEditableTextFocused() {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    // The nearest input decides: a read-only one gives false, so bindings not allowed in text
    // fields still work there.
    if (auto* le = qobject_cast<QLineEdit*>(w)) return !le->isReadOnly();
    if (auto* te = qobject_cast<QTextEdit*>(w)) return !te->isReadOnly();
    if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) return !pe->isReadOnly();
    if (auto* sb = qobject_cast<QAbstractSpinBox*>(w)) return !sb->isReadOnly();
  }
  return false;
}

bool isContextOnCurrentRoute(const QWidget* context) {
  if (!context) return false;
  if (!context->isVisible()) return false;
  if (!context->window()->isActiveWindow()) return false;
  if (QWidget* modal = topModalWidget()) {
    // isAncestorOf is false for the widget itself, so a scope attached directly to the modal needs
    // its own comparison.
    if (modal != context && !modal->isAncestorOf(context)) return false;
  }
  return true;
}

}  // namespace tolvane::ui
