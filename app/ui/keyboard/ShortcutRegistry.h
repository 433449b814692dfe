#pragma once
// Keyboard shortcuts bound to a subtree. A ShortcutScope carries bindings
// for its widget; all scopes feed one ShortcutRegistry, an event filter on
// the application that exists exactly while a scope is registered and
// decides for each key press which binding fires: the newest scope first,
// only scopes on the route the user sees. The kit uses no QShortcut or
// QAction shortcuts: they would compete with the registry. UI thread only.
#include <QKeyEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

struct ShortcutActivator {
  int key = 0;  // Qt::Key
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  // A press or repeat of `key` with exactly these modifiers held; the
  // keypad flag is ignored (numpad Enter is Qt::Key_Enter).
  bool accepts(const QKeyEvent& event) const;
  bool operator==(const ShortcutActivator&) const = default;
};

// Control+key and Meta+key, no other modifier.
QList<ShortcutActivator> primaryModifierActivators(int key);
// Enter and numpad Enter without modifiers.
QList<ShortcutActivator> enterActivators();

struct ShortcutBinding {
  QList<ShortcutActivator> activators;
  std::function<bool()> callback;  // true: handled
  bool allowedInTextFields = false;
};

class ShortcutScope : public QObject {
  Q_OBJECT
 public:
  // Attached to `widget` (dies with it); registers at once.
  ShortcutScope(QWidget* widget, QList<ShortcutBinding> bindings);
  ~ShortcutScope() override;
  QWidget* widget() const { return widget_; }
  // Read at event time: new bindings need no new registration.
  void setBindings(QList<ShortcutBinding> bindings) { bindings_ = std::move(bindings); }
  const QList<ShortcutBinding>& bindings() const { return bindings_; }

 private:
  QPointer<QWidget> widget_;
  QList<ShortcutBinding> bindings_;
};

// The identity of a key event, kept instead of a pointer.
struct KeyEventIdentity {
  int type = 0;
  int key = 0;
  int modifiers = 0;
  quint64 timestamp = 0;
  bool autoRepeat = false;
  static KeyEventIdentity of(const QKeyEvent& e);
  bool operator==(const KeyEventIdentity&) const = default;
};

class ShortcutRegistry : public QObject {
  Q_OBJECT
 public:
  static ShortcutRegistry& instance();

  void registerScope(ShortcutScope* scope);
  void unregisterScope(ShortcutScope* scope);
  int scopeCount() const { return int(scopes_.size()); }
  bool isFilterInstalled() const { return installed_; }

  // The decision for one event; true: consumed.
  bool handleKeyEvent(const QKeyEvent& event);

  std::optional<KeyEventIdentity> lastConsumedKeyEvent() const { return lastConsumed_; }
  bool isLastConsumed(const QKeyEvent& event) const;

  // Answers false until the shell installs its predicate.
  void setShortcutsSuppressed(std::function<bool()> predicate);
  bool shortcutsSuppressed() const { return suppressed_ && suppressed_(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ShortcutRegistry() = default;
  QList<QPointer<ShortcutScope>> scopes_;
  bool installed_ = false;
  std::optional<KeyEventIdentity> lastConsumed_;
  std::function<bool()> suppressed_;
};

// The focus widget is, or lies inside, an editable QLineEdit, QTextEdit,
// QPlainTextEdit or QAbstractSpinBox.
bool isEditableTextFocused();
// The widget is visible (no hidden tab, no covered page), its window is the
// active window, and while a modal is open it lies inside that modal.
bool isContextOnCurrentRoute(const QWidget* context);

}  // namespace tolvane::ui
