/*
 * Signal handlers and the timer work on the same state: clocks made on demand, the blink and doze
 * deadlines, the gaze and the last requests received. Unless it returns early, a handler changes
 * that state at the time source's present and, apart from the pointer handler, ends in
 * afterChange, which asks for a repaint if a frame value moved and sets the timer again. The timer
 * calls tick, which works through due deadlines, advances the clocks and ends in afterChange too.
 * Painting advances nothing; frame turns the current values into a painter.
 */
#include "help/figure/TolFigure.h"

#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvane::help {
namespace {

constexpr int kIdleLoopMs = 2400;
constexpr int kWinkMs = 450;
constexpr int kDragInMs = 250;
constexpr int kDragOutMs = 150;
constexpr int kOfflineMs = 1800;
constexpr int kBlinkBaseMs = 2500;
constexpr int kBlinkSpreadMs = 3000;  // 0 .. 2999 added
constexpr int kBlinkClosedMs = 140;
constexpr int kDozeMs = 30000;
constexpr int kFrameMs = 16;
constexpr double kGazeMax = 2.4;
constexpr double kGazeStep = 0.25;

}  // namespace

TolFigure::TolFigure(TolFigureParams params, QWidget* parent, TolTimeSource time)
    : QWidget(parent), params_(std::move(params)), time_(std::move(time)) {
  setAttribute(Qt::WA_TranslucentBackground);
  const int side = int(std::ceil(params_.size));
  setFixedSize(side, side);
  subscribe();
  if (params_.followMood && source_) params_.mood = source_->mood();
  refreshSurroundings();
}

TolFigure::~TolFigure() {
  unsubscribe();
  cancelBlink();
  dozeAt_.reset();
  if (ticker_) ticker_->stop();
}

void TolFigure::setParams(TolFigureParams params) {
  const bool sourceChanged = params.inputs != params_.inputs || params.follow != params_.follow ||
                             params.followMood != params_.followMood;
  // The old connections must go before subscribe makes new ones, or a signal from an unchanged
  // source would reach its handler twice.
  if (sourceChanged) unsubscribe();
  params_ = std::move(params);
  const int side = int(std::ceil(params_.size));
  setFixedSize(side, side);
  if (sourceChanged) subscribe();
  if (params_.followMood && source_) params_.mood = source_->mood();
  runIdleRules(time_.nowMs());
  afterChange();
}

void TolFigure::setMood(TolMood mood) {
  if (params_.mood == mood) return;
  params_.mood = mood;
  runIdleRules(time_.nowMs());
  afterChange();
}

void TolFigure::subscribe() {
  source_ = params_.inputs;
  if (!source_) return;
  TolFigureSignals* s = source_;
  const TolFollow f = params_.follow;
  if (params_.followMood) connect(s, &TolFigureSignals::moodChanged, this, [this] { setMood(source_->mood()); });
  if (follows(f, TolFollow::pointer)) connect(s, &TolFigureSignals::pointerChanged, this, &TolFigure::onPointer);
  if (follows(f, TolFollow::activity)) connect(s, &TolFigureSignals::activityChanged, this, &TolFigure::onActivity);
  if (follows(f, TolFollow::motion)) connect(s, &TolFigureSignals::motionRequestChanged, this, &TolFigure::onMotion);
  if (follows(f, TolFollow::wink)) connect(s, &TolFigureSignals::winkChanged, this, &TolFigure::onWink);
  if (follows(f, TolFollow::massage)) connect(s, &TolFigureSignals::massageRequestChanged, this, &TolFigure::onMassage);
  if (follows(f, TolFollow::drag)) connect(s, &TolFigureSignals::dragStyleChanged, this, &TolFigure::onDrag);
  if (follows(f, TolFollow::offline)) connect(s, &TolFigureSignals::offlineChanged, this, &TolFigure::onOffline);
}

void TolFigure::unsubscribe() {
  // The lambda for the mood was connected with this as its context, so this one call removes it
  // along with the member slots.
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = nullptr;
}

// Creates the clock on first use. Code that only wants to read or stop one asks peek first, so
// that a clock never needed is never made and reads as 0.
TolClock& TolFigure::clock(Clock which) {
  auto& slot = clocks_[which];
  if (!slot) {
    switch (which) {
      case idleLoop: slot = std::make_unique<TolClock>(kIdleLoopMs, true); break;
      // The 1000 ms is replaced before the first run; onMotion, onMassage and onDrag each set the
      // duration from the request.
      case motionClock: slot = std::make_unique<TolClock>(1000, false); break;
      case winkClock: slot = std::make_unique<TolClock>(kWinkMs, false); break;
      case massageClock: slot = std::make_unique<TolClock>(1000, false); break;
      case dragCycle: slot = std::make_unique<TolClock>(1000, true); break;
      case dragBlend: slot = std::make_unique<TolClock>(kDragInMs, false, kDragOutMs); break;
      case offlineClock: slot = std::make_unique<TolClock>(kOfflineMs, true); break;
      case clockCount: break;
    }
  }
  return *slot;
}
const TolClock* TolFigure::peek(Clock which) const { return clocks_[which].get(); }
double TolFigure::clockValue(Clock which) const { return peek(which) ? peek(which)->value() : 0.0; }
bool TolFigure::clockRunning(Clock which) const { return peek(which) && peek(which)->running(); }
int TolFigure::clocksCreated() const {
  return int(std::count_if(clocks_.begin(), clocks_.end(), [](const auto& c) { return c != nullptr; }));
}
bool TolFigure::idleLoopRunning() const { return clockRunning(idleLoop); }

void TolFigure::refreshSurroundings() {
  reduced_ = ui::reduceMotion();
  const qint64 now = time_.nowMs();
  if (reduced_) {
    // No offline blinking, and what runs only for motion stops.
    if (peek(offlineClock)) clock(offlineClock).reset();
  } else if (source_ && follows(params_.follow, TolFollow::offline) && source_->offline() && !clockRunning(offlineClock)) {
    // Covers a source that is already offline when the figure is built, and reduce motion being
    // switched off while offline; offlineChanged need not fire again in either case.
    clock(offlineClock).runFrom(now, 0);
  }
  runIdleRules(now);
  afterChange();
}

void TolFigure::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) refreshSurroundings();
}

void TolFigure::runIdleRules(qint64 now) {
  if (figureAnimates()) {
    const bool busy = params_.mood != TolMood::idle;
    if (busy || awake_) {
      if (!clockRunning(idleLoop)) clock(idleLoop).run(now);
      scheduleBlink(now);
    } else {
      // Stopping keeps the loop's value, and a later run continues from it, so the bobbing neither
      // jumps when the figure dozes off nor when it wakes.
      if (peek(idleLoop)) clock(idleLoop).stop(now);
      cancelBlink();
    }
    // Each pass sets the doze anew, so activity pushes it back: activity at 10000 sets it to
    // 40000, and more at 25000 moves it to 55000. A figure that does not follow activity gets no
    // doze, since only onActivity sets awake_ again.
    dozeAt_.reset();
    // A dozing figure needs no further timer: only activity wakes it.
    if (!busy && awake_ && source_ && follows(params_.follow, TolFollow::activity)) dozeAt_ = now + kDozeMs;
  } else {
    if (peek(idleLoop)) clock(idleLoop).reset();
    cancelBlink();
    dozeAt_.reset();
    blink_ = 0;
    // onPointer ignores the pointer while the figure does not animate, so an old gaze would
    // otherwise stay fixed to one side.
    gaze_ = QPointF();
  }
  reschedule(now);
}

void TolFigure::scheduleBlink(qint64 now) {
  // A pending blink keeps its time. The idle rules run on every activity, and setting a new time
  // there would put the blink off again and again.
  if (blinkAt_) return;
  blinkAt_ = now + kBlinkBaseMs + time_.uniform(kBlinkSpreadMs);
  blinkClosing_ = false;
}

void TolFigure::cancelBlink() {
  // A blink cancelled while the eyes are shut must not leave them shut.
  if (blinkClosing_) blink_ = 0;
  blinkAt_.reset();
  blinkClosing_ = false;
}

void TolFigure::onPointer() {
  if (!figureAnimates() || !source_) return;
  const std::optional<QPointF> pointer = source_->pointer();
  if (!pointer) return;
  const QPointF centre = mapToGlobal(QPointF(width() / 2.0, height() / 2.0));
  const QPointF v = *pointer - centre;
  const double d = std::hypot(v.x(), v.y());
  // The eyes move in the pointer's direction by a fortieth of its distance, up to the limit: 60 px
  // to the right gives 1.5, and from 96 px on it stays at 2.4. Below 1 px the gaze is centred,
  // which also avoids dividing by zero.
  const QPointF next = d >= 1 ? v / d * std::min(d / 40.0, kGazeMax) : QPointF();
  const QPointF delta = next - gaze_;
  // Small changes are dropped to save repaints. They are measured against the gaze last taken, so
  // a slow movement still adds up and gets through.
  if (std::hypot(delta.x(), delta.y()) <= kGazeStep) return;
  gaze_ = next;
  update();
}

void TolFigure::onActivity() {
  if (!figureAnimates()) return;
  awake_ = true;
  runIdleRules(time_.nowMs());
  afterChange();
}

void TolFigure::onMotion() {
  if (!source_ || reduced_) return;
  const std::optional<TolMotionRequest> request = source_->motionRequest();
  if (!request) return;
  motion_ = request->motion;
  TolClock& c = clock(motionClock);
  c.setDuration(motionDurationMs(request->motion) * 1.5);
  c.runFrom(time_.nowMs(), 0);
  afterChange();
}

void TolFigure::onWink() {
  if (reduced_) return;
  clock(winkClock).runFrom(time_.nowMs(), 0);
  afterChange();
}

void TolFigure::onMassage() {
  if (!source_) return;
  const std::optional<TolMassageRequest> request = source_->massageRequest();
  // An absent request ends the massage. This comes before the reduce-motion check so that a
  // running massage can still be cancelled under that setting.
  if (!request) {
    if (peek(massageClock)) clock(massageClock).reset();
    afterChange();
    return;
  }
  if (reduced_) return;
  massage_ = request;
  TolClock& c = clock(massageClock);
  // One run spans all repetitions, so the clock's value is the progress through the whole massage
  // and not through a single stroke.
  c.setDuration(massageStrokeMs(request->style) * 1.5 * massageRepetitions(request->style));
  c.runFrom(time_.nowMs(), 0);
  afterChange();
}

void TolFigure::onDrag() {
  if (!source_) return;
  const qint64 now = time_.nowMs();
  const std::optional<TolDragStyle> style = source_->dragStyle();
  if (style) {
    if (reduced_) return;
    dragStyle_ = style;
    dragHeld_ = true;
    TolClock& cycle = clock(dragCycle);
    cycle.setDuration(dragCycleMs(*style));
    // A cycle still running from the previous drag goes on from its present phase, so picking the
    // figure up again during the fade-out causes no jump.
    if (!cycle.running()) cycle.run(now);
    TolClock& blend = clock(dragBlend);
    // run starts from the stored value, which is only as fresh as the last advance. Released 100
    // ms into the 250 ms fade-in, the blend stands at 0.4 and fades out in 60 ms.
    blend.advance(now);
    blend.run(now, true);
  } else {
    dragHeld_ = false;
    if (peek(dragBlend)) {
      TolClock& blend = clock(dragBlend);
      blend.advance(now);
      if (blend.value() > 0) blend.run(now, false);
      else if (peek(dragCycle)) clock(dragCycle).stop(now);
    }
  }
  afterChange();
}

void TolFigure::onOffline() {
  if (!source_) return;
  const qint64 now = time_.nowMs();
  if (source_->offline() && !reduced_) {
    if (!clockRunning(offlineClock)) clock(offlineClock).runFrom(now, 0);
  } else if (peek(offlineClock)) {
    clock(offlineClock).reset();
  }
  afterChange();
}

void TolFigure::advanceClocks(qint64 now) {
  for (int i = 0; i < clockCount; ++i) {
    if (!clocks_[i]) continue;
    const bool ended = clocks_[i]->advance(now);
    // The blend has run back: the cycle stops unless a new drag began.
    if (ended && i == dragBlend && !clocks_[i]->forward() && !dragHeld_ && peek(dragCycle)) clock(dragCycle).stop(now);
  }
}

void TolFigure::tick() {
  const qint64 now = time_.nowMs();
  // Due timers in the order they fell due, each at its own time.
  for (;;) {
    // An unset deadline counts as the largest time, so with neither set the loop ends at once.
    const qint64 blinkDue = blinkAt_.value_or(std::numeric_limits<qint64>::max());
    const qint64 dozeDue = dozeAt_.value_or(std::numeric_limits<qint64>::max());
    const qint64 due = std::min(blinkDue, dozeDue);
    if (due > now) break;
    // Clocks are brought to the deadline first, so a doze handled late still stops the idle loop
    // at the phase it had when the doze fell due.
    advanceClocks(due);
    if (blinkDue <= dozeDue) {
      if (!blinkClosing_) {
        blink_ = 1;
        blinkClosing_ = true;
        // Counted from the due time, not from now. If a tick at 5200 finds a blink due at 5000,
        // the eyes shut at 5000 and open at 5140 within the same call.
        blinkAt_ = due + kBlinkClosedMs;
      } else {
        blink_ = 0;
        blinkClosing_ = false;
        blinkAt_.reset();
        if (figureAnimates() && (awake_ || params_.mood != TolMood::idle)) scheduleBlink(due);
      }
    } else {
      dozeAt_.reset();
      awake_ = false;
      runIdleRules(due);
    }
  }
  advanceClocks(now);
  afterChange();
}

void TolFigure::afterChange() {
  const std::array<double, 10> sources = {clockValue(idleLoop),  blink_,
                                          gaze_.x(),             gaze_.y(),
                                          clockValue(motionClock), clockValue(massageClock),
                                          clockValue(winkClock), clockValue(dragCycle),
                                          clockValue(dragBlend), clockValue(offlineClock)};
  if (sources != lastSources_) {
    lastSources_ = sources;
    update();
  }
  // Needed even when no value moved: a clock that has just started still reads its old value but
  // already needs the timer.
  reschedule(time_.nowMs());
}

void TolFigure::reschedule(qint64 now) {
  bool anyRunning = false;
  for (const auto& c : clocks_) anyRunning = anyRunning || (c && c->running());
  std::optional<qint64> due;
  if (blinkAt_) due = blinkAt_;
  if (dozeAt_) due = due ? std::min(*due, *dozeAt_) : *dozeAt_;
  if (!anyRunning && !due) {
    if (ticker_) ticker_->stop();
    return;
  }
  if (!ticker_) {
    ticker_ = new QTimer(this);
    ticker_->setSingleShot(true);
    ticker_->setTimerType(Qt::PreciseTimer);
    connect(ticker_, &QTimer::timeout, this, &TolFigure::tick);
  }
  // A running clock asks for a frame every 16 ms and a nearer deadline shortens that; with no
  // clock running the timer sleeps until the deadline. An overdue one gives 0.
  qint64 wait = anyRunning ? kFrameMs : std::max<qint64>(0, *due - now);
  if (due) wait = std::min<qint64>(wait, std::max<qint64>(0, *due - now));
  ticker_->start(int(std::min<qint64>(wait, 60000)));
}

TolPose TolFigure::currentPose() const {
  // Dragging wins over a motion, and a motion over the offline pose. The style outlives the
  // release because the pose is still needed while the blend runs back to 0.
  if (dragStyle_ && clockValue(dragBlend) > 0)
    return dragPose(*dragStyle_, clockValue(dragCycle), TolCurve::easeOut()(clockValue(dragBlend)));
  if (clockRunning(motionClock) && motion_) return motionPose(*motion_, clockValue(motionClock));
  if (source_ && follows(params_.follow, TolFollow::offline) && source_->offline())
    return offlinePose(reduced_, clockValue(offlineClock));
  return TolPose{};
}

TolFigurePainter TolFigure::frame() const {
  TolFigurePainter f;
  f.fillColor = ui::primaryColor(this);
  f.outlineColor = ui::secondaryColor(this);
  const bool animates = figureAnimates();
  const double idle = clockValue(idleLoop);
  // The sine is equal at 0 and 1, so the loop repeats without a jump.
  f.bob = animates ? std::sin(2 * std::numbers::pi * idle) * 1.6 : 0;
  f.pose = currentPose();
  if (clockRunning(massageClock) && massage_)
    f.massage = TolMassageScene{massage_->style, massage_->rightSide, clockValue(massageClock)};
  const double w = clockValue(winkClock);
  // A finished wink clock rests at 1, which must count as an open eye. In between the value rises
  // to 1 at 225 ms and falls again.
  f.wink = (w <= 0 || w >= 1) ? 0 : std::sin(std::numbers::pi * w);
  f.blink = blink_;
  // Eight whole waves fit into one idle loop, one every 300 ms, so the mouth does not jump when
  // the loop wraps. Without animation it stays half open.
  if (params_.mood == TolMood::talking) f.talk = animates ? (std::sin(2 * std::numbers::pi * 8 * idle) + 1) / 2 : 0.5;
  if (params_.mood == TolMood::thinking) f.look = QPointF(1.6, -2.0);
  else if (params_.lookOverride) f.look = *params_.lookOverride;
  else f.look = gaze_;
  f.showDot = params_.showDot;
  f.dotColor = QColor(229, 72, 77);
  return f;
}

void TolFigure::paintEvent(QPaintEvent*) {
  ++painted_;
  QPainter p(this);
  frame().paint(p, QSizeF(params_.size, params_.size));
}

}  // namespace tolvane::help
