#include "ui/ViewModelPage.h"

#include "core/ServiceLocator.h"
#include "ui/EscapeRouting.h"

#include <QApplication>
#include <QKeyEvent>

namespace tolvane::ui {

ViewModelPage::ViewModelPage(ServiceLocator& locator, QWidget* parent) : QWidget(parent) {
  Q_UNUSED(locator);
  setFocusPolicy(Qt::StrongFocus);
}

ViewModelPage::~ViewModelPage() {
  if (model_) {
    disconnect(model_.get(), nullptr, this, nullptr);
    model_->dispose();
    model_.reset();
  }
}

void ViewModelPage::attachViewModel(std::unique_ptr<ViewModelBase> model) {
  if (model_ || !model) return;
  model_ = std::move(model);
  model_->setContext(this);
  connect(model_.get(), &ViewModelBase::changed, this, [this] { render(); });
  render();
}

void ViewModelPage::keyPressEvent(QKeyEvent* event) {
  if (routeEscapeKey(*event, [this] { return handleEscape(); }, this)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ViewModelPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!hasFocus() && !isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

}  // namespace tolvane::ui
