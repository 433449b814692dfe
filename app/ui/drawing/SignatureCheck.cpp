/*
 * Sends a drawn signature to the backend for a verdict and keeps, per document type, the verdict
 * of the latest drawing. A new signature drops the old verdict, raises a generation number and
 * restarts a single-shot timer, whose timeout hands the PNG to the injected check. settleCheck
 * turns a throw into unknown and passes the answer to a closure that compares generations before
 * it stores the verdict and calls onChanged_. The closure shares alive_, so dispose ends its
 * effect while the check itself runs on.
 */
#include "ui/drawing/SignatureCheck.h"

#include "core/Launch.h"
#include "core/Log.h"
#include "data/client/FunctionsClient.h"
#include "ui/drawing/SignatureField.h"

namespace tolvane::ui {

namespace {

Json verifyBody(const QByteArray& png, const std::optional<QString>& token) {
  Json body = Json::object();
  body["image_base64"] = composeSignatureOnWhite(png).toBase64().toStdString();
  if (token && !token->isEmpty()) body["token"] = token->toStdString();
  return body;
}

// A check that fails counts as unknown; `done` decides whether it still counts.
QCoro::Task<void> settleCheck(QCoro::Task<SignatureVerdict> task, std::function<void(SignatureVerdict)> done) {
  SignatureVerdict v = SignatureVerdict::unknown;
  try {
    v = co_await std::move(task);
  } catch (...) {
    v = SignatureVerdict::unknown;
  }
  // Outside the try, so that a throw from `done` is not taken for a failed check and answered with
  // a second call.
  done(v);
}

}  // namespace

QCoro::Task<SignatureVerdict> SignatureVerificationService::verify(QByteArray png, std::optional<QString> token) const {
  try {
    Json body = verifyBody(png, token);
    QCoro::Task<FunctionResponse> calling =
        invokeEdgeFunction(client_, QStringLiteral("verify_signature"), std::move(body));
    const FunctionResponse reply = co_await std::move(calling);
    if (reply.status != 200) co_return SignatureVerdict::unknown;
    co_return parseSignatureVerdict(reply.data.json);
  } catch (const FunctionException& e) {
    // The status and the backend's code only: the reply may echo the picture.
    QString code;
    if (e.data().json.is_object() && e.data().json.contains("error") && e.data().json["error"].is_string())
      code = QString::fromStdString(e.data().json["error"].get<std::string>());
    log(QStringLiteral("⚠️ Unterschrift-Prüfung fehlgeschlagen: HTTP %1 %2").arg(e.status()).arg(code).trimmed());
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Unterschrift-Prüfung fehlgeschlagen: ") + QString::fromUtf8(e.what()));
  }
  co_return SignatureVerdict::unknown;
}

SignatureCheckController::SignatureCheckController(Check check, std::function<void()> onChanged, int debounceMs,
                                                   QObject* parent)
    : QObject(parent), check_(std::move(check)), onChanged_(std::move(onChanged)), debounceMs_(debounceMs) {}

SignatureCheckController::~SignatureCheckController() { dispose(); }

// None means that no check has finished for the present signature; unknown is the stored result of
// a check that failed or gave no usable verdict.
std::optional<SignatureVerdict> SignatureCheckController::verdict(const QString& type) const {
  if (auto it = verdicts_.constFind(type); it != verdicts_.cend()) return *it;
  return std::nullopt;
}

void SignatureCheckController::changed() {
  if (onChanged_) onChanged_();
}

void SignatureCheckController::cancelTimer(const QString& type) {
  if (QTimer* t = timers_.take(type)) {
    t->stop();
    t->deleteLater();
  }
}

// With the default delay, signatures at 0 ms and 800 ms get generations 1 and 2; the second
// cancels the first timer, and a single check starts at 2300 ms.
void SignatureCheckController::setSignature(const QString& type, QByteArray png) {
  if (!*alive_) return;
  signatures_.insert(type, png);
  verdicts_.remove(type);
  checking_.insert(type);
  const int generation = generations_.value(type) + 1;
  generations_.insert(type, generation);
  changed();
  cancelTimer(type);
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setInterval(debounceMs_);
  connect(timer, &QTimer::timeout, this, [this, type, png, generation, timer] {
    // Removed only while the entry is still this timer's, so that a newer timer stays within
    // cancelTimer's reach.
    if (timers_.value(type) == timer) timers_.remove(type);
    timer->deleteLater();
    startCheck(type, png, generation);
  });
  timers_.insert(type, timer);
  timer->start();
}

void SignatureCheckController::startCheck(const QString& type, QByteArray png, int generation) {
  if (!check_) return;
  std::shared_ptr<bool> alive = alive_;
  QPointer<SignatureCheckController> self(this);
  auto finish = [alive, self, type, generation](SignatureVerdict v) {
    // The flag covers a disposed controller, the pointer a destroyed one, the generation a
    // signature replaced or cleared meanwhile. self is dereferenced last, after its null test.
    if (!*alive || !self || self->generations_.value(type) != generation) return;
    self->checking_.remove(type);
    self->verdicts_.insert(type, v);
    self->changed();
  };
  QCoro::Task<SignatureVerdict> checking = check_(std::move(png));
  // The check runs on; its answer lands only when it is still the latest.
  launch(settleCheck(std::move(checking), std::move(finish)), this);
}

void SignatureCheckController::clearSignature(const QString& type) {
  if (!*alive_) return;
  cancelTimer(type);
  signatures_.remove(type);
  verdicts_.remove(type);
  checking_.remove(type);
  // Raised, not reset: a check still running for generation 3 finds 4 and is dropped. Counting
  // from the start again would let a later signature reach 3 and take that old answer.
  generations_.insert(type, generations_.value(type) + 1);
  changed();
}

void SignatureCheckController::markReadToEnd(const QString& type, bool reached) {
  // Once a signature exists, a false report cannot take the read mark away; a true one still sets
  // it.
  if (!reached && signatures_.contains(type)) return;
  const bool had = readToEnd_.contains(type);
  if (reached)
    readToEnd_.insert(type);
  else
    readToEnd_.remove(type);
  if (had != reached) changed();
}

void SignatureCheckController::dispose() {
  *alive_ = false;
  for (QTimer* t : std::as_const(timers_)) {
    t->stop();
    t->deleteLater();
  }
  timers_.clear();
}

}  // namespace tolvane::ui
