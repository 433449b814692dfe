#pragma once
// What the invoice detail decides from what it watches: the facts of the
// invoice's messages, the payment figures (in cents, each booking turned
// into cents once, so the half-cent tolerance is exact), the due-date line,
// the status word and chip, the dunning pause and the staleness of the bank
// data, the check before sending, the history timeline and the card grid.
// Pure functions; `now` is passed in.

#include "billing/DunningPauseRules.h"
#include "core/DateTime.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Communication.h"
#include "model/Invoice.h"
#include "model/InvoiceMoney.h"
#include "model/InvoiceTexts.h"
#include "model/Office.h"
#include "model/Prescription.h"
#include "model/RecordEquality.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane {

// ---- messages

struct InvoiceMessageFacts {
  std::optional<DateTime> lastInvoiceMailAt;
  QString lastInvoiceMailTo;
  std::optional<DateTime> lastReminderAt;
  QString lastReminderTo;
  std::optional<DateTime> lastDunningAt;
  QString lastDunningTo;
  std::optional<DateTime> lastWrongAmountNoticeAt;
  QString lastWrongAmountNoticeTo;
  bool reminderSent = false;
  bool hasHeldMail = false;
  auto fields() const {
    return std::tie(lastInvoiceMailAt, lastInvoiceMailTo, lastReminderAt, lastReminderTo, lastDunningAt, lastDunningTo,
                    lastWrongAmountNoticeAt, lastWrongAmountNoticeTo, reminderSent, hasHeldMail);
  }
  TOLVANE_STATE_RECORD(InvoiceMessageFacts)
};
// Over the practice's messages of the invoice (`metadata.invoice_id`): a held
// e-mail counts only as held, a letter counts whatever its status; per kind
// the latest (sent, else created) wins, the first seen on a tie.
// `heldInvoiceIds`: the invoices with a message waiting for release.
InvoiceMessageFacts invoiceMessageFacts(const QList<SentEmail>& mails, qint64 invoiceId, const QSet<qint64>& heldInvoiceIds);

// ---- payments

struct InvoicePaymentFigures {
  qint64 totalCents = 0;
  qint64 dunningFeeCents = 0;            // booked with the dunning notices, on top of the total
  qint64 linkedCents = 0;                // the counted payments, refunds lowering them
  std::optional<qint64> receivedCents;   // none while no payment counts
  bool fullyPaid = false;
  bool partiallyPaid = false;
  qint64 overpaidCents = 0;              // 0 unless more came in than billed; a storno: the refund due
  qint64 deviationCents = 0;             // linked − (total + fees), signed
  std::optional<CancellationRefund> refund;  // a cancellation invoice's figures
  qint64 dueCents() const { return totalCents + dunningFeeCents; }
  bool hasDeviation() const { return overpaidCents > 0 || partiallyPaid; }
  bool operator==(const InvoicePaymentFigures&) const = default;
};
// One booking's cents: bookingCents of model/InvoiceMoney.h.
// `linked`: the invoice's transactions (matched to it, else linked by
// `invoice_id`); deleted and "other_output" rows count in no sum. The
// booked dunning fees (from the dunning steps, never from the items) raise
// what the payments must reach. A cancellation invoice owes what
// `refund` still holds.
InvoicePaymentFigures invoicePaymentFigures(const Invoice* invoice, const QList<BankTransaction>& linked,
                                            qint64 dunningFeeCents = 0,
                                            std::optional<CancellationRefund> refund = std::nullopt);

// ---- dates and states

struct DueDateLine {
  QString label;
  DateTime date;
  bool operator==(const DueDateLine&) const = default;
};
// None for a paid or overpaid invoice; else the dunning's deadline, the
// reminder's dunning date, or the due date after creation.
std::optional<DueDateLine> dueDateLine(const Invoice& invoice, const Office* office, const InvoiceMessageFacts& facts,
                                       const InvoicePaymentFigures& figures);

// Whole days from `from` to `now` (0 when `from` lies ahead).
qint64 wholeDaysSince(const DateTime& from, const DateTime& now);

// The bank sync facts and their staleness: BankSyncFacts and
// isBankDataStale of billing/DunningPauseRules.h, shared with the overview.
bool isDunningPaused(const Invoice& invoice, const Office* office, const InvoiceMessageFacts& facts,
                     const InvoicePaymentFigures& figures, const BankSyncFacts& sync, const DateTime& now);
bool isOverdueAfterDunning(const Invoice& invoice, const Office* office, const InvoiceMessageFacts& facts,
                           const DateTime& now);

// "Storniert", "Abgeschlossen", "Überzahlt", "Entwurf", "Warten auf Geldeingang".
QString detailStatusWord(const Invoice* invoice, const InvoicePaymentFigures& figures);
// "Offen" (green) without invoice or chip, "Abgeschlossen" for a paid one.
InvoiceStatusChip detailStatusChip(const Invoice* invoice, const Office* office, const InvoiceMessageFacts& facts,
                                   const InvoicePaymentFigures& figures, bool dunningPaused, bool refundOpen,
                                   const DateTime& now);
// Invoices to an accident insurer are never mailed.
bool isEmailResendBlocked(const Invoice& invoice, const Prescription* prescription);
// Why an invoice with these figures may not go out; none when it may.
std::optional<QString> presendCheck(qint64 totalCents, int itemCount, qint64 itemsSumCents);

// What a resend's answer asks for next.
enum class ResendOutcome { reviewHeldMail, sent, letter, failed };
struct ResendAnswer {
  ResendOutcome outcome = ResendOutcome::failed;
  std::optional<qint64> heldMailId;
  bool operator==(const ResendAnswer&) const = default;
};
// A positive `sent_email_id` (number or text), else the first positive of
// `held_sent_email_ids`: the held mail to review; else "sent" or "letters"
// above 0; anything else failed (also `ok` not true).
ResendAnswer classifyResendAnswer(const Json& answer);

// ---- the history

struct InvoiceHistoryEntry {
  QColor color;
  DateTime at;
  QString label;
  bool operator==(const InvoiceHistoryEntry&) const = default;
};
struct InvoiceHistoryInput {
  const Invoice* invoice = nullptr;
  const Office* office = nullptr;
  QList<BankTransaction> linked;  // in the detail's order
  InvoiceMessageFacts messages;
  InvoicePaymentFigures figures;
  bool overdueAfterDunning = false;
  bool dunningPaused = false;
  BankSyncFacts sync;
};
// Oldest first; equal times keep the order in which they were collected.
QList<InvoiceHistoryEntry> invoiceHistoryEntries(const InvoiceHistoryInput& in);
// The entry's dot: its colour blended towards white, by 30 % for red
// entries and 35 % for the others.
QColor historyDotColor(const QColor& entry);

// ---- the cards

// The "Hinweise" card's sentence about where the invoice stands.
QString invoiceStatusHint(const Invoice& invoice, const InvoiceMessageFacts& facts, bool overdueAfterDunning);

// The "Hinweise" card's warning while the bank data may miss payments:
// the failed import or the stale fetch, then when the last good fetch was.
QString bankDataWarningText(const BankSyncFacts& sync);

// The "Betragsabweichung" card of an invoice (not of a cancellation
// invoice): heading, sentence and the bold row's label, for more or less
// paid than billed.
struct AmountDeviationTexts {
  QString heading;
  QString text;
  QString rowLabel;
  QString chipText;  // "+12,00 €" when overpaid
  bool overpaid = false;
  bool operator==(const AmountDeviationTexts&) const = default;
};
// A cancellation invoice's card speaks of the cancelled invoice's money:
// its rows are "Eingegangen (aufgehobene Rechnung)", "Bereits
// zurücküberwiesen" and "Zurückzuüberweisen".
std::optional<AmountDeviationTexts> amountDeviationTexts(const InvoicePaymentFigures& figures,
                                                        const InvoiceMessageFacts& facts);
// The card's table: label and cents per row, the last one bold.
struct AmountDeviationRow {
  QString label;
  qint64 cents = 0;
  bool operator==(const AmountDeviationRow&) const = default;
};
QList<AmountDeviationRow> amountDeviationRows(const InvoicePaymentFigures& figures);
// The question before a refund is recorded.
QString refundConfirmationText(const InvoicePaymentFigures& figures);

// ---- the patient card

// "Termine": the booked units of the counted appointments, " von " and the
// prescribed number when one is set; "Letzter Termin": the latest counted
// appointment's day. "-" each without prescription or appointment.
struct InvoiceAppointmentFacts {
  QString count = QStringLiteral("-");
  QString lastDay = QStringLiteral("-");
  bool operator==(const InvoiceAppointmentFacts&) const = default;
};
InvoiceAppointmentFacts invoiceAppointmentFacts(const PrescriptionWithDetails* prescription);

// ---- the assigned bookings

// A booking whose booking text or purpose names the invoice number it was
// matched by keeps its assignment; any other (assigned by hand) may be
// undone.
bool offersUnassign(const BankTransaction& transaction);
// The table's cells: name ("Unbekannt" when blank), purpose ("-" when
// blank), amount and booking day.
struct BookingCells {
  QString name;
  QString purpose;
  QString amount;
  QString date;
  bool operator==(const BookingCells&) const = default;
};
BookingCells bookingCells(const BankTransaction& transaction);

// ---- the screen

// 3 columns from 1100, 2 from 700, else 1.
int invoiceDetailColumns(int width);
// The confirm action: none when read-only, overpaid or closed for payment.
struct InvoiceConfirmAction {
  QString label;
  bool enabled = false;
  bool operator==(const InvoiceConfirmAction&) const = default;
};
std::optional<InvoiceConfirmAction> invoiceConfirmAction(const Invoice* invoice, const InvoicePaymentFigures& figures,
                                                        bool readOnly, bool saving, int windowWidth);
// The text of the "Verwaltung" card; `prescriptionEditable`: the invoice's
// prescription is loaded and is no placeholder of appointments without one.
QString administrationText(const Invoice* invoice, bool prescriptionEditable);
QString cancelConfirmationText(bool prescriptionEditable);

}  // namespace tolvane
