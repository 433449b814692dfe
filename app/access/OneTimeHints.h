#pragma once
// Once-per-person hints: a flag per hint and acting person in the device's
// preference store, under "one_time_hint_<hint id>_<person key>". The person
// key names who acts on this shared device, so a hint one therapist has seen
// still shows for the next.

#include "ActiveAccess.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::shell {
class PreferenceStore;
}

namespace tolvane::access {

// "therapist_<id>" for a therapist's access with its therapist, "local_user_<id>"
// for a chosen local user, "user_<profile id>" for the signed-in account,
// "device" when none of these is known (also without an access at all).
QString oneTimeHintUserKey(const std::optional<ActiveAccess>& access);
// "one_time_hint_" + hint id + "_" + the user key.
QString oneTimeHintKey(const QString& hintId, const std::optional<ActiveAccess>& access);

class OneTimeHints {
 public:
  // `access` answers the current access; it may throw or answer none (the
  // key is then the device's).
  OneTimeHints(shell::PreferenceStore& preferences, std::function<std::optional<ActiveAccess>()> access);

  bool wasSeen(const QString& hintId) const;  // false when never stored
  void markSeen(const QString& hintId);

 private:
  QString keyFor(const QString& hintId) const;

  shell::PreferenceStore& preferences_;
  std::function<std::optional<ActiveAccess>()> access_;
};

// The hints of whoever acts now (the locator's access session), kept in the
// locator's preference store, which they hold while they live; none
// without a preference store.
std::shared_ptr<OneTimeHints> oneTimeHintsOf(ServiceLocator& locator);

}  // namespace tolvane::access
