/*
 * Decides what the lock shows, from the access session's changes and the PIN entries, and reports
 * each step by `changed`. onAccessChanged() runs the layer's animation and keeps shown_,
 * overlayShown_ and coverOnly_ in step; overlayShown_ outlasts the lock until the opening has
 * ended. A select call opens a request, whose verify function asks the access session; an accepted
 * PIN can therefore come back through onAccessChanged() while submitPin() is still running. Failed
 * tries are kept per attempt key in attempts_ and written to the store if there is one.
 */
#include "access/lock/LockGateViewModel.h"

#include "access/AccessSessionService.h"
#include "access/lock/LockRules.h"
#include "access/profile/ProfileRules.h"
#include "appointments/TherapistSchedule.h"
#include "core/Log.h"

#include <QApplication>
#include <QTimer>

namespace tolvane::access {

namespace {

const QString kAccountKey = QStringLiteral("authenticated_user");

// Locked while the stored session's profile row has not answered: nobody is
// known yet who could be offered a choice, so only a plain cover is shown.
bool awaitingProfile(const ActiveAccess& a) { return a.locked && !a.profile && a.profilePending; }

// The text for a missing PIN depends on who was chosen, so the request brings it along. Success
// gives an empty string.
QString errorTextOf(PinVerificationResult result, const QString& missingPinText) {
  switch (result) {
    case PinVerificationResult::missingPin: return missingPinText;
    case PinVerificationResult::invalidPin: return QStringLiteral("PIN ist nicht korrekt.");
    case PinVerificationResult::unavailable: return QStringLiteral("PIN konnte nicht geprüft werden.");
    case PinVerificationResult::forbidden: return QStringLiteral("Dafür fehlt die Berechtigung.");
    case PinVerificationResult::success: break;
  }
  return {};
}

bool canTakeFocus(const QWidget* w) {
  return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

}  // namespace

LockGateViewModel::LockGateViewModel(AccessSessionService& access, LockAttemptStore* store, LockGateHooks hooks,
                             QObject* parent)
    : QObject(parent), access_(access), store_(store), hooks_(std::move(hooks)) {
  shown_ = access_.current();
  overlayShown_ = shown_.locked;
  // After a start in the locked state this stays empty, and the first unlock does not count as a
  // change of person.
  if (!shown_.locked) lastUnlocked_ = accessIdentityKey(shown_);
  if (store_) {
    LockAttemptInfos loaded;
    try {
      loaded = store_->load();
    } catch (const std::exception& e) {
      log(QStringLiteral("⚠️ Fehlversuche des Sperrbildschirms nicht lesbar: ") + QString::fromUtf8(e.what()));
    }
    // Entries recorded meanwhile win.
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
      if (!attempts_.contains(it.key())) attempts_.insert(it.key(), it.value());
  }
  resetSub_ = LockAttemptStore::resetCounter().changes().listen([this](const int&) { onReset(); },
                                                                 [](std::exception_ptr) {});
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setDuration(kLockMs);
  // A start in the locked state shows the layer complete at once, without playing it in.
  animation_.setCurrentTime(shown_.locked ? kLockMs : 0);
  connect(&animation_, &QVariantAnimation::finished, this, [this] {
    // The end of the locking run needs nothing, and neither does an unlock overtaken by a new
    // lock.
    if (animation_.direction() != QAbstractAnimation::Backward || shown_.locked) return;
    overlayShown_ = false;
    // Sent before the focus is set: the gate hides the layer in answer to it.
    Q_EMIT changed();
    // The focus goes back once the layer is gone.
    QPointer<QWidget> focus = std::exchange(savedFocus_, nullptr);
    if (canTakeFocus(focus)) focus->setFocus(Qt::OtherFocusReason);
  });
  // Decided here once; updateCover() and the timer below can only end it.
  coverOnly_ = awaitingProfile(shown_);
  if (coverOnly_) {
    coverTimer_.setSingleShot(true);
    connect(&coverTimer_, &QTimer::timeout, this, [this] {
      // The profile may have arrived before the timeout.
      if (!coverOnly_) return;
      coverOnly_ = false;
      Q_EMIT changed();
    });
    coverTimer_.start(kCoverAtMostMs);
  }
  accessSub_ = access_.changes().listen([this](const ActiveAccess& a) { onAccessChanged(a); }, [](std::exception_ptr) {});
}

void LockGateViewModel::updateCover() {
  // It only ever ends: once the lock screen or the application was shown, the cover does not come back.
  if (!coverOnly_) return;
  coverOnly_ = awaitingProfile(shown_);
  if (!coverOnly_) coverTimer_.stop();
}

LockGateViewModel::~LockGateViewModel() = default;

DateTime LockGateViewModel::now() const { return hooks_.now ? hooks_.now() : DateTime::now(); }

// The works passed in here use `this`. The timer has this model as its context, so they are
// dropped if it is destroyed first.
void LockGateViewModel::runAfterFrame(std::function<void()> work) {
  if (hooks_.afterFrame) {
    hooks_.afterFrame(std::move(work));
    return;
  }
  QPointer<LockGateViewModel> self(this);
  QTimer::singleShot(0, this, [self, work = std::move(work)] {
    if (self) work();
  });
}

// Tells three cases apart: unlocked just now, locked just now, and a change within the same lock
// state, such as a profile arriving, which leaves the animation alone.
void LockGateViewModel::onAccessChanged(const ActiveAccess& next) {
  const ActiveAccess old = shown_;
  const bool wasLocked = old.locked;
  const bool justUnlocked = wasLocked && !next.locked;
  const std::optional<QString> key = accessIdentityKey(next);
  // Has to be worked out before the next line overwrites lastUnlocked_. If A unlocked last and B
  // unlocks now, it is true; with nobody noted it is false.
  const bool otherPerson = justUnlocked && lastUnlocked_ && key != lastUnlocked_;
  if (!next.locked && key) lastUnlocked_ = key;
  // Read before updateCover() below, which ends the cover as soon as the access is unlocked.
  const bool wasCover = coverOnly_;

  // Set when the layer went without its opening: the focus goes back at
  // once, as at the end of the opening.
  bool goneAtOnce = false;
  if (justUnlocked) {
    shown_ = next;
    // The unlock need not come from submitPin(), so the request is dropped here as well.
    request_.reset();
    pendingEarlyFailure_.reset();
    animation_.stop();
    animation_.setDirection(QAbstractAnimation::Backward);
    animation_.setDuration(kUnlockMs);
    // When the layer only covered an account not known yet (a stored
    // session's start, until the profile row is read) and the row came
    // without a PIN, nobody unlocked anything: it goes at once. Its opening
    // would repaint the whole window for most of a second while the first
    // calendar view is being shown. An unlock by a person's PIN still opens.
    // The plain cover has nothing to open either.
    goneAtOnce = (!old.profile && next.profile) || wasCover;
    if (goneAtOnce) {
      // A stopped animation set by hand sends no `finished`, so what that handler does is done in
      // this function: the overlay flag here, the focus after `changed`.
      animation_.setCurrentTime(0);
      overlayShown_ = false;
    } else {
      // The end of the time range is value 1, from which the backward run goes down to 0. An
      // unlock in the middle of the locking run therefore starts from the fully shown layer.
      animation_.setCurrentTime(kUnlockMs);
      animation_.start();
    }
  } else if (!wasLocked && next.locked) {
    // Read before the menus close and before `changed`, since the gate moves the focus into the
    // layer on that signal.
    QWidget* focus = hooks_.focusWidget ? hooks_.focusWidget() : QApplication::focusWidget();
    savedFocus_ = focus;
    // Closed before `changed`, on which the gate takes its picture of the application.
    if (hooks_.closeOpenMenus) hooks_.closeOpenMenus();
    shown_ = next;
    overlayShown_ = true;
    animation_.stop();
    animation_.setDirection(QAbstractAnimation::Forward);
    animation_.setDuration(kLockMs);
    animation_.setCurrentTime(0);
    animation_.start();
  } else {
    shown_ = next;
    if (!next.locked) {
      request_.reset();
      pendingEarlyFailure_.reset();
    }
  }
  // Settled before the signal, so the gate sees the new access and the end of the cover in one
  // run.
  updateCover();
  Q_EMIT changed();
  if (goneAtOnce) {
    QPointer<QWidget> focus = std::exchange(savedFocus_, nullptr);
    if (canTakeFocus(focus)) focus->setFocus(Qt::OtherFocusReason);
  }

  // The opening is still running here, and its end would give the focus back to a widget on a page
  // that is about to be popped.
  if (justUnlocked && (otherPerson || roleOfAccess(next) == UserRole::therapist)) savedFocus_.clear();
  if (justUnlocked && roleOfAccess(next) == UserRole::therapist && next.therapistId) {
    const qint64 therapistId = *next.therapistId;
    runAfterFrame([this, therapistId] {
      auto opening = openCurrentAppointment(therapistId);
      Q_UNUSED(opening);  // runs on by itself
    });
    // openCurrentAppointment() pops to the first page itself, so the pop below is not needed. A
    // therapist without an id does not get here and is treated like anyone else.
    return;
  }
  if (otherPerson) {
    // The next person must not see the previous person's open pages.
    runAfterFrame([this] {
      if (hooks_.popToFirstPage) hooks_.popToFirstPage();
    });
  }
}

// Returns to the first page in any case and then opens the therapist's current appointment, if
// there is one. A failed load leaves the first page.
QCoro::Task<void> LockGateViewModel::openCurrentAppointment(qint64 therapistId) {
  if (hooks_.popToFirstPage) hooks_.popToFirstPage();
  if (!hooks_.appointments) co_return;
  QPointer<LockGateViewModel> self(this);
  QList<Appointment> list;
  std::exception_ptr failure;
  try {
    QCoro::Task<QList<Appointment>> loading = hooks_.appointments();
    list = co_await std::move(loading);
  } catch (...) {
    failure = std::current_exception();
  }
  // The model may have been destroyed during the wait, so no member is touched before this test.
  if (!self || failure) co_return;
  // The time is read after loading, so the choice fits the moment the page opens.
  const auto found = currentAppointmentOfTherapist(list, therapistId, now());
  if (found && hooks_.openAppointment) hooks_.openAppointment(*found);
}

void LockGateViewModel::openRequest(PinEntryRequest request) {
  // During a cooldown the choice has no effect and no panel opens.
  if (attempts_.contains(request.attemptKey) && attempts_.value(request.attemptKey).isCoolingDown(now())) return;
  // A PIN of 6 digits gets an early check after 4; one of 4 digits gets none, as its full entry
  // comes at that very point.
  request.shortLength = request.length >= 5 ? std::optional<int>(4) : std::nullopt;
  request.hint = lockPinHint(request.length);
  pendingEarlyFailure_.reset();
  request_ = std::move(request);
  Q_EMIT changed();
}

void LockGateViewModel::selectAccount() {
  if (!shown_.profile) return;
  const UserProfile profile = *shown_.profile;
  PinEntryRequest r;
  r.attemptKey = kAccountKey;
  r.title = QStringLiteral("PIN von ") + profile.email;
  r.missingPinText =
      QStringLiteral("Für diesen Benutzer wurde noch kein PIN generiert. Bitte zuerst im Profil einen PIN anlegen.");
  r.verify = [this](const QString& pin) { return access_.unlockAsAccount(pin); };
  r.length = unlockPinLength(profile);
  openRequest(std::move(r));
}

void LockGateViewModel::selectLocalUser(const UserProfile& user) {
  PinEntryRequest r;
  r.attemptKey = localUserAttemptKey(user.id);
  r.title = QStringLiteral("PIN von ") + userDisplayName(user);
  r.missingPinText =
      QStringLiteral("Für diesen Benutzer wurde noch kein PIN generiert. Bitte im Praxis-Bereich einen PIN vergeben.");
  // Holds its own copy of the user, because the list it was chosen from may change while the entry
  // is open.
  r.verify = [this, user](const QString& pin) { return access_.unlockAsLocalUser(user, pin); };
  r.length = unlockPinLength(user);
  openRequest(std::move(r));
}

void LockGateViewModel::selectTherapist(const Therapist& therapist) {
  PinEntryRequest r;
  r.attemptKey = therapistAttemptKey(therapist.id.value_or(0));
  r.title = QStringLiteral("PIN von ") + fullName(therapist);
  r.missingPinText = QStringLiteral("Für diesen Therapeuten wurde noch kein PIN generiert.");
  r.verify = [this, therapist](const QString& pin) { return access_.unlockAsTherapist(therapist, pin); };
  r.length = kTherapistPinLength;
  if (hooks_.therapistColor) {
    // Reduces the stored number to 0 … 9, so 12 uses colour 2. The accent is its dark variant, the
    // second accent the light one.
    r.accent = hooks_.therapistColor(therapist.color % 10, true);
    r.secondaryAccent = hooks_.therapistColor(therapist.color % 10, false);
  }
  openRequest(std::move(r));
}

void LockGateViewModel::submitPin(const QString& pin) {
  if (!request_) return;
  // A copy, because verify() can unlock the session, and onAccessChanged() then resets request_
  // during the call.
  const PinEntryRequest request = *request_;
  // The full entry is checked (and counted) once, whatever its prefix gave.
  pendingEarlyFailure_.reset();
  const PinVerificationResult result = request.verify(pin);
  if (result == PinVerificationResult::success) {
    if (hooks_.trackUnlocked) hooks_.trackUnlocked(unlockedEventRole(access_.current()));
    clearAttempts(request.attemptKey);
    request_.reset();
    Q_EMIT changed();
    return;
  }
  // Only a wrong PIN counts as a failed try; a missing PIN, an unavailable check or a lacking
  // permission just show their text.
  if (result == PinVerificationResult::invalidPin) recordFailure(request.attemptKey);
  if (request_) request_->error = errorTextOf(result, request.missingPinText);
  Q_EMIT changed();
}

// Tries the first digits of a longer PIN. A miss stays silent, because the user may simply not
// have finished typing.
bool LockGateViewModel::submitShortPin(const QString& pin) {
  if (!request_) return false;
  const PinEntryRequest request = *request_;
  const PinVerificationResult result = request.verify(pin);
  if (result != PinVerificationResult::success) {
    // Not shown and not counted yet: it counts once if the entry stops here.
    if (result == PinVerificationResult::invalidPin) pendingEarlyFailure_ = request.attemptKey;
    return false;
  }
  pendingEarlyFailure_.reset();
  clearAttempts(request.attemptKey);
  request_.reset();
  Q_EMIT changed();
  return true;
}

void LockGateViewModel::entryChanged(const QString& entry) {
  // With an early check at 4 digits, a wrong 1234 followed by deleting one leaves 3, and the try
  // is counted now. Typing on to the full length leaves it to submitPin(), which counts the whole
  // entry once.
  if (!pendingEarlyFailure_ || !request_ || !request_->shortLength) return;
  if (entry.size() >= *request_->shortLength) return;
  recordFailure(*std::exchange(pendingEarlyFailure_, std::nullopt));
  Q_EMIT changed();
}

void LockGateViewModel::closePinEntry() {
  // Closing the panel also ends an entry at its short length, so a miss noted there is counted.
  if (pendingEarlyFailure_) recordFailure(*std::exchange(pendingEarlyFailure_, std::nullopt));
  request_.reset();
  Q_EMIT changed();
}

void LockGateViewModel::recordFailure(const QString& key) {
  // An empty previous entry marks the first failure; nextLockAttemptInfo() works out the new
  // record from it and the time.
  const std::optional<LockAttemptInfo> previous =
      attempts_.contains(key) ? std::optional<LockAttemptInfo>(attempts_.value(key)) : std::nullopt;
  attempts_.insert(key, nextLockAttemptInfo(previous, now()));
  saveAttempts();
}

void LockGateViewModel::clearAttempts(const QString& key) {
  // Without an entry nothing changed, so nothing is written.
  if (!attempts_.remove(key)) return;
  saveAttempts();
}

void LockGateViewModel::saveAttempts() {
  if (!store_) return;
  try {
    // If saving fails, the records in memory go on applying for this run.
    store_->save(LockAttemptInfos(attempts_));
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Fehlversuche des Sperrbildschirms nicht ablegbar: ") + QString::fromUtf8(e.what()));
  }
}

// Runs when the store's reset counter changes. It forgets the last person too, so the next unlock
// pops no pages as a change of person.
void LockGateViewModel::onReset() {
  lastUnlocked_.reset();
  savedFocus_.clear();
  attempts_.clear();
  Q_EMIT changed();
}

}  // namespace tolvane::access
