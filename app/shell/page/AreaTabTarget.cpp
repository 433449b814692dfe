#include "shell/page/AreaTabTarget.h"

#include "shell/ProcessState.h"
#include "shell/page/AreaLinks.h"
#include "ui/page/PageTabs.h"

#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::shell {

ui::PageTabController* tabControllerInScope(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    for (QObject* child : w->children())
      if (auto* controller = qobject_cast<ui::PageTabController*>(child)) return controller;
  }
  return nullptr;
}

AreaTabTarget::AreaTabTarget(QString areaKey, QStringList sectionKeys, std::function<void(int)> onSelected,
                             QWidget* child, QWidget* parent, PendingAreaLink* pending)
    : QWidget(parent),
      areaKey_(std::move(areaKey)),
      sectionKeys_(std::move(sectionKeys)),
      onSelected_(std::move(onSelected)),
      pending_(pending ? pending : &pendingAreaLink()) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  if (child) box->addWidget(child);
  connect(pending_, &ui::TabRequestSource::tabRequestChanged, this, &AreaTabTarget::apply);
  apply();
}

void AreaTabTarget::apply() {
  if (!pending_) return;
  const auto index = tabIndexFor(pending_->link(), areaKey_, sectionKeys_);
  if (!index) return;
  // After the frame, once the target sits in its controller's scope; the
  // timer dies with this widget.
  QTimer::singleShot(0, this, [this, i = *index] {
    ui::PageTabController* controller = tabControllerInScope(this);
    if (!controller || i >= controller->tabCount()) return;
    if (controller->index() != i) controller->animateTo(i);
    if (onSelected_) onSelected_(i);
    if (pending_ && pending_->link() && pending_->link()->area == areaKey_) pending_->clearPendingAreaLink();
  });
}

}  // namespace tolvane::shell
