/*
 * Stores and fetches a readable copy of an unlock PIN through the backend's edge function
 * `unlock_pin`. Both calls send an action, the owner's kind and an id, and both turn a failure
 * into a log line, so callers are not interrupted by it. The free function at the end starts a
 * store without waiting and keeps the service alive meanwhile.
 */
#include "access/pin/UnlockPinService.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"

#include <memory>

namespace tolvane::access {

QString unlockPinOwnerText(UnlockPinOwner owner) {
  return owner == UnlockPinOwner::therapist ? QStringLiteral("therapist") : QStringLiteral("user");
}

// Returns normally even when the call failed; a caller cannot tell from the result whether the
// copy exists.
QCoro::Task<void> UnlockPinService::store(qint64 id, UnlockPinOwner owner, QString pin) const {
  std::exception_ptr failure;
  try {
    QCoro::Task<FunctionResponse> call = invokeEdgeFunction(
        client_, QStringLiteral("unlock_pin"),
        Json{{"action", "store"}, {"kind", toStd(unlockPinOwnerText(owner))}, {"id", id}, {"pin", toStd(pin)}});
    co_await std::move(call);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) log(QStringLiteral("⚠️ unlock_pin store failed: ") + exceptionText(failure));
}

QCoro::Task<std::optional<QString>> UnlockPinService::reveal(qint64 id, UnlockPinOwner owner) const {
  std::exception_ptr failure;
  std::optional<QString> pin;
  try {
    QCoro::Task<FunctionResponse> call =
        invokeEdgeFunction(client_, QStringLiteral("unlock_pin"),
                           Json{{"action", "reveal"}, {"kind", toStd(unlockPinOwnerText(owner))}, {"id", id}});
    const FunctionResponse response = co_await std::move(call);
    const Json& data = response.data.json;
    // The order matters: the key is looked up only in an object, and read only once it is known to
    // be there and to hold a text.
    if (response.data.kind == FunctionData::Kind::Json && data.is_object() && data.contains("pin") &&
        data["pin"].is_string())
      pin = fromStd(data["pin"].get<std::string>());
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) log(QStringLiteral("⚠️ unlock_pin reveal failed: ") + exceptionText(failure));
  // None stands for a failed call as well as for an answer without a PIN text; only the former is
  // logged.
  co_return pin;
}

namespace {

// Holds the service until the call is answered.
QCoro::Task<void> storeHolding(std::shared_ptr<UnlockPinService> service, qint64 id, UnlockPinOwner owner, QString pin) {
  // The shared pointer is a by-value parameter and so lives in this coroutine's frame. store()
  // works on the service's own client, so the service must not go away before the call ends.
  QCoro::Task<void> storing = service->store(id, owner, std::move(pin));
  co_await std::move(storing);
}

}  // namespace

void storeUnlockPinCopyIfAvailable(ServiceLocator* locator, UnlockPinOwner owner, qint64 id, const QString& pin) {
  // Without a locator or a registered service this does nothing, so callers need not check first.
  if (!locator || !locator->isRegistered<UnlockPinService>()) return;
  // The PIN is copied into the coroutine here; the caller's string may go once this function
  // returns.
  auto storing = storeHolding(locator->get<UnlockPinService>(), id, owner, pin);
  Q_UNUSED(storing);  // not awaited: the copy follows the stored hash in the background
}

}  // namespace tolvane::access
