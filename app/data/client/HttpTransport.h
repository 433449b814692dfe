#pragma once
// One HTTP exchange with the backend, awaited. A reply with an HTTP status
// (also 4xx/5xx) is returned; no answer at all raises NetworkException.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace tolvane {

using HeaderPair = QPair<QByteArray, QByteArray>;
using HeaderList = QList<HeaderPair>;

struct HttpRequest {
  QByteArray method = "GET";
  QUrl url;
  HeaderList headers;
  std::optional<QByteArray> body;
  // 0 = no limit of its own.
  std::chrono::milliseconds timeout{0};
};

struct HttpResponse {
  int status = 0;
  QByteArray body;
  HeaderList headers;

  // First header of that name (case-insensitive); empty when absent.
  QByteArray header(const QByteArray& name) const;
  bool ok() const { return status >= 200 && status < 300; }
};

// The manager must outlive the request (the backend client owns it).
QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager* nam, HttpRequest request);

}  // namespace tolvane
