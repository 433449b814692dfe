#pragma once
// What a letter about a prescription's money needs to know, gathered once:
// the practice, the recipient's lines, the prescription's date, the amount,
// the letter's dates and numbers, the greeting, and the documented attempts
// to collect a co-payment. The co-payment letters are laid out from it.
// Immutable; built by a pure function from rows the caller has loaded.

#include "core/DateTime.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/Prescription.h"
#include "model/StoredEnums.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

struct CoPaymentCollectionAttempt {
  std::optional<DateTime> date;  // none when the stored text held no date
  QString note;
  bool operator==(const CoPaymentCollectionAttempt&) const = default;
};

// A prescription's `co_payment_attempts`: a JSON list of objects with
// `date` and `note`. Blank or unreadable text, or no list, gives none;
// elements that are no object are skipped.
QList<CoPaymentCollectionAttempt> parseCoPaymentAttempts(const std::optional<QString>& json);

struct LetterContext {
  Office office;
  QByteArray logoBytes;  // empty: no logo
  QString patientName;
  QString streetLine;
  QString cityLine;
  std::optional<DateTime> prescriptionDate;
  qint64 amountCents = 0;
  DateTime date;  // the letter's date (on a receipt the day of payment)
  std::optional<QString> receiptNumber;
  std::optional<DateTime> dueDate;
  QString greeting;  // "Guten Tag Anna Muster," or "Hallo Anna,"
  QList<CoPaymentCollectionAttempt> collectionAttempts;
  std::optional<QString> insurerName;
};

struct LetterContextOptions {
  std::optional<DateTime> dueDate;
  std::optional<QString> receiptNumber;
  QList<CoPaymentCollectionAttempt> collectionAttempts;
  std::optional<QString> insurerName;
  QByteArray logoBytes;
};

// The recipient lines from the patient (names and address parts trimmed,
// empty parts dropped), the prescription's issue date or else its date, and
// the greeting in the given form of address.
LetterContext buildLetterContext(const Office& office, const Patient& patient, const Prescription* prescription,
                                 qint64 amountCents, const DateTime& date, Salutation salutation,
                                 const LetterContextOptions& options = {});

}  // namespace tolvane
