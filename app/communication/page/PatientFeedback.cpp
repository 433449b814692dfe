/*
 * Reads the newest feedback rows from the backend, and hides single rows by setting their deleted
 * flag instead of removing them. Loading turns each row into a plain struct and tolerates missing
 * or mistyped fields. Hiding notes the id in a shared set while its request runs, which is how a
 * second request for the same row is refused.
 */
#include "communication/page/PatientFeedback.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "model/FieldCipher.h"

namespace tolvane::communication {

namespace {
const QString kTable = QStringLiteral("patient_review_feedback");
// Built outside the coroutine: braced JSON inside a coroutine body does not
// compile with GCC 12.
Json hiddenFields() { return Json{{"deleted", true}}; }
}  // namespace

QCoro::Task<QList<PatientReviewFeedback>> PatientFeedbackList::load() {
  QList<PatientReviewFeedback> out;
  // The client is held weakly and may be gone by now; the list is then empty rather than an error.
  if (!client_) co_return out;
  // The server leaves the hidden rows out (a row stored without the flag
  // is not hidden) before it counts the newest.
  const Json rows = co_await client_->from(kTable)
                        .select(QStringLiteral("id,created_at,message"))
                        .orWhere({QStringLiteral("deleted.is.null"), QStringLiteral("deleted.is.false")})
                        .order(QStringLiteral("created_at"), SortOrder::Desc)
                        .limit(kMostShown)
                        .execute();
  if (!rows.is_array()) co_return out;
  for (const Json& raw : rows) {
    // Rows pass through the cipher before any field is read, keyed by the table's name.
    const Json row = FieldCipher::instance().decryptRow(kTable, raw);
    PatientReviewFeedback f;
    // A missing or mistyped field does not drop the row: the id becomes 0, the time keeps its
    // default and the message is empty.
    f.id = row.contains("id") && row["id"].is_number_integer() ? row["id"].get<qint64>() : 0;
    if (row.contains("created_at") && row["created_at"].is_string())
      f.createdAt = DateTime::tryParse(fromStd(row["created_at"].get<std::string>())).value_or(f.createdAt);
    f.message = row.contains("message") && row["message"].is_string() ? fromStd(row["message"].get<std::string>())
                                                                      : QString();
    out << f;
  }
  co_return out;
}

QCoro::Task<bool> PatientFeedbackList::hide(qint64 id) {
  // The coroutine keeps its own share of the set, because the list object may be destroyed while
  // the request is awaited. From here on the code must not touch members after the await.
  const std::shared_ptr<QSet<qint64>> running = running_;
  if (!client_ || running->contains(id)) co_return false;
  running->insert(id);
  bool hidden = false;
  // Exceptions end here and count as "not hidden", so the id is taken out of the set below on
  // failure too; left in, it would block further attempts.
  try {
    const Json row = co_await client_->from(kTable)
                         .update(hiddenFields())
                         .eq(QStringLiteral("id"), id)
                         .select()
                         .maybeSingle()
                         .execute();
    // Null means that no row came back from the update, so nothing was hidden.
    hidden = !row.is_null();
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Patienten-Feedback ausblenden fehlgeschlagen: ") + QString::fromUtf8(e.what()));
  }
  running->remove(id);
  co_return hidden;
}

}  // namespace tolvane::communication
