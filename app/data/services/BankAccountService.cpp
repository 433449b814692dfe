/*
 * Calls the bank link's server functions and reads or adds rows in its two tables, turning loosely
 * typed JSON into small result structs. The server functions go through `call_`, which the
 * constructor fills from the client when none is given, while the table methods query `client_`
 * directly. Starting and ending a link catch every failure and report it in their result; fetching
 * and the table methods let it reach the awaiting caller. The helpers at the top read fields
 * leniently, so that an odd answer yields empty values instead of an exception.
 */
#include "data/services/BankAccountService.h"

#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"

namespace tolvane {

namespace {

const QString kSyncStateTable = QStringLiteral("bank_sync_state");
const QString kTestResponseTable = QStringLiteral("bank_api_dummy_response");

// Reads a field as text whatever its type: a string as it is, the number 42 as "42", an object as
// its JSON text. Not an object, no such key and null all give the empty text, so callers need only
// one check.
QString textOf(const Json& map, const char* key) {
  if (!map.is_object() || !map.contains(key)) return {};
  const Json& v = map[key];
  if (v.is_string()) return fromStd(v.get<std::string>());
  if (v.is_null()) return {};
  return fromStd(v.dump());
}

// A count of the fetch answer: an integer, or a text that holds one.
qint64 countOf(const Json& map, const char* key) {
  // The key is looked up only after this check, because indexing a constant object needs the key
  // to exist.
  if (!map.is_object() || !map.contains(key)) return 0;
  const Json& v = map[key];
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_number_unsigned()) return qint64(v.get<quint64>());
  if (v.is_string()) {
    bool ok = false;
    // The whole trimmed text must be a number: " 12 " gives 12, while "12 rows" and "12.5" give 0.
    const qint64 n = fromStd(v.get<std::string>()).trimmed().toLongLong(&ok);
    return ok ? n : 0;
  }
  return 0;
}

std::optional<DateTime> localTimeOf(const Json& map, const char* key) {
  const QString text = textOf(map, key);
  if (text.isEmpty()) return std::nullopt;
  const std::optional<DateTime> parsed = DateTime::tryParse(text);
  // An unreadable time is treated like a missing one, so one bad column does not fail the reading
  // of the row.
  if (!parsed) return std::nullopt;
  return parsed->toLocal();
}

// What a backend refusal says about itself: its status and its `error` (or `code`).
struct Refusal {
  int status = 0;
  QString code;
  QString message;
};

Refusal refusalOf(const FunctionException& e) {
  const Json& answer = e.data().json;
  Refusal r;
  r.status = e.status();
  r.code = textOf(answer, "error");
  // `error` wins; `code` is read only when `error` is missing or empty. connect() compares the
  // result with a fixed code, so this order decides which outcome it reports.
  if (r.code.isEmpty()) r.code = textOf(answer, "code");
  r.message = textOf(answer, "message");
  // A refusal that came as plain text has no JSON fields, so its whole text serves as the message.
  if (r.message.isEmpty() && e.data().kind == FunctionData::Kind::Text) r.message = e.data().text;
  return r;
}

}  // namespace

BankFetchResult bankFetchResultOf(const Json& answer) {
  if (!answer.is_object() || !answer.contains("results")) return {};
  const Json& results = answer["results"];
  // The emptiness check has to come before the access to element 0. An answer of another shape
  // counts as three zeros, not as a failure.
  if (!results.is_array() || results.empty()) return {};
  const Json& first = results[0];
  return {countOf(first, "inserted"), countOf(first, "skipped"), countOf(first, "total")};
}

std::optional<QString> bankConnectFailureText(BankConnectOutcome outcome) {
  // Without a default label the compiler can warn when a new outcome has no case here. `failed`
  // leaves the switch and takes the general text below it.
  switch (outcome) {
    case BankConnectOutcome::formOpened:
      return std::nullopt;
    case BankConnectOutcome::browserFailed:
      return QStringLiteral("Der Browser konnte nicht geöffnet werden.");
    case BankConnectOutcome::noForm:
      return QStringLiteral("Bankanbindung konnte nicht gestartet werden.");
    case BankConnectOutcome::notConfigured:
      return QStringLiteral("Die Bank-Schnittstelle ist serverseitig nicht konfiguriert.");
    case BankConnectOutcome::failed:
      break;
  }
  return QStringLiteral("Bankanbindung fehlgeschlagen. Bitte erneut versuchen.");
}

std::optional<QUrl> bankWebFormOf(const Json& answer) {
  const QString text = textOf(answer, "webform_url");
  if (text.isEmpty()) return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  // Validity alone is not enough: a plain http address is valid too, and an https one may lack its
  // host. QUrl gives the scheme in lower case, so "HTTPS" passes as well.
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return std::nullopt;
  return url;
}

BankAccountService::BankAccountService(QPointer<BackendClient> client, CallFunction call, OpenUrl openUrl)
    : client_(std::move(client)), call_(std::move(call)), openUrl_(std::move(openUrl)) {
  if (!call_) {
    // The function captures its own guarded pointer instead of `this`, so it does not depend on
    // where the service lives or how long.
    QPointer<BackendClient> c = client_;
    call_ = ownedCoroutine([c](QString name, Json body) -> QCoro::Task<Json> {
      QCoro::Task<FunctionResponse> calling = invokeEdgeFunction(c, std::move(name), std::move(body));
      const FunctionResponse response = co_await std::move(calling);
      co_return response.data.json;
    });
  }
}

QCoro::Task<BankConnectResult> BankAccountService::connect(qint64 officeId, QString callbackUrl) {
  BankConnectResult result;
  // The call is also created inside the try block, so an exception thrown before the first
  // suspension becomes an outcome too.
  try {
    Json body{{"office_id", officeId}, {"callback_url", toStd(callbackUrl)}};
    QCoro::Task<Json> calling = call_(QStringLiteral("connect_bank_account"), std::move(body));
    const Json answer = co_await std::move(calling);
    if (const std::optional<QUrl> form = bankWebFormOf(answer)) {
      // An unset opener and one that returns false both end as browserFailed. `cause` stays null,
      // since nothing was thrown.
      result.outcome = openUrl_ && openUrl_(*form) ? BankConnectOutcome::formOpened : BankConnectOutcome::browserFailed;
    } else {
      // The answer may hold account data: it is not logged.
      log(QStringLiteral("❌ connect_bank_account: keine webform_url in der Antwort"));
      result.outcome = BankConnectOutcome::noForm;
    }
  } catch (const FunctionException& e) {
    const Refusal r = refusalOf(e);
    // Code and message are filled in by one arg() call, so a "%3" inside the code is not taken for
    // the message's place.
    log(QStringLiteral("❌ connect_bank_account fehlgeschlagen: status=%1, reason=%2, details=%3")
            .arg(r.status)
            .arg(r.code, r.message));
    // The exception is kept for notConfigured too, so a set `cause` does not by itself mean the
    // general failure.
    result.cause = std::current_exception();
    result.outcome = r.code == QLatin1String("bank_api_not_configured") ? BankConnectOutcome::notConfigured
                                                                        : BankConnectOutcome::failed;
  } catch (...) {
    result.cause = std::current_exception();
    log(QStringLiteral("❌ connect_bank_account fehlgeschlagen: ") + exceptionText(result.cause));
    result.outcome = BankConnectOutcome::failed;
  }
  co_return result;
}

QCoro::Task<BankDisconnectResult> BankAccountService::disconnect(qint64 officeId) {
  std::exception_ptr failure;
  try {
    QCoro::Task<Json> calling = call_(QStringLiteral("disconnect_bank_account"), Json{{"office_id", officeId}});
    co_await std::move(calling);
  } catch (const FunctionException& e) {
    const Refusal r = refusalOf(e);
    log(QStringLiteral("❌ disconnect_bank_account fehlgeschlagen: %1 (status=%2, details=%3)")
            .arg(r.code.isEmpty() ? QString::fromUtf8(e.what()) : r.code)
            .arg(r.status)
            .arg(r.message));
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
    log(QStringLiteral("❌ disconnect_bank_account fehlgeschlagen: ") + exceptionText(failure));
  }
  // A null `failure` is the only sign of success; both handlers above set it.
  co_return BankDisconnectResult{failure};
}

QCoro::Task<BankFetchResult> BankAccountService::fetchTransactions(qint64 officeId) {
  QCoro::Task<Json> calling = call_(QStringLiteral("fetch_bank_transactions"), Json{{"office_id", officeId}});
  // There is no try block here: a refusal reaches the caller as an exception and cannot be
  // mistaken for a fetch that found nothing.
  const Json answer = co_await std::move(calling);
  co_return bankFetchResultOf(answer);
}

QCoro::Task<std::optional<BankSyncState>> BankAccountService::readSyncState(qint64 officeId) {
  // The guarded pointer turns null once the client is destroyed. The exception is stored in the
  // task and reaches whoever awaits it.
  if (!client_) throw std::runtime_error("no backend client");
  PostgrestQuery query = client_->from(kSyncStateTable);
  query.select(QStringLiteral("last_fetched_at,last_attempt_at,last_error"))
      .eq(QStringLiteral("office_id"), officeId)
      .limit(1)
      .maybeSingle();
  QCoro::Task<Json> reading = query.execute();
  const Json row = co_await std::move(reading);
  // Without a row the answer is no object; this differs from a row whose columns are empty, which
  // gives a state with unset times.
  if (!row.is_object()) co_return std::nullopt;
  BankSyncState state;
  state.lastFetchedAt = localTimeOf(row, "last_fetched_at");
  state.lastAttemptAt = localTimeOf(row, "last_attempt_at");
  // An error of blanks alone becomes empty, so lastFetchFailed() is false for it.
  state.lastError = textOf(row, "last_error").trimmed();
  co_return state;
}

QCoro::Task<std::optional<StoredBankTestResponse>> BankAccountService::latestTestResponse(qint64 officeId) {
  if (!client_) throw std::runtime_error("no backend client");
  PostgrestQuery query = client_->from(kTestResponseTable);
  query.select(QStringLiteral("payload,created_at"))
      .eq(QStringLiteral("office_id"), officeId)
      .order(QStringLiteral("created_at"), SortOrder::Desc)
      .limit(1)
      .maybeSingle();
  QCoro::Task<Json> reading = query.execute();
  const Json row = co_await std::move(reading);
  if (!row.is_object()) co_return std::nullopt;
  StoredBankTestResponse stored;
  // A missing payload becomes JSON null, while the row still counts as a stored answer.
  stored.payload = row.contains("payload") ? row["payload"] : Json();
  stored.createdAt = localTimeOf(row, "created_at");
  co_return stored;
}

QCoro::Task<void> BankAccountService::saveTestResponse(qint64 officeId, Json payload) {
  if (!client_) throw std::runtime_error("no backend client");
  PostgrestQuery query = client_->from(kTestResponseTable);
  query.insert(Json{{"office_id", officeId}, {"payload", std::move(payload)}});
  QCoro::Task<Json> storing = query.execute();
  co_await std::move(storing);
}

}  // namespace tolvane
