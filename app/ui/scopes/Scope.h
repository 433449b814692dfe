#pragma once
// Inherited value scopes: a value an ancestor widget carries for its
// subtree. A scope is a QObject attached to its carrier widget (a direct
// child object, so it dies with the carrier); descendants find the nearest
// one by walking up parentWidget() from themselves. `changed()` fires only
// under the scope's own notify rule. A scope stays on the carrier it was made
// for. UI thread only.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tolvane::ui {

class ScopeBase : public QObject {
  Q_OBJECT
 public:
  explicit ScopeBase(QWidget* carrier);
  ~ScopeBase() override;
  QWidget* carrier() const;

  // The scopes `widget` carries, in the order they were made; null when it
  // carries none. Looked up by the widget, not by walking its children: a
  // table of 20,000 rows is the parent of every cell, and each cell's look
  // for its theme went through all of them.
  static const QList<ScopeBase*>* carriedBy(const QWidget* widget);

 private:
  const QWidget* carrier_;

 Q_SIGNALS:
  void changed();
};

// The nearest scope of type S on `context` or one of its ancestors, or null.
template <class S>
S* nearestScope(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    const QList<ScopeBase*>* carried = ScopeBase::carriedBy(w);
    if (!carried) continue;
    // dynamic_cast, not qobject_cast: the scope types carry no meta-object
    // of their own, so qobject_cast would take any scope for any other.
    for (ScopeBase* scope : *carried) {
      if (S* s = dynamic_cast<S*>(scope)) return s;
    }
  }
  return nullptr;
}

// A scope whose value is compared with ==; `Notify` decides on a change.
enum class NotifyRule { whenDifferent, never };

template <class T>
class ValueScope : public ScopeBase {
 public:
  ValueScope(QWidget* carrier, T value, NotifyRule rule = NotifyRule::whenDifferent)
      : ScopeBase(carrier), value_(std::move(value)), rule_(rule) {}
  const T& value() const { return value_; }
  // The scope rebuilt with a new value.
  void setValue(T next) {
    const bool differs = !(next == value_);
    value_ = std::move(next);
    if (differs && rule_ == NotifyRule::whenDifferent) Q_EMIT changed();
  }

 private:
  T value_;
  NotifyRule rule_;
};

// A marker scope without a value (notify rule: never).
class MarkerScope : public ScopeBase {
 public:
  using ScopeBase::ScopeBase;
};

}  // namespace tolvane::ui
