#pragma once
// The account operations of the users page on top of the access area's
// UserAccountService: creating a local user through the remote procedure
// `create_local_office_user`, and the pictures of practice users — stored
// in the public bucket "branding" under the practice's folder, their public
// address written into `image_url` (the upload itself is the kit's
// `uploadBrandingImage`; a replaced or removed picture is deleted from the
// practice's folder). Nothing here throws to its caller. UI thread only.

#include "access/UserAccountService.h"
#include "model/Accounts.h"
#include "ui/images/BrandingImages.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {
class BackendClient;
class ServiceLocator;
}

namespace tolvane::practice {

// The registered backend client; null without one.
QPointer<BackendClient> backendClientOf(ServiceLocator& locator);

using ui::kBrandingBucket;

class UserAccountService : public access::UserAccountService {
 public:
  // The backend client, the practice service, the repository and the
  // profile table are taken from the locator at each call.
  explicit UserAccountService(ServiceLocator& locator);

  // The new local receptionist, written into the local table; none on any failure.
  QCoro::Task<std::optional<UserProfile>> createLocalUser(QString firstName, QString lastName) const;
  // uploadPicture, then setProfileImageUrl with its address; true on success.
  QCoro::Task<bool> uploadProfileImage(qint64 userId, QByteArray bytes, QString extension = QStringLiteral("png")) const;
  // The public address of the stored picture; none when it is no picture or the upload failed.
  QCoro::Task<std::optional<QString>> uploadPicture(QByteArray bytes, QString extension) const;
  // Writes `image_url` (none clears it); true on success. The previous
  // picture is then deleted when it lay in the practice's folder.
  QCoro::Task<bool> setProfileImageUrl(qint64 userId, std::optional<QString> url) const;

 private:
  ui::BrandingStore brandingStore() const;
  ServiceLocator& locator_;
};

}  // namespace tolvane::practice
