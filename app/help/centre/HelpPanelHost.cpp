/*
 * Keeps at most one current chat panel in step with the assistant controller: both connected
 * signals lead to follow(), which compares the controller's utterance and sequence number with
 * what is shown and then builds, shows, hides or drops the panel. Close and suspend travel the
 * other way, from the panel's callbacks to the controller. place() sets size and position after
 * building, on header drags and on window resizes.
 */
#include "help/centre/HelpPanelHost.h"

#include "core/ServiceLocator.h"
#include "ui/feedback/Toast.h"

#include <QApplication>
#include <QEvent>

namespace tolvane::help {

namespace {
constexpr int kMargin = 16;
constexpr int kFigureRoom = 80;  // the figure stands in the corner beside the panel
}  // namespace

HelpPanelHost::HelpPanelHost(AssistantController& controller, MakeServices services,
                             std::shared_ptr<ui::ToastService> toast, QObject* parent)
    : QObject(parent), controller_(controller), services_(std::move(services)), toast_(std::move(toast)) {
  connect(&controller_, &AssistantController::changed, this, [this] { follow(); });
  connect(&controller_, &AssistantController::utteranceEnded, this, [this] { follow(); });
}

// The panel belongs to the window it lies on, not to the host, and its drag callback holds `this`,
// so it must not outlive the host. The pointer is already null if the window took the panel with
// it.
HelpPanelHost::~HelpPanelHost() {
  if (panel_) delete panel_.data();
}

void HelpPanelHost::follow() {
  const std::optional<HelpPanelRequest>& request = controller_.utterance();
  if (!request) {
    // Deferred, since follow() can be running inside the panel's own close callback.
    if (panel_) panel_->deleteLater();
    panel_ = nullptr;
    return;
  }
  if (!panel_ || shownSequence_ != controller_.utteranceSequence()) {
    if (panel_) panel_->deleteLater();
    QWidget* top = request->hostContext ? request->hostContext->window() : QApplication::activeWindow();
    // The sequence is not recorded yet, so the next signal tries again.
    if (!top || !toast_) return;
    shownSequence_ = controller_.utteranceSequence();
    offset_ = {};
    HelpChatWindowParams window;
    AssistantController* controller = &controller_;
    window.onClose = [controller] { controller->finishUtterance(false); };
    window.onSuspend = [controller] { controller->suspendUtterance(); };
    window.onHeaderDrag = [this](QPointF delta) {
      offset_ += delta;
      place();
    };
    panel_ = new HelpCenterPanel(*request, services_ ? services_() : HelpCenterPanelViewModel::Services{}, toast_, window,
                                 top);
    top->installEventFilter(this);
    place();
  }
  panel_->setVisible(!controller_.utteranceHidden());
  if (panel_->isVisible()) panel_->raise();
}

bool HelpPanelHost::eventFilter(QObject* watched, QEvent* event) {
  // The filter stays on windows of earlier panels; comparing with the current parent ignores their
  // resizes.
  if (panel_ && watched == panel_->parentWidget() && event->type() == QEvent::Resize) place();
  return QObject::eventFilter(watched, event);
}

void HelpPanelHost::place() {
  if (!panel_ || !panel_->parentWidget()) return;
  const QSize room = panel_->parentWidget()->size();
  // A room of 1200 × 800 gives 460 × 640 at (96, 144). A room 350 wide gives 238, raised to 280,
  // and x drops from 96 to 70.
  const int width = std::min(460, room.width() - kFigureRoom - 2 * kMargin);
  const int height = std::min(640, room.height() - 2 * kMargin);
  panel_->resize(std::max(width, 280), std::max(height, 320));
  QPoint at(kFigureRoom + kMargin, room.height() - panel_->height() - kMargin);
  at += offset_.toPoint();
  // The inner max keeps the upper bound at 0 or more, as std::clamp needs when the panel is larger
  // than the room.
  at.setX(std::clamp(at.x(), 0, std::max(0, room.width() - panel_->width())));
  at.setY(std::clamp(at.y(), 0, std::max(0, room.height() - panel_->height())));
  panel_->move(at);
}

void installHelpPanelHost(AssistantController& controller) {
  // The host is the controller's child and dies with it, which clears this pointer, so a later
  // controller can get a host of its own.
  static QPointer<HelpPanelHost> host;
  if (host) return;
  ServiceLocator& locator = ServiceLocator::instance();
  std::shared_ptr<ui::ToastService> toast;
  if (locator.isRegistered<ui::ToastService>()) toast = locator.get<ui::ToastService>();
  host = new HelpPanelHost(controller, [&locator] { return helpPanelServices(locator); }, toast, &controller);
}

}  // namespace tolvane::help
