#pragma once
// The one place that answers whether the person acting now may do a thing:
// it follows the access session (the acting person's role) and the practice
// row (its `role_permissions` document) and holds the current
// RolePermissions. While nobody acts it holds no rights at all.
//
// Registered as a lazy singleton with a dispose step. UI thread only.

#include "access/ActiveAccess.h"
#include "core/Json.h"
#include "core/Stream.h"
#include "model/Office.h"
#include "model/StoredEnums.h"

#include <QString>

#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::access {

class AccessSessionService;

class PermissionService {
 public:
  // Follows the streams that are given.
  PermissionService(std::optional<Stream<ActiveAccess>> accesses,
                    std::optional<Stream<std::optional<Office>>> offices);
  // Follows AccessSessionService and OfficeService when they are registered.
  explicit PermissionService(ServiceLocator& locator);
  ~PermissionService();
  PermissionService(const PermissionService&) = delete;
  PermissionService& operator=(const PermissionService&) = delete;

  const RolePermissions& current() const { return current_; }
  // The rights `access` has under the practice's document as this service
  // holds it: current() once this service has heard of that access.
  RolePermissions permissionsOf(const ActiveAccess& access) const;
  // The current value first, then every change.
  Stream<RolePermissions> permissionsStream() const { return values_.stream(); }
  bool can(OfficePermission permission) const { return current_.can(permission); }

  // None when the acting person may change appointment times on this
  // device, else the refusal text for the action ("Termine absagen", …).
  std::optional<QString> appointmentTimeChangeRefusal(const QString& action) const;
  // The desktop program.
  bool isTabletOrPhone() const { return false; }

  void dispose();

  // Run after every access and office change (the subscriptions call it).
  void onAccess(const ActiveAccess& access);
  void onOffice(const std::optional<Office>& office);

 private:
  void recompute();

  RolePermissions current_ = RolePermissions::noRights();
  StreamController<RolePermissions> values_{Replay::Latest};
  std::optional<ActiveAccess> access_;
  std::optional<Json> document_;
  Subscription accessSub_;
  Subscription officeSub_;
};

// Whether the acting person of the registered access session is an admin
// (false without one).
bool isCurrentUserAdmin(ServiceLocator& locator);

}  // namespace tolvane::access
