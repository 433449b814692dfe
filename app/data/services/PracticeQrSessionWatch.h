#pragma once
// Following the practice's QR questionnaire session: the backend keeps one
// row per practice in `office_form_qr_session`; the practice device watches
// it over realtime while its QR panel is shown, to learn at once when the
// patient has scanned the code, and keeps its claim alive with heartbeats.

#include "core/DateTime.h"
#include "core/Json.h"
#include "core/Stream.h"

#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

class BackendClient;

struct FormQrSession {
  QString deviceName;  // empty when null
  DateTime activatedAt;
  DateTime heartbeatAt;
  std::optional<DateTime> scannedAt;

  // `token` and `device_key` must be texts, `activated_at` and
  // `heartbeat_at` ISO times, `scanned_at` one when present; throws
  // FormatError otherwise.
  static FormQrSession fromRow(const Json& row);
  // Scanned at is set and not before the activation.
  bool wasScanned() const;
};

class PracticeQrChannel {
 public:
  static constexpr std::chrono::milliseconds kRetryDelay{3000};

  PracticeQrChannel(QPointer<BackendClient> client, std::function<std::optional<qint64>()> currentOfficeId);

  // The realtime row stream: the practice's rows (0 or 1), read when the
  // channel is subscribed and again after every change. Fails when the
  // channel fails; ends when the backend closes it.
  static Stream<Json> rowStream(QPointer<BackendClient> client, qint64 officeId);
  // Each list as none (empty) or the session of its first row.
  Stream<std::optional<FormQrSession>> sessionRows(qint64 officeId) const;
  // The session of the current practice. Without a practice: none once,
  // then the end. A failed stream is logged and made again after 3 s while
  // signed in; an ended one at once; without a session it ends.
  Stream<std::optional<FormQrSession>> watchSession() const;

  bool isSignedIn() const;
  static void onStreamError(const QString& error);

  // The practice's fixed counter QR address from `practice_qr`
  // {"action": "info"}: cached per practice for the whole run (copies of
  // the channel share the cache); none when the backend gives none, with
  // the reason kept as `lastError()` ("HTTP <status>" when it names none).
  // Never throws.
  QCoro::Task<std::optional<QString>> fetchPracticeQrUrl() const;
  QString lastError() const;

 private:
  struct UrlCache;
  QPointer<BackendClient> client_;
  std::function<std::optional<qint64>()> currentOfficeId_;
  std::shared_ptr<UrlCache> urls_;
};

// The panel's claim on the practice code; failures are ignored.
QCoro::Task<void> heartbeatFormQrSession(QPointer<BackendClient> client, QString deviceKey);
QCoro::Task<void> releaseFormQrSession(QPointer<BackendClient> client, QString deviceKey);

}  // namespace tolvane
