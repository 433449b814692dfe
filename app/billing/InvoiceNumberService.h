#pragma once
// The public number of an invoice, handed out by the backend when the
// invoice is issued (or a cancellation invoice is created): one counter per
// practice, the number never given twice, an invoice that has one gets it
// back. Stateless.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace tolvane {

class BackendClient;

class InvoiceNumberService {
 public:
  explicit InvoiceNumberService(QPointer<BackendClient> client) : client_(std::move(client)) {}
  // The number, trimmed; none when the backend gave none or failed (logged
  // "❌ assign_public_invoice_number: …"). Never raises: the caller keeps
  // the invoice without a number.
  QCoro::Task<std::optional<QString>> assignPublicNumber(qint64 invoiceId) const;

 private:
  QPointer<BackendClient> client_;
};

}  // namespace tolvane
