/*
 * Answers the scaffold's questions by reading the session and permission services afresh at each
 * call, and turns their streams into one changed signal. No answer is cached, so a listener of
 * changed simply asks again. The services may be registered after this object: role and
 * permissions try to subscribe again each time, and every query has an answer for a missing
 * service.
 */
#include "access/ScaffoldAccess.h"

#include "access/AccessSessionService.h"
#include "access/ActiveAccess.h"
#include "access/PermissionService.h"
#include "access/lock/LockKey.h"
#include "core/ServiceLocator.h"

namespace tolvane::access {

QString scaffoldPinPromptText(const ActiveAccess& access) {
  if (access.type == ActiveAccessType::therapist && access.therapistId)
    return QStringLiteral("Bitte einen PIN für diesen Therapeuten vergeben.");
  if (access.type == ActiveAccessType::localUser && access.userId)
    return QStringLiteral("Bitte einen PIN für diesen Benutzer vergeben.");
  return QStringLiteral("Bitte einen PIN vergeben.");
}

AccessScaffoldSource::AccessScaffoldSource(ServiceLocator& locator, QObject* parent) : locator_(locator) {
  // The parent is set here, as the base is constructed without one.
  setParent(parent);
  follow();
}

// Const because the const queries call it; the subscriptions are mutable for that reason, and the
// cast is needed to emit the signal from the callbacks.
void AccessScaffoldSource::follow() const {
  auto* self = const_cast<AccessScaffoldSource*>(this);
  // The isActive check keeps repeated calls from subscribing twice, while a subscription that is
  // no longer active is renewed at the next query.
  if (!accessSub_.isActive() && locator_.isRegistered<AccessSessionService>())
    accessSub_ = locator_.get<AccessSessionService>()->changes().listen(
        [self](const ActiveAccess&) { Q_EMIT self->changed(); });
  if (!permissionSub_.isActive() && locator_.isRegistered<PermissionService>())
    permissionSub_ = locator_.get<PermissionService>()->permissionsStream().listen(
        [self](const RolePermissions&) { Q_EMIT self->changed(); });
}

UserRole AccessScaffoldSource::role() const {
  follow();
  // Without a session the scaffold is given the therapist role, not the admin's.
  if (!locator_.isRegistered<AccessSessionService>()) return UserRole::therapist;
  return roleOfAccess(locator_.get<AccessSessionService>()->current());
}

std::optional<RolePermissions> AccessScaffoldSource::permissions() const {
  follow();
  // None tells the scaffold that there is no permission service, which differs from a set of
  // rights that grants nothing.
  if (!locator_.isRegistered<PermissionService>()) return std::nullopt;
  const auto service = locator_.get<PermissionService>();
  // The rights of the access the role is read from: a change of the access
  // reaches this source before the permission service, whose rights would
  // still be the access's before (the scaffold built its tabs for the new
  // role with the old rights, then all of them again).
  if (locator_.isRegistered<AccessSessionService>())
    return service->permissionsOf(locator_.get<AccessSessionService>()->current());
  return service->current();
}

bool AccessScaffoldSource::needsPinSetup() const {
  return locator_.isRegistered<AccessSessionService>() &&
         locator_.get<AccessSessionService>()->current().needsPinSetup();
}

bool AccessScaffoldSource::isLocked() const {
  return locator_.isRegistered<AccessSessionService>() && locator_.get<AccessSessionService>()->current().locked;
}

bool AccessScaffoldSource::personPending() const {
  if (!locator_.isRegistered<AccessSessionService>()) return false;
  const ActiveAccess& access = locator_.get<AccessSessionService>()->current();
  // True only while the lock is on and the profile is still awaited; a profile that has arrived or
  // an unlocked access ends it.
  return access.locked && !access.profile && access.profilePending;
}

QString AccessScaffoldSource::pinPromptText() const {
  if (!locator_.isRegistered<AccessSessionService>()) return scaffoldPinPromptText(ActiveAccess{});
  return scaffoldPinPromptText(locator_.get<AccessSessionService>()->current());
}

void AccessScaffoldSource::lockNow(QWidget* context) {
  // The qualified name is needed: a plain lockNow would find this member function and hide the
  // free one.
  if (locator_.isRegistered<AccessSessionService>()) access::lockNow(*locator_.get<AccessSessionService>(), context);
}

}  // namespace tolvane::access
