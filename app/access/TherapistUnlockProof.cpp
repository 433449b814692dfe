/*
 * Fetches a proof for an unlocked therapist and keeps it in the client's global headers. Each
 * request or drop raises a generation counter, and an answer sets the header only if the counter
 * still has the value it had when its call began. A failed call is logged and leaves the header
 * absent.
 */
#include "access/TherapistUnlockProof.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "ui/Launch.h"

namespace tolvane::access {

// Takes its arguments by value, since the coroutine goes on after the caller's own variables may
// be gone.
QCoro::Task<std::optional<QString>> requestTherapistUnlockProof(QPointer<BackendClient> client, qint64 therapistId,
                                                                QString pin) {
  // The PIN goes in the body only; no log line names it.
  Json body{{"therapist_id", therapistId}, {"pin", pin.toStdString()}};
  try {
    auto calling = invokeEdgeFunction(client, QStringLiteral("prove_therapist_unlock"), std::move(body));
    const FunctionResponse response = co_await std::move(calling);
    const Json& answer = response.data.json;
    // The order matters: the key may be read only once the answer is known to be an object that
    // contains it.
    if (answer.is_object() && answer.contains("proof") && answer["proof"].is_string())
      co_return QString::fromStdString(answer["proof"].get<std::string>());
    log(QStringLiteral("⚠️ Entsperr-Nachweis des Therapeuten %1: Antwort ohne Nachweis").arg(therapistId));
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Entsperr-Nachweis des Therapeuten %1 nicht erhalten: %2")
            .arg(therapistId)
            .arg(QString::fromUtf8(e.what())));
  }
  co_return std::nullopt;
}

void setTherapistUnlockHeader(BackendClient& client, const std::optional<QString>& proof) {
  HeaderMap headers = client.globalHeaders();
  const QString key = QString::fromLatin1(kTherapistUnlockHeader);
  if (proof)
    headers.insert(key, *proof);
  else if (!headers.contains(key))
    return;
  else
    headers.remove(key);
  client.setGlobalHeaders(std::move(headers));
}

TherapistUnlockProof::TherapistUnlockProof(QPointer<BackendClient> client) : client_(std::move(client)) {}

void TherapistUnlockProof::request(qint64 therapistId, const QString& pin) {
  // Must run before the counter is read. From 0, a first request notes 1 and a second one notes 2;
  // the first answer then finds 2 instead of 1 and is ignored.
  drop();
  if (!client_) return;
  const int mine = *generation_;
  // The callback does not use this object itself; when the object is gone, the lock fails and the
  // answer is discarded.
  std::weak_ptr<int> generation = generation_;
  QPointer<BackendClient> client = client_;
  ui::launch(requestTherapistUnlockProof(client, therapistId, pin), client.data(),
             [client, generation, mine](const std::optional<QString>& proof) {
               // Dropped or asked again meanwhile: this answer is no longer wanted.
               const auto current = generation.lock();
               if (!proof || !client || !current || *current != mine) return;
               setTherapistUnlockHeader(*client, proof);
             });
}

void TherapistUnlockProof::drop() {
  ++*generation_;
  if (client_) setTherapistUnlockHeader(*client_, std::nullopt);
}

}  // namespace tolvane::access
