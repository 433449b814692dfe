#include "ui/ViewModelPage.h"

#include "ui/EscapeRouting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QVariant>

namespace tolvane::ui {

ViewModelPage::ViewModelPage(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

ViewModelPage::~ViewModelPage() {
  if (model_) disconnect(model_.get(), nullptr, this, nullptr);
  // The page's widgets go first, while the view model still lives: a part
  // of the page may speak to it as it goes (the list of all appointments
  // tells the calendar its count is gone). The view model no longer draws
  // on the page by then.
  const QList<QWidget*> parts = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  QList<QPointer<QWidget>> kept(parts.begin(), parts.end());
  for (const QPointer<QWidget>& part : kept) delete part.data();
  if (model_) {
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
