#include "help/overlay/TolOverlay.h"

#include "help/assistant/AssistantController.h"
#include "help/explain/TolElementExplainer.h"
#include "help/figure/TolFigure.h"
#include "help/figure/TolPose.h"
#include "help/hints/TolHintService.h"
#include "help/overlay/FeatureHintCards.h"
#include "help/overlay/HelpChatWindow.h"
#include "help/overlay/TolHintBubbleView.h"
#include "ui/components/AppTooltip.h"
#include "ui/guide/FeatureHint.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "shell/AppRoot.h"
#include "shell/ViewLog.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRandomGenerator>
#include <QRegion>
#include <QToolTip>

namespace tolvane::help {

namespace {

// The introduction's sparkles (auto_awesome), as the help panel's.
constexpr ui::IconGlyph kIntroIcon{0xE65F};

QRect outer(const QRectF& r) { return r.toAlignedRect(); }

// Whether a widget is something the user reads or works with as a whole:
// an input or a button, or a control the kit paints by itself.
bool isControl(const QWidget* w) {
  if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
      qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
      qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
      qobject_cast<const QAbstractSlider*>(w))
    return true;
  if (qobject_cast<const QAbstractScrollArea*>(w)) return false;
  // A control the kit paints by itself takes the focus or, like its choice
  // chips, shows the clickable cursor.
  const bool clickable = w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
  if (w->focusPolicy() == Qt::NoFocus && !clickable) return false;
  const QList<QWidget*> children = w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  return std::none_of(children.cbegin(), children.cend(), [](const QWidget* c) { return c->isVisible(); });
}

// The part of a label its text or picture takes.
std::optional<QRect> labelArea(const QLabel* label) {
  if (!label->pixmap().isNull()) return label->contentsRect();
  if (label->text().trimmed().isEmpty()) return std::nullopt;
  if (label->textFormat() == Qt::RichText ||
      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
    return label->contentsRect();
  if (label->wordWrap())
    return label->fontMetrics().boundingRect(label->contentsRect(), int(label->alignment()) | Qt::TextWordWrap,
                                             label->text());
  return label->style()->itemTextRect(label->fontMetrics(), label->contentsRect(), int(label->alignment()),
                                      label->isEnabled(), label->text());
}

// The labels and controls of `w` and below that are shown inside `clip`
// (overlay coordinates; `origin` maps the window's points into them).
void collectRoom(const QWidget* w, const QWidget* skip, QPoint origin, QRect clip, QList<QRectF>& out) {
  if (w == skip || !w->isVisible()) return;
  const QRect box(w->mapTo(w->window(), QPoint(0, 0)) - origin, w->size());
  clip &= box;
  if (clip.isEmpty()) return;
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    if (const std::optional<QRect> area = labelArea(label)) {
      const QRect shown = area->translated(box.topLeft()) & clip;
      if (!shown.isEmpty()) out << QRectF(shown);
    }
  } else if (const auto* text = qobject_cast<const ui::ThemedText*>(w)) {
    // The kit's own texts and icons are read as labels are.
    if (!text->text().trimmed().isEmpty()) out << QRectF(clip);
  } else if (qobject_cast<const ui::AppIcon*>(w) || isControl(w)) {
    out << QRectF(clip);
  }
  // A page being torn down holds empty places among its children.
  for (const QObject* child : w->children())
    if (child && child->isWidgetType()) collectRoom(static_cast<const QWidget*>(child), skip, origin, clip, out);
}

}  // namespace

// The frame around an element Tol has just explained: two rounded lines
// around the element grown by 3; it never takes the pointer.
class TolExplainedFrame : public QWidget {
 public:
  explicit TolExplainedFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tol_explained_frame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }
  static constexpr int kPad = 4;  // room for the lines outside the grown box
  // Only the lines: the element inside stays reachable.
  static QRegion ring(const QRect& outer) {
    QPainterPath out;
    out.addRoundedRect(QRectF(outer), 16 + kPad, 16 + kPad);
    QPainterPath in;
    in.addRoundedRect(QRectF(outer).adjusted(2 * kPad + 1, 2 * kPad + 1, -2 * kPad - 1, -2 * kPad - 1), 12, 12);
    return QRegion(out.toFillPolygon().toPolygon()).subtracted(QRegion(in.toFillPolygon().toPolygon()));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kPad, kPad, -kPad, -kPad);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ui::onPrimaryColor(this), 1.5));
    p.drawRoundedRect(box, 16, 16);
    p.setPen(QPen(ui::secondaryColor(this), 2));
    p.drawRoundedRect(box.adjusted(1.5 + 1, 1.5 + 1, -2.5, -2.5), 14, 14);
  }
};

// The figure's gesture area: it holds the drawn figure and takes the
// pointer over it, so that the window-wide observation never has to keep an
// event for itself. It takes no keyboard focus.
class TolFigureGrip : public QWidget {
 public:
  TolFigureGrip(TolOverlay& overlay, QWidget* parent) : QWidget(parent), overlay_(overlay) {
    setObjectName(QStringLiteral("tol_figure"));
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Tol, KI-Hilfe"));
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    for (QObject* child : children())
      if (auto* w = qobject_cast<QWidget*>(child)) w->setGeometry(rect());
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    overlay_.placeMask();
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    pressAt_ = e->globalPosition();
    lastPointer_ = e->globalPosition();
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!pressAt_) return QWidget::mouseMoveEvent(e);
    e->accept();
    if (!overlay_.dragging() &&
        (e->globalPosition() - *pressAt_).manhattanLength() < QApplication::startDragDistance())
      return;
    if (!overlay_.dragging()) overlay_.beginDrag();
    overlay_.dragBy(e->globalPosition() - lastPointer_);
    lastPointer_ = e->globalPosition();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !pressAt_) return QWidget::mouseReleaseEvent(e);
    e->accept();
    pressAt_.reset();
    if (overlay_.dragging())
      overlay_.drop();
    else
      overlay_.tapFigure();
  }

 private:
  TolOverlay& overlay_;
  std::optional<QPointF> pressAt_;
  QPointF lastPointer_;
};

TolOverlay::TolOverlay(AssistantController& controller, TolHintService* hints, QWidget* parent)
    : QWidget(parent), controller_(controller), hints_(hints) {
  setObjectName(QStringLiteral("tol_overlay"));
  setAttribute(Qt::WA_NoSystemBackground);
  // The layer lies over the page the user works in: it never takes the
  // keyboard focus, nor does anything it shows by itself.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);

  buildFigure();
  buildBubbleAndFrame();
  introduceAssistant();
  cards_ = new FeatureHintCards(*this, controller_, hints_, {}, this);
  setUpMotionAndTimers();
  connectAssistant();
  controller_.loadPosition();
  hostsMayHaveChanged();
  relayout();
}

void TolOverlay::buildFigure() {
  TolFigureParams params;
  params.inputs = &controller_.figure();
  params.follow = TolFollow::all;
  params.followMood = true;
  params.size = edge_;
  grip_ = new TolFigureGrip(*this, this);
  ui::AppTooltip::attach(grip_, QString::fromUtf8(kFigureTooltip));
  grip_->setCursor(Qt::PointingHandCursor);
  grip_->hide();
  figure_ = new TolFigure(params, grip_);
  figure_->setObjectName(QStringLiteral("tol_figure_drawing"));
  figure_->setFocusPolicy(Qt::NoFocus);
  figure_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TolOverlay::buildBubbleAndFrame() {
  bubble_ = new TolHintBubbleView(this);
  bubble_->hide();
  // A suppression of the hints takes the bubble down, its end may bring it back.
  connect(&ui::FeatureHints::instance(), &ui::FeatureHints::currentRemovalRequested, this, [this] { relayout(); });
  connect(&ui::FeatureHints::instance(), &ui::FeatureHints::turnChanged, this, [this] { relayout(); });
  frame_ = new TolExplainedFrame(this);
  frame_->hide();
  // Window tests find the figure where it stands and see what it explained.
  shell::followViewPlace(grip_);
  shell::followViewPlace(frame_);
}

// The figure introduces the help assistant once to every user.
void TolOverlay::introduceAssistant() {
  ui::FeatureHintSetup intro;
  intro.id = QString::fromLatin1(kIntroHintId);
  intro.title = QStringLiteral("Deine KI-Hilfe");
  intro.text = QStringLiteral("Ich bin Tol. Frag mich alles! Ich kenne die komplette Anwendung — von Terminen über "
                              "Abrechnung bis zu den Einstellungen und helfe dir Schritt für Schritt. Zieh mich in "
                              "eine andere Ecke, wenn ich im Weg bin.");
  intro.icon = kIntroIcon;
  intro.side = ui::HintBubbleSide::rightOfTarget;
  intro.markSeenOnShow = true;
  ui::FeatureHint::attach(grip_, std::move(intro), false);
}

void TolOverlay::setUpMotionAndTimers() {
  frameTimer_.setSingleShot(true);
  frameTimer_.setInterval(kExplainedFrameMs);
  connect(&frameTimer_, &QTimer::timeout, this, [this] {
    explainedRect_.reset();
    relayout();
  });

  move_ = new QPropertyAnimation(grip_, "pos", this);
  QEasingCurve overshoot(QEasingCurve::BezierSpline);
  overshoot.addCubicBezierSegment({0.175, 0.885}, {0.32, 1.275}, {1, 1});
  move_->setEasingCurve(overshoot);

  bubbleTimer_.setSingleShot(true);
  bubbleTimer_.setInterval(kTolBubbleWindowMs);
  connect(&bubbleTimer_, &QTimer::timeout, this, [this] {
    bubbleVisible_ = false;
    relayout();
  });

  lastKey_ = now();
  celebrationTimer_.setSingleShot(true);
  walkTimer_.setSingleShot(true);
  roomCheck_.setSingleShot(true);
  roomCheck_.setInterval(kRoomCheckMs);
  connect(&roomCheck_, &QTimer::timeout, this, [this] {
    if (isVisible()) relayout();
  });
  massageCheck_.setInterval(kTolMassageCheckMs);
  fridayCheck_.setInterval(kTolFridayCheckMs);
  dragTipCheck_.setInterval(kTolDragTipCheckMs);
  connect(&massageCheck_, &QTimer::timeout, this, &TolOverlay::runMassageCheck);
  connect(&fridayCheck_, &QTimer::timeout, this, [this] {
    if (isVisible() && controller_.hasHost() && !controller_.utterance()) controller_.playFridayDance();
  });
  connect(&dragTipCheck_, &QTimer::timeout, this, &TolOverlay::runDragTipCheck);
}

void TolOverlay::connectAssistant() {
  connect(&controller_, &AssistantController::doneCounterChanged, this, [this] {
    QPointer<TolOverlay> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->celebrateDone();
    });
  });
  connect(&controller_.figure(), &TolFigureSignals::motionRequestChanged, this, [this] { lastMotion_ = now(); });
  if (hints_) connect(hints_, &TolHintService::warningCountChanged, this, &TolOverlay::reactToWarning);
  hostGreeting_.setSingleShot(true);
  hostGreeting_.setInterval(kHostGreetingDelayMs);
  connect(&hostGreeting_, &QTimer::timeout, this, &TolOverlay::greetAppearedHost);
  connect(&controller_, &AssistantController::changed, this, &TolOverlay::relayout);
  connect(&controller_, &AssistantController::hostsChanged, this, &TolOverlay::relayout);
  connect(&controller_, &AssistantController::changed, this, &TolOverlay::hostsMayHaveChanged);
  connect(&controller_, &AssistantController::hostsChanged, this, &TolOverlay::hostsMayHaveChanged);
  if (hints_) connect(hints_, &TolHintService::currentChanged, this, &TolOverlay::hintChanged);
}

TolOverlay::~TolOverlay() {
  if (observing_) qApp->removeEventFilter(this);
}

void TolOverlay::setFeatureLayer(QWidget* layer, QRegion region) {
  featureLayer_ = layer;
  featureRegion_ = layer ? region : QRegion();
  relayout();
}

void TolOverlay::hostsMayHaveChanged() {
  const bool present = controller_.hasHost();
  if (present && !hostWasPresent_) hostGreeting_.start();  // a new start replaces a waiting one
  if (!present) hostGreeting_.stop();
  hostWasPresent_ = present;
}

void TolOverlay::greetAppearedHost() {
  if (!controller_.hasHost()) return;
  controller_.greetDay();
  controller_.playFridayDance();
}

void TolOverlay::pressedAt(QPointF global) {
  if (!hints_ || !controller_.hasHost()) return;
  const QPointF local = mapFromGlobal(global);
  // Clicks on the figure, its bubble and the chat window are Tol's own.
  if (figureRect_.adjusted(-8, -8, 8, 8).contains(local)) return;
  if (bubbleRect_ && bubbleRect_->contains(local)) return;
  if (bubble_->isVisible() && QRectF(bubble_->geometry()).contains(local)) return;
  if (chat_ && chat_->isVisible() && QRectF(chat_->geometry()).contains(local)) return;
  const QWidget* top = window();
  const QPointF inWindow = top ? top->mapFromGlobal(global) : global;
  hints_->offerRageClickHelp(inWindow);
}

void TolOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!observing_) {
    // Pointer and keys of the whole application, observed and never taken.
    qApp->installEventFilter(this);
    observing_ = true;
  }
  massageCheck_.start();
  fridayCheck_.start();
  dragTipCheck_.start();
}

void TolOverlay::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (observing_) qApp->removeEventFilter(this);
  observing_ = false;
  roomCheck_.stop();
  massageCheck_.stop();
  fridayCheck_.stop();
  dragTipCheck_.stop();
}

double TolOverlay::unit() const {
  return random_ ? random_() : QRandomGenerator::global()->generateDouble();
}

void TolOverlay::countActivity(bool forced) {
  const DateTime at = now();
  if (!tolActivityCounts(forced, lastActivity_, at)) return;
  lastActivity_ = at;
  controller_.figure().bumpActivity();
}

void TolOverlay::reactToWarning() {
  if (!controller_.hasHost()) return;
  const DateTime at = now();
  if (!tolStartleDue(lastReaction_, at)) return;
  lastReaction_ = at;
  lastError_ = picker_.pickOther({TolMotion::errorStartle, TolMotion::errorFlinch, TolMotion::errorScratch}, lastError_);
  controller_.requestMotion(*lastError_);
}

void TolOverlay::celebrateDone() {
  const bool walking = target_ && !celebrating_;
  if (!size().isEmpty() && !ui::reduceMotion() && !dragging_ && !walking) {
    celebrating_ = true;
    target_ = tolCelebrationTarget(size(), edge_);
    relayout();
    celebrationTimer_.disconnect();
    connect(&celebrationTimer_, &QTimer::timeout, this, [this] { celebrationStep(1); });
    celebrationTimer_.start(1250);
    return;
  }
  lastDone_ = picker_.pickOther({TolMotion::doneConfetti, TolMotion::doneCheck}, lastDone_);
  controller_.requestMotion(*lastDone_);
}

void TolOverlay::celebrationStep(int step) {
  if (!isVisible()) return;
  celebrationTimer_.disconnect();
  if (step == 1) {
    const TolMotion motion = picker_.pickOther({TolMotion::doneConfetti, TolMotion::doneCheck}, lastDone_);
    lastDone_ = motion;
    controller_.requestMotion(motion);
    connect(&celebrationTimer_, &QTimer::timeout, this, [this] { celebrationStep(2); });
    celebrationTimer_.start(int(motionDurationMs(motion) * 1.5) + 300);
  } else if (step == 2) {
    target_.reset();
    relayout();
    connect(&celebrationTimer_, &QTimer::timeout, this, [this] { celebrationStep(3); });
    celebrationTimer_.start(1200);
  } else {
    celebrating_ = false;
    relayout();
  }
}

bool TolOverlay::runDragTipCheck() {
  // Not while the figure is carried, a conversation is open or a feature
  // card is shown (at a first start the figure's own introduction).
  if (!isVisible() || !hints_ || !controller_.hasHost() || dragging_ || controller_.utterance() || featureLayer_)
    return false;
  return hints_->offerDragTip();
}

void TolOverlay::runMassageCheck() {
  if (!isVisible() || target_) return;
  const DateTime at = now();
  TolMassageBlockFacts block;
  block.hostPresent = controller_.hasHost();
  block.panelOpen = controller_.utterance().has_value();
  block.hideCount = controller_.bubblesByTol();
  block.dragging = dragging_;
  block.hintShown = hints_ && hints_->current().has_value();
  block.motionRequested = controller_.figure().motionRequest().has_value();
  block.msSinceMotion = tolMsBetween(lastMotion_, at);
  const QWidget* focus = QApplication::focusWidget();
  block.focusInPopup = focus && focus->window() && focus->window() != window();
  TolMassageFacts facts;
  facts.blocked = massageBlocked(block);
  facts.firstGreetingToday = controller_.firstStartToday(at);
  facts.doneToday = controller_.massageDoneToday(at);
  facts.lastInput = lastKey_;
  facts.online = !controller_.figure().offline();
  facts.fridayDanceDue = controller_.fridayDanceDue(at);
  facts.hintsMayAct = !ui::reduceMotion() && (!hints_ || hints_->level() != ui::TolHintLevel::off);
  facts.now = at;
  if (!massageAllowed(facts)) return;
  controller_.markMassageDay(at);
  startMassageWalk();
}

void TolOverlay::startMassageWalk() {
  if (!isVisible() || size().isEmpty() || target_) return;
  const double r1 = unit();
  const double r2 = unit();
  const TolMassageWalk walk = tolMassageWalk(size(), restPosition_, edge_, r1, r2);
  target_ = walk.target;
  relayout();
  walkTimer_.disconnect();
  const bool rightSide = walk.rightSide;
  connect(&walkTimer_, &QTimer::timeout, this, [this, rightSide] {
    if (!isVisible()) return;
    static const TolMassageStyle styles[] = {TolMassageStyle::knead, TolMassageStyle::thumb, TolMassageStyle::stroke,
                                             TolMassageStyle::tap};
    // The walk before has cleared its request: the style it played is kept here.
    TolMassageStyle style = styles[std::min(3, int(unit() * 4))];
    if (lastMassage_ && style == *lastMassage_) style = styles[(int(style) + 1) % 4];
    lastMassage_ = style;
    controller_.figure().requestMassage(style, rightSide);
    walkTimer_.disconnect();
    connect(&walkTimer_, &QTimer::timeout, this, [this] {
      if (isVisible()) endWalk();
    });
    walkTimer_.start(int(massageStrokeMs(style) * 1.5 * massageRepetitions(style)) + 300);
  });
  walkTimer_.start(650);
}

void TolOverlay::endWalk() {
  walkTimer_.stop();
  controller_.figure().requestMassage(std::nullopt);
  target_.reset();
  relayout();
}

void TolOverlay::scrolled(QWidget* where, QWheelEvent* event) {
  if (!where || isAncestorOf(where) || where == this) return;
  // Wheel down moves the content towards its end.
  const double delta = -event->angleDelta().y();
  if (delta == 0) return;
  double remaining = 1;
  for (QWidget* w = where; w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
      const QScrollBar* bar = area->verticalScrollBar();
      remaining = bar ? bar->maximum() - bar->value() : 0;
      break;
    }
  }
  const std::optional<bool> hidden = tolScrollHidden(width(), delta, remaining);
  if (hidden && *hidden != controller_.hiddenByScroll()) controller_.setHiddenByScroll(*hidden);
}

void TolOverlay::interruptWalk() {
  if (target_ && !celebrating_) endWalk();
}

void TolOverlay::setSafeInsets(TolInsets insets) {
  insets_ = insets;
  relayout();
}

QPointF TolOverlay::freePlaceNear(QPointF wanted, const TolPlacementInput& in) const {
  const QWidget* root = contentRoot();
  if (!root) root = parentWidget();
  if (!root || !root->isVisible() || root->window() != window()) return wanted;
  const double d = in.edge;
  const QRectF bounds(in.insets.left, in.insets.top, in.overlay.width() - in.insets.left - in.insets.right,
                      in.overlay.height() - in.insets.top - in.insets.bottom);
  const double r = kTolRoomReach;
  const QRectF reach = QRectF(wanted, QSizeF(d, d)).adjusted(-r, -r, r, r);
  QList<QRectF> occupied = in.obstacles;
  collectRoom(root, this, mapTo(window(), QPoint(0, 0)), reach.toAlignedRect(), occupied);
  return tolFreePlace(wanted, d, bounds, occupied);
}

TolPlacementInput TolOverlay::placementInput(double edge) const {
  TolPlacementInput in;
  in.overlay = size();
  in.insets = insets_;
  in.edge = edge;
  for (auto it = controller_.obstructions().cbegin(); it != controller_.obstructions().cend(); ++it) {
    const QRect& area = it->area;
    const QRectF local(QPointF(mapFromGlobal(area.topLeft())), QPointF(mapFromGlobal(area.bottomRight() + QPoint(1, 1))));
    if (it->kind == TolObstructionKind::dock)
      in.dock = local;
    else
      in.obstacles << local;
  }
  return in;
}

void TolOverlay::relayout() {
  const QSizeF overlay = size();
  const bool compact = tolCompact(overlay.width());
  const QWidget* window = this->window();
  edge_ = tolFigureEdge(window ? QSizeF(window->size()) : overlay);
  const TolPlacementInput in = placementInput(edge_);
  const TolFigureHost* host = controller_.activeHost();
  cornerPosition_ = tolCornerPosition(host ? host->home : TolCorner::bottomLeft, in);
  const std::optional<QPointF> fractions = controller_.position();
  restPosition_ = fractions ? tolPositionFromFractions(*fractions, in) : cornerPosition_;
  // At rest the figure keeps off the labels and controls of the page under
  // it; its place in the side rail is its own.
  const bool inDock = !fractions && in.dock && (host ? host->home : TolCorner::bottomLeft) == TolCorner::bottomLeft;
  if (!inDock) restPosition_ = freePlaceNear(restPosition_, in);
  const QPointF drawn = dragging_ ? dragPosition_ : target_.value_or(restPosition_);
  figureRect_ = QRectF(drawn, QSizeF(edge_, edge_));
  const TolCorner quadrant = tolQuadrant(figureRect_, overlay);

  const bool panelOpen = controller_.utterance().has_value();
  // The chat window lies lowest in the layer; it follows the figure.
  if (panelOpen && (!chat_ || chat_->docked() != compact)) {
    if (chat_) chat_->deleteLater();
    chat_ = new HelpChatWindow(controller_, compact, this);
    chatSequence_ = controller_.utteranceSequence();
    if (chatContent_) chat_->setContent(chatContent_(*controller_.utterance()));
    connect(&controller_, &AssistantController::changed, chat_, &HelpChatWindow::sync);
    chat_->lower();
  } else if (panelOpen && chatSequence_ != controller_.utteranceSequence()) {
    // A new opening while a panel shows replaces that panel by its own.
    chatSequence_ = controller_.utteranceSequence();
    if (chatContent_) chat_->setContent(chatContent_(*controller_.utterance()));
  } else if (!panelOpen && chat_) {
    chat_->deleteLater();
    chat_ = nullptr;
  }
  if (chat_) {
    chat_->place(overlay, insets_, 0, QRectF(restPosition_, QSizeF(edge_, edge_)), quadrant);
    chat_->setVisible(!controller_.utteranceHidden());
  }
  TolVisibilityInput visibility;
  visibility.hostPresent = controller_.hasHost();
  visibility.hideCount = controller_.bubblesByTol();
  visibility.panelOpen = panelOpen;
  visibility.panelHidden = controller_.utteranceHidden();
  visibility.compact = compact;
  // In narrow windows scrolling towards the end hides the figure.
  const bool visible = tolFigureVisible(visibility) && !(compact && controller_.hiddenByScroll() && !dragging_);

  // The bubble: only with a current hint inside its 12-second window, and
  // never over a feature card.
  bubbleRect_.reset();
  const std::optional<ui::TolHint> hint = hints_ ? hints_->current() : std::nullopt;
  // Nor while a screen that must not be covered holds the hints back (the
  // set-up wizard, a guided tour).
  const bool showBubble = visible && hint && bubbleVisible_ && !panelOpen && !dragging_ && !featureLayer_ &&
                          ui::FeatureHints::instance().suppression() == 0 &&
                          !(compact && controller_.hiddenByScroll());
  if (showBubble) {
    const TolBubblePlacement place = tolBubblePlacement(drawn, edge_, overlay, quadrant);
    QPointer<TolOverlay> self(this);
    TolHintBubbleView::Actions actions;
    actions.accept = [self] {
      if (self) self->actOnCurrentHint();
    };
    actions.dismiss = [self] {
      if (self && self->hints_) self->hints_->dismiss();
    };
    actions.mute = [self] {
      if (self && self->hints_) self->hints_->muteCurrent();
    };
    bubble_->setHint(hint->text, hint->actionLabel.value_or(QString()), std::move(actions));
    const int w = int(place.width);
    const int h = bubble_->heightForWidth(w);
    const double left = place.alignLeft ? place.left : overlay.width() - place.rightDistance - w;
    const double top = place.alignTop ? place.top : overlay.height() - place.bottomDistance - h;
    bubble_->setGeometry(QRectF(left, top, w, h).toRect());
    bubble_->show();
    bubble_->raise();
    if (growPending_) {
      // A new hint grows in from the corner that faces the figure.
      growPending_ = false;
      bubble_->growIn(QPointF(place.alignLeft ? 0 : w, place.alignTop ? 0 : h));
    }
    bubbleRect_ = place.reserved;
  } else {
    bubble_->hide();
  }

  TolFigureParams params = figure_->params();
  params.showDot = hint && hint->kind != ui::TolHintKind::explanation && !panelOpen && bubbleRect_.has_value();
  if (params.size != edge_ || params.showDot != figure_->params().showDot) {
    params.size = edge_;
    figure_->setParams(params);
  }
  grip_->resize(int(edge_), int(edge_));
  // The figure's tooltip only while it rests at its corner and nobody carries it.
  const QString tip = !dragging_ && !fractions ? QString::fromUtf8(kFigureTooltip) : QString();
  if (const ui::AppTooltip* shown = ui::AppTooltip::of(grip_); !shown || shown->message() != tip)
    ui::AppTooltip::attach(grip_, tip);
  grip_->setCursor(dragging_ ? Qt::ClosedHandCursor : Qt::PointingHandCursor);
  if (visible) {
    if (!figureShown_) grip_->move(drawn.toPoint());  // a new figure appears in place
    moveFigureTo(drawn);
    grip_->show();
    grip_->raise();  // above the bubble and the chat window; focus stays where it is
  } else {
    move_->stop();
    grip_->hide();
  }
  figureShown_ = visible;

  // The frame of an explained element, drawn only while a host is there.
  QRegion frameRing;
  if (explainedRect_ && controller_.hasHost()) {
    const int pad = TolExplainedFrame::kPad;
    const QRect box = explainedRect_->toAlignedRect().adjusted(-3 - pad, -3 - pad, 3 + pad, 3 + pad);
    frame_->setGeometry(box);
    frame_->show();
    frameRing = TolExplainedFrame::ring(box);
  } else {
    frame_->hide();
  }

  // Everything outside the pieces lets the pointer through to the screen.
  QRegion mask = frameRing;
  const bool featureLayerShown = featureLayer_ && featureLayer_->isVisible();
  if (featureLayerShown) mask += featureRegion_;
  if (visible) mask += outer(figureRect_);
  if (bubble_->isVisible()) mask += bubble_->geometry();
  if (chat_ && chat_->isVisible()) mask += chat_->geometry();
  maskBesideFigure_ = mask;
  placeMask();
  setAttribute(Qt::WA_TransparentForMouseEvents,
               !visible && !bubble_->isVisible() && !(chat_ && chat_->isVisible()) && !featureLayerShown);

  // The introduction card stands beside the figure, away from the window's edge.
  if (ui::FeatureHint* intro = ui::FeatureHint::of(grip_)) {
    intro->setSide(tolIsLeft(quadrant) ? ui::HintBubbleSide::rightOfTarget : ui::HintBubbleSide::leftOfTarget);
    intro->setEnabled(visible && host && host->showIntroHint && !panelOpen && !dragging_);
  }

  // Others point at the figure with its window position.
  if (visible && !dragging_ && !target_ && controller_.bubblesByTol() < 1 && window)
    controller_.setFigureAnchor(QPointF(mapTo(window, drawn.toPoint())));
}

// The figure walks to its place: the mask holds where it stands at each
// step too. A widget's dirty region is cut to its mask, so a step from a
// point outside the mask would leave the figure drawn there (a second
// figure on the page until something else paints that spot).
void TolOverlay::placeMask() {
  QRegion mask = maskBesideFigure_;
  if (figureShown_ && grip_->isVisible()) mask += grip_->geometry();
  if (mask.isEmpty()) mask = QRegion(-1, -1, 1, 1);
  setMask(mask);
}

void TolOverlay::moveFigureTo(QPointF topLeft) {
  const QPoint target = topLeft.toPoint();
  const int ms = tolMoveDurationMs(dragging_, ui::reduceMotion(), celebrating_, target_.has_value());
  if (ms == 0 || grip_->pos() == target) {
    move_->stop();
    grip_->move(target);
    return;
  }
  if (move_->state() == QAbstractAnimation::Running && move_->endValue().toPoint() == target) return;
  move_->stop();
  move_->setDuration(ms);
  move_->setStartValue(grip_->pos());
  move_->setEndValue(target);
  move_->start();
}

void TolOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void TolOverlay::hintChanged() {
  bubbleTimer_.stop();
  bubbleVisible_ = hints_ && hints_->current().has_value();
  growPending_ = bubbleVisible_;
  if (bubbleVisible_) bubbleTimer_.start();
  relayout();
}

void TolOverlay::beginDrag() {
  QToolTip::hideText();
  ui::AppTooltip::hideAll();
  dragging_ = true;
  dragPosition_ = restPosition_;
  controller_.figure().setDragStyle(QRandomGenerator::global()->bounded(2) == 0 ? TolDragStyle::dangle
                                                                                 : TolDragStyle::kick);
  relayout();
}

void TolOverlay::dragBy(QPointF delta) {
  if (!dragging_) return;
  dragPosition_ = tolClampFigure(dragPosition_ + delta, size(), edge_);
  relayout();
}

void TolOverlay::drop() {
  if (!dragging_) return;
  const QPointF probe = dragPosition_;
  const std::optional<QPointF> fractions = tolDropFractions(dragPosition_, cornerPosition_, size(), insets_, edge_);
  dragging_ = false;
  controller_.figure().setDragStyle(std::nullopt);
  controller_.setPanelPosition(std::nullopt);
  // The remembered place decides the rest position the next layout uses.
  controller_.setPosition(fractions);
  relayout();
  if (!fractions) return;  // back home: nothing to explain
  // The tip of the figure's head probes what lies below it.
  const QPointF tip = tolHeadTip(probe, edge_);
  const QWidget* top = window();
  explainAt(top ? QPointF(mapTo(top, QPoint(0, 0))) + tip : tip);
}

QWidget* TolOverlay::contentRoot() const {
  if (contentRoot_) return contentRoot_;
  if (auto* app = qobject_cast<shell::ShellApp*>(parentWidget())) return app->layer(shell::ShellLayer::RoutedContent);
  return nullptr;
}

bool TolOverlay::explainAt(QPointF windowPoint) {
  if (!hints_ || controller_.utterance()) return false;
  QWidget* root = contentRoot();
  if (!root) return false;
  // The layer itself is never what Tol explains.
  const bool wasTransparent = testAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  const std::optional<TolTarget> target = TolElementExplainer::findTarget(root, windowPoint.toPoint());
  setAttribute(Qt::WA_TransparentForMouseEvents, wasTransparent);
  if (!target || !TolElementExplainer::explain(*hints_, *target)) return false;
  const QWidget* top = window();
  const QPoint offset = top ? mapTo(top, QPoint(0, 0)) : QPoint();
  explainedRect_ = QRectF(target->rect.translated(-offset));
  frameTimer_.start();
  relayout();
  return true;
}

void TolOverlay::tapFigure() {
  if (controller_.utterance()) {
    if (controller_.utteranceHidden())
      controller_.resumeUtterance();
    else
      controller_.suspendUtterance();
    return;
  }
  if (!hints_ || !hints_->current()) {
    controller_.requestMotion(TolMotion::openBulb);
    openAssistant(std::nullopt);
    return;
  }
  actOnCurrentHint();
}

void TolOverlay::actOnCurrentHint() {
  if (!hints_ || !hints_->current()) return;
  const ui::TolHint hint = *hints_->current();
  hints_->hide();
  if (hint.action)
    hint.action();
  else
    openAssistant(hint.followUp);
}

void TolOverlay::openAssistant(std::optional<ui::TolHintFollowUp> followUp) {
  const TolFigureHost* host = controller_.activeHost();
  if (!host || !host->openHelp) return;
  HelpPanelRequest request;
  request.followUp = std::move(followUp);
  // The first bar with a fill lends the panel its colours.
  for (auto it = controller_.obstructions().cbegin(); it != controller_.obstructions().cend(); ++it) {
    if (!it->fill.isValid()) continue;
    request.surface = it->fill;
    request.accent = it->edge;
    break;
  }
  host->openHelp(request);
}

bool TolOverlay::eventFilter(QObject* watched, QEvent* event) {
  // The application-wide observation: counts and times, never consumed.
  switch (event->type()) {
    case QEvent::MouseMove:
      // The figure's eyes follow the mouse wherever it moves: the native
      // window hears every move, a widget only those it tracks.
      controller_.figure().setPointer(static_cast<QMouseEvent*>(event)->globalPosition());
      [[fallthrough]];
    case QEvent::HoverMove:
      if (watched->isWidgetType()) countActivity(false);
      break;
    case QEvent::MouseButtonPress:
      if (watched->isWidgetType()) {
        auto* e = static_cast<QMouseEvent*>(event);
        const std::pair<quint64, QPointF> press{e->timestamp(), e->globalPosition()};
        if (lastPress_ == press) break;  // the same press, passed on to a parent
        lastPress_ = press;
        countActivity(true);
        lastKey_ = now();
        interruptWalk();
        if (e->button() == Qt::LeftButton) pressedAt(e->globalPosition());
      }
      break;
    case QEvent::KeyPress:
      lastKey_ = now();
      interruptWalk();
      break;
    case QEvent::Wheel:
      if (auto* w = qobject_cast<QWidget*>(watched)) scrolled(w, static_cast<QWheelEvent*>(event));
      break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
      // The page under the figure changed: once it is still, the figure
      // looks for free room again.
      if (auto* w = qobject_cast<QWidget*>(watched); w && w != this && !isAncestorOf(w) && w->window() == window())
        roomCheck_.start();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace tolvane::help
