/*
 * Sends a heartbeat for one device key on each timer tick and a single release when the keeper
 * stops or is destroyed. The released flag is final: once it is set, start() no longer arms the
 * timer, so another claim needs a new keeper.
 */
#include "questionnaires/flow/FormQrSessionKeeper.h"

#include "core/Launch.h"
#include "data/client/BackendClient.h"
#include "data/services/PracticeQrSessionWatch.h"

#include <QCoreApplication>

namespace tolvane::questionnaires {

FormQrSessionKeeper::FormQrSessionKeeper(QPointer<BackendClient> client, QString deviceKey,
                                         std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), client_(std::move(client)), deviceKey_(std::move(deviceKey)) {
  timer_.setInterval(interval);
  connect(&timer_, &QTimer::timeout, this, [this] { launch(heartbeatFormQrSession(client_, deviceKey_), this); });
}

FormQrSessionKeeper::~FormQrSessionKeeper() { stop(); }

void FormQrSessionKeeper::start() {
  if (!released_) timer_.start();
}

void FormQrSessionKeeper::stop() {
  timer_.stop();
  if (released_) return;
  // Set before the launch, so the destructor after an explicit stop() sends no second release.
  released_ = true;
  // The release outlives the keeper: the dialog closes at once.
  launch(releaseFormQrSession(client_, deviceKey_), QCoreApplication::instance());
}

}  // namespace tolvane::questionnaires
