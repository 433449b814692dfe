#pragma once
// The small rules every invoice screen, letter and paper shares: the number
// an invoice shows, where its stored PDF lies, the payment term line, the
// sentence naming its prescriptions, the status chip, and a few list texts.
// Pure; the current time is passed in.

#include "core/DateTime.h"
#include "model/Invoice.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// The trimmed public number; else "rechnung" for an invoice without id;
// else "R" + YY + MM of `created_at` + "-0" + |id| mod 10000 in four digits
// (id 123 in March 2024: R2403-00123). That fallback names a draft only:
// every issued invoice carries the server's number. It keeps four digits of
// the id, so it is not unique (ids 1 and 10001 of one month read alike);
// it stays so because stored file names and other clients use it.
QString invoiceDisplayNumber(const Invoice& invoice);

// The stored PDF's object path in the bucket "documents":
// office + "/invoices/invoice_" + id (0 without) + suffix + ".pdf", the
// suffix "_no_stationery" for the stationery layout, "_no_stationery_no_sender"
// when that layout also leaves out the sender line (alone it adds nothing).
QString invoicePdfStoragePath(const Invoice& invoice, bool stationeryLayout, bool withoutSenderLine);

// "issued" or "paid", trimmed and in lower case.
bool isIssuedOrPaidStatus(const QString& status);

// "zahlbar bis dd.MM.yyyy" `days` calendar days after the invoice date
// (14 when none); "sofort" below 1 day.
QString paymentDueText(const DateTime& invoiceDate, std::optional<int> days);

// "Behandlungen aufgrund des Rezepts von Dr. Weber vom 03.02.2025." from the
// prescription dates (already "dd.MM.yyyy") and the prescribing doctor;
// empty without both.
QString prescriptionBasisText(const QStringList& prescriptionDates, const std::optional<QString>& doctor);
// "A", "A und B", "A, B und C"; empty for none.
QString joinGermanList(const QStringList& items);

// The invoice's `prescription_dates` (parseServiceDates of InvoiceNotes.h).
std::optional<QList<DateTime>> invoicePrescriptionDateList(const Invoice& invoice);
// The stored total, or the items' sum when the stored total is 0.
qint64 invoiceTotalCents(const Invoice& invoice, const QList<InvoiceItem>& items);

// The chip's colour: neutral #008EA8 (nothing to do yet), attention #C34A36
// (the practice has to act; counted by callers), open #318843 (issued and
// waiting, in order).
enum class InvoiceChipTone { neutral, attention, open };
QString invoiceChipColor(InvoiceChipTone tone);

struct InvoiceStatusChip {
  InvoiceChipTone tone = InvoiceChipTone::neutral;
  QString label;
  bool operator==(const InvoiceStatusChip&) const = default;
  QString toString() const;
};

// What the chip knows beside the invoice.
struct InvoiceChipFacts {
  std::optional<qint64> receivedCents;
  int dunningPeriodDays = 30;  // the office's invoiceDunningAfterDays
  std::optional<DateTime> dunningSentAt;
  bool reminderSent = false;
  bool dunningPaused = false;
  bool awaitingRelease = false;
  bool refundPending = false;
};

// The first of the chip's thirteen rules that applies ("Storniert",
// "Stornorechnung", "Überzahlt", none for paid, "Mahnung gesendet",
// "Überfällig", "Wartet auf Freigabe", "Mahnung ausgesetzt", "Teilzahlung",
// "Erinnerung gesendet", "Entwurf", "Offen", none).
std::optional<InvoiceStatusChip> invoiceStatusChip(const InvoiceChipFacts& facts, const Invoice& invoice,
                                                   const QList<InvoiceItem>& items, const DateTime& now);

// Local midnight of the same day `months` months earlier, the day clamped
// to the month's last (31.03.2025 − 1 → 28.02.2025).
DateTime subtractMonths(const DateTime& date, int months);
// "1 Termin", "3 Termine"; none below 1.
std::optional<QString> countLabel(int count, const QString& singular, const QString& plural);
// The counter card's example: "R" + YY + MM + "-" + counter (R2612-57).
QString invoiceNumberExample(const DateTime& date, qint64 counter);

// The sentence that explains an invoice state's label ("Entwurf",
// "Storniert", … "Abgerechnet", "Warten auf Geldeingang"); none for any
// other label.
std::optional<QString> invoiceStateExplanation(const QString& label);

}  // namespace tolvane
