#include "access/lock/LockGateViewModel.h"

#include "access/AccessSessionService.h"
#include "access/lock/LockRules.h"
#include "access/profile/ProfileRules.h"
#include "appointments/TherapistSchedule.h"
#include "core/Log.h"
#include "ui/feedback/Toast.h"

#include <QApplication>
#include <QTimer>

namespace tolvane::access {

namespace {

const QString kAccountKey = QStringLiteral("authenticated_user");

// Locked while the stored session's profile row has not answered: nobody is
// known yet who could be offered a choice, so only a plain cover is shown.
bool awaitingProfile(const ActiveAccess& a) { return a.locked && !a.profile && a.profilePending; }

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


// The state the gate starts with: the session's access now, the layer up
// when it is locked, the attempts kept across starts.
LockGateState initialLockGateState(const ActiveAccess& current, LockAttemptStore* store) {
  LockGateState s;
  s.shown = std::make_shared<const ActiveAccess>(current);
  s.overlayShown = current.locked;
  if (!current.locked) s.lastUnlocked = accessIdentityKey(current);
  s.coverOnly = awaitingProfile(current);
  if (store) {
    try {
      s.attempts = store->load();
    } catch (const std::exception& e) {
      log(QStringLiteral("⚠️ Fehlversuche des Sperrbildschirms nicht lesbar: ") + QString::fromUtf8(e.what()));
    }
  }
  return s;
}

}  // namespace

// The gate tells nothing through toasts (the PIN entry shows its errors):
// the base's toast service is the stateless one of the kit.
LockGateViewModel::LockGateViewModel(AccessSessionService& access, LockAttemptStore* store, LockGateHooks hooks,
                                     QObject* parent)
    : BaseViewModel(initialLockGateState(access.current(), store), std::make_shared<ui::AppToastService>()),
      access_(access),
      store_(store),
      hooks_(std::move(hooks)) {
  setParent(parent);
  listen<int>(LockAttemptStore::resetCounter().changes(), [this](const int&) { onReset(); }, [](std::exception_ptr) {});
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setDuration(kLockMs);
  animation_.setCurrentTime(shownAccess().locked ? kLockMs : 0);
  connect(&animation_, &QVariantAnimation::finished, this, [this] {
    if (animation_.direction() != QAbstractAnimation::Backward || shownAccess().locked) return;
    update([](LockGateState& s) { s.overlayShown = false; });
    // The focus goes back once the layer is gone.
    QPointer<QWidget> focus = std::exchange(savedFocus_, nullptr);
    if (canTakeFocus(focus)) focus->setFocus(Qt::OtherFocusReason);
  });
  coverTimer_ = ownTimer(new QTimer);
  coverTimer_->setSingleShot(true);
  connect(coverTimer_, &QTimer::timeout, this, [this] { update([](LockGateState& s) { s.coverOnly = false; }); });
  if (state().coverOnly) coverTimer_->start(kCoverAtMostMs);
  listen<ActiveAccess>(access_.changes(), [this](const ActiveAccess& a) { onAccessChanged(a); },
                       [](std::exception_ptr) {});
}

void LockGateViewModel::update(const std::function<void(LockGateState&)>& change) {
  LockGateState next = state();
  change(next);
  emit(std::move(next));
}

void LockGateViewModel::updateCover(LockGateState& s) {
  // It only ever ends: once the lock screen or the application was shown, the cover does not come back.
  if (!s.coverOnly) return;
  s.coverOnly = awaitingProfile(*s.shown);
  if (!s.coverOnly) coverTimer_->stop();
}

LockGateViewModel::~LockGateViewModel() {
  // The subscriptions end before the members they call into.
  dispose();
}

DateTime LockGateViewModel::now() const { return hooks_.now ? hooks_.now() : DateTime::now(); }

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

void LockGateViewModel::onAccessChanged(const ActiveAccess& next) {
  LockGateState s = state();
  const ActiveAccess old = *s.shown;
  const bool wasLocked = old.locked;
  const bool justUnlocked = wasLocked && !next.locked;
  const std::optional<QString> key = accessIdentityKey(next);
  const bool otherPerson = justUnlocked && s.lastUnlocked && key != s.lastUnlocked;
  if (!next.locked && key) s.lastUnlocked = key;
  const bool wasCover = s.coverOnly;
  s.shown = std::make_shared<const ActiveAccess>(next);

  // Set when the layer went without its opening: the focus goes back at
  // once, as at the end of the opening.
  bool goneAtOnce = false;
  if (justUnlocked) {
    s.pinRequest.reset();
    verify_ = {};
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
      animation_.setCurrentTime(0);
      s.overlayShown = false;
    } else {
      animation_.setCurrentTime(kUnlockMs);
      animation_.start();
    }
  } else if (!wasLocked && next.locked) {
    QWidget* focus = hooks_.focusWidget ? hooks_.focusWidget() : QApplication::focusWidget();
    savedFocus_ = focus;
    if (hooks_.closeOpenMenus) hooks_.closeOpenMenus();
    s.overlayShown = true;
    animation_.stop();
    animation_.setDirection(QAbstractAnimation::Forward);
    animation_.setDuration(kLockMs);
    animation_.setCurrentTime(0);
    animation_.start();
  } else if (!next.locked) {
    s.pinRequest.reset();
    verify_ = {};
    pendingEarlyFailure_.reset();
  }
  updateCover(s);
  emit(std::move(s));
  if (goneAtOnce) {
    QPointer<QWidget> focus = std::exchange(savedFocus_, nullptr);
    if (canTakeFocus(focus)) focus->setFocus(Qt::OtherFocusReason);
  }

  if (justUnlocked && (otherPerson || roleOfAccess(next) == UserRole::therapist)) savedFocus_.clear();
  if (justUnlocked && roleOfAccess(next) == UserRole::therapist && next.therapistId) {
    const qint64 therapistId = *next.therapistId;
    runAfterFrame([this, therapistId] {
      auto opening = openCurrentAppointment(therapistId);
      Q_UNUSED(opening);  // runs on by itself
    });
    return;
  }
  if (otherPerson) {
    // The next person must not see the previous person's open pages.
    runAfterFrame([this] {
      if (hooks_.popToFirstPage) hooks_.popToFirstPage();
    });
  }
}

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
  if (!self || failure) co_return;
  const auto found = currentAppointmentOfTherapist(list, therapistId, now());
  if (found && hooks_.openAppointment) hooks_.openAppointment(*found);
}

void LockGateViewModel::openRequest(PinEntryRequest request, PinCheck verify) {
  const LockAttemptInfos& attempts = state().attempts;
  if (attempts.contains(request.attemptKey) && attempts.value(request.attemptKey).isCoolingDown(now())) return;
  request.shortLength = request.length >= 5 ? std::optional<int>(4) : std::nullopt;
  request.hint = lockPinHint(request.length);
  pendingEarlyFailure_.reset();
  verify_ = std::move(verify);
  update([&request](LockGateState& s) { s.pinRequest = std::move(request); });
}

void LockGateViewModel::selectAccount() {
  if (!shownAccess().profile) return;
  const UserProfile profile = *shownAccess().profile;
  PinEntryRequest r;
  r.attemptKey = kAccountKey;
  r.title = QStringLiteral("PIN von ") + profile.email;
  r.missingPinText =
      QStringLiteral("Für diesen Benutzer wurde noch kein PIN generiert. Bitte zuerst im Profil einen PIN anlegen.");
  r.length = unlockPinLength(profile);
  openRequest(std::move(r), [this](const QString& pin) { return access_.unlockAsAccount(pin); });
}

void LockGateViewModel::selectLocalUser(const UserProfile& user) {
  PinEntryRequest r;
  r.attemptKey = localUserAttemptKey(user.id);
  r.title = QStringLiteral("PIN von ") + userDisplayName(user);
  r.missingPinText =
      QStringLiteral("Für diesen Benutzer wurde noch kein PIN generiert. Bitte im Praxis-Bereich einen PIN vergeben.");
  r.length = unlockPinLength(user);
  openRequest(std::move(r), [this, user](const QString& pin) { return access_.unlockAsLocalUser(user, pin); });
}

void LockGateViewModel::selectTherapist(const Therapist& therapist) {
  PinEntryRequest r;
  r.attemptKey = therapistAttemptKey(therapist.id.value_or(0));
  r.title = QStringLiteral("PIN von ") + fullName(therapist);
  r.missingPinText = QStringLiteral("Für diesen Therapeuten wurde noch kein PIN generiert.");
  r.length = kTherapistPinLength;
  if (hooks_.therapistColor) {
    r.accent = hooks_.therapistColor(therapist.color % 10, true);
    r.secondaryAccent = hooks_.therapistColor(therapist.color % 10, false);
  }
  openRequest(std::move(r), [this, therapist](const QString& pin) { return access_.unlockAsTherapist(therapist, pin); });
}

void LockGateViewModel::submitPin(const QString& pin) {
  if (!state().pinRequest || !verify_) return;
  const PinEntryRequest request = *state().pinRequest;
  // The full entry is checked (and counted) once, whatever its prefix gave.
  pendingEarlyFailure_.reset();
  // The check may publish a new access (an unlock), which closes the request.
  const PinVerificationResult result = PinCheck(verify_)(pin);
  if (result == PinVerificationResult::success) {
    if (hooks_.trackUnlocked) hooks_.trackUnlocked(unlockedEventRole(access_.current()));
    closeRequest(request.attemptKey);
    return;
  }
  LockGateState s = state();
  if (result == PinVerificationResult::invalidPin) recordFailure(s.attempts, request.attemptKey, now());
  if (s.pinRequest) s.pinRequest->error = errorTextOf(result, request.missingPinText);
  publishWithAttempts(std::move(s));
}

bool LockGateViewModel::submitShortPin(const QString& pin) {
  if (!state().pinRequest || !verify_) return false;
  const QString attemptKey = state().pinRequest->attemptKey;
  const PinVerificationResult result = PinCheck(verify_)(pin);
  if (result != PinVerificationResult::success) {
    // Not shown and not counted yet: it counts once if the entry stops here.
    if (result == PinVerificationResult::invalidPin) pendingEarlyFailure_ = attemptKey;
    return false;
  }
  pendingEarlyFailure_.reset();
  closeRequest(attemptKey);
  return true;
}

void LockGateViewModel::closeRequest(const QString& clearedKey) {
  LockGateState s = state();
  s.attempts.remove(clearedKey);
  s.pinRequest.reset();
  verify_ = {};
  publishWithAttempts(std::move(s));
}

void LockGateViewModel::entryChanged(const QString& entry) {
  const std::optional<PinEntryRequest>& request = state().pinRequest;
  if (!pendingEarlyFailure_ || !request || !request->shortLength) return;
  if (entry.size() >= *request->shortLength) return;
  LockGateState s = state();
  recordFailure(s.attempts, *std::exchange(pendingEarlyFailure_, std::nullopt), now());
  publishWithAttempts(std::move(s));
}

void LockGateViewModel::closePinEntry() {
  LockGateState s = state();
  if (pendingEarlyFailure_) recordFailure(s.attempts, *std::exchange(pendingEarlyFailure_, std::nullopt), now());
  s.pinRequest.reset();
  verify_ = {};
  publishWithAttempts(std::move(s));
}

void LockGateViewModel::recordFailure(LockAttemptInfos& attempts, const QString& key, const DateTime& now) {
  const std::optional<LockAttemptInfo> previous =
      attempts.contains(key) ? std::optional<LockAttemptInfo>(attempts.value(key)) : std::nullopt;
  attempts.insert(key, nextLockAttemptInfo(previous, now));
}

void LockGateViewModel::publishWithAttempts(LockGateState next) {
  const bool attemptsChanged = next.attempts != state().attempts;
  emit(std::move(next));
  if (attemptsChanged) saveAttempts(state().attempts);
}

void LockGateViewModel::saveAttempts(const LockAttemptInfos& attempts) {
  if (!store_) return;
  try {
    store_->save(LockAttemptInfos(attempts));
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Fehlversuche des Sperrbildschirms nicht ablegbar: ") + QString::fromUtf8(e.what()));
  }
}

void LockGateViewModel::onReset() {
  savedFocus_.clear();
  update([](LockGateState& s) {
    s.lastUnlocked.reset();
    s.attempts.clear();
  });
}

}  // namespace tolvane::access
