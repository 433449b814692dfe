/*
 * Keeps one process-wide table from carrier widget to its scopes, filled by the constructor and
 * emptied by the destructor, so that nearestScope needs one hash lookup per ancestor.
 */
#include "ui/scopes/Scope.h"

#include <QHash>

namespace tolvane::ui {

namespace {

QHash<const QWidget*, QList<ScopeBase*>>& carriers() {
  static QHash<const QWidget*, QList<ScopeBase*>> table;
  return table;
}

}  // namespace

ScopeBase::ScopeBase(QWidget* carrier) : QObject(carrier), carrier_(carrier) {
  if (carrier_) carriers()[carrier_].append(this);
}

ScopeBase::~ScopeBase() {
  if (!carrier_) return;
  auto it = carriers().find(carrier_);
  if (it == carriers().end()) return;
  it->removeOne(this);
  // An emptied list must go: carriedBy answers null for it, and no entry outlives its widget's
  // address, which a later widget may get.
  if (it->isEmpty()) carriers().erase(it);
}

const QList<ScopeBase*>* ScopeBase::carriedBy(const QWidget* widget) {
  const auto& table = carriers();
  const auto it = table.constFind(widget);
  return it == table.constEnd() ? nullptr : &*it;
}

QWidget* ScopeBase::carrier() const { return qobject_cast<QWidget*>(parent()); }

}  // namespace tolvane::ui
