/*
 * Shows one feature hint at a time as a card beside its element, with the rest of the window
 * dimmed. Hints, their targets, the overlay and the lock and sync states all lead to a queued
 * attempt, which shows the first hint that is neither blocked nor seen. A tap, or a click on the
 * element itself, acknowledges the card, and taking it down passes the turn on, which starts the
 * next attempt. A card brought by the small Tol also raises the controller's bubble count, which
 * must be lowered exactly once when the card goes.
 */
#include "help/overlay/FeatureHintCards.h"

#include "help/assistant/AssistantController.h"
#include "help/figure/TolFigure.h"
#include "help/hints/TolHintService.h"
#include "help/overlay/HintBubble.h"
#include "help/overlay/TolOverlay.h"
#include "ui/motion/AnimationBlocks.h"
#include "ui/painters/ShapePainters.h"
#include "ui/theme/Motion.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace tolvane::help {

namespace {

constexpr int kRoom = 306;
constexpr int kSmallTolRoom = 52;
constexpr double kSmallTolEdge = 48;
constexpr int kPopMs = 320;

// The one layer that shows a card now: one card at a time across every
// overlay (a window's root is rebuilt with a new overlay now and then).
QPointer<FeatureHintCards>& cardHolder() {
  // A QPointer, so a holder that is destroyed reads as null and does not block the other overlays.
  static QPointer<FeatureHintCards> holder;
  return holder;
}

// Goes through global coordinates, so neither widget has to be an ancestor of the other.
QRect rectIn(const QWidget* widget, const QWidget* in) {
  return QRect(in->mapFromGlobal(widget->mapToGlobal(QPoint(0, 0))), widget->size());
}

// The dimmed window with the element cut out; a tap on it closes the card.
class FeatureHintLayer : public QWidget {
 public:
  FeatureHintLayer(FeatureHintCards& cards, QWidget* parent) : QWidget(parent), cards_(cards) {
    setObjectName(QStringLiteral("feature_hint_layer"));
    setFocusPolicy(Qt::NoFocus);
  }
  void setCutOut(QRect cutOut) {
    cutOut_ = cutOut;
    update();
  }
  QRect cutOut() const { return cutOut_; }
  // Where the layer takes the pointer: everywhere but the element.
  QRegion hitRegion() const { return QRegion(geometry()).subtracted(QRegion(cutOut_.translated(pos()))); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    ui::SpotlightPainter{QRectF(cutOut_), QColor(0, 0, 0, int(0.35 * 255))}.paint(p, QSizeF(size()));
  }
  // Accepting the press keeps it from the widgets beneath and makes the release arrive here.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    if (e->button() == Qt::LeftButton) cards_.acknowledge();
  }

 private:
  FeatureHintCards& cards_;
  QRect cutOut_;
};

}  // namespace

// Flips a left or right card only when its own side lacks room and the opposite side has it; if
// neither fits, the wish stands. A target at x 200, 100 wide, in a window of 1000 turns left into
// right: 200 - 306 is below 0, and 300 + 306 fits.
HintBubbleSide resolveFeatureHintSide(HintBubbleSide side, std::optional<QRect> target, int windowWidth, bool byTol) {
  if (!target || target->isEmpty()) return side;
  const int room = kRoom + (byTol ? kSmallTolRoom : 0);
  const int left = target->left();
  // QRect::right() is one less than left + width, so the true edge is computed here.
  const int right = target->left() + target->width();
  if (side == HintBubbleSide::leftOfTarget && left - room < 0 && right + room <= windowWidth)
    return HintBubbleSide::rightOfTarget;
  if (side == HintBubbleSide::rightOfTarget && right + room > windowWidth && left - room > 0)
    return HintBubbleSide::leftOfTarget;
  return side;
}

// Centres the small figure under the element, overlapping its lower edge by 1.75. A target at
// (100, 100) sized 40 by 20 gives (96, 118.25).
QPointF featureHintSmallTolAt(QRectF target) {
  const QPointF bottomCentre(target.center().x(), target.bottom());
  return QPointF(bottomCentre.x() - kSmallTolEdge / 2, bottomCentre.y() - 1.75);
}

// With the small Tol the card is laid out around the figure hanging under the element. The offset
// 28 is half its edge of 48 plus a gap of 4, 24 brings the card's middle about level with the
// figure's, and 52 puts the card 4 below the figure's full height. Every side other than left or
// right ends up below.
QRect featureHintCardRect(HintBubbleSide side, QRectF target, QSize card, bool byTol) {
  const double w = card.width();
  const double h = card.height();
  QPointF topLeft;
  if (byTol) {
    const QPointF anchor(target.center().x(), target.bottom());
    switch (side) {
      case HintBubbleSide::rightOfTarget: topLeft = anchor + QPointF(28, 24 - h / 2); break;
      case HintBubbleSide::leftOfTarget: topLeft = anchor + QPointF(-28 - w, 24 - h / 2); break;
      default: topLeft = anchor + QPointF(-w / 2, 52); break;
    }
    return QRectF(topLeft, QSizeF(w, h)).toRect();
  }
  switch (side) {
    case HintBubbleSide::rightOfTarget: topLeft = QPointF(target.right() + 4, target.center().y() - h / 2); break;
    case HintBubbleSide::leftOfTarget: topLeft = QPointF(target.left() - 4 - w, target.center().y() - h / 2); break;
    case HintBubbleSide::belowTarget: topLeft = QPointF(target.center().x() - w / 2, target.bottom() + 4); break;
    case HintBubbleSide::aboveTarget: topLeft = QPointF(target.center().x() - w / 2, target.top() - 4 - h); break;
    case HintBubbleSide::centerOfTarget: topLeft = target.center() - QPointF(w / 2, h / 2); break;
  }
  return QRectF(topLeft, QSizeF(w, h)).toRect();
}

// Hints that already exist are watched in the loop, later ones through hintAttached. `hints` may
// be null; the card then comes without a sound.
FeatureHintCards::FeatureHintCards(TolOverlay& overlay, AssistantController& controller, TolHintService* hints,
                                   Seen seen, QObject* parent)
    : QObject(parent), overlay_(overlay), controller_(controller), hints_(hints), seen_(std::move(seen)) {
  unlockDelay_.setSingleShot(true);
  unlockDelay_.setInterval(1000);
  connect(&unlockDelay_, &QTimer::timeout, this, &FeatureHintCards::tryAll);
  ui::FeatureHints& shared = ui::FeatureHints::instance();
  connect(&shared, &ui::FeatureHints::hintAttached, this, [this](ui::FeatureHint* hint) {
    watch(hint);
    trySoon();
  });
  connect(&shared, &ui::FeatureHints::turnChanged, this, &FeatureHintCards::trySoon);
  connect(&shared, &ui::FeatureHints::currentRemovalRequested, this, &FeatureHintCards::remove);
  for (ui::FeatureHint* hint : ui::FeatureHint::all()) watch(hint);
  overlay_.installEventFilter(this);
  trySoon();
}

FeatureHintCards::~FeatureHintCards() {
  // Gives back the count that show() took if a card by Tol is still up at destruction.
  if (byTol_) controller_.setBubblesByTol(std::max(0, controller_.bubblesByTol() - 1));
  byTol_ = false;
}

// Follows a hint's enabled state and lifetime, and filters its target's events so that
// eventFilter() can react to them. The target is read once, here.
void FeatureHintCards::watch(ui::FeatureHint* hint) {
  if (!hint) return;
  connect(hint, &ui::FeatureHint::enabledChanged, this, [this, guard = QPointer<ui::FeatureHint>(hint)] {
    if (!guard) return;
    if (guard == current_ && !guard->isEnabled())
      remove();
    else
      trySoon();
  });
  connect(hint, &QObject::destroyed, this, [this] {
    // current_ is already null: a card whose element went is taken down.
    if (!current_ && layer_) remove();
  });
  if (QWidget* target = hint->target()) target->installEventFilter(this);
}

// Locking takes the card down at once; unlocking tries again after a second, and a new lock within
// that second cancels the attempt.
void FeatureHintCards::setLocked(bool locked) {
  if (locked == locked_) return;
  locked_ = locked;
  if (locked) {
    unlockDelay_.stop();
    remove();
  } else {
    unlockDelay_.start();
  }
}

void FeatureHintCards::setSyncing(bool syncing) {
  if (syncing == syncing_) return;
  syncing_ = syncing;
  if (syncing)
    remove();
  else
    trySoon();
}

// Gathers several triggers from one pass of the event loop into a single attempt.
void FeatureHintCards::trySoon() {
  if (trySoonQueued_) return;
  trySoonQueued_ = true;
  QPointer<FeatureHintCards> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    // Cleared before tryAll(), so a trigger raised during the attempt can queue another one.
    self->trySoonQueued_ = false;
    self->tryAll();
  });
}

void FeatureHintCards::tryAll() {
  for (ui::FeatureHint* hint : ui::FeatureHint::all()) {
    if (current_) return;
    tryShow(hint);
  }
}

bool FeatureHintCards::blocked(const ui::FeatureHint* hint) const {
  const QWidget* target = hint ? hint->target() : nullptr;
  const FeatureHintCards* holder = cardHolder();
  // A null hint yields a null target, so the first test ends the expression before `hint` is used.
  // Cards of other overlays count too, through the shared holder.
  return !target || !target->isVisible() || !hint->isEnabled() || current_ || (holder && holder->current_) || locked_ ||
         syncing_ || ui::FeatureHints::instance().suppression() > 0 || !overlay_.isVisible() ||
         target->window() != overlay_.window();
}

void FeatureHintCards::tryShow(ui::FeatureHint* hint) {
  if (blocked(hint)) return;
  // Without a wasSeen function no card is shown. That function is outside code, so the conditions
  // are asked again after it.
  if (!seen_.wasSeen || seen_.wasSeen(hint->setup().id)) return;
  if (blocked(hint)) return;
  show(hint);
}

void FeatureHintCards::show(ui::FeatureHint* hint) {
  const ui::FeatureHintSetup& setup = hint->setup();
  // Set before the side is resolved, because the small Tol adds 52 to the room a card needs.
  byTol_ = setup.withTol && controller_.hasHost();
  QWidget* target = hint->target();
  const QWidget* top = target->window();
  side_ = resolveFeatureHintSide(setup.side, laidOutRect(target, top), top ? top->width() : overlay_.width(), byTol_);
  current_ = hint;
  cardHolder() = this;
  closing_ = false;
  if (byTol_) {
    // Paired with the decrement in remove(), for which byTol_ is the marker.
    controller_.setBubblesByTol(controller_.bubblesByTol() + 1);
    if (hints_) hints_->playHintSound();
  }
  auto* layer = new FeatureHintLayer(*this, &overlay_);
  layer_ = layer;
  // Beside the small Tol a card can only sit left, right or below, so above and centre become
  // below, as in featureHintCardRect().
  const HintBubbleSide cardSide = byTol_ && side_ != HintBubbleSide::rightOfTarget && side_ != HintBubbleSide::leftOfTarget
                                      ? HintBubbleSide::belowTarget
                                      : side_;
  QPointer<FeatureHintCards> self(this);
  card_ = new HintBubble(setup.title, setup.text, setup.icon, cardSide, [self] {
    if (self) self->acknowledge();
  }, layer);
  if (byTol_) {
    TolFigureParams params;
    params.size = kSmallTolEdge;
    // A still copy looking up at the element: it neither breathes nor blinks.
    params.animate = false;
    params.lookOverride = QPointF(0, -2.2);
    auto* small = new TolFigure(params);
    small->setObjectName(QStringLiteral("feature_hint_small_tol"));
    small->setAttribute(Qt::WA_TransparentForMouseEvents);
    // It hops in on an arc from the big figure (at once under reduce motion
    // or while the big figure has no place yet) and back to it on closing.
    QPointer<AssistantController> controller(&controller_);
    QPointer<const QWidget> top(target->window());
    auto* hop = new ui::HopIn(
        small,
        [controller, top]() -> std::optional<QPoint> {
          if (!controller || !top || controller->figureAnchor().isNull()) return std::nullopt;
          return top->mapToGlobal(controller->figureAnchor().toPoint());
        },
        layer);
    hop->setObjectName(QStringLiteral("feature_hint_small_tol_hop"));
    hop->setAttribute(Qt::WA_TransparentForMouseEvents);
    hop->resize(int(kSmallTolEdge), int(kSmallTolEdge));
    // Landed after a hop, it pops in from 0.4 of its size about its top centre.
    QPointer<ui::HopIn> hopper(hop);
    connect(hop, &ui::HopIn::arrived, small, [hopper, small] {
      // A null start offset means the figure did not fly, so it stays at full size without the
      // pop.
      if (!hopper || hopper->startOffset().isNull()) return;
      auto* pop = new QVariantAnimation(small);
      pop->setDuration(kPopMs);
      pop->setStartValue(0.4);
      pop->setEndValue(1.0);
      pop->setEasingCurve(ui::curves::overshoot());
      connect(pop, &QVariantAnimation::valueChanged, small, [small](const QVariant& v) {
        // Shrinks about the top centre: at 0.5 the edge is 24 and x is 12, while y stays 0. The
        // minimum of 1 keeps the size valid.
        const int edge = std::max(1, int(kSmallTolEdge * v.toDouble()));
        TolFigureParams params = small->params();
        params.size = edge;
        small->setParams(params);
        small->setGeometry((int(kSmallTolEdge) - edge) / 2, 0, edge, edge);
      });
      pop->start(QAbstractAnimation::DeleteWhenStopped);
    });
    smallTol_ = hop;
  }
  layer->show();
  layer->raise();
  // Reads current_, layer_, card_ and smallTol_, so it comes after all of them are set.
  place();
  // Without markSeenOnShow nothing in this class records the hint, and wasSeen alone decides
  // whether it may come again.
  if (setup.markSeenOnShow && seen_.markSeen) seen_.markSeen(setup.id);
}

// An element without a size has no usable place yet; the empty answer makes
// resolveFeatureHintSide() keep the wished side.
std::optional<QRect> FeatureHintCards::laidOutRect(const QWidget* target, const QWidget* in) {
  if (!target || !in || target->size().isEmpty()) return std::nullopt;
  return rectIn(target, in);
}

// Lays out everything again from the element's present position; does nothing without a card or a
// target.
void FeatureHintCards::place() {
  auto* layer = static_cast<FeatureHintLayer*>(layer_.data());
  if (!layer || !current_ || !current_->target()) return;
  // The layer gets its geometry first, because the target's rectangle is then measured in the
  // layer's coordinates.
  layer->setGeometry(overlay_.rect());
  const QRect target = rectIn(current_->target(), layer);
  layer->setCutOut(target);
  if (card_) {
    const QSize size = card_->sizeHint().boundedTo(QSize(HintBubble::kMaxWidth + 20, 10000));
    const HintBubbleSide cardSide = static_cast<HintBubble*>(card_.data())->side();
    card_->setGeometry(featureHintCardRect(byTol_ ? side_ : cardSide, QRectF(target), size, byTol_));
  }
  if (smallTol_) smallTol_->move(featureHintSmallTolAt(QRectF(target)).toPoint());
  overlay_.setFeatureLayer(layer, layer->hitRegion());
}

void FeatureHintCards::acknowledge() {
  // closing_ keeps a second tap during the flight back from starting another close.
  if (!current_ || closing_) return;
  closing_ = true;
  // The small Tol first hops back to the big figure; flyBack does nothing
  // under reduce motion or when it never flew.
  if (auto* hop = qobject_cast<ui::HopIn*>(smallTol_.data())) {
    QPointer<FeatureHintCards> self(this);
    connect(hop, &ui::HopIn::flownBack, this, [self] {
      if (self) self->finishAcknowledge();
    });
    hop->flyBack();
    // Still flying: flownBack finishes the job. Otherwise the connection is dropped and the card
    // closes right here.
    if (hop->running()) return;
    disconnect(hop, &ui::HopIn::flownBack, this, nullptr);
  }
  finishAcknowledge();
}

// The callback runs only if the element is still there and visible; otherwise the card just goes.
void FeatureHintCards::finishAcknowledge() {
  const QPointer<ui::FeatureHint> hint = current_;
  if (!hint || !hint->target() || !hint->target()->isVisible()) {
    remove();
    return;
  }
  // Copied before remove(), which clears current_ and passes the turn on. The callback runs last,
  // when the card is already down.
  const std::function<void()> after = hint->setup().onAcknowledged;
  remove();
  if (after) after();
}

// Takes down whatever is up and may be called with no card at all.
void FeatureHintCards::remove() {
  closing_ = false;
  if (byTol_) controller_.setBubblesByTol(std::max(0, controller_.bubblesByTol() - 1));
  byTol_ = false;
  // Read before the pointers are cleared. The layer counts as well, since current_ is already null
  // when the hint was destroyed. Without a card the turn must not move on.
  const bool hadCard = layer_ || current_;
  if (layer_) {
    layer_->hide();
    // Deleted later because this can run inside the layer's own mouse release handler.
    layer_->deleteLater();
  }
  layer_.clear();
  card_.clear();
  smallTol_.clear();
  overlay_.setFeatureLayer(nullptr, QRegion());
  if (cardHolder() == this) cardHolder().clear();
  if (hadCard) {
    current_.clear();
    ui::FeatureHints::instance().nextTurn();
  }
}

// Every path returns false, so the overlay and the elements still get their events.
bool FeatureHintCards::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == &overlay_) {
    if ((type == QEvent::Resize || type == QEvent::Show) && layer_) place();
    if (type == QEvent::Show) trySoon();
    return false;
  }
  auto* target = qobject_cast<QWidget*>(watched);
  if (!target) return false;
  const bool isCurrent = current_ && current_->target() == target;
  switch (type) {
    // Any watched element that appears may be the one a waiting hint needs, not just the current
    // one.
    case QEvent::Show: trySoon(); break;
    case QEvent::Hide:
      if (isCurrent) remove();
      break;
    case QEvent::Move:
    case QEvent::Resize:
      if (isCurrent) place();
      break;
    case QEvent::MouseButtonRelease:
      // A click on the element closes its card and still reaches it.
      if (isCurrent) {
        // Waits for the next pass of the event loop, so the element handles its click before the
        // card closes and onAcknowledged runs.
        QPointer<FeatureHintCards> self(this);
        QTimer::singleShot(0, this, [self] {
          if (self) self->acknowledge();
        });
      }
      break;
    default: break;
  }
  return false;
}

}  // namespace tolvane::help
