#pragma once
// The one client of the hosted backend: tables and procedures, auth,
// storage, server functions and realtime (the last three build on send()). Every
// request carries `apikey: <public key>`, `Authorization: Bearer <access
// token>` (or the public key while nobody is signed in) and the global
// headers.

#include "core/Json.h"
#include "data/client/AuthClient.h"
#include "data/client/BackendSettings.h"
#include "data/client/FunctionsClient.h"
#include "data/client/HttpTransport.h"
#include "data/client/PostgrestQuery.h"
#include "data/client/SessionStore.h"
#include "data/client/StorageClient.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace tolvane {

class RealtimeClient;

using HeaderMap = QMap<QString, QString>;

class BackendClient : public QObject {
  Q_OBJECT
 public:
  explicit BackendClient(BackendSettings settings, std::shared_ptr<SessionStore> store = nullptr,
                         QObject* parent = nullptr);
  ~BackendClient() override;

  const BackendSettings& settings() const { return settings_; }
  AuthClient& auth() { return *auth_; }
  const AuthClient& auth() const { return *auth_; }

  // The global headers: read a copy, change it, set it back as a whole.
  HeaderMap globalHeaders() const { return globalHeaders_; }
  void setGlobalHeaders(HeaderMap headers);

  // A query on a table.
  PostgrestQuery from(const QString& table) { return PostgrestQuery(this, table); }
  // File storage and server functions (cheap handles on this client).
  StorageClient storage() { return StorageClient(this); }
  FunctionsClient functions() { return FunctionsClient(this); }
  // The realtime connection, created on first use.
  RealtimeClient& realtime();

  // POST /rest/v1/rpc/<name> with the parameters as JSON object body.
  QCoro::Task<Json> rpc(QString name, Json params = Json::object(),
                        std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // base + path (path starts with "/"), with an encoded query.
  QUrl serviceUrl(const QString& path, const QString& encodedQuery = {}) const;
  // The headers every request carries, with the given bearer token.
  HeaderList standardHeaders(const QString& bearer) const;
  QNetworkAccessManager* network() const { return nam_; }

  // Sends a request of a backend service: adds the standard headers, with
  // the session's access token (refreshed first when it is about to
  // expire) unless withSession is false.
  static QCoro::Task<HttpResponse> send(QPointer<BackendClient> client, HttpRequest request,
                                        bool withSession = true);

 Q_SIGNALS:
  void globalHeadersChanged();

 private:
  BackendSettings settings_;
  HeaderMap globalHeaders_;
  QNetworkAccessManager* nam_;
  AuthClient* auth_;
  RealtimeClient* realtime_ = nullptr;
};

}  // namespace tolvane
