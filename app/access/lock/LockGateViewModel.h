#pragma once
// What the lock gate decides, without its widgets: the shown access, the
// lock layer's presence, the open PIN request and the failed attempts,
// and the reactions to each new access (focus saved and given back, menus
// closed, back to the first page for another person, a therapist's
// current appointment opened). The outside steps are hooks. UI thread only.

#include "access/ActiveAccess.h"
#include "access/LockAttemptStore.h"
#include "access/pin/UnlockPin.h"
#include "core/Stream.h"
#include "model/Appointment.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tolvane::access {

class AccessSessionService;

struct PinEntryRequest {
  QString attemptKey;
  QString title;
  QString hint;
  std::optional<QString> error;
  std::function<PinVerificationResult(const QString&)> verify;
  QString missingPinText;
  std::optional<QColor> accent;
  std::optional<QColor> secondaryAccent;
  int length = 4;
  std::optional<int> shortLength;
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

class LockGateViewModel : public QObject {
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

  const ActiveAccess& shownAccess() const { return shown_; }
  bool overlayShown() const { return overlayShown_; }
  // Locked at a stored session's start while the account is not known yet:
  // the layer is a plain cover then, without the lock screen's choice of
  // people (there is nobody to choose yet, and it mostly goes at once).
  bool coverOnly() const { return overlayShown_ && coverOnly_; }
  const std::optional<PinEntryRequest>& pinRequest() const { return request_; }
  const LockAttemptInfos& attempts() const { return attempts_; }
  QVariantAnimation* animation() { return &animation_; }
  std::optional<QString> lastUnlockedPerson() const { return lastUnlocked_; }

  void selectAccount();
  void selectLocalUser(const UserProfile& user);
  void selectTherapist(const Therapist& therapist);
  void submitPin(const QString& pin);
  bool submitShortPin(const QString& pin);
  // Every change of the entry: an abandoned prefix that failed the early check counts once.
  void entryChanged(const QString& entry);
  void closePinEntry();
  void onAccessChanged(const ActiveAccess& next);

 Q_SIGNALS:
  void changed();

 private:
  void openRequest(PinEntryRequest request);
  void recordFailure(const QString& key);
  void clearAttempts(const QString& key);
  void saveAttempts();
  void onReset();
  void updateCover();
  void runAfterFrame(std::function<void()> work);
  QCoro::Task<void> openCurrentAppointment(qint64 therapistId);
  DateTime now() const;

  AccessSessionService& access_;
  LockAttemptStore* store_;
  LockGateHooks hooks_;
  ActiveAccess shown_;
  bool overlayShown_ = false;
  std::optional<PinEntryRequest> request_;
  LockAttemptInfos attempts_;
  std::optional<QString> lastUnlocked_;
  QPointer<QWidget> savedFocus_;
  // The key whose early check failed while the entry goes on.
  std::optional<QString> pendingEarlyFailure_;
  QVariantAnimation animation_;
  bool coverOnly_ = false;
  QTimer coverTimer_;
  Subscription accessSub_;
  Subscription resetSub_;
};

}  // namespace tolvane::access
