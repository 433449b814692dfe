#pragma once
// The main scaffold's view of the access session: the role and rights of
// the acting person, whether a PIN is still to be set, the device lock and
// the PIN prompt. Installed into the shell's seam at registration.

#include "shell/scaffold/ScaffoldServices.h"

#include "core/Stream.h"

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::access {

struct ActiveAccess;

// "Bitte einen PIN für diesen Therapeuten vergeben." for a therapist with an
// id, "Bitte einen PIN für diesen Benutzer vergeben." for a local user with
// an id, else "Bitte einen PIN vergeben.".
QString scaffoldPinPromptText(const ActiveAccess& access);

class AccessScaffoldSource : public shell::ScaffoldAccessSource {
  Q_OBJECT
 public:
  // Reads AccessSessionService and PermissionService of the locator at each
  // call; follows their changes once they exist.
  explicit AccessScaffoldSource(ServiceLocator& locator, QObject* parent = nullptr);
  UserRole role() const override;
  std::optional<RolePermissions> permissions() const override;
  bool needsPinSetup() const override;
  bool isLocked() const override;
  bool personPending() const override;
  QString pinPromptText() const override;
  // The lock key's lockNow.
  void lockNow(QWidget* context) override;

 private:
  void follow() const;
  ServiceLocator& locator_;
  mutable Subscription accessSub_;
  mutable Subscription permissionSub_;
};

}  // namespace tolvane::access
