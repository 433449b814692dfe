#pragma once
// A device signed in to a practice, as the route guards see it: a stored
// session of the office, restored by the client.

#include "core/tests/EventDrain.h"
#include "data/client/AuthClient.h"
#include "data/client/SessionStore.h"

#include <QDateTime>

#include <memory>

namespace tolvane::testing {

// The client has restored the session (or two seconds have passed).
inline std::unique_ptr<AuthClient> signedInClient(qint64 officeId) {
  auto store = std::make_shared<MemorySessionStore>();
  AuthSession session;
  session.accessToken = QStringLiteral("token");
  session.refreshToken = QStringLiteral("refresh");
  session.expiresAt = QDateTime::currentSecsSinceEpoch() + 24 * 3600;
  session.user.id = QStringLiteral("00000000-0000-0000-0000-000000000001");
  session.user.appMetadata = Json{{"office_id", officeId}};
  store->write(QString::fromLatin1(AuthClient::kSessionKey), QString::fromStdString(session.toJson().dump()));
  auto client = std::make_unique<AuthClient>(nullptr, store);
  auto restore = client->restoreSession();
  runEventsUntil([&] { return client->currentSession().has_value(); }, 2000);
  return client;
}

}  // namespace tolvane::testing
