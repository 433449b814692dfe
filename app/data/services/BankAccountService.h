#pragma once
// The practice's bank link through the backend's three server functions
// (`connect_bank_account`, `disconnect_bank_account`,
// `fetch_bank_transactions`) and the link's backend tables: the fetch state
// of a practice (`bank_sync_state`) and the stored test answer of the bank
// (`bank_api_dummy_response`). The new bookings themselves reach the local
// `bank_transaction` table by synchronisation; nothing here writes a local
// row. No answer's contents are logged: they may hold account data.
//
// Who may start or end a link is the caller's question (and the backend's,
// which refuses anyone but an administrator); this service only calls.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

namespace tolvane {

class BackendClient;

// The counts of one fetch: rows stored, rows already known, rows the bank sent.
struct BankFetchResult {
  qint64 inserted = 0;
  qint64 skipped = 0;
  qint64 total = 0;
  bool operator==(const BankFetchResult&) const = default;
};
// The counts of the first element of the answer's `results` list, each an
// integer or a text holding one, else 0; all 0 without such an element.
BankFetchResult bankFetchResultOf(const Json& answer);

// How starting a link ended.
enum class BankConnectOutcome {
  formOpened,     // the bank's sign-in form is open in the browser
  browserFailed,  // the form is an https page, but no browser opened it
  noForm,         // the answer held no https web form
  notConfigured,  // the backend has no bank link (`bank_api_not_configured`)
  failed,         // any other refusal or failure
};
struct BankConnectResult {
  BankConnectOutcome outcome = BankConnectOutcome::failed;
  std::exception_ptr cause;  // the failure, when there was one
};
// The error toast for an outcome of a practice that is not linked yet; none
// for an opened form.
std::optional<QString> bankConnectFailureText(BankConnectOutcome outcome);

// The bank's sign-in form of a connect answer: only a valid https address
// with a host (a file, a script or a plain http page is never opened).
std::optional<QUrl> bankWebFormOf(const Json& answer);

// How ending a link went: the failure, or null when it was ended.
struct BankDisconnectResult {
  std::exception_ptr failure;
};

// The practice's `bank_sync_state` row.
struct BankSyncState {
  std::optional<DateTime> lastFetchedAt;  // local time; none when missing or unreadable
  std::optional<DateTime> lastAttemptAt;
  QString lastError;  // trimmed; empty when the last fetch succeeded
  bool lastFetchFailed() const { return !lastError.isEmpty(); }
  bool operator==(const BankSyncState&) const = default;
};

// The newest stored test answer of a practice.
struct StoredBankTestResponse {
  Json payload;
  std::optional<DateTime> createdAt;  // local time
};

class BankAccountService {
 public:
  // A server function and its JSON answer; a refusal arrives as the
  // client's FunctionException.
  using CallFunction = std::function<QCoro::Task<Json>(QString name, Json body)>;
  // Opens an address in the browser; false when it could not be opened.
  using OpenUrl = std::function<bool(const QUrl&)>;

  // `call` unset: the client's server functions; `openUrl` unset: nothing
  // opens (browserFailed), so the application passes the desktop's browser.
  explicit BankAccountService(QPointer<BackendClient> client, CallFunction call = {}, OpenUrl openUrl = {});

  // Asks the backend to start a link of the practice and opens the bank's
  // web form it answers with. Never throws: the outcome says how it ended.
  QCoro::Task<BankConnectResult> connect(qint64 officeId, QString callbackUrl);
  // Ends the practice's link. Never throws.
  QCoro::Task<BankDisconnectResult> disconnect(qint64 officeId);
  // Fetches the account's new bookings now; failures pass to the caller.
  QCoro::Task<BankFetchResult> fetchTransactions(qint64 officeId);

  // The practice's fetch state; none without a row. Failures pass on.
  QCoro::Task<std::optional<BankSyncState>> readSyncState(qint64 officeId);
  // The practice's newest stored test answer; none without one. Failures pass on.
  QCoro::Task<std::optional<StoredBankTestResponse>> latestTestResponse(qint64 officeId);
  // Stores a new test answer (the backend sets its time). Failures pass on.
  QCoro::Task<void> saveTestResponse(qint64 officeId, Json payload);

 private:
  QPointer<BackendClient> client_;
  CallFunction call_;
  OpenUrl openUrl_;
};

}  // namespace tolvane
