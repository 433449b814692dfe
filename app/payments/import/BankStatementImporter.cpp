/*
 * Sends records batch by batch and folds the answers into one running summary. importRows awaits a
 * batch's answer before it builds the next one, and addBatchAnswer checks that answer before it
 * touches the summary. A failure therefore leaves the totals of the completed batches intact for
 * bankImportFailureText.
 */
#include "payments/import/BankStatementImporter.h"

#include "core/Stream.h"

namespace tolvane::payments {

namespace {

// A count that is absent or not an integer reads as 0, so an incomplete answer does not end the
// import.
qint64 countIn(const Json& answer, const char* key) {
  if (!answer.contains(key)) return 0;
  const Json& v = answer[key];
  return v.is_number_integer() ? v.get<qint64>() : 0;
}

}  // namespace

void addBatchAnswer(BankImportSummary& summary, const Json& answer) {
  if (!answer.is_object() || answer.value("ok", Json()) != Json(true))
    throw std::runtime_error("import_bank_transactions: " + answer.dump());
  summary.inserted += countIn(answer, "inserted");
  const qint64 invalid = countIn(answer, "invalid");
  summary.invalid += invalid;
  // Without "duplicates" the count is derived from "skipped", which includes the invalid rows:
  // skipped 5 and invalid 2 give 3 duplicates. A negative difference is ignored below.
  const qint64 duplicates = answer.contains("duplicates") ? countIn(answer, "duplicates")
                                                          : countIn(answer, "skipped") - invalid;
  if (duplicates > 0) summary.duplicates += duplicates;
}

QString bankImportFailureText(const BankImportSummary& stored) {
  const QString failed = QStringLiteral("Der Import ist fehlgeschlagen.");
  if (stored.isEmpty()) return failed;
  return failed + QStringLiteral(" Bis dahin: ") +
         bankImportSummaryText(stored.inserted, stored.duplicates, stored.invalid) +
         QStringLiteral(" Ein erneuter Import überspringt schon vorhandene Umsätze.");
}

QCoro::Task<BankImportSummary> BankStatementImporter::importRows(QList<StatementRecord> records) {
  BankImportSummary summary;
  for (qsizetype from = 0; from < records.size(); from += kBankImportBatch) {
    Json rows = Json::array();
    // mid() stops at the end of the list, so 1200 records go out as 500, 500 and 200.
    for (const StatementRecord& r : records.mid(from, kBankImportBatch)) rows.push_back(r.toJson());
    std::exception_ptr failure;
    try {
      QCoro::Task<Json> sending = call_(QStringLiteral("import_bank_transactions"), Json{{"rows", std::move(rows)}});
      const Json answer = co_await std::move(sending);
      addBatchAnswer(summary, answer);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) throw BankImportFailed(exceptionText(failure).toStdString(), summary, failure);
  }
  co_return summary;
}

}  // namespace tolvane::payments
