#include "practice/PracticeUserAccounts.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "practice/PictureProcessing.h"

#include <QCoro/QCoroFuture>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace tolvane::practice {

QPointer<BackendClient> backendClientOf(ServiceLocator& locator) {
  return locator.isRegistered<BackendClient>() ? QPointer<BackendClient>(locator.get<BackendClient>().get())
                                               : QPointer<BackendClient>();
}

UserAccountService::UserAccountService(ServiceLocator& locator)
    : access::UserAccountService(backendClientOf(locator)), locator_(locator) {}

QCoro::Task<std::optional<UserProfile>> UserAccountService::createLocalUser(QString firstName, QString lastName) const {
  // The locator outlives this service, which may go with its page while the call runs.
  ServiceLocator& locator = locator_;
  std::exception_ptr failure;
  std::optional<UserProfile> created;
  try {
    QPointer<BackendClient> client = backendClientOf(locator);
    if (!client) throw std::runtime_error("no backend client");
    QCoro::Task<Json> calling = client->rpc(QStringLiteral("create_local_office_user"),
                                            Json{{"p_first_name", toStd(firstName.trimmed())},
                                                 {"p_last_name", toStd(lastName.trimmed())},
                                                 {"p_role", "receptionist"}});
    Json answer = co_await std::move(calling);
    if (answer.is_array()) answer = answer.empty() ? Json(nullptr) : answer[0];
    if (answer.is_object()) {
      created = UserProfile::fromJson(answer);
      if (locator.isRegistered<db::UserProfileDao>()) locator.get<db::UserProfileDao>()->insertOrReplace(*created);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    log(QStringLiteral("Benutzer konnte nicht angelegt werden: ") + exceptionText(failure));
    co_return std::nullopt;
  }
  co_return created;
}

QCoro::Task<bool> UserAccountService::uploadProfileImage(qint64 userId, QByteArray bytes, QString extension) const {
  // A copy in this frame: the service may go with its page while the upload runs.
  const UserAccountService service(locator_);
  QCoro::Task<std::optional<QString>> uploading = service.uploadPicture(std::move(bytes), std::move(extension));
  const std::optional<QString> url = co_await std::move(uploading);
  if (!url) co_return false;
  QCoro::Task<bool> setting = service.setProfileImageUrl(userId, url);
  co_return co_await std::move(setting);
}

QCoro::Task<std::optional<QString>> UserAccountService::uploadPicture(QByteArray bytes, QString extension) const {
  ServiceLocator& locator = locator_;
  std::exception_ptr failure;
  std::optional<QString> url;
  try {
    if (!locator.isRegistered<OfficeService>()) throw NoCurrentOfficeError();
    const qint64 officeId = locator.get<OfficeService>()->currentOfficeId();
    const std::optional<PreparedPicture> picture =
        co_await QtConcurrent::run(&preparePictureForUpload, bytes, extension);
    if (!picture) {
      log(QStringLiteral("❌ Bildformat wird nicht unterstuetzt — kein Upload."));
      co_return std::nullopt;
    }
    QPointer<BackendClient> client = backendClientOf(locator);
    if (!client) throw std::runtime_error("no backend client");
    const QString path = QStringLiteral("%1/%2.%3")
                             .arg(officeId)
                             .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), picture->extension);
    StorageUploadOptions options;
    options.contentType = contentTypeForExtension(picture->extension);
    options.cacheControlSeconds = 604800;
    options.upsert = true;
    // The storage client lives in this frame while its upload runs.
    const StorageClient storage = client->storage();
    QCoro::Task<QString> storing = storage.upload(kBrandingBucket, path, picture->bytes, options);
    co_await std::move(storing);
    url = storage.publicUrl(kBrandingBucket, path);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    log(QStringLiteral("Bild konnte nicht hochgeladen werden: ") + exceptionText(failure));
    co_return std::nullopt;
  }
  co_return url;
}

QCoro::Task<bool> UserAccountService::setProfileImageUrl(qint64 userId, std::optional<QString> url) const {
  std::exception_ptr failure;
  bool ok = false;
  try {
    QCoro::Task<bool> writing = locator_.get<EntityRepository>()->updateFields<UserProfile>(
        userId, Json{{"image_url", url ? Json(toStd(*url)) : Json(nullptr)}});
    ok = co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    log(QStringLiteral("Profilbild konnte nicht gesetzt werden: ") + exceptionText(failure));
    co_return false;
  }
  co_return ok;
}

}  // namespace tolvane::practice
