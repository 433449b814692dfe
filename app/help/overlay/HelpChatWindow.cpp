/*
 * Draws and drives the chat window's life for one utterance at a time. sync() compares the
 * controller's state with the window's own and starts open() or close(); both run the same
 * animation in opposite directions while paintEvent() draws a snapshot of the content instead of
 * the live widget. Placement goes the other way: drags only store a position or ratio in the
 * controller, and place() turns these into geometry. place() must also run before drags and frames
 * can use the overlay size and figure centre it keeps.
 */
#include "help/overlay/HelpChatWindow.h"

#include "help/assistant/AssistantController.h"
#include "help/figure/TolPose.h"
#include "help/overlay/ChatWindowCollapsePainter.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::help {

// With a 400 × 800 screen, an inset of 300 and a fraction of 0.6, the room is 500 and the window
// takes y 200 to 500. An inset taller than the screen gives height 0, not a negative one.
QRectF chatDockedRect(QSizeF screen, double bottomInset, double fraction) {
  const double room = std::max(0.0, screen.height() - bottomInset);
  const double h = room * fraction;
  return QRectF(0, room - h, screen.width(), h);
}

// Dragging up is a negative dy and makes the window taller: 0.5 with dy -80 on a height of 800
// becomes 0.6 before clamping. A height of 0 or less, as before the first place(), leaves the
// fraction alone and avoids the division.
double chatDockedFractionAfterDrag(double fraction, double dy, double screenHeight) {
  if (screenHeight <= 0) return fraction;
  return tolClampDockRatio(fraction - dy / screenHeight);
}

// The animation itself runs linearly; easing is applied only when a frame is painted.
double chatOpenProgress(double value) { return TolCurve{0.645, 0.045, 0.355, 1.0, false}(value); }
double chatCloseProgress(double value) { return TolCurve{0.42, 0.0, 1.0, 1.0, false}(value); }

namespace {
constexpr int kTopEdgeGrip = 8;
}

HelpChatWindow::HelpChatWindow(AssistantController& controller, bool docked, QWidget* parent)
    : QWidget(parent), controller_(controller), docked_(docked) {
  // Focus only when the user clicks into it: the page's Tab chain never
  // runs into the chat window, and opening it leaves the focus alone.
  setFocusPolicy(Qt::ClickFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  // A finished closing run ends the utterance only if the value really reached 0 and the finish is
  // still pending. A finished opening run swaps the snapshot for the live content.
  connect(&animation_, &QVariantAnimation::finished, this, [this] {
    if (closing_) {
      if (animationValue() <= 0 && controller_.finishPending()) controller_.stopUtterance(true);
    } else {
      endSnapshot();
    }
  });
  // Paired with the release in the destructor; the hold lasts as long as the window.
  controller_.holdUtterance();
  sync();
}

HelpChatWindow::~HelpChatWindow() { controller_.releaseUtterance(); }

void HelpChatWindow::setContent(QWidget* content) {
  if (content_) content_->deleteLater();
  content_ = content;
  if (content) {
    content->setParent(this);
    layout()->addWidget(content);
  }
}

// serial_ starts at -1 and remembers the last sequence opened, so repeated calls for the same
// utterance don't restart the opening. The finish check comes last because open() clears closing_:
// a new utterance that is already finishing still gets closed.
void HelpChatWindow::sync() {
  if (!controller_.utterance()) return;
  setObjectName(QStringLiteral("help_chat_%1").arg(controller_.utteranceSequence()));
  if (controller_.utteranceSequence() != serial_) {
    serial_ = controller_.utteranceSequence();
    open();
  }
  setVisible(!controller_.utteranceHidden());
  if (controller_.finishPending() && !closing_) close();
}

void HelpChatWindow::open() {
  closing_ = false;
  animation_.stop();
  // With reduced motion the animation is put at its end without running, so animationValue() is 1
  // as after a normal opening.
  if (ui::reduceMotion()) {
    animation_.setDirection(QAbstractAnimation::Forward);
    animation_.setCurrentTime(animation_.duration());
    endSnapshot();
    return;
  }
  takeSnapshot();
  animation_.setDuration(kOpenMs);
  animation_.setDirection(QAbstractAnimation::Forward);
  animation_.start();
}

void HelpChatWindow::close() {
  closing_ = true;
  const double value = animationValue();
  // Nothing is visible to shrink at value 0, so the utterance ends at once instead of waiting for
  // a finished signal.
  if (ui::reduceMotion() || value <= 0) {
    animation_.stop();
    controller_.stopUtterance(true);
    return;
  }
  takeSnapshot();
  animation_.stop();
  animation_.setDuration(kCloseMs);
  animation_.setDirection(QAbstractAnimation::Backward);
  animation_.setCurrentTime(int(value * kCloseMs));
  animation_.start();
}

void HelpChatWindow::takeSnapshot() {
  if (content_ && !size().isEmpty()) {
    // Content must be visible for the grab and hidden afterwards, or it would show over the
    // animated image.
    content_->setVisible(true);
    snapshot_ = content_->grab().toImage();
    content_->setVisible(false);
  }
}

void HelpChatWindow::endSnapshot() {
  snapshot_ = QImage();
  if (content_) content_->setVisible(true);
  update();
}

void HelpChatWindow::minimise() {
  if (!canMinimise() || !controller_.utterance()) return;
  controller_.suspendUtterance();
}

void HelpChatWindow::place(QSizeF overlay, TolInsets insets, double bottomInset, QRectF figure, TolCorner quadrant) {
  overlay_ = overlay;
  bottomInset_ = bottomInset;
  QRectF r;
  if (docked_) {
    r = chatDockedRect(overlay, bottomInset, controller_.panelRatio());
  } else {
    TolPanelInput in;
    in.overlay = overlay;
    in.insets = insets;
    in.keyboardInset = bottomInset;
    in.ownPosition = controller_.panelPosition();
    in.figure = figure;
    in.quadrant = quadrant;
    r = tolPanelRect(in);
  }
  setGeometry(r.toRect());
  // Relative to the window's own top-left, since the collapse is painted in the window's
  // coordinates.
  figureCentre_ = figure.center() - r.topLeft();
}

void HelpChatWindow::dragBy(QPointF delta) {
  if (docked_) return;
  const QPointF p = QPointF(pos()) + delta;
  // Keeps the whole window inside: 300 wide in an overlay of 400, x stays within 0 to 100. A
  // window larger than the overlay is held at 0.
  controller_.setPanelPosition(QPointF(std::clamp(p.x(), 0.0, std::max(0.0, overlay_.width() - width())),
                                       std::clamp(p.y(), 0.0, std::max(0.0, overlay_.height() - height()))));
}

void HelpChatWindow::dragTopEdgeBy(double dy) {
  if (!docked_) return;
  controller_.setPanelRatio(chatDockedFractionAfterDrag(controller_.panelRatio(), dy, overlay_.height()));
}

void HelpChatWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    controller_.finishUtterance();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void HelpChatWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!snapshot_.isNull()) {
    const double v = animationValue();
    const double progress = closing_ ? chatCloseProgress(v) : chatOpenProgress(v);
    ChatWindowCollapsePainter(progress, figureCentre_).paintFrame(p, QPointF(0, 0), size(), snapshot_);
    return;
  }
  QPainterPath path;
  const QRectF r = QRectF(rect());
  if (docked_) {
    path.addRoundedRect(r.adjusted(0, 0, 0, 44), 44, 44);  // only the top corners round
  } else {
    path.addRoundedRect(r, 44, 44);
  }
  p.fillPath(path, ui::themeOf(this).colors.surface);
}

void HelpChatWindow::mousePressEvent(QMouseEvent* event) {
  // Global coordinates, because the window can move or resize under the pointer and local ones
  // would distort the next delta.
  pressAt_ = event->globalPosition();
  pressOnTopEdge_ = docked_ && event->position().y() < kTopEdgeGrip;
}

void HelpChatWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!pressAt_) return;
  const QPointF delta = event->globalPosition() - *pressAt_;
  pressAt_ = event->globalPosition();
  // In a docked window a press below the grip ends in dragBy(), which ignores it.
  if (pressOnTopEdge_)
    dragTopEdgeBy(delta.y());
  else
    dragBy(delta);
}

void HelpChatWindow::mouseReleaseEvent(QMouseEvent*) { pressAt_.reset(); }

}  // namespace tolvane::help
