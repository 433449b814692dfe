#pragma once
// The texts the practice's papers make from its entities: amounts as the
// letters print them, the invoice's number, payment term and basis
// sentence, the recipient lines, the form of address, and e-mail bodies as
// plain text. Every screen and document that shows one of them asks here,
// so a preview never differs from the printed letter. Pure and thread-safe.

#include "core/DateTime.h"
#include "model/Invoice.h"
#include "model/InvoiceNotes.h"
#include "model/InvoiceTexts.h"
#include "model/Money.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/Prescription.h"
#include "model/Salutations.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// ---- amounts and dates

// "1234,50", "-12,00", "0,00": two decimals, a decimal comma, no thousands
// separator and no currency (the letters' name for formatCentsDecimal).
QString invoiceAmountText(qint64 cents);
// "dd.MM.yyyy" of the value's calendar day in its own zone.
QString formatGermanDate(const DateTime& value);

// ---- invoices

// The total, the display number, the service dates and the one-off
// recipient come from InvoiceTexts.h and InvoiceNotes.h.
// "sofort" for a term of 0 days or less, else "zahlbar bis " and the
// invoice date plus the term (14 days when the practice sets none): the
// letters' name for paymentDueText.
QString paymentTermText(const DateTime& invoiceDate, std::optional<qint64> paymentReminderAfterDays);
// "Behandlungen aufgrund des Rezepts von Dr. A vom 01.03.2025." and its
// forms for several dates or without doctor; empty without both (the
// letters' name for prescriptionBasisText).
QString invoiceBasisText(const QStringList& prescriptionDates, const std::optional<QString>& doctor);
// The patient's name; else the name on the prescription form; else
// "Patient " and the invoice's patient id.
QString invoiceRecipientName(const Patient* patient, const Prescription* prescription, const Invoice& invoice);
// "Herr", "Frau", "Dr.", "Prof. Dr.", "Dr. med." or "Prof." from the
// patient's title (any other title as written; "Keine Angaben" gives an
// empty line); without a title from the gender; else empty.
QString invoiceRecipientSalutation(const Patient* patient);
// Street and house number of the patient, else of the prescription form, else "-".
QString invoiceRecipientStreetLine(const Patient* patient, const Prescription* prescription);
// Postal code and city of the patient, else of the prescription form, else "-".
QString invoiceRecipientPlaceLine(const Patient* patient, const Prescription* prescription);

// The form of address (resolveSalutation) and replaceLongDashes come from
// Salutations.h.

// The office unchanged when its own-stationery flag equals `ownStationery`,
// else a copy with the flag set.
Office officeForLetter(const Office& office, bool ownStationery);

// ---- e-mails as text

// A practice e-mail rendered from the branded template: it holds both
// class="wrap" and "<!doctype html>".
bool isRenderedPracticeEmail(const QString& body);
// The plain text of a rendered practice e-mail: head, hidden spans and
// comments gone, line ends for the block ends, entities decoded, blanks
// folded, at most one empty line in a row.
QString practiceEmailToText(const QString& html);
// The plain text of a sent e-mail's body, rendered practice e-mail or any
// other HTML or text.
QString emailBodyToText(const QString& body);

}  // namespace tolvane
