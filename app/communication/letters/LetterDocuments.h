#pragma once
// The document a letter stands for. Nothing is kept with the message: the
// invoice, the birthday letter or the co-payment request is built again
// from the current data whenever the letter is shown, printed or saved.
// The three builders are ports, so the choice and its edges can be
// tested without a backend; by default they reach the invoice PDFs of the
// locator, the backend's rows and the local tables.

#include "core/DateTime.h"
#include "data/services/InvoicePdfSource.h"
#include "model/Communication.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/Prescription.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::communication {

// A built document: its PDF bytes and the name it is offered under.
using LetterDocument = InvoicePdfDocument;

enum class LetterDocumentKind { invoice, birthday, coPaymentRequest, none };
struct LetterDocumentChoice {
  LetterDocumentKind kind = LetterDocumentKind::none;
  qint64 invoiceId = 0;  // for an invoice letter
  bool operator==(const LetterDocumentChoice&) const = default;
};
// First match wins: an invoice id in the metadata (an integer or an
// integer text), then a birthday letter with a patient, then a co-payment
// request with prescription and patient; else none.
LetterDocumentChoice letterDocumentChoice(const SentEmail& message);

struct LetterDocumentPorts {
  // The invoice's PDF; `letterhead` asks for the generated letterhead even
  // when the practice prints on its own stationery.
  std::function<QCoro::Task<std::optional<LetterDocument>>(qint64 invoiceId, bool letterhead)> invoice;
  std::function<QCoro::Task<std::optional<LetterDocument>>(qint64 patientId, bool letterhead)> birthday;
  std::function<QCoro::Task<std::optional<LetterDocument>>(SentEmail message)> coPaymentRequest;
};
LetterDocumentPorts defaultLetterDocumentPorts(ServiceLocator& locator);

// The document of a letter row, or none when it stands for none or its
// data are incomplete.
QCoro::Task<std::optional<LetterDocument>> buildSentItemDocument(SentEmail message, bool letterhead,
                                                                LetterDocumentPorts ports);

// ---- the co-payment request

// `metadata.amount_cents` read as an integer (also from a text); none when
// missing, unreadable or not above 0.
std::optional<qint64> coPaymentRequestAmountCents(const SentEmail& message);
// `metadata.reminder_date` read in local time, else the row's creation.
DateTime coPaymentRequestLetterDate(const SentEmail& message);
// "Zuzahlung_Aufforderung_03-02-2025.pdf".
QString coPaymentRequestFileName(const DateTime& letterDate);

// What the request letter is drawn from; rows the caller found locally.
struct CoPaymentRequestRows {
  Office office;
  QByteArray logo;
  Patient patient;
  Prescription prescription;
};
// The payment request letter: due 14 days after the letter date, the
// greeting in the practice's form of address. Needs a QGuiApplication.
std::optional<LetterDocument> coPaymentRequestDocument(const SentEmail& message, const CoPaymentRequestRows& rows);

// The locator's way to the rows: the practice, its logo, the local
// prescription and patient (deleted ones count as missing).
QCoro::Task<std::optional<LetterDocument>> buildCoPaymentRequestDocument(ServiceLocator& locator, SentEmail message);

}  // namespace tolvane::communication
