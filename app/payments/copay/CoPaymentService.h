#pragma once
// The statutory co-payment's operations: the cash collection with its
// numbered receipt, the written payment request (sent through the backend
// or printed), the documented collection attempts, the form for the
// insurer after a failed collection, and the carrying of paid co-payment
// invoices onto their prescriptions. Every outside step is a port, so the
// tests run the real backend and answer the print dialog themselves.
//
// The documents are filed among the patient's documents only once they
// count: a request PDF after the backend took the request, a printed
// request or form after the print was handed over. A receipt is filed with
// the collection itself (the money was taken, whatever the printer did).
//
// Toasts go to the page that started an operation and are skipped once
// that page is gone; what was written stays written. UI thread only.

#include "core/DateTime.h"
#include "core/Json.h"
#include "documents/PdfPrinting.h"
#include "model/Invoice.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/Prescription.h"
#include "payments/copay/CoPaymentRules.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class BackendClient;
class EntityRepository;
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::payments {

struct CoPaymentPorts {
  std::shared_ptr<EntityRepository> entities;
  // The practice whose letterhead the documents carry; none: nothing is made.
  std::function<std::optional<Office>()> office;
  std::function<DateTime()> now;
  std::function<QCoro::Task<documents::PrintResult>(QPointer<QWidget> context, QByteArray pdf, QString name)> print;
  // Files a PDF among the patient's documents; true when it was filed.
  std::function<QCoro::Task<bool>(qint64 officeId, qint64 patientId, QByteArray pdf, QString title, QString note)> file;
  // A server function's JSON answer; throws when the call failed.
  std::function<QCoro::Task<Json>(QString name, Json body)> invoke;
  std::function<void(QPointer<QWidget> context, ToastKind kind, QString text)> toast;
  // The lines of an invoice (the local child table).
  std::function<QList<InvoiceItem>(qint64 invoiceId)> invoiceItems;
  // Opens a held message for review; false (or unset) when nothing can
  // open it, and the waiting toast says where it is.
  std::function<bool(QPointer<QWidget> context, qint64 sentEmailId)> openHeldMail;

  // The locator's repository, practice, print dialog, document filing
  // (flattened first through `flatten_pdf`, the original when that fails),
  // server functions and toasts.
  static CoPaymentPorts from(ServiceLocator& locator);
};

class CoPaymentService {
 public:
  explicit CoPaymentService(CoPaymentPorts ports);

  // Writes amount, time and the next receipt number in one write, then
  // prints and files the receipt; the updated prescription, none when it
  // has no id or the write failed. The caller tells the user.
  QCoro::Task<std::optional<Prescription>> recordCashCollection(QPointer<QWidget> context, qint64 amountCents,
                                                                Patient patient, Prescription prescription);
  // The collection with its toasts ("Zuzahlung kassiert — Quittung …").
  QCoro::Task<std::optional<Prescription>> collectInCash(QPointer<QWidget> context, qint64 amountCents, Patient patient,
                                                         Prescription prescription);
  // One copy filed; two labelled copies printed when the practice asks for them.
  QCoro::Task<bool> printReceipt(QPointer<QWidget> context, qint64 amountCents, DateTime collectedAt, Patient patient,
                                 Prescription prescription, QString receiptNumber);

  // The request date written once (the 14-day deadline never moves).
  QCoro::Task<std::optional<Prescription>> markRequestSent(Prescription prescription, DateTime requestDate);
  // The request PDF and its file name; none without a practice.
  std::optional<GeneratedPdf> buildRequestPdf(qint64 amountCents, const Patient& patient,
                                              const Prescription& prescription, const DateTime& requestDate) const;
  // Prints the request; only a handed-over print records the request
  // date and files the PDF. The updated prescription, none when nothing
  // was recorded.
  QCoro::Task<std::optional<Prescription>> printRequestFor(QPointer<QWidget> context, qint64 amountCents,
                                                           Patient patient, Prescription prescription);
  // Sends the request through the backend; the PDF is filed once the
  // backend took it.
  QCoro::Task<CoPaymentRequestAnswer> sendRequest(qint64 amountCents, Patient patient, Prescription prescription,
                                                  DateTime requestDate);
  // Sends, records the date for a taken request and tells the user; the
  // prescription, updated when the request was recorded.
  QCoro::Task<Prescription> deliverRequest(QPointer<QWidget> context, qint64 amountCents, Patient patient,
                                           Prescription prescription);

  // Prints the form for the insurer with the documented attempts and files
  // it after a hand-over; true when it was handed over.
  QCoro::Task<bool> printFailedCollectionForm(QPointer<QWidget> context, qint64 amountCents, Patient patient,
                                              Prescription prescription);
  // Appends an attempt dated today (at most 3) with its toasts; the updated
  // prescription, none when refused or not written.
  QCoro::Task<std::optional<Prescription>> addCollectionAttempt(QPointer<QWidget> context, Prescription prescription,
                                                                QString note);

  // Paid co-payment invoices onto prescriptions not yet collected (the
  // amount without dunning fees); the lists default to the local store.
  // The updated prescriptions; a failure logs and ends the work.
  QCoro::Task<QList<Prescription>> syncPrescriptionCoPayments(std::optional<QList<Invoice>> invoices = std::nullopt,
                                                              std::optional<QList<Prescription>> prescriptions = std::nullopt);

  const CoPaymentPorts& ports() const { return ports_; }

 private:
  std::optional<LetterContext> letterContext(qint64 amountCents, const Patient& patient, const Prescription* prescription,
                                             const DateTime& date, LetterContextOptions options) const;
  QCoro::Task<bool> fileDocument(const Patient& patient, QByteArray pdf, QString title, QString note);
  void say(const QPointer<QWidget>& context, bool hadContext, ToastKind kind, const QString& text) const;

  CoPaymentPorts ports_;
};

}  // namespace tolvane::payments
