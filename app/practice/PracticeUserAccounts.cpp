/*
 * Creates local office users and sets, replaces or clears their pictures; exceptions caught here
 * are logged and become an empty or false result. An upload runs in two steps: the bytes go to the
 * branding store, then the address that comes back is written to the user's row, after which a
 * replaced picture is deleted. The service object may vanish during a wait, so the coroutines work
 * from locals in their own frame once they have been suspended.
 */
#include "practice/PracticeUserAccounts.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "ui/images/BrandingImages.h"


namespace tolvane::practice {

QPointer<BackendClient> backendClientOf(ServiceLocator& locator) {
  return locator.isRegistered<BackendClient>() ? QPointer<BackendClient>(locator.get<BackendClient>().get())
                                               : QPointer<BackendClient>();
}

// The base class gets the client registered at construction; the methods here look it up anew
// through locator_.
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
    // The answer may be a row or a list of rows: a list is reduced to its first element, an empty
    // list to null. A null answer leaves created empty without a log entry.
    if (answer.is_array()) answer = answer.empty() ? Json(nullptr) : answer[0];
    if (answer.is_object()) {
      created = UserProfile::fromJson(answer);
      // An exception from this insert also counts as a failure: created is already set, but the
      // check of failure below still returns none.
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

ui::BrandingStore UserAccountService::brandingStore() const {
  // Without a current office officeId stays empty.
  ui::BrandingStore store{backendClientOf(locator_), std::nullopt};
  if (locator_.isRegistered<OfficeService>() && locator_.get<OfficeService>()->currentOffice())
    store.officeId = locator_.get<OfficeService>()->currentOfficeId();
  return store;
}

QCoro::Task<std::optional<QString>> UserAccountService::uploadPicture(QByteArray bytes, QString extension) const {
  QCoro::Task<std::optional<QString>> uploading =
      ui::uploadBrandingImage(brandingStore(), std::move(bytes), std::move(extension));
  co_return co_await std::move(uploading);
}

QCoro::Task<bool> UserAccountService::setProfileImageUrl(qint64 userId, std::optional<QString> url) const {
  std::exception_ptr failure;
  bool ok = false;
  std::optional<QString> previous;
  // Read before the write starts, so that nothing after the wait touches this object.
  const ui::BrandingStore store = brandingStore();
  try {
    // The old address has to be read before the write replaces it.
    for (const UserProfile& profile : locator_.get<EntityRepository>()->getAll<UserProfile>())
      if (profile.id == userId) previous = profile.imageUrl;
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
  // The replaced picture's public address would stay reachable.
  if (ok && previous && !previous->isEmpty() && previous != url) {
    // Deleted only after the row has been written, so a failed write leaves the old picture in
    // place. If the address is unchanged the picture is still in use and stays. The outcome of the
    // deletion does not change the result.
    QCoro::Task<bool> removing = ui::deleteBrandingImage(store, *previous);
    co_await std::move(removing);
  }
  co_return ok;
}

}  // namespace tolvane::practice
