#include "ui/scopes/Scope.h"

namespace tolvane::ui {

ScopeBase::ScopeBase(QWidget* carrier) : QObject(carrier) {}

QWidget* ScopeBase::carrier() const { return qobject_cast<QWidget*>(parent()); }

}  // namespace tolvane::ui
