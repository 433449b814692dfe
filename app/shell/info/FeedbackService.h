#pragma once
// App feedback for the maker: a row of the backend's `feedback` table,
// optionally with a screenshot of the current screen in the practice's
// private `images` folder "<practice>/feedback/". UI thread only.
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tolvane {
class BackendClient;
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::shell {

class FeedbackService {
 public:
  using OfficeIdSource = std::function<std::optional<qint64>()>;
  // `officeId` reads the current practice (OfficeService); it may throw.
  FeedbackService(QPointer<BackendClient> client, OfficeIdSource officeId, std::function<QString()> newUuid = {});

  // Stores the trimmed text (empty: false, nothing sent) with the screen
  // description and the screenshot's storage key; true when stored.
  QCoro::Task<bool> submit(std::optional<QString> imageKey, QString text, QString screen);
  // Uploads the PNG and answers its storage key ("images/<path>", read
  // with the session's rights only); none on failure.
  QCoro::Task<std::optional<QString>> uploadScreenshot(QByteArray png);
  // The current practice's id; none when it cannot be read.
  std::optional<qint64> currentOfficeId() const;

 private:
  QPointer<BackendClient> client_;
  OfficeIdSource officeId_;
  std::function<QString()> newUuid_;
};

// The service of the locator's backend client and OfficeService.
std::shared_ptr<FeedbackService> makeFeedbackService(ServiceLocator& locator);

}  // namespace tolvane::shell
