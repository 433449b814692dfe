/*
 * Builds a preference key from a hint id and the access of the moment, and keeps the text "true"
 * under it once the hint was shown. The key is worked out anew at every read and write, so a
 * change of the acting person takes effect without any reset. oneTimeHintsOf binds this to the
 * locator: it shares ownership of the store but only watches the session.
 */
#include "OneTimeHints.h"

#include "access/AccessSessionService.h"
#include "core/ServiceLocator.h"
#include "shell/PreferenceStore.h"

namespace tolvane::access {

QString oneTimeHintUserKey(const std::optional<ActiveAccess>& access) {
  if (!access) return QStringLiteral("device");
  // Type and id must both fit; a therapist access without a therapist id falls through to the
  // profile, then to "device".
  if (access->type == ActiveAccessType::therapist && access->therapistId)
    return QStringLiteral("therapist_%1").arg(*access->therapistId);
  if (access->type == ActiveAccessType::localUser && access->userId)
    return QStringLiteral("local_user_%1").arg(*access->userId);
  if (access->profile) return QStringLiteral("user_%1").arg(access->profile->id);
  return QStringLiteral("device");
}

QString oneTimeHintKey(const QString& hintId, const std::optional<ActiveAccess>& access) {
  return QStringLiteral("one_time_hint_") + hintId + QLatin1Char('_') + oneTimeHintUserKey(access);
}

OneTimeHints::OneTimeHints(shell::PreferenceStore& preferences, std::function<std::optional<ActiveAccess>()> access)
    : preferences_(preferences), access_(std::move(access)) {}

QString OneTimeHints::keyFor(const QString& hintId) const {
  std::optional<ActiveAccess> access;
  try {
    if (access_) access = access_();
  } catch (...) {
    access.reset();  // an unreadable access counts as the device's
  }
  return oneTimeHintKey(hintId, access);
}

bool OneTimeHints::wasSeen(const QString& hintId) const {
  return preferences_.text(keyFor(hintId)) == QStringLiteral("true");
}

void OneTimeHints::markSeen(const QString& hintId) { preferences_.setText(keyFor(hintId), QStringLiteral("true")); }

namespace {
struct HeldHints {
  // Reads the member, not the parameter, which has been moved from by then; preferences must
  // therefore stay declared before hints.
  HeldHints(std::shared_ptr<shell::PreferenceStore> store, std::function<std::optional<ActiveAccess>()> access)
      : preferences(std::move(store)), hints(*preferences, std::move(access)) {}
  std::shared_ptr<shell::PreferenceStore> preferences;
  OneTimeHints hints;
};
}  // namespace

std::shared_ptr<OneTimeHints> oneTimeHintsOf(ServiceLocator& locator) {
  if (!locator.isRegistered<shell::PreferenceStore>()) return nullptr;
  // Held weakly so that hints do not keep the session alive; once it is gone the device's key is
  // used.
  std::weak_ptr<AccessSessionService> session;
  if (locator.isRegistered<AccessSessionService>()) session = locator.get<AccessSessionService>();
  auto held = std::make_shared<HeldHints>(locator.get<shell::PreferenceStore>(),
                                          [session]() -> std::optional<ActiveAccess> {
                                            const auto s = session.lock();
                                            if (!s) return std::nullopt;
                                            return s->current();
                                          });
  // The pointer aims at the inner hints but shares ownership of the whole HeldHints, so the store
  // outlives the reference to it.
  return std::shared_ptr<OneTimeHints>(held, &held->hints);
}

}  // namespace tolvane::access
