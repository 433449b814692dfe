#pragma once
// The set-up the table load tests share: a signed-in repository test with
// the sync stamps and a remote table loader that retries at once, and the
// queries of the requests for `room`.
#include "data/sync/RemoteLoad.h"
#include "data/sync/SyncSession.h"
#include "db/SyncStateStore.h"

#include "RepositoryFixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace tolvane::testing {

class RemoteLoaderTest : public RepositoryTest {
 protected:
  // Signs in, wires the repositories, forgets earlier load errors and
  // makes the loader over fresh stamps.
  void startLoader() {
    signIn();
    wire();
    SyncSession::loadErrorsByTable().clear();
    stamps = std::make_unique<db::SyncStateRepository>(db::syncStateDao(*database));
    loader = std::make_unique<RemoteTableLoader>(*stamps);
    loader->setRetryWaitScale(0.01);
  }
  void recordRoomRequests() {
    QObject::connect(client.network(), &QNetworkAccessManager::finished, [this](QNetworkReply* reply) {
      if (reply->request().url().path() == QLatin1String("/rest/v1/room"))
        requests << reply->request().url().query(QUrl::FullyDecoded);
    });
  }

  std::unique_ptr<db::SyncStateRepository> stamps;
  std::unique_ptr<RemoteTableLoader> loader;
  QStringList requests;  // decoded query texts of the room requests
};

}  // namespace tolvane::testing
