/*
 * Runs numbering, PDF and sending as one coroutine in which each step needs the result of the step
 * before, so a step without a usable result ends the run with a refusal. The PDF carries the new
 * number, and the request to the backend carries the PDF. The reply is judged before anything is
 * tracked, and the toast is chosen last. A flag shared with the service keeps a second run out
 * while one is suspended.
 */
#include "billing/editor/InvoiceIssuing.h"

#include "billing/editor/InvoiceIssueRules.h"
#include "core/Log.h"
#include "data/client/FunctionsClient.h"
#include "data/services/UsageEvents.h"

#include <exception>

namespace tolvane {

namespace {

// Clears the guard on every way out of the coroutine.
struct IssuingFlag {
  explicit IssuingFlag(std::shared_ptr<bool> flag) : flag_(std::move(flag)) { *flag_ = true; }
  ~IssuingFlag() { *flag_ = false; }
  IssuingFlag(const IssuingFlag&) = delete;
  IssuingFlag& operator=(const IssuingFlag&) = delete;

 private:
  // Shared with the service, so the destructor still writes to live memory when the service is
  // gone before the coroutine ends.
  std::shared_ptr<bool> flag_;
};

}  // namespace

InvoiceIssuing::InvoiceIssuing(QPointer<BackendClient> client, std::shared_ptr<InvoiceNumberService> numbers,
                               std::shared_ptr<InvoiceDocumentService> documents,
                               std::shared_ptr<TrackingService> tracking)
    : client_(std::move(client)),
      numbers_(std::move(numbers)),
      documents_(std::move(documents)),
      tracking_(std::move(tracking)) {}

// The request is taken by value, so it lives in the coroutine's own frame across every wait. No
// member is touched after the first wait.
QCoro::Task<Result<QString>> InvoiceIssuing::issueAndSend(InvoiceIssueRequest request) {
  // Nothing suspends between this test and the setting of the flag, so two calls on one thread
  // cannot both pass.
  if (*issuing_) co_return Error::refused(QString());
  // Copies: the service may be released while the steps wait.
  const QPointer<BackendClient> client = client_;
  const std::shared_ptr<InvoiceNumberService> numbers = numbers_;
  const std::shared_ptr<InvoiceDocumentService> documents = documents_;
  const std::shared_ptr<TrackingService> tracking = tracking_;
  const IssuingFlag flag(issuing_);

  // The number and the status "issued" in one step of the backend: from
  // here on the invoice is issued, whatever happens to its PDF or mail.
  QCoro::Task<std::optional<QString>> numbering = numbers->assignPublicNumber(request.invoiceId);
  const std::optional<QString> number = co_await std::move(numbering);
  if (!number || number->isEmpty()) co_return Error::refused(QStringLiteral("Rechnungsnummer konnte nicht vergeben werden."));
  if (request.onNumbered) request.onNumbered(*number);

  std::optional<InvoicePdfDocument> pdf;
  try {
    // Rows held for another invoice id are not used; the PDF is then made by id, as with no rows
    // at all.
    if (request.held && request.held->invoice.id == request.invoiceId) {
      // The rows the editor has just saved, with what the numbering wrote.
      InvoicePdfInputs inputs = *request.held;
      inputs.invoice.publicInvoiceNumber = *number;
      inputs.invoice.status = QStringLiteral("issued");
      QCoro::Task<std::optional<InvoicePdfDocument>> rendering = documents->storeInvoicePdfFrom(std::move(inputs));
      pdf = co_await std::move(rendering);
    } else {
      QCoro::Task<std::optional<InvoicePdfDocument>> rendering = documents->storeInvoicePdf(request.invoiceId);
      pdf = co_await std::move(rendering);
    }
  } catch (const std::exception& e) {
    // pdf stays empty here, so an exception ends in the same refusal as a missing or empty
    // document.
    log(QStringLiteral("❌ storeInvoicePdf failed: %1").arg(QString::fromUtf8(e.what())));
  }
  if (!pdf || pdf->bytes.isEmpty()) co_return Error::refused(QStringLiteral("PDF konnte nicht erstellt werden."));

  Json body = Json::object();
  // One key or the other, never both: invoice 7 with prescription 12 sends prescription_ids [12],
  // without a prescription invoice_ids [7].
  if (request.prescriptionId)
    body["prescription_ids"] = Json::array({*request.prescriptionId});
  else
    body["invoice_ids"] = Json::array({request.invoiceId});
  body["pdf_base64"] = pdf->bytes.toBase64().toStdString();
  body["pdf_filename"] = pdf->fileName.toStdString();
  // An accident insurer's invoice goes by letter: the backend queues it in
  // the letter list instead of mailing the patient.
  if (request.accidentInsurer) body["letter"] = true;
  if (!request.recipientFirstName.trimmed().isEmpty())
    body["recipient_first_name"] = toStd(request.recipientFirstName.trimmed());
  if (!request.recipientLastName.trimmed().isEmpty())
    body["recipient_last_name"] = toStd(request.recipientLastName.trimmed());

  Json replyJson;
  try {
    QCoro::Task<FunctionResponse> sending =
        invokeEdgeFunction(client, QStringLiteral("send_invoice_email"), std::optional<Json>(body));
    const FunctionResponse response = co_await std::move(sending);
    replyJson = response.data.json;
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ send_invoice_email failed: %1").arg(QString::fromUtf8(e.what())));
    co_return Error::refused(QString::fromUtf8(kInvoiceNotSent));
  }
  const std::optional<InvoiceSendReply> reply = invoiceSendReplyOf(replyJson);
  if (!reply || !reply->ok) {
    // A reply that counts failures shows the first of them; any other unusable reply is logged
    // whole, since the user sees only the general text.
    if (reply && reply->failed >= 1) co_return Error::refused(invoiceSendFailureText(reply->failures.value(0)));
    log(QStringLiteral("⚠️ send_invoice_email returned unexpected payload: %1")
            .arg(QString::fromStdString(replyJson.dump())));
    co_return Error::refused(QString::fromUtf8(kInvoiceNotSent));
  }
  // Even an ok reply is refused once something failed: ok with sent 1 and failed 1 gives the
  // failure text, and nothing is tracked.
  if (reply->failed >= 1) co_return Error::refused(invoiceSendFailureText(reply->failures.value(0)));

  if (tracking) {
    // Created and sent are counted apart: created 1 and sent 0 records invoice_created only.
    if (reply->created > 0) {
      QCoro::Task<void> t = tracking->track(QStringLiteral("invoice_created"), Json{{"count", reply->created}});
      co_await std::move(t);
    }
    if (reply->sent > 0) {
      QCoro::Task<void> t = tracking->track(QStringLiteral("invoice_sent"), Json{{"count", reply->sent}});
      co_await std::move(t);
    }
  }
  if (request.accidentInsurer) co_return accidentInsurerLetterToast(request.letterRecipientName);
  co_return invoiceSentToast(*reply, request.patientName);
}

}  // namespace tolvane
