#pragma once
// Issuing a saved draft and sending it: the backend numbers and issues it
// in one step, its PDF is rendered (from the editor's rows when it hands
// them over) and stored once, and the backend's
// `send_invoice_email` mails it to the patient, holds it for the
// practice's release, or queues it as a letter (an accident insurer's
// invoice always goes by letter). A failure after the number leaves an
// issued invoice waiting for payment that the invoice's detail sends again;
// no step leaves a numbered draft behind.
//
// `isIssuing` is the single-flight guard: a second call while one runs is
// refused without a word, and every exit clears it.

#include "billing/InvoiceDocumentService.h"
#include "billing/InvoiceNumberService.h"
#include "core/Result.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

class BackendClient;
class TrackingService;

struct InvoiceIssueRequest {
  qint64 invoiceId = 0;
  // The editor's prescription: the backend sends the prescription's invoice.
  std::optional<qint64> prescriptionId;
  // An accident insurer's invoice, and the name its letter goes to (the
  // billing address's name when one is set, else the insurer's).
  bool accidentInsurer = false;
  QString letterRecipientName;
  QString patientName;
  // The patient's names, which the backend cannot read (they are stored
  // encrypted): a mail it sends at once greets by them, and keeps none.
  QString recipientFirstName;
  QString recipientLastName;
  // The rows the editor holds of the saved draft (the invoice, its
  // practice, positions, patient, prescription, treated appointments and
  // accident insurer): the PDF is drawn from them instead of reading them
  // anew. None: everything is read from the backend.
  std::optional<InvoicePdfInputs> held;
  // Told the number the backend gave, as soon as it gave it (before the
  // PDF and the mail, which may still fail): the local copy of the row
  // learns it only with the next sync.
  std::function<void(const QString& number)> onNumbered;
};

class InvoiceIssuing {
 public:
  InvoiceIssuing(QPointer<BackendClient> client, std::shared_ptr<InvoiceNumberService> numbers,
                 std::shared_ptr<InvoiceDocumentService> documents, std::shared_ptr<TrackingService> tracking);

  bool isIssuing() const { return *issuing_; }
  // The toast of the outcome: the value on success, the refusal's text on
  // a failure ("Rechnungsnummer konnte nicht vergeben werden.", "PDF konnte
  // nicht erstellt werden.", "Rechnung konnte nicht versendet werden…"); a
  // call while another runs is refused with an empty text.
  QCoro::Task<Result<QString>> issueAndSend(InvoiceIssueRequest request);

 private:
  QPointer<BackendClient> client_;
  std::shared_ptr<InvoiceNumberService> numbers_;
  std::shared_ptr<InvoiceDocumentService> documents_;
  std::shared_ptr<TrackingService> tracking_;
  std::shared_ptr<bool> issuing_ = std::make_shared<bool>(false);
};

}  // namespace tolvane
