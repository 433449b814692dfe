/*
 * Sends app feedback in two separate steps: a picture upload that returns a storage key, and a
 * table insert that may carry this key. Both catch std::exception and log it, so callers get none
 * or false instead. The office id names the upload folder and fills a column of the row; when it
 * cannot be read, both steps go on without it.
 */
#include "shell/info/FeedbackService.h"

#include "core/Json.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "shell/ToolkitHooks.h"

#include <QUuid>

namespace tolvane::shell {

FeedbackService::FeedbackService(QPointer<BackendClient> client, OfficeIdSource officeId, std::function<QString()> newUuid)
    : client_(std::move(client)), officeId_(std::move(officeId)), newUuid_(std::move(newUuid)) {
  if (!newUuid_) newUuid_ = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); };
}

std::optional<qint64> FeedbackService::currentOfficeId() const {
  // Catches everything, not only std::exception, since the source is a callback that may throw. A
  // missing practice must not stop the feedback.
  try {
    return officeId_ ? officeId_() : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

// The parameters are taken by value because they have to live in the coroutine's frame across the
// await.
QCoro::Task<bool> FeedbackService::submit(std::optional<QString> imageKey, QString text, QString screen) {
  const QString message = text.trimmed();
  if (message.isEmpty()) co_return false;
  log(QStringLiteral("💬 Submitting app feedback (praxis)..."));
  try {
    // The client is held by QPointer and may be gone by now. The throw lands in the catch below,
    // so this too is logged and returns false.
    if (!client_) throw std::runtime_error("kein Backend-Client");
    Json row = Json::object();
    row["message"] = toStd(message);
    row["source"] = "praxis";
    const auto user = client_->auth().currentUser();
    // The email column is always set, to null without a user, while the optional columns below are
    // left out when they have no value.
    row["user_email"] = user && user->email ? Json(toStd(*user->email)) : Json(nullptr);
    const QString description = screen.trimmed();
    if (!description.isEmpty()) row["screen"] = toStd(description);
    if (imageKey && !imageKey->isEmpty()) row["image_url"] = toStd(*imageKey);
    if (const auto office = currentOfficeId()) row["office_id"] = *office;
    co_await client_->from(QStringLiteral("feedback")).insert(row).execute();
    log(QStringLiteral("✅ Feedback gespeichert."));
    co_return true;
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Failed to submit feedback: ") + QString::fromUtf8(e.what()) + QLatin1Char('\n') +
        captureFrames().join(QLatin1Char('\n')));
  }
  co_return false;
}

QCoro::Task<std::optional<QString>> FeedbackService::uploadScreenshot(QByteArray png) {
  try {
    if (!client_) throw std::runtime_error("kein Backend-Client");
    const auto office = currentOfficeId();
    // Without a practice the folder "feedback" is refused by the storage
    // rules, so the feedback then goes without its picture.
    const QString folder = office ? QString::number(*office) + QStringLiteral("/feedback") : QStringLiteral("feedback");
    // For office 42 this gives 42/feedback/, a new id and .png, so each upload gets its own name.
    const QString path = folder + QLatin1Char('/') + newUuid_() + QStringLiteral(".png");
    StorageUploadOptions options;
    options.contentType = QStringLiteral("image/png");
    options.cacheControlSeconds = 3600;
    options.upsert = false;
    const QString key = co_await client_->storage().upload(QStringLiteral("images"), path, std::move(png), options);
    co_return key;
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Failed to upload feedback screenshot: ") + QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

std::shared_ptr<FeedbackService> makeFeedbackService(ServiceLocator& locator) {
  QPointer<BackendClient> client =
      locator.isRegistered<BackendClient>() ? locator.get<BackendClient>().get() : nullptr;
  // The lambda keeps the locator's address, so the locator must outlive the service. OfficeService
  // is looked up on each call, so it may be registered later and a change of practice is noticed.
  ServiceLocator* where = &locator;
  return std::make_shared<FeedbackService>(client, [where]() -> std::optional<qint64> {
    if (!where->isRegistered<OfficeService>()) return std::nullopt;
    return where->get<OfficeService>()->currentOfficeId();
  });
}

}  // namespace tolvane::shell
