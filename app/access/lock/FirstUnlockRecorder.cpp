/*
 * Sends a therapist's first unlock of a day without making the caller wait. recordUnlock() notes
 * the day key and starts send(), which takes the key back out after a failure that is worth
 * another try. The set of keys lives in memory, so a restart sends again.
 */
#include "access/lock/FirstUnlockRecorder.h"

#include "access/lock/LockRules.h"
#include "access/login/LoginRules.h"
#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"

namespace tolvane::access {

bool isMissingRpcError(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const PostgrestException& e) {
    return e.code() == QLatin1String("PGRST202");
  } catch (...) {
    return false;
  }
}

FirstUnlockRecorder::FirstUnlockRecorder(std::weak_ptr<BackendClient> client, Options options)
    : client_(std::move(client)), options_(std::move(options)) {}

void FirstUnlockRecorder::recordUnlock(const Therapist& therapist) {
  // A therapist without an id cannot be recorded and would give no usable key.
  if (!therapist.id) return;
  const DateTime now = options_.now ? options_.now() : DateTime::now();
  const QString key = firstUnlockDayKey(therapist.officeId, *therapist.id, now);
  if (recorded_.contains(key)) return;
  // Set before the call: two quick unlocks send one.
  recorded_.insert(key);
  auto sending = send(*therapist.id, key);
  Q_UNUSED(sending);  // runs on by itself and never fails
}

QCoro::Task<void> FirstUnlockRecorder::send(qint64 therapistId, QString dayKey) {
  // The recorder may be destroyed during the call. It must be owned by a shared_ptr; otherwise
  // this stays empty and a failed key is never dropped.
  std::weak_ptr<FirstUnlockRecorder> self = weak_from_this();
  std::exception_ptr failure;
  try {
    if (options_.send) {
      QCoro::Task<void> sending = options_.send(therapistId);
      co_await std::move(sending);
    } else if (auto client = client_.lock()) {
      QCoro::Task<Json> calling =
          client->rpc(QStringLiteral("record_therapist_first_unlock"), Json{{"p_therapist_id", therapistId}});
      co_await std::move(calling);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  log(QStringLiteral("⚠️ Erste Anmeldung nicht gespeichert: ") + exceptionText(failure));
  auto recorder = self.lock();
  if (!recorder) co_return;
  const bool missing = isMissingRpcError(failure);
  // With a missing procedure the key stays, as another try would fail alike.
  if (!missing) recorder->recorded_.remove(dayKey);
  if (!missing && !isNetworkFailure(failure) && recorder->options_.report) recorder->options_.report(failure);
}

}  // namespace tolvane::access
