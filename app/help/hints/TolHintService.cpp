/*
 * Decides whether a hint may appear and holds the single current one, together with level, sound,
 * mutes and dismissal counts. The offer functions build a hint and hand it to show(); if
 * refusalOf() finds no objection, accept() makes it current, starts its auto-hide and plays the
 * sound. showNow() and showRequested() reach accept() through fewer tests. loadSettings() must
 * have found a preference store first, because without preferences_ every one of these ways
 * refuses. A refused hint leaves no day, week, area or mute behind, so it can be offered again.
 */
#include "help/hints/TolHintService.h"

#include "core/Log.h"
#include "shell/PreferenceStore.h"
#include "shell/version/VersionRules.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

#include <exception>

namespace tolvane::help {

namespace {

// The kinds allowed from the start. A kind added to the enum must be listed here as well, or
// refusalOf() turns it down as not allowed.
QSet<ui::TolHintKind> allKinds() {
  QSet<ui::TolHintKind> kinds;
  for (const ui::TolHintKind kind :
       {ui::TolHintKind::rageClick, ui::TolHintKind::disabledButton, ui::TolHintKind::error, ui::TolHintKind::search,
        ui::TolHintKind::whatsNew, ui::TolHintKind::waitingTasks, ui::TolHintKind::featureTip,
        ui::TolHintKind::explanation})
    kinds.insert(kind);
  return kinds;
}

const QString kTrue = QStringLiteral("true");

bool storedTrue(const shell::PreferenceStore& store, const QString& key) { return store.text(key) == kTrue; }

// A missing or non-numeric text reads as 0, so a counter simply starts again.
int storedInt(const shell::PreferenceStore& store, const QString& key) {
  bool ok = false;
  const int value = store.text(key).value_or(QString()).toInt(&ok);
  return ok ? value : 0;
}

}  // namespace

QString hintRefusalName(HintRefusal refusal) {
  switch (refusal) {
    case HintRefusal::noPreferences:
      return QStringLiteral("no preferences");
    case HintRefusal::noFigureHost:
      return QStringLiteral("no figure host");
    case HintRefusal::panelOpen:
      return QStringLiteral("panel open");
    case HintRefusal::levelOff:
      return QStringLiteral("level off");
    case HintRefusal::kindNotAllowed:
      return QStringLiteral("kind not allowed");
    case HintRefusal::keyMuted:
      return QStringLiteral("key muted");
    case HintRefusal::hintCurrent:
      return QStringLiteral("hint current");
    case HintRefusal::gap:
      return QStringLiteral("gap");
  }
  // Reached only by a value outside the cases above. The switch has no default, which lets the
  // compiler warn when a refusal is added without a name.
  return {};
}

TolHintService::TolHintService(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), allowedKinds_(allKinds()) {
  // Clock and timer get working defaults here, so later code calls them untested. The other
  // callbacks may stay empty and are tested where they are used.
  if (!options_.now) options_.now = [] { return DateTime::now(); };
  if (!options_.startTimer) {
    options_.startTimer = [](int ms, QObject* context, std::function<void()> fire) {
      QTimer::singleShot(ms, context, std::move(fire));
    };
  }
}

TolHintService::~TolHintService() = default;

DateTime TolHintService::now() const { return options_.now(); }

shell::PreferenceStore* TolHintService::fetchStore() const {
  // Before loadSettings() has run, the store is asked for directly, so that a setting can be saved
  // even while hints are still refused.
  if (preferences_) return preferences_;
  return options_.preferenceStore ? options_.preferenceStore() : nullptr;
}

void TolHintService::storeBool(const QString& key, bool value) {
  if (shell::PreferenceStore* store = fetchStore()) store->setText(key, value ? kTrue : QStringLiteral("false"));
}

// The conditions that no way of showing a hint can skip. The first one that applies is reported.
std::optional<HintRefusal> TolHintService::hostRefusal() const {
  if (!preferences_) return HintRefusal::noPreferences;
  if (!figurePresent_) return HintRefusal::noFigureHost;
  if (utteranceOpen_) return HintRefusal::panelOpen;
  return std::nullopt;
}

std::optional<HintRefusal> TolHintService::refusalOf(const ui::TolHint& hint) const {
  if (const std::optional<HintRefusal> refusal = hostRefusal()) return refusal;
  if (level_ == ui::TolHintLevel::off) return HintRefusal::levelOff;
  if (!allowedKinds_.contains(hint.kind)) return HintRefusal::kindNotAllowed;
  if (isSuppressed(hint.key())) return HintRefusal::keyMuted;
  if (current_) return HintRefusal::hintCurrent;
  // The gap counts from the last hint that show() accepted; before the first one, or after
  // resetSession(), there is none to wait for. A time exactly equal to the gap is enough.
  if (lastShownAt_) {
    const qint64 gap = level_ == ui::TolHintLevel::rarely ? kRarelyGapSeconds : kGapSeconds;
    const qint64 passedUs = now().microsecondsSinceEpoch() - lastShownAt_->microsecondsSinceEpoch();
    if (passedUs < gap * 1'000'000) return HintRefusal::gap;
  }
  return std::nullopt;
}

bool TolHintService::show(const ui::TolHint& hint) {
  lastRefusal_ = refusalOf(hint);
  if (lastRefusal_) return false;
  // Only show() sets this time, so hints from showNow() and showRequested() neither wait for the
  // gap nor start one.
  lastShownAt_ = now();
  accept(hint);
  return true;
}

// Skips kind, mute, current hint and gap, but respects the level. A hint that is already current
// is replaced.
bool TolHintService::showNow(const ui::TolHint& hint) {
  lastRefusal_ = hostRefusal();
  if (!lastRefusal_ && level_ == ui::TolHintLevel::off) lastRefusal_ = HintRefusal::levelOff;
  if (lastRefusal_) return false;
  accept(hint);
  return true;
}

// Appears even at level off, since not even the level is tested; playHintSound() then stays
// silent.
bool TolHintService::showRequested(const ui::TolHint& hint) {
  lastRefusal_ = hostRefusal();
  if (lastRefusal_) return false;
  accept(hint);
  return true;
}

void TolHintService::accept(const ui::TolHint& hint) {
  current_ = hint;
  const quint64 serial = ++currentSerial_;
  // A hint with a display time of 0 stays until it is hidden or replaced.
  if (hint.displayMs > 0) {
    // A later hint has its own serial: a late timer of this one leaves it.
    options_.startTimer(hint.displayMs, this, [self = QPointer<TolHintService>(this), serial] {
      if (self && self->current_ && self->currentSerial_ == serial) self->hide();
    });
  }
  // current_ is set before the signal, so a listener that reads it already finds the new hint.
  Q_EMIT currentChanged();
  playHintSound();
}

void TolHintService::hide() {
  ++currentSerial_;  // cancels the running auto-hide
  if (!current_) return;
  current_.reset();
  Q_EMIT currentChanged();
}

void TolHintService::mute(const QString& key) {
  // The mute applies in memory in any case, and is written only once the settings have been
  // loaded.
  mutedKeys_.insert(key);
  if (preferences_) storeBool(QString::fromLatin1(kHintMutedPrefix) + key, true);
}

void TolHintService::muteCurrent() {
  if (!current_) return;
  // The key must be copied before hide(), which destroys the hint it is read from. dismiss() keeps
  // the same order.
  const QString key = current_->key();
  hide();
  mute(key);
}

void TolHintService::dismiss() {
  if (!current_) return;
  const QString key = current_->key();
  hide();
  const QString stored = QString::fromLatin1(kHintDismissedPrefix) + key;
  // The stored count takes precedence over the one in memory. A first dismissal gives 0 + 1 = 1
  // and the hint may return; the second gives 2 and mutes it for good.
  const int count = (preferences_ ? storedInt(*preferences_, stored) : dismissCounts_.value(key)) + 1;
  dismissCounts_.insert(key, count);
  if (preferences_) preferences_->setText(stored, QString::number(count));
  if (count > 1) mute(key);
}

QString TolHintService::currentScreenName() const {
  if (!screenNameSource_) return {};
  try {
    return screenNameSource_();
  } catch (...) {
    // A failing source counts as an unnamed screen, for which rageClickContext() leaves out the
    // screen part.
    return {};
  }
}

void TolHintService::loadSettings() {
  shell::PreferenceStore* store = options_.preferenceStore ? options_.preferenceStore() : nullptr;
  // Without a store, all present values stay as they are, and the load can be tried again later.
  if (!store) return;
  mutedKeys_.clear();
  dismissCounts_.clear();
  const QString muted = QString::fromLatin1(kHintMutedPrefix);
  for (const QString& key : store->keysWithPrefix(muted)) {
    // The prefix is cut off, so the set holds the same bare keys that mute() inserts.
    if (storedTrue(*store, key)) mutedKeys_.insert(key.mid(muted.size()));
  }
  const QString dismissed = QString::fromLatin1(kHintDismissedPrefix);
  for (const QString& key : store->keysWithPrefix(dismissed))
    dismissCounts_.insert(key.mid(dismissed.size()), storedInt(*store, key));
  const ui::TolHintLevel level = hintLevelFromName(store->text(QString::fromLatin1(kHintLevelKey)));
  // Sound is on unless something was stored: a missing text reads as "true", and any other text as
  // off.
  const bool sound = store->text(QString::fromLatin1(kHintSoundKey)).value_or(kTrue) == kTrue;
  const bool changedLevel = level != level_;
  const bool changedSound = sound != soundOn_;
  // Level, sound and store are all assigned before the first signal, so a listener sees a complete
  // state.
  level_ = level;
  soundOn_ = sound;
  preferences_ = store;
  if (changedLevel) Q_EMIT levelChanged();
  if (changedSound) Q_EMIT soundChanged();
}

void TolHintService::setLevel(ui::TolHintLevel level) {
  const bool changed = level != level_;
  level_ = level;
  // Turning hints off also removes the one on display, ahead of the signal about the level.
  if (level == ui::TolHintLevel::off) hide();
  if (shell::PreferenceStore* store = fetchStore()) store->setText(QString::fromLatin1(kHintLevelKey), storedName(level));
  if (changed) Q_EMIT levelChanged();
}

void TolHintService::setSound(bool on) {
  const bool changed = on != soundOn_;
  soundOn_ = on;
  storeBool(QString::fromLatin1(kHintSoundKey), on);
  if (changed) Q_EMIT soundChanged();
}

void TolHintService::watchSettings(QObject* context, std::function<void()> changed) {
  if (!context || !changed) return;
  // Both connections are bound to the context and end with it, so the callback may safely refer to
  // that object. It is not called for the present values.
  connect(this, &TolHintService::levelChanged, context, changed);
  connect(this, &TolHintService::soundChanged, context, changed);
}

QString TolHintService::addressed(const QString& informal, const QString& formal) const {
  return options_.isFormal && options_.isFormal() ? formal : informal;
}

void TolHintService::countWarning() {
  ++warningCount_;
  Q_EMIT warningCountChanged();
}

void TolHintService::playHintSound() {
  if (!soundOn_ || level_ == ui::TolHintLevel::off || !options_.playSound) return;
  // The hint is already current at this point, so a failing sound is logged and otherwise ignored.
  try {
    options_.playSound();
  } catch (const std::exception& e) {
    log(QStringLiteral("TolHintService: Ton nicht abgespielt: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    log(QStringLiteral("TolHintService: Ton nicht abgespielt: unbekannter Fehler"));
  }
}

// Forgets what belongs to the running session, while mutes, dismissal counts and settings remain.
// resetHints() does the reverse: it clears mutes and dismissals and leaves the current hint and
// the gap alone.
void TolHintService::resetSession() {
  hide();
  lastShownAt_.reset();
  lockedTaps_.clear();
  rageClicks_.clear();
  searches_.clear();
}

void TolHintService::resetHints() {
  if (shell::PreferenceStore* store = fetchStore()) {
    store->removeWithPrefix(QString::fromLatin1(kHintMutedPrefix));
    store->removeWithPrefix(QString::fromLatin1(kHintDismissedPrefix));
  }
  mutedKeys_.clear();
  dismissCounts_.clear();
}

// ---- what's new ----

bool TolHintService::checkWhatsNew(const QString& version, const std::optional<QString>& area) {
  if (!preferences_) return false;
  shell::PreferenceStore& store = *preferences_;
  const QString versionKey = QString::fromLatin1(kWhatsNewVersionKey);
  const QString sinceKey = QString::fromLatin1(kWhatsNewSinceKey);
  const QString areasKey = QString::fromLatin1(kWhatsNewAreasKey);
  const QString stored = store.text(versionKey).value_or(QString()).trimmed();
  // Opens the period in which news of this version may be shown and forgets the areas shown for
  // the previous one.
  auto startWindow = [&] {
    store.setText(versionKey, version);
    store.setText(sinceKey, now().toIso8601String());
    store.remove(areasKey);
  };
  if (stored.isEmpty()) {
    startWindow();  // the first run on this device only records the version
    return false;
  }
  // This comes before the area test, so the period begins with the first check under a new
  // version, even when no area is given.
  if (stored != version) startWindow();
  if (!area) return false;
  const std::optional<DateTime> since = DateTime::tryParse(store.text(sinceKey).value_or(QString()));
  // A missing or unreadable start counts as no open period.
  if (!since) return false;
  const qint64 passedUs = now().microsecondsSinceEpoch() - since->microsecondsSinceEpoch();
  if (passedUs > kWhatsNewWindowSeconds * 1'000'000) return false;
  QStringList shownAreas = store.textList(areasKey).value_or(QStringList());
  // Each area gets its hint once per version.
  if (shownAreas.contains(*area)) return false;
  const QList<shell::ReleaseNote>& table = shell::releaseNotes();
  const auto row = std::find_if(table.begin(), table.end(),
                                [&](const shell::ReleaseNote& note) { return note.version == version; });
  if (row == table.end()) return false;
  const QStringList keywords = whatsNewAreaKeywords().value(*area);
  QStringList items;
  for (const shell::ReleaseNoteArea& group : row->areas) {
    // Keywords are lower case and matched as parts of the title, so the title has to be lowered
    // first.
    const QString title = group.title.toLower();
    if (title.contains(QStringLiteral("patienten-app"))) continue;
    const bool matches =
        std::any_of(keywords.begin(), keywords.end(), [&](const QString& k) { return title.contains(k); });
    if (!matches) continue;
    // moreItems go in front, and whatsNewHint() takes the first entry as its headline, so a
    // group's moreItems supply it when there are some.
    items << group.moreItems << group.items;
  }
  if (items.isEmpty()) return false;
  if (!show(whatsNewHint(version, items, *area))) return false;
  // Noted only after show() accepted the hint; a refusal leaves the area open for a later visit.
  shownAreas << *area;
  store.setTextList(areasKey, shownAreas);
  return true;
}

ui::TolHint TolHintService::whatsNewHint(const QString& version, const QStringList& items, const QString& area) const {
  ui::TolHint hint;
  hint.kind = ui::TolHintKind::whatsNew;
  // The caller passes at least one item; value(0) would give an empty text for an empty list
  // rather than fail.
  hint.text = QStringLiteral("Neu hier: ") + items.value(0);
  QString opening = QString::fromUtf8("Neu in „") + area + QStringLiteral("\" (Version ") + version +
                    QStringLiteral("):\n");
  for (const QString& item : items) opening += QString::fromUtf8("• ") + item + QLatin1Char('\n');
  opening += QLatin1Char('\n') + addressed(QStringLiteral("Frag mich, wie etwas davon funktioniert."),
                                           QStringLiteral("Fragen Sie mich, wie etwas davon funktioniert."));
  ui::TolHintFollowUp followUp;
  followUp.openingMessage = opening;
  followUp.context =
      QString::fromUtf8("Der Nutzer möchte wissen, was in Version ") + version + QString::fromUtf8(" neu ist.");
  hint.followUp = followUp;
  return hint;
}

// ---- feature tips, waiting tasks, status backlog ----

void TolHintService::recordFeatureUse(const QString& feature, int count) {
  if (!preferences_ || count < 1) return;
  const QString countKey = QString::fromLatin1(kFeatureCountPrefix) + feature;
  // For a tip with threshold 5, a stored 4 plus 1 gives 5 and the tip is due. It stays due at
  // higher totals, so a tip refused now is tried again at the next use.
  const int total = storedInt(*preferences_, countKey) + count;
  preferences_->setText(countKey, QString::number(total));
  for (const FeatureTip& tip : featureTips()) {
    if (tip.feature != feature || tip.threshold > total) continue;
    // Whoever has already used the advertised function needs no tip about it.
    if (storedTrue(*preferences_, QString::fromLatin1(kFeatureUsedPrefix) + tip.usedKey)) continue;
    ui::TolHint hint;
    hint.kind = ui::TolHintKind::featureTip;
    hint.text = tip.title;
    hint.id = tip.id;
    ui::TolHintFollowUp followUp;
    followUp.openingMessage = tip.body;
    hint.followUp = followUp;
    // Muting after a successful show makes the tip appear once. The return below limits a call to
    // one attempt, shown or not.
    if (show(hint)) mute(tip.id);
    return;
  }
}

void TolHintService::markFeatureUsed(const QString& usedKey) {
  storeBool(QString::fromLatin1(kFeatureUsedPrefix) + usedKey, true);
}

bool TolHintService::offerWaitingTasks(const QList<WaitingTask>& tasks) {
  if (!preferences_) return false;
  const QList<WaitingTask> sorted = sortedWaitingTasks(tasks);
  if (sorted.isEmpty()) return false;
  const QString today = isoDayText(now());
  const QString dayKey = QString::fromLatin1(kWaitingTasksDayKey);
  // One hint a day: the stored text equals today's only if a waiting-task hint was accepted today.
  if (preferences_->text(dayKey) == today) return false;
  ui::TolHint hint;
  hint.kind = ui::TolHintKind::waitingTasks;
  hint.text = waitingTasksText(sorted);
  // The button leads to the task with the highest count, which is first after sorting, and its
  // label names the same task.
  hint.action = sorted.first().open;
  hint.actionLabel = QStringLiteral("Zu ") + sorted.first().label;
  if (!show(hint)) return false;
  preferences_->setText(dayKey, today);
  return true;
}

bool TolHintService::statusBacklogDue() const {
  if (!preferences_) return false;
  const DateTime today = now();
  // Only Mondays qualify, when the week to be judged has just ended.
  if (today.toLocal().weekday() != 1) return false;
  if (isSuppressed(QStringLiteral("tip_auto_complete"))) return false;
  // The week is identified by its Monday, for example "2025-03-10", so a text stored for an
  // earlier week no longer matches.
  return preferences_->text(QString::fromLatin1(kStatusBacklogWeekKey)) != isoDayText(mondayOfWeek(today));
}

bool TolHintService::offerStatusBacklog(std::function<void()> open, const StatusBacklogCounts& counts) {
  if (!preferences_ || !statusBacklogDue()) return false;
  const QString week = isoDayText(mondayOfWeek(now()));
  const QString weekKey = QString::fromLatin1(kStatusBacklogWeekKey);
  // Too small a backlog settles the matter for this week. A refused hint, by contrast, writes
  // nothing and may be offered again on the same Monday.
  if (!statusBacklogOffered(counts)) {
    preferences_->setText(weekKey, week);  // the week counts as checked
    return false;
  }
  ui::TolHint hint;
  hint.kind = ui::TolHintKind::featureTip;
  hint.id = QStringLiteral("tip_auto_complete");
  hint.text = statusBacklogText(counts);
  hint.action = std::move(open);
  hint.actionLabel = QStringLiteral("Zur Einstellung");
  if (!show(hint)) return false;
  preferences_->setText(weekKey, week);
  return true;
}

// ---- the overlay's own tips ----

ui::TolHint dragTipHint() {
  ui::TolHint hint;
  hint.kind = ui::TolHintKind::featureTip;
  hint.text = QString::fromUtf8(
      "Neu: Tol lässt sich ziehen. Über einem Knopf, einer Kachel oder im Kalender loslassen — dann erklärt er, was "
      "dort ist.");
  hint.id = QString::fromLatin1(kDragTipId);
  ui::TolHintFollowUp followUp;
  followUp.openingMessage = QString::fromUtf8(
      "Tol lässt sich mit der Maus (oder dem Finger) ziehen. Über einem Knopf, einer Kachel, einem Feld oder im "
      "Kalender losgelassen, erklärt er ohne KI, was dort ist, und rahmt es ein. „Mehr dazu“ fragt die Hilfe. "
      "„Zurück“ im Chat schickt ihn an seinen Platz.");
  hint.followUp = followUp;
  hint.displayMs = 20000;
  return hint;
}

bool TolHintService::offerDragTip() {
  const QString id = QString::fromLatin1(kDragTipId);
  // Asked first so that a muted tip ends here, before the hint is built and before lastRefusal_
  // changes.
  if (isSuppressed(id)) return false;
  if (!show(dragTipHint())) return false;
  mute(id);
  return true;
}

bool TolHintService::offerRageClickHelp(const QPointF& windowPosition) {
  // Needs a call for every pointer-down, since this is where clicks are recorded. The fourth click
  // empties the record whether or not the hint is then accepted, so after a refusal four new
  // clicks are needed.
  if (!RageClickDetector::registerClick(rageClicks_, now().microsecondsSinceEpoch(), windowPosition)) return false;
  ui::TolHint hint;
  hint.kind = ui::TolHintKind::rageClick;
  hint.text = QStringLiteral("Klappt etwas nicht?");
  ui::TolHintFollowUp followUp;
  followUp.openingMessage = addressed(
      QString::fromUtf8("Klappt etwas nicht? Beschreib mir kurz, was du vorhattest — oder melde den Fehler direkt, "
                        "dann geht ein Screenshot mit."),
      QString::fromUtf8("Klappt etwas nicht? Beschreiben Sie mir kurz, was Sie vorhatten — oder melden Sie den "
                        "Fehler direkt, dann geht ein Screenshot mit."));
  // The screen is read when the series completes, so the context names the place of the clicks
  // even if the user moves on before opening the chat.
  followUp.context = rageClickContext(currentScreenName());
  followUp.offersErrorReport = true;
  hint.followUp = followUp;
  hint.displayMs = 120000;
  return show(hint);
}

}  // namespace tolvane::help
