#pragma once
// A test that fails half-way can leave a save or a deletion waiting for the
// backend's answer. Its coroutines end only with that answer: once the client
// is gone they stay suspended for good, and the leak checker's report of
// their frames buries the failure. The backend fixtures wait for the answers
// before they tear the client down.
#include "data/client/BackendClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "../../data/tests/RepositoryFixture.h"

namespace tolvane::rxtesting {

inline void awaitRequestsInFlight(BackendClient& client) {
  testing::runUntil(
      [&client] {
        for (const QNetworkReply* reply : client.network()->findChildren<QNetworkReply*>())
          if (reply->isRunning()) return false;
        return true;
      },
      60000);
}

}  // namespace tolvane::rxtesting
