/*
 * Combines the latest access and the latest office document into one set of rights and publishes
 * it when it changes. Both streams end in recompute, so they may deliver in either order. Until an
 * access has arrived the result is no rights, whatever the document says.
 */
#include "access/PermissionService.h"

#include "access/AccessSessionService.h"
#include "access/PermissionModel.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"

namespace tolvane::access {

PermissionService::PermissionService(std::optional<Stream<ActiveAccess>> accesses,
                                     std::optional<Stream<std::optional<Office>>> offices) {
  // Seeds the stream before the sources are followed, so a listener gets a value at once and
  // anything a source delivers comes after it.
  values_.add(current_);
  // An error in a source changes nothing here: the last access and document stay in force.
  const auto ignore = [](std::exception_ptr) {};
  if (accesses) accessSub_ = accesses->listen([this](const ActiveAccess& a) { onAccess(a); }, ignore);
  if (offices) officeSub_ = offices->listen([this](const std::optional<Office>& o) { onOffice(o); }, ignore);
}

namespace {
std::optional<Stream<ActiveAccess>> accessesOf(ServiceLocator& locator) {
  if (!locator.isRegistered<AccessSessionService>()) return std::nullopt;
  return locator.get<AccessSessionService>()->changes();
}
std::optional<Stream<std::optional<Office>>> officesOf(ServiceLocator& locator) {
  if (!locator.isRegistered<OfficeService>()) return std::nullopt;
  return locator.get<OfficeService>()->watchOffice();
}
}  // namespace

// The locator is asked once, at construction; a service registered later is not followed, so both
// have to be registered before this one is built.
PermissionService::PermissionService(ServiceLocator& locator)
    : PermissionService(accessesOf(locator), officesOf(locator)) {}

PermissionService::~PermissionService() = default;

void PermissionService::onAccess(const ActiveAccess& access) {
  access_ = access;
  recompute();
}

void PermissionService::onOffice(const std::optional<Office>& office) {
  document_ = office ? office->rolePermissions : std::nullopt;
  recompute();
}

RolePermissions PermissionService::permissionsOf(const ActiveAccess& access) const {
  // Without a profile, only a local user with an id counts as acting; other accesses get no
  // rights, whatever role roleOfAccess would answer.
  const bool someoneActs = access.profile || (access.type == ActiveAccessType::localUser && access.userId);
  return someoneActs ? rolePermissionsFromDocument(roleOfAccess(access), document_) : RolePermissions::noRights();
}

void PermissionService::recompute() {
  const RolePermissions next = access_ ? permissionsOf(*access_) : RolePermissions::noRights();
  // Equal rights are not sent again, and after dispose the closed stream takes no more values.
  if (next == current_ || values_.isClosed()) return;
  current_ = next;
  values_.add(current_);
}

std::optional<QString> PermissionService::appointmentTimeChangeRefusal(const QString& action) const {
  // The missing general right is reported first, as it applies on every device.
  if (!can(OfficePermission::changeAppointmentTimes))
    return action + QStringLiteral(" — dafür fehlt dieser Rolle das Recht.");
  if (isTabletOrPhone() && !can(OfficePermission::changeAppointmentTimesOnMobile))
    return action + QStringLiteral(" — für diese Rolle nur am Rechner, nicht auf Tablet oder Handy.");
  return std::nullopt;
}

void PermissionService::dispose() {
  accessSub_ = Subscription();
  officeSub_ = Subscription();
  values_.close();
}

bool isCurrentUserAdmin(ServiceLocator& locator) {
  if (!locator.isRegistered<AccessSessionService>()) return false;
  return roleOfAccess(locator.get<AccessSessionService>()->current()) == UserRole::admin;
}

}  // namespace tolvane::access
