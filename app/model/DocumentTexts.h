#pragma once
// The texts the practice's papers make from its entities: amounts as the
// letters print them, the invoice's number, payment term and basis
// sentence, the recipient lines, the form of address, and e-mail bodies as
// plain text. Every screen and document that shows one of them asks here,
// so a preview never differs from the printed letter. Pure and thread-safe.

#include "core/DateTime.h"
#include "model/Invoice.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/Prescription.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// ---- amounts and dates

// "1234,50", "-12,00", "0,00": two decimals, a decimal comma, no thousands
// separator and no currency.
QString invoiceAmountText(qint64 cents);
// invoiceAmountText followed by " EUR".
QString formatCentsWithEur(qint64 cents);
// "dd.MM.yyyy" of the value's calendar day in its own zone.
QString formatGermanDate(const DateTime& value);

// ---- invoices

// The stored total when it is not 0, else the sum of the items' totals.
qint64 invoiceTotalCents(const Invoice& invoice, const QList<InvoiceItem>& items);
// The public number when it is not blank; else "R", the two-digit year and
// month of the invoice date, "-0" and the id's absolute value modulo 10000
// in four digits ("R2503-00123"); "rechnung" without an id.
QString invoiceDisplayNumber(const Invoice& invoice);
// "sofort" for a term of 0 days or less, else "zahlbar bis " and the
// invoice date plus the term (14 days when the practice sets none).
QString paymentTermText(const DateTime& invoiceDate, std::optional<qint64> paymentReminderAfterDays);
// "Behandlungen aufgrund des Rezepts von Dr. A vom 01.03.2025." and its
// forms for several dates or without doctor; empty without both.
QString invoiceBasisText(const QStringList& prescriptionDates, const std::optional<QString>& doctor);
// A JSON list of dates, sorted; none for blank text, text that is no list
// or any element that is no date.
std::optional<QList<DateTime>> parseServiceDates(const std::optional<QString>& json);

// The four lines of an invoice addressed to someone other than the patient.
struct RecipientOverride {
  QString salutation;
  QString name;
  QString street;
  QString city;
  bool operator==(const RecipientOverride&) const = default;
};
// None for blank or unreadable JSON and for an object whose name is blank;
// every line trimmed.
std::optional<RecipientOverride> parseRecipientOverride(const std::optional<QString>& json);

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

// The patient's own "formal" or "informal"; otherwise formal when the
// practice addresses patients formally, else informal.
Salutation resolveSalutation(const std::optional<QString>& patientSalutation,
                             const std::optional<QString>& practiceSalutation);

// En and em dashes as "-".
QString replaceLongDashes(const QString& text);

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
