/*
 * Asks the backend function to delete the signed-in account and turns its answer into either a
 * result or a DeleteOwnAccountError with a text to show.
 */
#include "access/UserAccountService.h"

#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"

namespace tolvane::access {

namespace {

QString errorOf(const Json& data) {
  // An error that is not a string is passed on as its JSON text.
  if (data.is_object() && data.contains("error") && !data["error"].is_null())
    return data["error"].is_string() ? fromStd(data["error"].get<std::string>()) : fromStd(data["error"].dump());
  return QStringLiteral("Konto konnte nicht gelöscht werden.");
}

}  // namespace

QCoro::Task<DeleteOwnAccountResult> UserAccountService::deleteOwnAccount() const {
  Json data;
  // Only a FunctionException is turned into an answer here; other exceptions reach the caller
  // unchanged.
  try {
    QCoro::Task<FunctionResponse> calling = invokeEdgeFunction(client_, QStringLiteral("delete_own_account"), Json::object());
    const FunctionResponse response = co_await std::move(calling);
    data = response.data.json;
  } catch (const FunctionException& e) {
    // A refusal carries the function's answer.
    data = e.data().json;
  }
  // Success needs a boolean true under "ok"; a missing key or the string "true" ends in the error.
  if (data.is_object() && data.value("ok", Json(false)) == Json(true))
    co_return DeleteOwnAccountResult{data.value("office_deletion_requested", Json(false)) == Json(true)};
  throw DeleteOwnAccountError(errorOf(data));
}

}  // namespace tolvane::access
