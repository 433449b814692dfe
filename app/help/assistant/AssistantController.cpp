/*
 * Keeps the guide figure's shared state: its hosts, its position, the open help panel and the
 * motions it is asked to play. Layout and panel changes go through runAfterFrame, which folds a
 * burst of them into one changed signal on a later event-loop pass, while signals such as
 * hostsChanged and utteranceEnded go out at once. A panel runs from showHelpPanel, possibly
 * through hold and suspend, to stopUtterance. Day events keep their marks in the preference store,
 * so they survive a restart, and they are skipped when the store is missing or fails.
 */
#include "help/assistant/AssistantController.h"

#include "core/ErrorText.h"
#include "core/Log.h"
#include "data/sync/ConnectivityWatch.h"
#include "help/hints/HintRules.h"
#include "shell/PreferenceStore.h"

#include <QPointer>
#include <QCoro/QCoroSignal>
#include <QTimer>

#include <algorithm>

namespace tolvane::help {

// ---- TolMotionPicker ----

TolMotionPicker::TolMotionPicker(std::uint32_t seed) : random_(seed) {}

// Draws at random from the candidates without the last one. With waveHand, waveHop and wavePeek
// and waveHop last, the pool is waveHand and wavePeek, index 0 or 1. A sole candidate that was
// also the last is repeated, and an empty list gives waveHand, so the distribution below does not
// get an upper bound of -1.
TolMotion TolMotionPicker::pickOther(const QList<TolMotion>& candidates, std::optional<TolMotion> last) {
  QList<TolMotion> pool;
  for (const TolMotion m : candidates) {
    if (!last || m != *last) pool << m;
  }
  if (pool.isEmpty()) pool = candidates;
  if (pool.isEmpty()) return TolMotion::waveHand;
  std::uniform_int_distribution<qsizetype> pick(0, pool.size() - 1);
  return pool[pick(random_)];
}

// Remembers its own last wave, apart from the one pickOf keeps for the wave family. A greeting may
// therefore repeat the wave last shown in the chat.
TolMotion TolMotionPicker::pickWave() {
  const TolMotion wave = pickOther({TolMotion::waveHand, TolMotion::waveHop, TolMotion::wavePeek}, lastWave_);
  lastWave_ = wave;
  return wave;
}

TolMotion TolMotionPicker::pickOf(Family family) {
  static const QHash<int, QList<TolMotion>> families = {
      {int(Family::bow), {TolMotion::bowNod, TolMotion::bowDoubleNod, TolMotion::bowTilt, TolMotion::bowCurtsy}},
      {int(Family::joy), {TolMotion::joyJump, TolMotion::joyDoubleHop, TolMotion::joyWiggle}},
      {int(Family::wave), {TolMotion::waveHand, TolMotion::waveHop, TolMotion::wavePeek}},
      {int(Family::sad), {TolMotion::sadTear, TolMotion::sadDroop, TolMotion::sadSigh}},
  };
  // A family not picked before has no entry, so the first draw is among all its motions.
  const auto last = lastOfFamily_.constFind(int(family));
  const TolMotion picked = pickOther(families.value(int(family)),
                                     last == lastOfFamily_.cend() ? std::nullopt : std::optional<TolMotion>(*last));
  lastOfFamily_.insert(int(family), picked);
  return picked;
}

// Keeps no memory, so the same yawn can come twice in a row.
TolMotion TolMotionPicker::pickYawn() {
  std::uniform_int_distribution<int> pick(0, 1);
  return pick(random_) == 0 ? TolMotion::yawnStretch : TolMotion::yawnSleepy;
}

// ---- AssistantController ----

std::shared_ptr<AssistantController> AssistantController::shared() {
  // Created on first use and kept until the program ends, so the reference from instance() stays
  // valid between calls.
  static const std::shared_ptr<AssistantController> controller = std::make_shared<AssistantController>();
  return controller;
}

AssistantController& AssistantController::instance() { return *shared(); }

// Clock and timer are replaceable functions. The default timer takes a context object, so a
// pending call is dropped when that object is deleted.
AssistantController::AssistantController(QObject* parent) : QObject(parent) {
  now_ = [] { return DateTime::now(); };
  startTimer_ = [](int ms, QObject* context, std::function<void()> fire) {
    QTimer::singleShot(ms, context, std::move(fire));
  };
}

AssistantController::~AssistantController() = default;

// An empty function brings the system clock back, so now_ can be called without a check.
// setStartTimer instead ignores an empty one and keeps the current timer.
void AssistantController::setClock(std::function<DateTime()> now) {
  now_ = now ? std::move(now) : [] { return DateTime::now(); };
}

void AssistantController::setPreferenceStore(std::function<shell::PreferenceStore*()> store) {
  store_ = std::move(store);
}

void AssistantController::setStartTimer(StartTimer startTimer) {
  if (startTimer) startTimer_ = std::move(startTimer);
}

DateTime AssistantController::now() const { return now_(); }

shell::PreferenceStore* AssistantController::store() const { return store_ ? store_() : nullptr; }

void AssistantController::setHappyUntil(std::optional<DateTime> until) {
  if (happyUntil_ == until) return;
  happyUntil_ = until;
  Q_EMIT happyUntilChanged();
}

void AssistantController::bumpDoneCounter() {
  ++doneCounter_;
  Q_EMIT doneCounterChanged();
}

// The queued flag merges calls: showHelpPanel and setBubblesByTol in the same pass lead to one
// changed signal. Despite the name it waits for a zero-length timer, not for a drawn frame.
void AssistantController::runAfterFrame() {
  if (notifyQueued_) return;
  notifyQueued_ = true;
  QTimer::singleShot(0, this, [self = QPointer<AssistantController>(this)] {
    if (!self) return;
    // Cleared before the signal, so a change made by a listener queues a new notification instead
    // of being swallowed.
    self->notifyQueued_ = false;
    Q_EMIT self->changed();
  });
}

// ---- hosts ----

TolFigureHostId AssistantController::registerHost(TolFigureHost host) {
  // Ids come from a counter that unregistering does not turn back, so a late unregisterHost cannot
  // hit a newer host.
  const TolFigureHostId id = nextHost_++;
  hosts_.append({id, std::move(host)});
  Q_EMIT hostsChanged();
  runAfterFrame();
  return id;
}

void AssistantController::unregisterHost(TolFigureHostId id) {
  const qsizetype removed = hosts_.removeIf([id](const auto& entry) { return entry.first == id; });
  if (removed == 0) return;
  Q_EMIT hostsChanged();
  runAfterFrame();
}

// The host registered last wins: with 1 and 2 registered, 2 is active, and removing it makes 1
// active again. The pointer goes into hosts_, so do not keep it past a change of the hosts.
const TolFigureHost* AssistantController::activeHost() const {
  return hosts_.isEmpty() ? nullptr : &hosts_.last().second;
}

// ---- obstructions ----

void AssistantController::reportObstruction(ui::TolObstructionKey key, const ui::TolObstruction& record) {
  const auto it = obstructions_.constFind(key);
  if (it != obstructions_.constEnd() && *it == record) return;
  // Worked out before the insert, which may invalidate the iterator. A new obstruction brings a
  // figure hidden by scrolling back; an update of a known one leaves the flag alone.
  const bool added = it == obstructions_.constEnd();
  obstructions_.insert(key, record);
  if (added) hiddenByScroll_ = false;
  runAfterFrame();
}

void AssistantController::unregisterObstruction(ui::TolObstructionKey key) {
  if (obstructions_.remove(key) == 0) return;
  resetPendingFlag();
}

void AssistantController::setHiddenByScroll(bool hidden) {
  if (hiddenByScroll_ == hidden) return;
  hiddenByScroll_ = hidden;
  runAfterFrame();
}

void AssistantController::resetPendingFlag() {
  hiddenByScroll_ = false;
  runAfterFrame();
}

// ---- position ----

void AssistantController::loadPosition() {
  if (positionLoaded_) return;
  // Set before the store is asked, so loading is tried once, even when there is no store yet.
  positionLoaded_ = true;
  shell::PreferenceStore* prefs = store();
  if (!prefs) return;
  const std::optional<QPointF> stored = parseTolPosition(prefs->text(QString::fromLatin1(kTolPositionKey)));
  // A position set before loading wins over the stored one.
  if (!stored || position_) return;
  position_ = stored;
  runAfterFrame();
}

void AssistantController::setPosition(std::optional<QPointF> position) {
  // Positions are fractions from 0 to 1: (1.2, -0.1) becomes (1.0, 0.0), in memory and in the
  // store. An empty position removes the stored one.
  if (position) position = QPointF(std::clamp(position->x(), 0.0, 1.0), std::clamp(position->y(), 0.0, 1.0));
  position_ = position;
  if (shell::PreferenceStore* prefs = store()) {
    if (position)
      prefs->setText(QString::fromLatin1(kTolPositionKey), tolPositionText(*position));
    else
      prefs->remove(QString::fromLatin1(kTolPositionKey));
  }
  runAfterFrame();
}

// Held in memory only, unlike the figure's position, and taken over without clamping.
void AssistantController::setPanelPosition(std::optional<QPointF> position) {
  panelPosition_ = position;
  runAfterFrame();
}

void AssistantController::resetPosition() {
  panelPosition_.reset();
  setPosition(std::nullopt);
}

// ---- the help chat's gestures ----

void AssistantController::playBow() { requestMotion(picker_.pickOf(TolMotionPicker::Family::bow)); }

void AssistantController::playJoy() {
  // The happy time ends one second from now and is announced by its own signal, at once.
  setHappyUntil(now().addSeconds(1));
  requestMotion(picker_.pickOf(TolMotionPicker::Family::joy));
}

void AssistantController::playWave() { requestMotion(picker_.pickOf(TolMotionPicker::Family::wave)); }

void AssistantController::playSad() { requestMotion(picker_.pickOf(TolMotionPicker::Family::sad)); }

// The way back waits for kSaluteReturnMs after the salute is requested. resetPosition then also
// removes the stored position.
void AssistantController::saluteAndReturn() {
  requestMotion(TolMotion::salute);
  startTimer_(kSaluteReturnMs, this, [self = QPointer<AssistantController>(this)] {
    if (self) self->resetPosition();
  });
}

// ---- the utterance ----

int AssistantController::showHelpPanel(HelpPanelRequest request) {
  // An open request is replaced in place, without utteranceEnded. The sequence number rises with
  // each opening, so the returned value tells one from the next.
  utterance_ = std::move(request);
  finishPending_ = false;
  utteranceHidden_ = false;
  ++utteranceSequence_;
  figure_.startUtterance();
  runAfterFrame();
  return utteranceSequence_;
}

// Returns at once when nothing is open, since the signal it would wait for might not come.
QCoro::Task<void> AssistantController::utteranceFinished() {
  if (!utterance_) co_return;
  co_await qCoro(this, &AssistantController::utteranceEnded);
}

void AssistantController::holdUtterance() { ++holdCount_; }

// Stops at 0. Otherwise a surplus release would leave -1, the next hold would bring just 0, and
// finishUtterance would no longer wait for it.
void AssistantController::releaseUtterance() {
  holdCount_ = std::max(0, holdCount_ - 1);
}

// Ends at once when forced, hidden or not held; otherwise it notes the wish in finishPending_.
// With holdCount_ 1, a visible panel and force false, the panel stays open. Only an unforced end
// of a visible panel counts as shown and earns the wink.
void AssistantController::finishUtterance(bool force) {
  if (!utterance_) return;
  if (force || utteranceHidden_ || holdCount_ < 1) {
    stopUtterance(!force && !utteranceHidden_);
    return;
  }
  if (finishPending_) return;
  finishPending_ = true;
  runAfterFrame();
}

void AssistantController::stopUtterance(bool countAsShown) {
  if (!utterance_) return;
  finishPending_ = false;
  if (countAsShown) figure_.bumpWink();
  // The state is cleared before utteranceEnded goes out, so listeners find no open panel, and one
  // that opens a new panel does not have it wiped afterwards.
  utterance_.reset();
  utteranceHidden_ = false;
  figure_.setMood(TolMood::idle);
  Q_EMIT utteranceEnded();
  runAfterFrame();
}

// Hides the panel but keeps the request, so resumeUtterance can bring it back. A finish while
// hidden ends it without waiting for holds.
void AssistantController::suspendUtterance() {
  if (!utterance_ || utteranceHidden_) return;
  utteranceHidden_ = true;
  runAfterFrame();
}

void AssistantController::resumeUtterance() {
  if (!utteranceHidden_) return;
  utteranceHidden_ = false;
  runAfterFrame();
}

void AssistantController::setBubblesByTol(int count) {
  bubblesByTol_ = std::max(0, count);
  runAfterFrame();
}

// ---- offline and lock ----

void AssistantController::setOffline(bool offline) {
  // Repeated reports stop here, so the reconnected motion and signal come just on a change from
  // offline to online.
  if (figure_.offline() == offline) return;
  figure_.setOffline(offline);
  if (!offline) {
    requestMotion(TolMotion::reconnected);
    Q_EMIT reconnected();
  }
}

// The caller keeps the returned subscription. A missing service or an exception gives an empty
// one.
Subscription AssistantController::watchConnectivity(ConnectivityService* connectivity) {
  if (!connectivity) return {};
  try {
    // An unknown state counts as online, so the figure does not look offline before there is a
    // first reading.
    setOffline(!connectivity->isOnline().value_or(true));
    QPointer<AssistantController> self(this);
    return connectivity->onlineListenable().listen([self](const bool& online) {
      if (self) self->setOffline(!online);
    });
  } catch (...) {
    return {};
  }
}

// Puts the figure and panel back on a change from locked to unlocked, and only if one of them was
// moved. The first report merely sets the state when it says locked.
void AssistantController::onLockChanged(bool locked) {
  if (wasLocked_ && !locked && (position_ || panelPosition_)) resetPosition();
  wasLocked_ = locked;
}

// ---- day events ----

bool AssistantController::greetDay() {
  shell::PreferenceStore* prefs = store();
  if (!prefs) return false;
  const DateTime at = now();
  const QString today = assistantDayKey(at);
  try {
    if (prefs->text(QString::fromLatin1(kTolMorningDayKey)) == today) return false;
    // The day is marked before the yawn is requested: if the write throws, there is no day
    // greeting, and greetOnUnlock goes on to the wave. The second key keeps the start time that
    // firstStartToday reads.
    prefs->setText(QString::fromLatin1(kTolMorningDayKey), today);
    prefs->setText(QString::fromLatin1(kTolFirstStartKey), at.toIso8601String());
  } catch (...) {
    return false;
  }
  requestMotion(picker_.pickYawn());
  return true;
}

// The first unlock of a day gets the yawn at once, later ones a delayed wave. The return value
// names the chosen motion, even though the wave can still be cancelled.
TolMotion AssistantController::greetOnUnlock() {
  cancelGreeting();
  // greetDay returns true only after requesting a motion, which is the one read here.
  if (greetDay()) return figure_.motionRequest()->motion;
  const TolMotion wave = picker_.pickWave();
  greetingPending_ = true;
  // Tells a cancelled timer from a current one. If this greeting holds 5 and a lock raises the
  // counter to 6, the timer still fires but finds 5 and 6 unequal and does nothing.
  const quint64 generation = greetingGeneration_;
  startTimer_(kGreetingDelayMs, this, [self = QPointer<AssistantController>(this), generation, wave] {
    if (!self || self->greetingGeneration_ != generation) return;
    self->greetingPending_ = false;
    self->requestMotion(wave);
  });
  return wave;
}

void AssistantController::cancelGreeting() {
  ++greetingGeneration_;
  greetingPending_ = false;
}

bool AssistantController::fridayDanceDue(const DateTime& at) const {
  shell::PreferenceStore* prefs = store();
  if (!prefs) return false;
  const DateTime local = at.toLocal();
  // Due on Fridays from 17:00 local time: 16:59 is too early, 17:00 is not. A stored mark for the
  // same day, or a failing read, rules it out.
  if (local.weekday() != 5 || local.hour() < 17) return false;
  try {
    return prefs->text(QString::fromLatin1(kTolFridayDanceKey)) != assistantDayKey(local);
  } catch (...) {
    return false;
  }
}

bool AssistantController::playFridayDance() {
  const DateTime at = now();
  if (!fridayDanceDue(at)) return false;
  try {
    // Marked before dancing, so a store that cannot write means no dance rather than one on each
    // call. fridayDanceDue has already turned down a missing store.
    store()->setText(QString::fromLatin1(kTolFridayDanceKey), assistantDayKey(at));
  } catch (...) {
    return false;
  }
  requestMotion(TolMotion::fridayDance);
  return true;
}

std::optional<DateTime> AssistantController::firstStartToday(const DateTime& at) const {
  shell::PreferenceStore* prefs = store();
  if (!prefs) return std::nullopt;
  try {
    const std::optional<DateTime> first =
        DateTime::tryParse(prefs->text(QString::fromLatin1(kTolFirstStartKey)).value_or(QString()));
    // The stored start outlives the day it was written, so yesterday's value counts as no start
    // today, just as a missing or unreadable one does.
    if (!first || assistantDayKey(*first) != assistantDayKey(at)) return std::nullopt;
    return first;
  } catch (...) {
    return std::nullopt;
  }
}

bool AssistantController::massageDoneToday(const DateTime& at) const {
  shell::PreferenceStore* prefs = store();
  if (!prefs) return true;  // no massage when the store cannot be read
  try {
    // Compares day keys, so the mark of an earlier day no longer counts. A failing read answers
    // "done", which keeps the massage away.
    return prefs->text(QString::fromLatin1(kTolMassageDayKey)) == assistantDayKey(at);
  } catch (...) {
    return true;
  }
}

void AssistantController::markMassageDay(const DateTime& at) {
  shell::PreferenceStore* prefs = store();
  if (!prefs) return;
  try {
    prefs->setText(QString::fromLatin1(kTolMassageDayKey), assistantDayKey(at));
  } catch (...) {
    log(QStringLiteral("⚠️ Massage-Tag nicht gemerkt: ") + errorText(std::current_exception()));
    // The mark only keeps the massage to once a day; a store that cannot write offers it once more.
  }
}

// Forced, so holds cannot keep the panel open past the session. The panel's position is forgotten,
// while the figure's own position stays as it was.
void AssistantController::resetSession() {
  finishUtterance(true);
  panelPosition_.reset();
  hiddenByScroll_ = false;
  runAfterFrame();
}

}  // namespace tolvane::help
