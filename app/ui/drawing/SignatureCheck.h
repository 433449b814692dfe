#pragma once
// Whether a drawn signature is a real one: the backend's judge answers a
// verdict, the signing page keeps per document the signature, whether it
// was read to the end, a check waiting or running, and the last verdict.
// A check starts 1.5 s after the last new signature of a document; a
// verdict that belongs to an older signature is dropped. A failed check
// never blocks: its verdict is unknown. The picture goes only to the
// backend, never into a log. UI thread only.
#include "model/FeatureEnums.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class BackendClient;
}  // namespace tolvane

namespace tolvane::ui {

// verify_signature with {"image_base64": the picture on white} (and a
// token when given); any failure or other status than 200 is unknown.
class SignatureVerificationService {
 public:
  explicit SignatureVerificationService(QPointer<BackendClient> client) : client_(std::move(client)) {}
  QCoro::Task<SignatureVerdict> verify(QByteArray png, std::optional<QString> token = std::nullopt) const;

 private:
  QPointer<BackendClient> client_;
};

class SignatureCheckController : public QObject {
  Q_OBJECT
 public:
  using Check = std::function<QCoro::Task<SignatureVerdict>(QByteArray)>;
  static constexpr int kDebounceMs = 1500;

  SignatureCheckController(Check check, std::function<void()> onChanged, int debounceMs = kDebounceMs,
                           QObject* parent = nullptr);
  ~SignatureCheckController() override;

  void setSignature(const QString& type, QByteArray png);
  void clearSignature(const QString& type);
  void markReadToEnd(const QString& type, bool reached);
  void dispose();

  QByteArray signature(const QString& type) const { return signatures_.value(type); }
  bool hasSignature(const QString& type) const { return signatures_.contains(type); }
  bool isReadToEnd(const QString& type) const { return readToEnd_.contains(type); }
  bool isChecking(const QString& type) const { return checking_.contains(type); }
  std::optional<SignatureVerdict> verdict(const QString& type) const;

 private:
  void startCheck(const QString& type, QByteArray png, int generation);
  void cancelTimer(const QString& type);
  void changed();

  Check check_;
  std::function<void()> onChanged_;
  int debounceMs_;
  QHash<QString, QByteArray> signatures_;
  QSet<QString> readToEnd_;
  QSet<QString> checking_;
  QHash<QString, SignatureVerdict> verdicts_;
  QHash<QString, int> generations_;
  QHash<QString, QTimer*> timers_;
  // Checks in flight look at this: a controller disposed or gone drops them.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvane::ui
