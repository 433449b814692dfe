#pragma once
// Sends the records of an imported statement to the backend's
// `import_bank_transactions` in batches of 500, one after the other, and adds
// up what the backend stored. When a batch fails, the batches before it are
// stored already: the failure carries their summary so the person learns
// what arrived (importing the file again is safe, the backend knows its
// bookings by their external id).

#include "core/Json.h"
#include "payments/import/BankStatementRows.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <stdexcept>

namespace tolvane::payments {

inline constexpr int kBankImportBatch = 500;

struct BankImportSummary {
  qint64 inserted = 0;
  qint64 duplicates = 0;
  qint64 invalid = 0;
  bool operator==(const BankImportSummary&) const = default;
  bool isEmpty() const { return inserted == 0 && duplicates == 0 && invalid == 0; }
};

// A batch failed; `stored` sums the batches before it.
class BankImportFailed : public std::runtime_error {
 public:
  BankImportFailed(const std::string& what, BankImportSummary stored, std::exception_ptr cause)
      : std::runtime_error(what), stored(stored), cause(std::move(cause)) {}
  BankImportSummary stored;
  std::exception_ptr cause;
};

// The answer of one batch added to `summary`; throws std::runtime_error
// "import_bank_transactions: " + answer when it is no object with `ok` true.
void addBatchAnswer(BankImportSummary& summary, const Json& answer);
// The error toast of a failed import: "Der Import ist fehlgeschlagen." and,
// when batches were stored before, their summary.
QString bankImportFailureText(const BankImportSummary& stored);

class BankStatementImporter {
 public:
  using CallFunction = std::function<QCoro::Task<Json>(QString name, Json body)>;
  explicit BankStatementImporter(CallFunction call) : call_(std::move(call)) {}

  // All records in file order; throws BankImportFailed.
  QCoro::Task<BankImportSummary> importRows(QList<StatementRecord> records);

 private:
  CallFunction call_;
};

}  // namespace tolvane::payments
