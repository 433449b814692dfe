#pragma once
// The access session of the shared practice device: it keeps the current
// ActiveAccess (who acts, whether the device is locked), publishes every new
// value on a stream that replays the current one to each new listener, and
// runs the auto-lock timer. It follows the therapist rows, the user
// profiles, the office rows and the backend session, and the signed-in
// account's profile row.
//
// Created once at registration and kept for the whole run. UI thread only.

#include "access/ActiveAccess.h"
#include "access/pin/UnlockPin.h"
#include "access/pin/UnlockPinService.h"
#include "core/Json.h"
#include "core/Result.h"
#include "core/Stream.h"
#include "data/client/AuthClient.h"
#include "model/Office.h"

#include <QObject>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace tolvane {
struct AuditActor;
class AuditActorService;
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::access {

// liveness: the locator holds the session service until the process ends.
class AccessSessionService : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kAutoLockAfter{300000};
  static constexpr int kMaxQuestionnaireScreens = 99;

  // What the service follows; each unset stream is simply not followed.
  struct Sources {
    Stream<QList<Therapist>> therapists = Stream<QList<Therapist>>::empty();
    Stream<QList<UserProfile>> users = Stream<QList<UserProfile>>::empty();
    Stream<QList<Office>> offices = Stream<QList<Office>>::empty();
    Stream<AuthState> authChanges = Stream<AuthState>::empty();
    std::function<std::optional<AuthSession>()> currentSession;
    // The local profile row of an auth user id.
    std::function<Stream<std::optional<UserProfile>>(const QString& uuid)> profileByUuid;
    // Whether the current practice is the demo practice; unset: never.
    std::function<bool()> isDemoPractice;
    std::chrono::milliseconds autoLockAfter = kAutoLockAfter;
    // Writes the three PIN columns of a `user_profile` / `therapist` row;
    // true when a row was updated. Unset: nothing is stored.
    std::function<QCoro::Task<bool>(qint64 id, Json fields)> updateUserPinFields;
    std::function<QCoro::Task<bool>(qint64 id, Json fields)> updateTherapistPinFields;
    // The readable copy after a stored PIN (unset: none is kept).
    std::function<void(UnlockPinOwner, qint64 id, const QString& pin)> storePinCopy;
    // The demo practice's two PINs; unset: the settings' values.
    std::function<DemoUnlockPins()> demoPins;
    // The current time; unset: the clock.
    std::function<DateTime()> now;
    // After a therapist unlocked (the first unlock of the day is recorded there).
    std::function<void(const Therapist&)> onTherapistUnlocked;
    // The server's proof of a therapist's unlock, asked with the verified
    // PIN, and its end once that therapist no longer acts on the device
    // (TherapistUnlockProof.h).
    std::function<void(qint64 therapistId, const QString& pin)> proveTherapistUnlock;
    std::function<void()> dropTherapistUnlockProof;
  };
  // The local tables' streams and the backend client's auth of a locator
  // (the table access objects and BackendClient must be registered).
  static Sources sourcesFrom(ServiceLocator& locator);

  explicit AccessSessionService(Sources sources, QObject* parent = nullptr);
  ~AccessSessionService() override;

  const ActiveAccess& current() const { return current_; }
  // The current value first, then every published one.
  Stream<ActiveAccess> changes() const { return changes_.stream(); }

  // Stores the value with a fresh demo flag and sends it; dropped once closed.
  void publish(const ActiveAccess& access);
  bool isDemoPractice() const;

  void restartAutoLockTimer();
  void cancelAutoLockTimer();
  bool isAutoLockTimerRunning() const { return timer_.isActive(); }
  // Locks the device now (timer, lock controls, end of a questionnaire).
  void autoLock();
  // Pointer and key input: restarts the timer while unlocked with a profile.
  void registerActivity();
  // A patient-facing screen opens (true) or closes (false).
  void updateIfRegistered(bool entering);
  int questionnaireScreens() const { return questionnaireScreens_; }

  // Hands every value to the acting-person headers of backend requests;
  // the service is looked up at each value (none: nothing is applied).
  void followWithAuditActor(std::function<AuditActorService*()> audit);

  // ---- unlock PINs ----
  // An entered PIN against a stored hash; the demo PINs count only in the demo practice.
  PinVerificationResult verifyPin(const std::optional<QString>& hash, const QString& pin,
                                  const std::optional<QString>& salt, std::optional<UserRole> role) const;
  // Not in the demo practice; an acting admin, or the therapist itself.
  bool canSetTherapistPin(qint64 therapistId) const;
  // The set operations answer why they refused or failed: the demo practice,
  // a missing right, a PIN of the wrong length or too simple (the dialog's
  // own text), or the write that did not go through.
  // An admin sets a practice user's PIN (length by the user's role).
  QCoro::Task<Result<void>> setUserUnlockPin(UserProfile user, QString pin);
  QCoro::Task<std::optional<QString>> storeUserPin(qint64 userId, QString pin);
  QCoro::Task<Result<void>> setTherapistUnlockPin(qint64 therapistId, QString pin);
  QCoro::Task<std::optional<QString>> storeTherapistPin(qint64 therapistId, QString pin);
  // The acting person's own PIN: the therapist's, the local user's or the
  // signed-in account's (6 digits for administrators, else 4).
  QCoro::Task<Result<void>> setOwnUnlockPin(QString pin);

  // ---- unlocking ----
  // Each checks the person's PIN and, on success only, publishes the
  // unlocked access (and restarts the auto-lock timer).
  PinVerificationResult unlockAsAccount(const QString& pin);
  PinVerificationResult unlockAsLocalUser(const UserProfile& user, const QString& pin);
  PinVerificationResult unlockAsTherapist(const Therapist& therapist, const QString& pin);
  // Leaves questionnaire mode: the device stays locked for a personal PIN.
  PinVerificationResult unlockWithQuestionnairePin(const QString& pin);

  // Ends the stream; later publishes are dropped.
  void close() { changes_.close(); }

  // ---- the handlers (called by the subscriptions; tests call them too) ----
  void onAuthState(const std::optional<AuthSession>& session, AuthChangeEvent event, bool initial = false);
  void onProfile(const std::optional<UserProfile>& row);
  void onTherapists(const QList<Therapist>& therapists);
  void onUsers(const QList<UserProfile>& users);
  void onOffices(const QList<Office>& offices);

 private:
  void fallBackToAccount(ActiveAccess& next);
  // The three PIN columns of a new PIN: hash, salt, time.
  struct PinColumns {
    QString hash;
    QString salt;
    DateTime updatedAt;
    Json fields() const;
  };
  PinColumns newPinColumns(const QString& pin) const;
  // A new hash and salt written through `update`; none when nothing was stored.
  QCoro::Task<std::optional<PinColumns>> writePinColumns(const std::function<QCoro::Task<bool>(qint64, Json)>& update,
                                                         qint64 id, QString pin, QString failureText);

  Sources sources_;
  ActiveAccess current_;
  // The therapist whose unlock the server was asked to prove.
  std::optional<qint64> provenTherapist_;
  StreamController<ActiveAccess> changes_{Replay::Latest};
  QTimer timer_{this};
  Subscription profileSub_;
  bool freshSignIn_ = false;
  int questionnaireScreens_ = 0;
  std::vector<Subscription> lifetime_;
};

// The acting-person record of an access for the request headers.
AuditActor auditActorOf(const ActiveAccess& access);

}  // namespace tolvane::access
