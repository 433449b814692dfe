/*
 * Attaches at most one hint object to a widget through attach() and tracks the live ones in a
 * shared list. A new hint is announced through the FeatureHints singleton, which itself only
 * counts suppressions and turns and emits signals for listeners to act on.
 */
#include "ui/guide/FeatureHint.h"

#include <QWidget>

namespace tolvane::ui {

namespace {
QList<QPointer<FeatureHint>>& liveHints() {
  static QList<QPointer<FeatureHint>> hints;
  return hints;
}
}  // namespace

FeatureHint::FeatureHint(QWidget* target, FeatureHintSetup setup, bool enabled)
    : QObject(target), setup_(std::move(setup)), enabled_(enabled) {
  setObjectName(QStringLiteral("feature_hint_") + setup_.id);
  liveHints().append(QPointer<FeatureHint>(this));
}

FeatureHint::~FeatureHint() {
  // QObject's destructor clears the QPointer later, so this hint's entry is not null yet and must
  // be matched by address.
  liveHints().removeIf([this](const QPointer<FeatureHint>& h) { return !h || h.data() == this; });
}

FeatureHint* FeatureHint::attach(QWidget* target, FeatureHintSetup setup, bool enabled) {
  if (!target) return nullptr;
  if (FeatureHint* existing = of(target)) {
    existing->setup_ = std::move(setup);
    // Emits enabledChanged only if the flag differs; new texts alone send no signal.
    existing->setEnabled(enabled);
    return existing;
  }
  auto* hint = new FeatureHint(target, std::move(setup), enabled);
  Q_EMIT FeatureHints::instance().hintAttached(hint);
  return hint;
}

FeatureHint* FeatureHint::of(const QWidget* target) {
  if (!target) return nullptr;
  return target->findChild<FeatureHint*>(QString(), Qt::FindDirectChildrenOnly);
}

QList<FeatureHint*> FeatureHint::all() {
  QList<FeatureHint*> out;
  for (const QPointer<FeatureHint>& h : liveHints())
    if (h) out << h.data();
  return out;
}

QWidget* FeatureHint::target() const { return qobject_cast<QWidget*>(parent()); }

void FeatureHint::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Q_EMIT enabledChanged();
}

FeatureHints& FeatureHints::instance() {
  static FeatureHints* hints = new FeatureHints;  // lives for the run
  return *hints;
}

void FeatureHints::suppress() {
  ++suppression_;
  removeCurrent();
}

void FeatureHints::release() {
  if (suppression_ <= 0) return;
  // Suppressions nest: after two suppress() calls the first release() goes from 2 to 1 silently,
  // and the second reaches 0 and starts a new turn.
  if (--suppression_ == 0) nextTurn();
}

void FeatureHints::removeCurrent() { Q_EMIT currentRemovalRequested(); }

void FeatureHints::nextTurn() {
  ++turn_;
  Q_EMIT turnChanged();
}

}  // namespace tolvane::ui
