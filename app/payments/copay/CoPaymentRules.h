#pragma once
// The decisions about a prescription's statutory co-payment, as pure
// functions: the expected amount over the co-payment arithmetic of
// appointments/CoPayment.h, the receipt numbers, the documented collection
// attempts, the backend's answer to a payment request, the names of the
// three co-payment documents, and what the prescription page's co-payment
// section shows and offers.

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/Invoice.h"
#include "model/LetterContext.h"
#include "model/Patient.h"
#include "model/Prescription.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane::payments {

// ---- expected amount

struct CoPaymentExpectationInput {
  Prescription prescription;
  QList<Treatment> treatments;
  QHash<qint64, qint64> prescribedCounts;  // treatment id → units prescribed
  QList<Appointment> appointments;         // of the prescription
  std::optional<Patient> patient;
  QList<GkvTariff> tariffs;
  std::optional<QString> payerIk;
  // The prescription's `co_payment_status` is "exempt" (the page passes its
  // edited key); the patient's own exemption is added.
  bool exemptByStatus = false;
  DateTime now;
  // The page's variant: the prescribed counts also for an initial
  // consultation, and today's fee when the prescription has no appointment.
  bool pageVariant = false;
};

// None without treatments or when the treatments cost nothing.
std::optional<qint64> expectedCoPaymentCents(const CoPaymentExpectationInput& input);

// The earliest completed appointment's start, else the earliest planned one.
std::optional<DateTime> firstTreatmentDate(const QList<Appointment>& appointments);

// ---- receipts

// "Z" + id + "-" + n, n one more than the digits closing the previous number.
QString nextReceiptNumber(qint64 prescriptionId, const std::optional<QString>& previous);

// ---- collection attempts

inline constexpr int kMaxCollectionAttempts = 3;

// The stored attempts with a readable date, each reduced to its day; blank,
// unreadable or non-list text gives none.
QList<CoPaymentCollectionAttempt> parseCollectionAttempts(const std::optional<QString>& stored);
// The JSON list, each date at local midnight without a zone ("[]" for none).
QString writeCollectionAttempts(const QList<CoPaymentCollectionAttempt>& attempts);

struct AttemptAppend {
  std::optional<QString> stored;  // the text to write; none: refused
  int count = 0;                  // attempts after the append
  QString message;                // the refusal, or the confirmation after the write
};
AttemptAppend appendCollectionAttempt(const std::optional<QString>& stored, const QString& note, const DateTime& today);

// ---- payment requests

enum class CoPaymentRequestOutcome { held, letter, missingAddress, suppressed, failed };

struct CoPaymentRequestAnswer {
  CoPaymentRequestOutcome outcome = CoPaymentRequestOutcome::failed;
  std::optional<qint64> heldMessageId;  // only for `held`
  bool operator==(const CoPaymentRequestAnswer&) const = default;
};

// The backend's answer, an object or a JSON text holding one.
CoPaymentRequestAnswer parseCoPaymentRequestAnswer(const Json& answer);

// The recorded request counts (the backend took it).
bool isRequestAccepted(CoPaymentRequestOutcome outcome);

enum class ToastKind { info, blocked, error };
struct OutcomeToast {
  ToastKind kind = ToastKind::error;
  QString text;
};
// The toast for an outcome; none for a held message that opens for review.
std::optional<OutcomeToast> requestOutcomeToast(const CoPaymentRequestAnswer& answer);

// ---- document names

// A made PDF and the name it is printed and sent under.
struct GeneratedPdf {
  QByteArray bytes;
  QString fileName;
};

DateTime requestDueDate(const DateTime& requestDate);
QString requestFileName(const DateTime& requestDate);
QString requestTitle(const DateTime& requestDate);
QString sentRequestNote();
QString printedRequestNote();
QString receiptFileName(const QString& receiptNumber);
QString receiptTitle(const QString& receiptNumber);
QString receiptNote();
QString failedCollectionFileName();
QString failedCollectionTitle(const DateTime& today);
QString failedCollectionNote();

// ---- the collection dialog

QString collectionDialogMessage();
// The dialog's amount: none (and the refusal toast) below one cent.
std::optional<qint64> collectionAmountCents(const QString& text);
QString invalidCollectionAmountText();
QString collectedToast(const std::optional<QString>& receiptNumber);

// ---- the section on the prescription page

struct CoPaymentSectionFacts {
  Prescription prescription;
  std::optional<Invoice> invoice;  // the prescription's co-payment invoice
  std::optional<qint64> expectedCents;
  bool sending = false;  // a payment request is under way
  DateTime now;
};

struct CoPaymentSectionRow {
  QString label;
  QString value;
  bool operator==(const CoPaymentSectionRow&) const = default;
};

enum class CoPaymentButton { recollect, collect, editInvoice, openInvoice, createInvoice, request, recordAttempt, failedForm };

struct CoPaymentSectionButton {
  CoPaymentButton kind;
  QString text;
  bool enabled = true;
  bool secondary = false;
  bool busy = false;
  QString objectName;
  bool operator==(const CoPaymentSectionButton&) const = default;
};

struct CoPaymentSectionView {
  QList<CoPaymentSectionRow> rows;
  QList<CoPaymentSectionButton> buttons;  // only the shown ones, in order
  bool requestEntriesEnabled = false;     // both entries of the request menu
  bool openBadge = false;                 // the header's open item
  std::optional<qint64> invoiceId;
};

CoPaymentSectionView coPaymentSectionView(const CoPaymentSectionFacts& facts);

// The menu entries of the request button.
QString sendRequestEntryText();
QString printRequestEntryText();

}  // namespace tolvane::payments
