#include "ui/ViewModelPage.h"

#include "ui/EscapeRouting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVariant>

namespace tolvane::ui {

ViewModelPage::ViewModelPage(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

ViewModelPage::~ViewModelPage() {
  if (model_) {
    disconnect(model_.get(), nullptr, this, nullptr);
    setProperty("viewModel", QVariant());
    model_->dispose();
    model_.reset();
  }
}

void ViewModelPage::attachViewModel(std::unique_ptr<ViewModelBase> model) {
  if (model_ || !model) return;
  model_ = std::move(model);
  model_->setContext(this);
  // Names the view model for the lifecycle checks, which look for the timers
  // it owns (it is no child of the page).
  setProperty("viewModel", QVariant::fromValue<QObject*>(model_.get()));
  connect(model_.get(), &ViewModelBase::changed, this, [this] {
    if (rendered_) render();
  });
}

void ViewModelPage::keyPressEvent(QKeyEvent* event) {
  if (routeEscapeKey(*event, [this] { return handleEscape(); }, this)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ViewModelPage::showEvent(QShowEvent* event) {
  if (!rendered_ && model_) {
    rendered_ = true;
    model_->activate();
    render();
  }
  QWidget::showEvent(event);
  if (!hasFocus() && !isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

}  // namespace tolvane::ui
