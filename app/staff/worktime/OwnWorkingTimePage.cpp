/*
 * Shows a person's month in a page frame that is thrown away and built again whenever the labels
 * of the month buttons change. The view model outlasts each frame and is shared by the page and
 * the view inside it. Its change signal leads to a comparison with the labels of the last build,
 * and only a difference leads to a rebuild. Button presses come back by label and are looked up in
 * the view model's current actions.
 */
#include "staff/worktime/OwnWorkingTimePage.h"

#include "core/ServiceLocator.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/RoutePages.h"
#include "shell/routing/RouteObject.h"
#include "staff/worktime/WorkingTimeView.h"
#include "ui/Launch.h"
#include "ui/theme/Icons.h"

#include <QVBoxLayout>

namespace tolvane::staff {

OwnWorkingTimePage::OwnWorkingTimePage(std::unique_ptr<WorkingTimeViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
  setObjectName(QStringLiteral("own_working_time"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  viewModel_->setContext(this);
  // The frame follows the month buttons; the view follows the rest itself.
  connect(viewModel_.get(), &WorkingTimeViewModel::changed, this, [this] {
    QStringList labels;
    for (const MonthActionButton& b : viewModel_->monthActions()) labels << b.label;
    // Other changes keep the frame and the view in it. An action that changes under the same label
    // needs no rebuild, because pressAction reads the action afresh.
    if (labels != actions_) rebuild();
  });
  rebuild();
}

// Defined here because the header only declares WorkingTimeViewModel, and unique_ptr needs the
// complete type to delete it.
OwnWorkingTimePage::~OwnWorkingTimePage() = default;

// Returns true once the action is started, not when it has finished. A label that is no longer
// offered starts nothing and gives false.
bool OwnWorkingTimePage::pressAction(const QString& label) {
  for (const MonthActionButton& b : viewModel_->monthActions())
    if (b.label == label) {
      ui::launch(viewModel_->runMonthAction(b.action), this);
      return true;
    }
  return false;
}

void OwnWorkingTimePage::rebuild() {
  if (frame_) {
    // deleteLater waits for the event loop, so the old frame is hidden at once and does not show
    // beside the new one. Deleting it directly could destroy a button whose click is still
    // running.
    frame_->hide();
    frame_->deleteLater();
  }
  actions_.clear();
  const QList<MonthActionButton> buttons = viewModel_->monthActions();
  for (const MonthActionButton& b : buttons) actions_ << b.label;
  QPointer<OwnWorkingTimePage> self(this);
  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("own_working_time");
  config.pageTitle = QStringLiteral("Meine Arbeitszeit");
  config.breadcrumbKey = QStringLiteral("own_working_time");
  config.breadcrumbLabel = config.pageTitle;
  config.pageTabs << shell::PageTab{QStringLiteral("Arbeitszeit")};
  config.tabViews << new WorkingTimeView(viewModel_.get());
  if (!buttons.isEmpty()) {
    const QString primary = buttons.first().label;
    config.primaryLabel = primary;
    config.primaryIcon = ui::icons::check;
    // The callback holds a copy of the label, since the button list ends with this method, and a
    // QPointer that turns null with the page.
    config.onPrimary = [self, primary] {
      if (self) self->pressAction(primary);
    };
  }
  if (buttons.size() > 1) {
    const QString second = buttons[1].label;
    config.actions << shell::PageFrameAction{second, [self, second] {
                                               if (self) self->pressAction(second);
                                             },
                                             ui::icons::close};
  }
  frame_ = new shell::PageFrame(std::move(config), nullptr, this);
  layout()->addWidget(frame_);
}

}  // namespace tolvane::staff
