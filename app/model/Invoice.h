#pragma once
// The money side of the practice: invoices and their lines, bank
// transactions matched to invoices, and the runs of the electronic billing
// of statutory health insurers.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace tolvane {

// An invoice to a private payer or for a statutory co-payment. Its rows pass
// through the field cipher (`notes`, `recipient_override`).
struct Invoice {
  static constexpr const char* kTable = "invoice";

  std::optional<qint64> id;
  qint64 officeId = 0;
  qint64 patientId = 0;
  std::optional<qint64> prescriptionId;
  DateTime createdAt = DateTime::now();
  std::optional<QString> publicInvoiceNumber;
  QString payerType = QStringLiteral("self_pay");
  // "co_payment" marks a statutory co-payment invoice, "storno" a cancellation.
  QString type = QStringLiteral("prescription");
  QString status = QStringLiteral("open");
  QString currency = QStringLiteral("EUR");
  qint64 totalCents = 0;
  // The invoice's link record as JSON text (linked appointments, the invoice
  // it cancels or that cancels it, the prescription of a co-payment).
  std::optional<QString> notes;
  std::optional<DateTime> datevExportedAt;
  // Read and kept locally; never written back (the backend sets it).
  std::optional<DateTime> pdfExportedAt;
  std::optional<DateTime> issuedAt;
  // JSON text of the list of service dates.
  std::optional<QString> serviceDates;
  std::optional<QString> prescriptionDates;
  std::optional<qint64> serviceCount;
  std::optional<QString> recipientOverride;
  bool deleted = false;
  // The reminder stage the server's run has taken (0 none, 1 the payment
  // reminder, 2 the dunning notice) and when it took the last one, as the
  // server records them. Read and kept locally; never written back (only
  // the server sets them).
  qint64 dunningLevel = 0;
  std::optional<DateTime> lastReminderAt;

  static Invoice fromJson(const Json& row);
  // Throws FormatError when serviceDates or prescriptionDates hold text that
  // is not JSON.
  Json toJson() const;

  // State predicates; states and types are compared trimmed and in lower case.
  bool isCancelled() const;
  bool isIssuedOrPaid() const;
  bool isCoPayment() const;
};

// The cents of a legacy money value: an integer is cents, a decimal is euros
// (times 100, rounded half away from zero), text is read with "," as a
// decimal point in the same way; anything else gives 0.
qint64 moneyCentsOf(const Json* value);

// One line of an invoice. Its rows pass through the field cipher (`description`).
struct InvoiceItem {
  static constexpr const char* kTable = "invoice_item";

  std::optional<qint64> id;
  qint64 invoiceId = 0;
  qint64 officeId = 0;
  std::optional<qint64> appointmentId;
  QString description;
  qint64 quantity = 1;
  qint64 unitPriceCents = 0;
  qint64 totalCents = 0;
  DateTime createdAt = DateTime::now();
  bool deleted = false;

  static InvoiceItem fromJson(const Json& row);
  Json toJson() const;
};

// A bank transaction from the bank link or a statement import. Not encrypted.
struct BankTransaction {
  static constexpr const char* kTable = "bank_transaction";

  std::optional<qint64> id;
  DateTime createdAt = DateTime::now();
  DateTime updatedAt = DateTime::now();
  qint64 officeId = 0;
  QString externalId;
  std::optional<qint64> invoiceId;
  std::optional<qint64> matchedInvoiceId;
  std::optional<QString> matchedPublicInvoiceNumber;
  QString matchingStatus = QStringLiteral("unmatched");
  double amount = 0;  // euros, negative for debits
  QString currency = QStringLiteral("EUR");
  QString purpose;
  QString bookingText;
  std::optional<QString> counterpartyName;
  std::optional<QString> counterpartyIban;
  DateTime bookingDate = DateTime::now();
  DateTime valueDate = DateTime::now();
  QString hash;
  std::optional<DateTime> settledAt;
  bool deleted = false;

  static BankTransaction fromJson(const Json& row);
  Json toJson() const;
};

// One electronic billing run for one statutory payer. Not encrypted.
struct GkvBillingRun {
  static constexpr const char* kTable = "gkv_billing_run";

  std::optional<qint64> id;
  qint64 officeId = 0;
  DateTime createdAt = DateTime::now();
  QString insurerName;
  std::optional<QString> insurerIk;
  QStringList prescriptionIds;
  qint64 totalCents = 0;
  qint64 coPaymentCents = 0;
  QString status = QStringLiteral("created");
  bool deleted = false;
  std::optional<qint64> coPaymentPercent;
  std::optional<qint64> prescriptionFeeCents;
  QMap<QString, QString> invoiceNumbers;
  std::optional<qint64> transferNumber;
  std::optional<QString> recipientIk;
  std::optional<QString> testIndicator;
  std::optional<QString> payerType;
  std::optional<QString> logicalFileName;
  std::optional<QString> physicalFileName;
  std::optional<QString> edifactText;
  std::optional<QString> processingCode;
  std::optional<qint64> originalRunId;

  static GkvBillingRun fromJson(const Json& row);
  Json toJson() const;
};

}  // namespace tolvane
