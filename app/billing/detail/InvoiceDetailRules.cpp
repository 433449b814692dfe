/*
 * Turns an invoice, its mails, bank bookings, office settings and bank sync facts into the texts,
 * figures and decisions the detail page draws. Two functions come first: one condenses the mails
 * into the latest date and recipient per message kind, the other condenses the bookings into
 * received, owed and overpaid cents. Their results feed the due date, the status word and chip,
 * the history, the hints and the deviation card, so they have to be computed before those. The
 * functions keep no state between calls, and where a date decides, the caller passes in the
 * current time. Amounts are whole cents and get formatted when a text is built.
 */
#include "billing/detail/InvoiceDetailRules.h"

#include "appointments/AppointmentLength.h"
#include "model/InvoiceNotes.h"
#include "model/Money.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

// Dot colours of the history at full strength; historyDotColor lightens them for drawing and
// compares against kRed, so an entry that should count as red must use exactly this value.
const QColor kGreen(0x31, 0x88, 0x43);
const QColor kBlue(0x00, 0x8E, 0xA8);
const QColor kRed(0xC3, 0x4A, 0x36);
// 24 * 60 * 60 * 1,000,000, matching the microsecond timestamps that wholeDaysSince subtracts.
constexpr qint64 kMicrosPerDay = 86'400'000'000LL;

// Status, type and template values are compared through this, so " Paid " equals "paid". The
// literals they are compared with must therefore be lower case.
QString folded(const QString& text) { return text.trimmed().toLower(); }

// The id may be stored as a number or as text: 42 and " 42 " both give 42. A missing key, another
// JSON type or text that is not a whole number gives nullopt, which is kept apart from a real id
// of 0.
std::optional<qint64> metadataInvoiceId(const Json& metadata) {
  if (!metadata.is_object() || !metadata.contains("invoice_id")) return std::nullopt;
  const Json& v = metadata["invoice_id"];
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_string()) {
    bool ok = false;
    const qint64 id = fromStd(v.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return id;
  }
  return std::nullopt;
}

// Falls back when the office or its setting is missing. A stored 0 is a value and stays 0.
qint64 daysOr(const std::optional<qint64>& days, qint64 fallback) { return days.value_or(fallback); }

// Adds the address in brackets, as in "Mahnung gesendet (a@b)"; a blank recipient leaves the bare
// label instead of empty brackets.
QString withRecipient(const QString& label, const QString& recipient) {
  const QString to = recipient.trimmed();
  return to.isEmpty() ? label : label + QStringLiteral(" (") + to + QLatin1Char(')');
}

}  // namespace

// Reduces the mail list to the newest message of each kind for one invoice. The order of the list
// does not matter, because each mail is compared with the newest one found so far.
InvoiceMessageFacts invoiceMessageFacts(const QList<SentEmail>& mails, qint64 invoiceId, const QSet<qint64>& heldInvoiceIds) {
  InvoiceMessageFacts f;
  // Date and recipient are replaced together, so the address belongs to the mail whose date is
  // shown. With equal dates the mail met first stays.
  auto take = [](std::optional<DateTime>& at, QString& to, const DateTime& when, const QString& recipient) {
    if (at && !when.isAfter(*at)) return;
    at = when;
    to = recipient;
  };
  for (const SentEmail& mail : mails) {
    if (mail.deleted) continue;
    // An e-mail counts once it went out: not while held, nor when it was
    // skipped (discarded, no address), failed or switched off. A letter
    // counts once someone marked it as sent: not while it waits in the
    // letter list, nor when it was withdrawn with its cancelled invoice.
    static const QSet<QString> notSent = {QStringLiteral("pending"), QStringLiteral("skipped"),
                                          QStringLiteral("failed"), QStringLiteral("suppressed")};
    if (mail.isUnsentLetter()) continue;
    // The status filter is skipped for letters, since the line above has already decided whether a
    // letter counts.
    if (mail.provider != QLatin1String("letter") && notSent.contains(folded(mail.status))) continue;
    // An empty optional differs from every id, so mails without a readable invoice id drop out
    // here too.
    if (metadataInvoiceId(mail.metadata) != invoiceId) continue;
    const QString kind = folded(mail.templateIdentifier);
    // Mails without a sending time are placed by their creation time, so they still take part in
    // the search for the newest.
    const DateTime when = mail.sentAt ? *mail.sentAt : mail.createdAt;
    if (kind == QLatin1String("invoice_dunning")) take(f.lastDunningAt, f.lastDunningTo, when, mail.recipientEmail);
    else if (kind == QLatin1String("invoice_reminder")) take(f.lastReminderAt, f.lastReminderTo, when, mail.recipientEmail);
    else if (kind == QLatin1String("invoice_wrong_amount"))
      take(f.lastWrongAmountNoticeAt, f.lastWrongAmountNoticeTo, when, mail.recipientEmail);
    else if (kind == QLatin1String("invoice")) take(f.lastInvoiceMailAt, f.lastInvoiceMailTo, when, mail.recipientEmail);
  }
  f.reminderSent = f.lastReminderAt.has_value();
  // Held mails come from the separate id set, because the loop above leaves out mails with status
  // "pending".
  f.hasHeldMail = heldInvoiceIds.contains(invoiceId);
  return f;
}

// Builds the money figures that the other rules share. Total and fee must be set before dueCents()
// is read, as it works on those fields. Example: total 5000, fee 500 and linked 5000 give a
// deviation of -500, so the invoice is partially paid.
InvoicePaymentFigures invoicePaymentFigures(const Invoice* invoice, const QList<BankTransaction>& linked,
                                            qint64 dunningFeeCents, std::optional<CancellationRefund> refund) {
  InvoicePaymentFigures f;
  f.totalCents = invoice ? invoice->totalCents : 0;
  // A zero or negative fee, or a missing invoice, counts as no fee, so it can never lower what is
  // owed.
  f.dunningFeeCents = invoice && dunningFeeCents > 0 ? dunningFeeCents : 0;
  // The sum is the model's; "received" is known once a booking counts.
  // The model's one rule of money received, as the overview counts it.
  const std::optional<qint64> id = invoice ? invoice->id : std::nullopt;
  f.linkedCents = id ? receivedCentsOf(*id, linked) : 0;
  // receivedCents stays empty until a payment counts, while linkedCents is 0 then. This lets
  // callers tell "nothing has arrived" from "the bookings add up to 0".
  if (id && anyPaymentTowards(*id, linked)) f.receivedCents = f.linkedCents;
  f.deviationCents = f.linkedCents - f.dueCents();
  // Without an invoice the paid flags and the overpayment keep their defaults; a due amount of 0
  // would otherwise make it look fully paid.
  if (!invoice) return f;
  f.fullyPaid = f.linkedCents >= f.dueCents();
  f.partiallyPaid = !invoice->isCancelled() && f.linkedCents > 0 && f.linkedCents < f.dueCents();
  // On a cancellation invoice the overpayment is what is still held from the cancelled one, not
  // the deviation. Without refund data it is 0, whatever the bookings add up to.
  if (folded(invoice->type) == QLatin1String("storno")) {
    f.refund = refund;
    f.overpaidCents = refund ? refund->stillHeldCents : 0;
  } else if (f.deviationCents > 0) {
    f.overpaidCents = f.deviationCents;
  }
  return f;
}

// Gives the one date that matters next, or none when the invoice is paid, overpaid, cancelled or a
// cancellation itself.
std::optional<DueDateLine> dueDateLine(const Invoice& invoice, const Office* office, const InvoiceMessageFacts& facts,
                                       const InvoicePaymentFigures& figures) {
  if (folded(invoice.status) == QLatin1String("paid") || figures.overpaidCents > 0) return std::nullopt;
  // Nothing is owed on a cancellation invoice or on the invoice it cancelled.
  if (folded(invoice.type) == QLatin1String("storno") || invoice.isCancelled()) return std::nullopt;
  // The furthest stage is tested first, as an invoice with a dunning letter usually has a reminder
  // as well. Each stage counts from its own message: a reminder sent on 1 March with 14 days gives
  // 15 March.
  if (facts.lastDunningAt)
    return DueDateLine{QStringLiteral("Zahlungsfrist bis"),
                       facts.lastDunningAt->addDays(int(daysOr(office ? office->invoiceDunningAfterDays : std::nullopt, 30)))};
  if (facts.lastReminderAt)
    return DueDateLine{QStringLiteral("Mahnung fällig am"),
                       facts.lastReminderAt->addDays(int(daysOr(office ? office->dunningAfterReminderDays : std::nullopt, 14)))};
  return DueDateLine{QStringLiteral("Fällig am"),
                     invoice.createdAt.addDays(int(daysOr(office ? office->paymentReminderAfterDays : std::nullopt, 14)))};
}

// Counts full 24-hour spans, not calendar days: 36 hours give 1. A start in the future gives 0
// rather than a negative number.
qint64 wholeDaysSince(const DateTime& from, const DateTime& now) {
  const qint64 us = now.microsecondsSinceEpoch() - from.microsecondsSinceEpoch();
  return us <= 0 ? 0 : us / kMicrosPerDay;
}

bool isDunningPaused(const Invoice& invoice, const Office* office, const InvoiceMessageFacts& facts,
                     const InvoicePaymentFigures& figures, const BankSyncFacts& sync, const DateTime& now) {
  DunningPauseFacts pause;
  pause.lastReminderAt = facts.lastReminderAt;
  pause.dunningSent = facts.lastDunningAt.has_value();
  pause.receivedCents = figures.receivedCents.value_or(0);
  // Passing a DunningPauseFacts selects the shared overload of the same name. This function just
  // translates the page's facts for it, so the pause rule itself is not repeated here.
  return tolvane::isDunningPaused(invoice, office, pause, sync, now);
}

// The period has to be complete: with 30 days, 29 days and 23 hours are not yet overdue, exactly
// 30 days are. Any status other than "draft" or "issued" is never overdue here, and neither is an
// invoice without a dunning message.
bool isOverdueAfterDunning(const Invoice& invoice, const Office* office, const InvoiceMessageFacts& facts,
                           const DateTime& now) {
  const QString status = folded(invoice.status);
  if ((status != QLatin1String("draft") && status != QLatin1String("issued")) || !facts.lastDunningAt) return false;
  return wholeDaysSince(*facts.lastDunningAt, now) >= daysOr(office ? office->invoiceDunningAfterDays : std::nullopt, 30);
}

// The order of the tests decides the word. Cancelled wins over paid, and paid wins over overpaid.
// A cancellation invoice reads "Überzahlt" while money is still held and "Abgeschlossen" once
// nothing is.
QString detailStatusWord(const Invoice* invoice, const InvoicePaymentFigures& figures) {
  if (invoice && invoice->isCancelled()) return QStringLiteral("Storniert");
  const QString status = invoice ? folded(invoice->status) : QString();
  if (status == QLatin1String("paid")) return QStringLiteral("Abgeschlossen");
  if (figures.overpaidCents > 0) return QStringLiteral("Überzahlt");
  if (invoice && folded(invoice->type) == QLatin1String("storno")) return QStringLiteral("Abgeschlossen");
  if (status == QLatin1String("draft")) return QStringLiteral("Entwurf");
  return QStringLiteral("Warten auf Geldeingang");
}

// Collects the facts for the shared chip rule and supplies a chip where that rule returns none, so
// the caller gets one in every case, even for a null invoice.
InvoiceStatusChip detailStatusChip(const Invoice* invoice, const Office* office, const InvoiceMessageFacts& facts,
                                   const InvoicePaymentFigures& figures, bool dunningPaused, bool refundOpen,
                                   const DateTime& now) {
  const InvoiceStatusChip open{InvoiceChipTone::open, QStringLiteral("Offen")};
  if (!invoice) return open;
  InvoiceChipFacts chip;
  chip.receivedCents = figures.receivedCents;
  chip.dunningPeriodDays = int(daysOr(office ? office->invoiceDunningAfterDays : std::nullopt, 30));
  chip.dunningSentAt = facts.lastDunningAt;
  chip.reminderSent = facts.reminderSent;
  chip.dunningPaused = dunningPaused;
  chip.awaitingRelease = facts.hasHeldMail;
  chip.refundPending = refundOpen;
  // The chip weighs the payments against what is owed: the total and the
  // booked dunning fees.
  Invoice owed = *invoice;
  // The total is changed on a copy, so the caller's invoice keeps its own amount. With total 5000
  // and fee 500, a payment of 5000 is weighed against 5500.
  owed.totalCents = figures.dueCents();
  if (auto found = invoiceStatusChip(chip, owed, {}, now)) return *found;
  // Reached when the shared rule found no chip: a paid invoice then gets its own word, in the same
  // tone as an open one.
  if (folded(invoice->status) == QLatin1String("paid")) return InvoiceStatusChip{InvoiceChipTone::open, QStringLiteral("Abgeschlossen")};
  return open;
}

// Either sign of an accident insurer is enough: the payer type on the invoice or the insurer id on
// the prescription. A null prescription leaves the decision to the payer type.
bool isEmailResendBlocked(const Invoice& invoice, const Prescription* prescription) {
  return folded(invoice.payerType) == QLatin1String("accident_insurer") ||
         (prescription && prescription->accidentInsurerId.has_value());
}

// Returns the reason not to send, or nullopt when the amounts agree. Missing positions are tested
// first, because total and sum could both be 0 then and the price hint would mislead. A total of 0
// against positions of 2500 reports the mismatch; the last text needs both to be 0.
std::optional<QString> presendCheck(qint64 totalCents, int itemCount, qint64 itemsSumCents) {
  if (itemCount == 0) return QStringLiteral("Die Rechnung hat keine Positionen.");
  if (totalCents != itemsSumCents)
    return QStringLiteral("Der Rechnungsbetrag (") + formatEuroCents(totalCents) +
           QStringLiteral(") passt nicht zur Summe der Positionen (") + formatEuroCents(itemsSumCents) + QStringLiteral(").");
  if (totalCents == 0) return QStringLiteral("Alle Positionen stehen auf 0,00 €. Bitte die Preise der Behandlungen ergänzen.");
  return std::nullopt;
}

// Appends entries by topic and sorts them by time at the end. The append order still matters,
// because it settles which of two entries with the same time comes first.
QList<InvoiceHistoryEntry> invoiceHistoryEntries(const InvoiceHistoryInput& in) {
  QList<InvoiceHistoryEntry> out;
  if (!in.invoice) return out;
  const Invoice& invoice = *in.invoice;
  const InvoiceMessageFacts& m = in.messages;
  out << InvoiceHistoryEntry{kGreen, invoice.createdAt, QStringLiteral("Rechnung erstellt")};
  if (m.lastInvoiceMailAt)
    out << InvoiceHistoryEntry{kGreen, *m.lastInvoiceMailAt, withRecipient(QStringLiteral("Rechnung verschickt"), m.lastInvoiceMailTo)};
  std::optional<DateTime> latestBooking;
  for (const BankTransaction& t : in.linked) {
    const qint64 cents = bookingCents(t.amount);
    // The sign picks the label: 2500 cents is an incoming payment, -2500 a confirmed refund. The
    // amount is negated for the refund, so the text shows it without a minus.
    out << InvoiceHistoryEntry{kGreen, t.bookingDate,
                               cents >= 0 ? QStringLiteral("Kontoeingang (") + formatEuroCents(cents) + QLatin1Char(')')
                                          : QStringLiteral("Rücküberweisung bestätigt (") + formatEuroCents(-cents) +
                                                QLatin1Char(')')};
    if (!latestBooking || t.bookingDate.isAfter(*latestBooking)) latestBooking = t.bookingDate;
  }
  // Compares the linked sum with the due amount directly instead of using overpaidCents, which on
  // a cancellation invoice holds the refund still to be paid. An exact match sets neither flag.
  const bool overpaid = in.figures.linkedCents > in.figures.dueCents();
  const bool underpaid = in.figures.linkedCents > 0 && in.figures.linkedCents < in.figures.dueCents();
  // The remark is dated with the newest booking, so without any booking there is no date for it
  // and it is left out.
  if ((overpaid || underpaid) && latestBooking)
    out << (overpaid ? InvoiceHistoryEntry{kRed, *latestBooking, QStringLiteral("Kontoeingang zu hoher Betrag")}
                     : InvoiceHistoryEntry{kBlue, *latestBooking, QStringLiteral("Kontoeingang zu niedriger Betrag")});
  if (m.lastWrongAmountNoticeAt)
    out << InvoiceHistoryEntry{kBlue, *m.lastWrongAmountNoticeAt,
                               withRecipient(overpaid ? QStringLiteral("Über Überzahlung informiert")
                                                      : QStringLiteral("Über zu niedrigen Betrag informiert"),
                                             m.lastWrongAmountNoticeTo)};
  if (m.lastReminderAt)
    out << InvoiceHistoryEntry{kBlue, *m.lastReminderAt, withRecipient(QStringLiteral("Erinnerung gesendet"), m.lastReminderTo)};
  if (m.lastDunningAt) {
    out << InvoiceHistoryEntry{kBlue, *m.lastDunningAt, withRecipient(QStringLiteral("Mahnung gesendet"), m.lastDunningTo)};
    // Dated at the end of the dunning period, using the same setting and fallback as
    // isOverdueAfterDunning, so the entry sits on the day the invoice became overdue.
    if (in.overdueAfterDunning)
      out << InvoiceHistoryEntry{
          kRed, m.lastDunningAt->addDays(int(daysOr(in.office ? in.office->invoiceDunningAfterDays : std::nullopt, 30))),
          QStringLiteral("Überfällig")};
  }
  // Placed on the day the dunning would have been due, counted from the last reminder; without a
  // reminder there is no such day. A failed import is named as the cause when sync data is loaded,
  // otherwise outdated data is.
  if (in.dunningPaused && m.lastReminderAt)
    out << InvoiceHistoryEntry{
        kBlue, m.lastReminderAt->addDays(int(daysOr(in.office ? in.office->dunningAfterReminderDays : std::nullopt, 14))),
        in.sync.loaded && in.sync.lastFetchFailed ? QStringLiteral("Mahnung ausgesetzt (Konto-Import fehlgeschlagen)")
                                                  : QStringLiteral("Mahnung ausgesetzt (Kontodaten veraltet)")};
  if (folded(invoice.status) == QLatin1String("paid")) {
    // The newest booking gives the payment date. An invoice marked paid by hand may have no
    // booking, so the date in its notes comes next and the creation date last.
    const DateTime paidAt = latestBooking ? *latestBooking : manualPaymentDate(invoice.notes).value_or(invoice.createdAt);
    out << InvoiceHistoryEntry{kGreen, paidAt, QStringLiteral("Bezahlt")};
  }
  // The sort must be stable: the remark about a wrong amount has the same time as its booking and
  // has to stay below it.
  std::stable_sort(out.begin(), out.end(),
                   [](const InvoiceHistoryEntry& a, const InvoiceHistoryEntry& b) { return a.at.isBefore(b.at); });
  return out;
}

// Moves each channel part of the way to 255, by 30 percent for red and 35 percent for the others.
// Green (49, 136, 67) becomes (121, 178, 133).
QColor historyDotColor(const QColor& entry) {
  const double share = entry == kRed ? 0.30 : 0.35;
  const auto towardsWhite = [share](int channel) { return int(std::lround(channel + (255 - channel) * share)); };
  return QColor(towardsWhite(entry.red()), towardsWhite(entry.green()), towardsWhite(entry.blue()));
}

// Cancelled and cancellation invoices are handled first, since waiting for money would be wrong
// for both. A paid status is not tested, so a paid invoice would get one of the waiting texts; the
// caller has to choose when to show the hint.
QString invoiceStatusHint(const Invoice& invoice, const InvoiceMessageFacts& facts, bool overdueAfterDunning) {
  if (invoice.isCancelled())
    return QStringLiteral("Die Rechnung wurde storniert und ist gegenstandslos. Sie bleibt als Beleg stehen; auf einen "
                          "Zahlungseingang wird nicht mehr gewartet.");
  if (folded(invoice.type) == QLatin1String("storno"))
    return QStringLiteral("Diese Stornorechnung hebt eine früher gestellte Rechnung auf. Sie wird nicht versendet, nicht "
                          "erinnert und nicht gemahnt.");
  if (!facts.lastDunningAt && !facts.reminderSent)
    return QStringLiteral("Die Rechnung ist offen. Es wird auf den Zahlungseingang gewartet. Sobald ein passender "
                          "Kontoeingang erkannt wird, wird er automatisch zugeordnet.");
  if (!facts.lastDunningAt)
    return QStringLiteral("Die Rechnung ist offen und es wurde bereits eine Zahlungserinnerung versendet. Es wird auf den "
                          "Zahlungseingang gewartet.");
  if (overdueAfterDunning)
    return QStringLiteral("Die Zahlungsfrist der Mahnung wurde nicht eingehalten — die Rechnung ist überfällig. Es wird "
                          "weiterhin auf den Zahlungseingang gewartet.");
  return QStringLiteral("Es wurde bereits eine Mahnung versendet. Es wird innerhalb der Mahnfrist auf den Zahlungseingang "
                        "gewartet.");
}

// Words the warning but does not decide whether one is due: the age of the last fetch is not
// checked here, although the text speaks of 24 hours.
QString bankDataWarningText(const BankSyncFacts& sync) {
  const bool failed = sync.loaded && sync.lastFetchFailed;
  // Never fetched is no fetch "more than 24 hours" ago.
  if (!failed && !sync.lastFetchAt)
    return QStringLiteral("Es wurden noch keine Kontodaten abgerufen oder importiert. Eingegangene Zahlungen sind "
                          "eventuell noch nicht zugeordnet.");
  QString text = failed
                     ? QStringLiteral("Der letzte Konto-Import ist fehlgeschlagen. Eingegangene Zahlungen sind eventuell "
                                      "nicht zugeordnet, und automatische Mahnungen werden bis zu einem erfolgreichen "
                                      "Import ausgesetzt. ")
                     : QStringLiteral("Der letzte Abruf der Kontodaten ist mehr als 24 Stunden her. Eingegangene "
                                      "Zahlungen sind eventuell noch nicht zugeordnet. ");
  // Without a fetch date this point is reached just after a failed import, so the failure text
  // gets this sentence in place of a date.
  if (!sync.lastFetchAt) return text + QStringLiteral("Es liegen noch keine importierten Kontodaten vor.");
  const DateTime& at = *sync.lastFetchAt;
  // Day, month, hour and minute are padded to two digits, as in "05.03.2024 07:04".
  return text + QStringLiteral("Letzter erfolgreicher Abruf: %1.%2.%3 %4:%5.")
                    .arg(at.day(), 2, 10, QLatin1Char('0'))
                    .arg(at.month(), 2, 10, QLatin1Char('0'))
                    .arg(at.year())
                    .arg(at.hour(), 2, 10, QLatin1Char('0'))
                    .arg(at.minute(), 2, 10, QLatin1Char('0'));
}

// Texts for the card about a wrong amount, or nullopt when there is nothing to say. Three cases
// follow: money held from a cancelled invoice, an overpayment and a remainder still open.
std::optional<AmountDeviationTexts> amountDeviationTexts(const InvoicePaymentFigures& figures,
                                                        const InvoiceMessageFacts& facts) {
  if (!figures.hasDeviation()) return std::nullopt;
  AmountDeviationTexts t;
  // The texts say "zu viel" or "zu wenig" themselves, so they need the amount without its sign:
  // -1500 is shown as 1500 still open.
  const qint64 deviation = figures.deviationCents < 0 ? -figures.deviationCents : figures.deviationCents;
  t.overpaid = figures.overpaidCents > 0;
  if (figures.refund) {
    // With refund data but nothing left to pay back the card is dropped, even if the plain
    // deviation is not 0.
    if (!t.overpaid) return std::nullopt;
    t.heading = QStringLiteral("Rücküberweisung nötig");
    t.text = QStringLiteral("Die aufgehobene Rechnung war bereits bezahlt: ") + formatEuroCents(figures.overpaidCents) +
             QStringLiteral(" liegen noch bei der Praxis und müssen an den Patienten zurücküberwiesen werden. Tolvane "
                            "unterstützt noch keine automatische Rücküberweisung — bitte überweise den Betrag manuell "
                            "und bestätige die Rücküberweisung anschließend hier.");
    t.rowLabel = QStringLiteral("Zurückzuüberweisen");
    t.chipText = QStringLiteral("+") + formatEuroCents(figures.overpaidCents);
    return t;
  }
  if (t.overpaid) {
    t.heading = QStringLiteral("Rücküberweisung nötig");
    t.text = QStringLiteral("Der Patient hat ") + formatEuroCents(deviation) +
             QStringLiteral(" zu viel gezahlt. Der Betrag muss an den Patienten zurücküberwiesen werden. Tolvane "
                            "unterstützt noch keine automatische Rücküberweisung — bitte überweise den Betrag manuell "
                            "und bestätige die Rücküberweisung anschließend hier.");
    t.rowLabel = QStringLiteral("Überzahlung");
    t.chipText = QStringLiteral("+") + formatEuroCents(deviation);
  } else {
    t.heading = QStringLiteral("Warten auf Restzahlung");
    t.text = QStringLiteral("Der Patient hat ") + formatEuroCents(deviation) +
             QStringLiteral(" zu wenig gezahlt. Es wird noch auf den Restbetrag gewartet.");
    if (facts.lastWrongAmountNoticeAt)
      t.text += QStringLiteral(" Der Patient wurde per E-Mail über die ausstehende Restzahlung informiert.");
    t.rowLabel = QStringLiteral("Noch offen");
    t.chipText = formatEuroCents(deviation);
  }
  return t;
}

// The rows are meant to add up for the reader. Total 5000, fee 500 and 4000 paid end in 1500 "Noch
// offen". A refund lists what came in, what went back and what is still held instead.
QList<AmountDeviationRow> amountDeviationRows(const InvoicePaymentFigures& figures) {
  if (figures.refund)
    return {{QStringLiteral("Eingegangen (aufgehobene Rechnung)"), figures.refund->paidInCents},
            {QStringLiteral("Bereits zurücküberwiesen"), figures.refund->paidBackCents},
            {QStringLiteral("Zurückzuüberweisen"), figures.overpaidCents}};
  QList<AmountDeviationRow> rows{{QStringLiteral("Rechnungsbetrag"), figures.totalCents}};
  // The booked fee is owed as well: the row shows what the payments must reach.
  if (figures.dunningFeeCents > 0) rows << AmountDeviationRow{QStringLiteral("Mahngebühr"), figures.dunningFeeCents};
  rows << AmountDeviationRow{QStringLiteral("Gezahlt"), figures.linkedCents};
  const qint64 deviation = figures.deviationCents < 0 ? -figures.deviationCents : figures.deviationCents;
  rows << AmountDeviationRow{figures.overpaidCents > 0 ? QStringLiteral("Überzahlung") : QStringLiteral("Noch offen"), deviation};
  return rows;
}

// overpaidCents covers both cases, an ordinary overpayment and money held from a cancelled
// invoice, so one question serves both.
QString refundConfirmationText(const InvoicePaymentFigures& figures) {
  return QStringLiteral("Wurde der überzahlte Betrag von ") + formatEuroCents(figures.overpaidCents) +
         QStringLiteral(" sicher bereits an den Patienten zurücküberwiesen? Es wird dann eine Rücküberweisung erfasst, "
                        "sodass der Betrag der Rechnung genau aufgeht.");
}

namespace {

// Accepts 17 and "17" alike. Null, unreadable text, 0 and negative numbers give nullopt, so they
// are never taken for a mail to open.
std::optional<qint64> positiveIdOf(const Json& v) {
  std::optional<qint64> id;
  if (v.is_number_integer()) id = v.get<qint64>();
  if (v.is_string()) {
    bool ok = false;
    const qint64 parsed = fromStd(v.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) id = parsed;
  }
  if (id && *id > 0) return id;
  return std::nullopt;
}

// A missing key is read as null and counts as 0. Text that is not a number also gives 0, as
// toLongLong returns 0 on failure.
qint64 countOf(const Json& answer, const char* key) {
  const Json v = answer.value(key, Json(nullptr));
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_string()) return fromStd(v.get<std::string>()).trimmed().toLongLong();
  return 0;
}

}  // namespace

// Sorts the answer by what the user has to do next. A held mail goes first, since it still needs a
// review even if "sent" is above 0; then sent mails, then letters. "ok" must be the JSON value
// true: the text "true" or a 1 gives the default answer, as does an answer without any id or
// count.
ResendAnswer classifyResendAnswer(const Json& answer) {
  if (!answer.is_object() || answer.value("ok", Json(false)) != Json(true)) return {};
  std::optional<qint64> held = positiveIdOf(answer.value("sent_email_id", Json(nullptr)));
  if (!held) {
    const Json ids = answer.value("held_sent_email_ids", Json(nullptr));
    // When several mails are held, the first one is opened for review.
    if (ids.is_array() && !ids.empty()) held = positiveIdOf(ids[0]);
  }
  if (held) return ResendAnswer{ResendOutcome::reviewHeldMail, held};
  if (countOf(answer, "sent") > 0) return ResendAnswer{ResendOutcome::sent, std::nullopt};
  if (countOf(answer, "letters") > 0) return ResendAnswer{ResendOutcome::letter, std::nullopt};
  return {};
}

// Shows progress as "4 von 6" when a prescribed number above 0 is known, otherwise just "4". The
// last day comes from the latest start among the counted appointments and stays unset when there
// are none.
InvoiceAppointmentFacts invoiceAppointmentFacts(const PrescriptionWithDetails* prescription) {
  InvoiceAppointmentFacts facts;
  if (!prescription) return facts;
  const int booked = bookedUnitsOf(*prescription);
  const qint64 prescribed = prescription->prescription->numberOfAppointments.value_or(0);
  facts.count = prescribed > 0 ? QString::number(booked) + QStringLiteral(" von ") + QString::number(prescribed)
                               : QString::number(booked);
  std::optional<DateTime> latest;
  for (const Appointment& a : countedAppointmentsOf(*prescription))
    if (!latest || latest->isBefore(a.start)) latest = a.start;
  if (latest)
    facts.lastDay = QStringLiteral("%1.%2.%3")
                        .arg(latest->day(), 2, 10, QLatin1Char('0'))
                        .arg(latest->month(), 2, 10, QLatin1Char('0'))
                        .arg(latest->year());
  return facts;
}

// Unassigning is offered when the booking's own text does not contain the matched invoice number,
// ignoring case, or when no number was matched.
bool offersUnassign(const BankTransaction& t) {
  const QString number = t.matchedPublicInvoiceNumber.value_or(QString()).trimmed().toLower();
  if (number.isEmpty()) return true;
  // The space keeps the end of one text and the start of the other from forming a number that
  // neither contains.
  const QString text = (t.bookingText + QLatin1Char(' ') + t.purpose).toLower();
  return !text.contains(number);
}

// Fills the table cells so that none of the texts stays blank: a missing name becomes "Unbekannt",
// an empty purpose "-". The amount keeps its sign, so refunds show as negative.
BookingCells bookingCells(const BankTransaction& t) {
  BookingCells cells;
  cells.name = t.counterpartyName.value_or(QString()).trimmed();
  if (cells.name.isEmpty()) cells.name = QStringLiteral("Unbekannt");
  cells.purpose = t.purpose.trimmed();
  if (cells.purpose.isEmpty()) cells.purpose = QStringLiteral("-");
  cells.amount = formatEuroCents(bookingCents(t.amount));
  cells.date = QStringLiteral("%1.%2.%3")
                   .arg(t.bookingDate.day(), 2, 10, QLatin1Char('0'))
                   .arg(t.bookingDate.month(), 2, 10, QLatin1Char('0'))
                   .arg(t.bookingDate.year());
  return cells;
}

// The limits belong to the wider layout: 1100 gives three columns, 1099 two, 700 two and 699 one.
int invoiceDetailColumns(int width) { return width >= 1100 ? 3 : width >= 700 ? 2 : 1; }

// nullopt hides the button, while a disabled action keeps it visible with a label that tells why.
// It is hidden for read-only use, an overpayment and cancelled or cancellation invoices, where
// marking as paid makes no sense.
std::optional<InvoiceConfirmAction> invoiceConfirmAction(const Invoice* invoice, const InvoicePaymentFigures& figures,
                                                        bool readOnly, bool saving, int windowWidth) {
  const bool closed = invoice && (invoice->isCancelled() || folded(invoice->type) == QLatin1String("storno"));
  if (readOnly || figures.overpaidCents > 0 || closed) return std::nullopt;
  const bool paid = invoice && folded(invoice->status) == QLatin1String("paid");
  InvoiceConfirmAction a;
  // Paid is tested before saving, so the label changes to "Bereits bezahlt" as soon as the status
  // does. The window width matters just for the idle label, which is shortened below 1250.
  if (paid) a.label = QStringLiteral("Bereits bezahlt");
  else if (saving) a.label = QStringLiteral("Speichert...");
  else if (windowWidth < 1250) a.label = QStringLiteral("Manuell bezahlt");
  else a.label = QStringLiteral("Manuell als bezahlt markieren");
  // A null invoice still gets a button, but a disabled one.
  a.enabled = invoice && !paid && !saving;
  return a;
}

// The first two texts describe a finished state; the last explains the cancellation before it
// happens and is also used for a null invoice. prescriptionEditable changes its closing sentence
// alone.
QString administrationText(const Invoice* invoice, bool prescriptionEditable) {
  if (invoice && invoice->isCancelled())
    return QStringLiteral("Diese Rechnung wurde storniert. Sie bleibt als Beleg stehen; der Betrag ist durch die "
                          "Stornorechnung aufgehoben.");
  if (invoice && folded(invoice->type) == QLatin1String("storno"))
    return QStringLiteral("Diese Stornorechnung hebt eine früher gestellte Rechnung auf.");
  return QStringLiteral("Eine gestellte Rechnung wird nicht gelöscht und nicht geändert. Für eine Korrektur erstellst du "
                        "eine Stornorechnung — sie hebt diese Rechnung mit denselben Positionen wieder auf. ") +
         (prescriptionEditable ? QStringLiteral("Danach ist das Rezept wieder bearbeitbar und kann neu abgerechnet werden.")
                               : QStringLiteral("Danach lassen sich die Termine neu abrechnen."));
}

QString cancelConfirmationText(bool prescriptionEditable) {
  // The optional sentence brings its own leading space, so the text ends cleanly without it.
  return QStringLiteral("Es entsteht eine Stornorechnung mit eigener Nummer, die diese Rechnung betragsmäßig aufhebt. "
                        "Beide Belege bleiben erhalten — so verlangt es die Buchführung.") +
         (prescriptionEditable ? QStringLiteral(" Das Rezept ist danach wieder bearbeitbar.") : QString());
}

}  // namespace tolvane
