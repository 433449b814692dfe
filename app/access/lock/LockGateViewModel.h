#pragma once
// What the lock gate decides, without its widgets: the shown access, the
// lock layer's presence, the open PIN request and the failed attempts (one
// state record), and the reactions to each new access (focus saved and
// given back, menus closed, back to the first page for another person, a
// therapist's current appointment opened). The outside steps are hooks.
// UI thread only.

#include "access/ActiveAccess.h"
#include "access/LockAttemptStore.h"
#include "access/pin/UnlockPin.h"
#include "core/Stream.h"
#include "model/Appointment.h"
#include "model/RecordEquality.h"
#include "ui/BaseViewModel.h"

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

namespace tolvane::access {

class AccessSessionService;

// What the PIN entry shows; the check of an entry is kept beside the
// state (LockGateViewModel), a function has no value equality.
struct PinEntryRequest {
  QString attemptKey;
  QString title;
  QString hint;
  std::optional<QString> error;
  QString missingPinText;
  std::optional<QColor> accent;
  std::optional<QColor> secondaryAccent;
  int length = 4;
  std::optional<int> shortLength;
  auto fields() const {
    return std::tie(attemptKey, title, hint, error, missingPinText, accent, secondaryAccent, length, shortLength);
  }
  // By the record rules; no hash (colours have none, and nothing keys by it).
  bool operator==(const PinEntryRequest& other) const { return records::stateEqual(*this, other); }
};

// What the gate draws. The access is compared by identity: every access
// the session publishes is a new one.
struct LockGateState {
  std::shared_ptr<const ActiveAccess> shown = std::make_shared<const ActiveAccess>();
  bool overlayShown = false;
  bool coverOnly = false;
  std::optional<PinEntryRequest> pinRequest;
  LockAttemptInfos attempts;
  std::optional<QString> lastUnlocked;
  auto fields() const { return std::tie(shown, overlayShown, coverOnly, pinRequest, attempts, lastUnlocked); }
  bool operator==(const LockGateState& other) const { return records::stateEqual(*this, other); }
};

struct LockGateHooks {
  std::function<void()> popToFirstPage;
  std::function<void(const Appointment&)> openAppointment;
  // The first list of appointments (the read model's first value).
  std::function<QCoro::Task<QList<Appointment>>()> appointments;
  std::function<QWidget*()> focusWidget;   // unset: QApplication::focusWidget()
  std::function<void()> closeOpenMenus;    // menus and popovers at locking
  std::function<void(std::function<void()>)> afterFrame;  // unset: a queued call
  std::function<void(const QString& role)> trackUnlocked;
  std::function<DateTime()> now;
  std::function<QColor(qint64 colorIndex, bool dark)> therapistColor;
};

class LockGateViewModel : public ui::BaseViewModel<LockGateState> {
  Q_OBJECT
 public:
  static constexpr int kLockMs = 420;
  static constexpr int kUnlockMs = 820;
  // The longest the plain cover stays while the profile row is not
  // answered: after it the lock screen comes (its people and the logout),
  // so that a read that never answers does not leave the device without a way out.
  static constexpr int kCoverAtMostMs = 3000;

  // `store` may be null (no records kept across starts).
  LockGateViewModel(AccessSessionService& access, LockAttemptStore* store, LockGateHooks hooks, QObject* parent = nullptr);
  ~LockGateViewModel() override;

  const ActiveAccess& shownAccess() const { return *state().shown; }
  bool overlayShown() const { return state().overlayShown; }
  // Locked at a stored session's start while the account is not known yet:
  // the layer is a plain cover then, without the lock screen's choice of
  // people (there is nobody to choose yet, and it mostly goes at once).
  bool coverOnly() const { return state().overlayShown && state().coverOnly; }
  const std::optional<PinEntryRequest>& pinRequest() const { return state().pinRequest; }
  const LockAttemptInfos& attempts() const { return state().attempts; }
  QVariantAnimation* animation() { return &animation_; }
  std::optional<QString> lastUnlockedPerson() const { return state().lastUnlocked; }

  void selectAccount();
  void selectLocalUser(const UserProfile& user);
  void selectTherapist(const Therapist& therapist);
  void submitPin(const QString& pin);
  bool submitShortPin(const QString& pin);
  // Every change of the entry: an abandoned prefix that failed the early check counts once.
  void entryChanged(const QString& entry);
  void closePinEntry();
  void onAccessChanged(const ActiveAccess& next);

 private:
  using PinCheck = std::function<PinVerificationResult(const QString&)>;
  // Applies `change` to a copy of the state and publishes it; the gate is
  // told only when the copy differs.
  void update(const std::function<void(LockGateState&)>& change);
  void openRequest(PinEntryRequest request, PinCheck verify);
  // Ends the open request; a success clears the key's failed attempts.
  void closeRequest(const QString& clearedKey);
  static void recordFailure(LockAttemptInfos& attempts, const QString& key, const DateTime& now);
  // Publishes `next`, and keeps its attempts when they changed.
  void publishWithAttempts(LockGateState next);
  void saveAttempts(const LockAttemptInfos& attempts);
  void onReset();
  void updateCover(LockGateState& s);
  void runAfterFrame(std::function<void()> work);
  QCoro::Task<void> openCurrentAppointment(qint64 therapistId);
  DateTime now() const;

  AccessSessionService& access_;
  LockAttemptStore* store_;
  LockGateHooks hooks_;
  // Beside the state, as nothing draws them: the open request's check, the
  // focus to give back, the key whose early check failed while the entry
  // goes on, the layer's animation and the cover's deadline.
  PinCheck verify_;
  QPointer<QWidget> savedFocus_;
  std::optional<QString> pendingEarlyFailure_;
  QVariantAnimation animation_;
  QTimer* coverTimer_ = nullptr;
};

}  // namespace tolvane::access
