#pragma once
// Wrong PINs of the lock screen, counted per person and kept across program
// starts in one device-wide preference (`lock_attempt_infos`), and the
// doubling cooldown from the second wrong PIN in a row. The records belong
// to the device, not to the account: only a logout or a correct PIN removes
// them. UI thread only.

#include "core/DateTime.h"
#include "core/StateHolder.h"

#include <QMap>
#include <QString>

#include <chrono>
#include <optional>

namespace tolvane::shell {
class PreferenceStore;
}

namespace tolvane::access {

struct LockAttemptInfo {
  int failedCount = 0;  // at least 1 when stored
  std::optional<DateTime> cooldownUntil;

  bool isCoolingDown(const DateTime& now) const { return cooldownUntil && cooldownUntil->isAfter(now); }
  bool operator==(const LockAttemptInfo&) const = default;
};

// Attempt keys: "authenticated_user", "user_profile_<id>", "therapist_<id>".
QString accountAttemptKey();
QString localUserAttemptKey(qint64 userId);
QString therapistAttemptKey(qint64 therapistId);

// The cooldown after the n-th wrong PIN in a row: none below 2, then
// 20 s × 2^min(n − 2, 7) (capped at 2560 s from n = 9).
std::optional<std::chrono::seconds> lockCooldownAfter(int failedCount);
// The record after one more wrong PIN.
LockAttemptInfo nextLockAttemptInfo(const std::optional<LockAttemptInfo>& previous, const DateTime& now);

using LockAttemptInfos = QMap<QString, LockAttemptInfo>;

class LockAttemptStore {
 public:
  static constexpr const char* kPreferenceKey = "lock_attempt_infos";

  explicit LockAttemptStore(shell::PreferenceStore& preferences) : preferences_(preferences) {}

  // The stored records; text that is not JSON, or not an object, gives none;
  // a record needs an integer `failed_count` above 0, and a `cooldown_until`
  // that is not an integer keeps the count without a cooldown.
  LockAttemptInfos load() const;
  // Replaces the stored records; an empty map removes the preference.
  void save(const LockAttemptInfos& infos);
  // Removes every record and bumps resetCounter (the logout clean-up).
  void clearAll();

  // Bumped each time all records were cleared; the process-wide
  // lockAttemptChangeCounter.
  static StateHolder<int>& resetCounter();

 private:
  shell::PreferenceStore& preferences_;
};

}  // namespace tolvane::access
