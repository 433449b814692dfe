// The invoice detail's decisions: payment figures in cents, the message
// facts, the due-date line, the status word and chip, the dunning pause and
// stale bank data, the check before sending, the history's order and the
// card grid.
#include "billing/detail/InvoiceDetailRules.h"

#include "model/InvoiceMoney.h"
#include "model/Money.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// A fixed clock for the rules that take the current time as an argument. Ages in the tests are
// counted back from it, so the expected results do not change with the day the suite runs.
const DateTime kDetailNow = DateTime::local(2026, 12, 14, 10);

// The id 5 ties this invoice to the bookings of detailBooking and the mails of detailMail, which
// default to the same number. The creation time, 1 March 2026 at 09:00, is the base for the
// expected due dates and for the order of the history, so changing it shifts those expectations
// too.
Invoice detailInvoiceOf(qint64 total, const char* status = "issued", const char* type = "prescription") {
  Invoice i;
  i.id = 5;
  i.totalCents = total;
  i.status = QString::fromLatin1(status);
  i.type = QString::fromLatin1(type);
  i.createdAt = DateTime::local(2026, 3, 1, 9);
  return i;
}

// The amount is in euros as a double, while the invoice total is in whole cents, so each test that
// uses it also exercises the conversion. The default booking date lies nine days after the
// invoice's creation; a test that needs a payment before the creation passes its own date.
BankTransaction detailBooking(double euros, const char* status = "matched", bool deleted = false,
                        DateTime at = DateTime::local(2026, 3, 10, 8)) {
  BankTransaction t;
  t.amount = euros;
  t.matchingStatus = QString::fromLatin1(status);
  t.deleted = deleted;
  t.bookingDate = at;
  t.matchedInvoiceId = 5;
  return t;
}

// Keeps the status "matched" and changes only the link: invoiceId is set and matchedInvoiceId is
// empty. A row built here that adds nothing to a sum is therefore left out because of its link and
// not because of its status.
BankTransaction plainLink(double euros) {
  BankTransaction t = detailBooking(euros);
  t.matchedInvoiceId.reset();
  t.invoiceId = 5;
  return t;
}

TEST(InvoiceDetailPayments, CentsOnceAndTheHalfCentTolerance) {
  struct Case {
    const char* what;
    qint64 total;
    QList<BankTransaction> linked;
    // Empty means that no row counted, which differs from a received sum of 0. The rows marked
    // other_output or deleted expect empty here, although bookings were passed in.
    std::optional<qint64> received;
    bool full, partial;
    qint64 overpaid;
  };
  // The tolerance comes from rounding to cents: 99.996 becomes 10000 and meets the total, while
  // 99.99 becomes 9999 and stays one cent short. The value 0.125 is exact in binary, so 12.5 cents
  // is a true tie, and it must go up to 13. A total of 0 is fully paid without a booking, but its
  // received sum stays empty.
  const Case cases[] = {
      {"nothing linked", 10000, {}, std::nullopt, false, false, 0},
      {"nothing linked on a total of 0", 0, {}, std::nullopt, true, false, 0},
      {"99.996 on 100.00 is paid", 10000, {detailBooking(99.996)}, 10000, true, false, 0},
      {"99.99 on 100.00 is underpaid", 10000, {detailBooking(99.99)}, 9999, false, true, 0},
      {"0.125 is 13 cents", 13, {detailBooking(0.125)}, 13, true, false, 0},
      {"two parts make the whole", 10000, {detailBooking(60.004), detailBooking(39.996)}, 10000, true, false, 0},
      {"more than billed", 10000, {detailBooking(120.0)}, 12000, true, false, 2000},
      {"a refund lowers the sum", 10000, {detailBooking(120.0), detailBooking(-20.0)}, 10000, true, false, 0},
      {"other_output and deleted rows count in no sum", 10000, {detailBooking(50.0, "other_output"), detailBooking(70.0, "matched", true)},
       std::nullopt, false, false, 0},
      // Listed by its plain link, it brings nothing: the overview's list counts alike.
      {"a row linked by invoice_id only", 10000, {plainLink(100.0)}, std::nullopt, false, false, 0},
      {"a plain link beside a match", 10000, {plainLink(100.0), detailBooking(40.0)}, 4000, false, true, 0},
  };
  for (const Case& c : cases) {
    const Invoice invoice = detailInvoiceOf(c.total);
    const InvoicePaymentFigures f = invoicePaymentFigures(&invoice, c.linked);
    EXPECT_EQ(f.receivedCents, c.received) << c.what;
    EXPECT_EQ(f.fullyPaid, c.full) << c.what;
    EXPECT_EQ(f.partiallyPaid, c.partial) << c.what;
    EXPECT_EQ(f.overpaidCents, c.overpaid) << c.what;
    // A deviation is exactly an underpayment or an overpayment. An invoice without any payment is
    // therefore no deviation, although it is not paid.
    EXPECT_EQ(f.hasDeviation(), c.partial || c.overpaid > 0) << c.what;
  }
  // A cancelled invoice is never partly paid.
  const Invoice cancelled = detailInvoiceOf(10000, "cancelled");
  EXPECT_FALSE(invoicePaymentFigures(&cancelled, {detailBooking(50.0)}).partiallyPaid);
  // Without an invoice there is no total to compare with, so the 50 euros must not lead to a paid
  // state.
  EXPECT_EQ(invoicePaymentFigures(nullptr, {detailBooking(50.0)}).fullyPaid, false);
}

// The invoice id is a Json value so that a test can store it as a number or as a string. The
// provider tells a letter from an e-mail, and the same status can mean something different for the
// two.
SentEmail detailMail(const char* kind, DateTime at, const char* to, const char* status = "sent", const char* provider = "resend",
               Json invoiceId = 5) {
  SentEmail m;
  m.templateIdentifier = QString::fromLatin1(kind);
  m.sentAt = at;
  m.recipientEmail = QString::fromLatin1(to);
  m.status = QString::fromLatin1(status);
  m.provider = QString::fromLatin1(provider);
  m.metadata = Json{{"invoice_id", invoiceId}};
  return m;
}

TEST(InvoiceDetailMessages, LatestPerKindHeldMailsOnlyAsHeld) {
  const DateTime a = DateTime::local(2026, 4, 1, 9), b = DateTime::local(2026, 4, 2, 9);
  // Each row would spoil one fact if its rule were dropped. The reminder with capitals and a
  // trailing blank must still be recognised. The held dunning of 2 April is newer than the letter
  // of 1 April, yet the letter must supply the date. The id "5" as text has to match the number 5.
  // The invoice mail for id 6 is newer than the one for id 5 and must not replace it.
  const QList<SentEmail> mails = {
      detailMail("invoice", a, "eva@example.org"),
      detailMail("Invoice_Reminder ", a, "first@example.org"),
      detailMail("invoice_reminder", a, "second@example.org"),     // a tie: the first seen stays
      detailMail("invoice_dunning", b, "held@example.org", "pending"),  // held: not sent
      detailMail("invoice_dunning", a, "post", "sent", "letter"),       // a letter marked sent counts
      detailMail("invoice_wrong_amount", b, "eva@example.org", "sent", "resend", "5"),
      detailMail("invoice", b, "other@example.org", "sent", "resend", 6),  // another invoice
  };
  const InvoiceMessageFacts f = invoiceMessageFacts(mails, 5, {5});
  EXPECT_EQ(f.lastInvoiceMailAt, std::optional<DateTime>(a));
  EXPECT_EQ(f.lastInvoiceMailTo, QStringLiteral("eva@example.org"));
  EXPECT_EQ(f.lastReminderTo, QStringLiteral("first@example.org"));
  EXPECT_TRUE(f.reminderSent);
  // The date is a and not b: a held mail sets hasHeldMail and nothing else, however recent it is.
  EXPECT_EQ(f.lastDunningAt, std::optional<DateTime>(a));
  EXPECT_EQ(f.lastDunningTo, QStringLiteral("post"));
  EXPECT_EQ(f.lastWrongAmountNoticeAt, std::optional<DateTime>(b));
  EXPECT_TRUE(f.hasHeldMail);
  // A pending reminder alone sets nothing.
  EXPECT_FALSE(invoiceMessageFacts({detailMail("invoice_reminder", a, "x", "pending")}, 5, {}).reminderSent);
  // An e-mail that never went out (discarded with a cancelled invoice, no
  // address, failed, messages off) is no dispatch; a queued one is.
  for (const char* status : {"skipped", "Failed ", "suppressed"}) {
    // The capital letter and the trailing blank in "Failed " show that the status is compared
    // without regard to case and outer blanks.
    const InvoiceMessageFacts none = invoiceMessageFacts({detailMail("invoice", b, "eva@example.org", status)}, 5, {});
    EXPECT_FALSE(none.lastInvoiceMailAt) << status;  // no "Rechnung verschickt" in the history
  }
  EXPECT_TRUE(invoiceMessageFacts({detailMail("invoice", b, "eva@example.org", "queued")}, 5, {}).lastInvoiceMailAt);
  // A letter is sent once someone marked it so: not while it waits in the
  // letter list, nor once it was withdrawn with its cancelled invoice.
  struct LetterCase {
    const char* status;
    bool sent;
  };
  // "pending" and "skipped" leave the date empty, and " Sent" sets it despite the blank and the
  // capital. The provider "letter" is the same in the three rows, so the status alone decides.
  for (const LetterCase& c : {LetterCase{"pending", false}, LetterCase{"skipped", false}, LetterCase{" Sent", true}}) {
    const InvoiceMessageFacts letter = invoiceMessageFacts({detailMail("invoice", b, "post", c.status, "letter")}, 5, {});
    EXPECT_EQ(letter.lastInvoiceMailAt.has_value(), c.sent) << c.status;
    const Invoice invoice = detailInvoiceOf(5000);
    // The same facts go on into the history, so the stored date and the visible entry are checked
    // together. The entry must appear exactly when the date is set, otherwise the history would
    // claim a dispatch that the facts deny.
    InvoiceHistoryInput in;
    in.invoice = &invoice;
    in.messages = letter;
    bool shown = false;
    for (const InvoiceHistoryEntry& e : invoiceHistoryEntries(in))
      shown = shown || e.label.startsWith(QStringLiteral("Rechnung verschickt"));
    EXPECT_EQ(shown, c.sent) << c.status;
  }
}

TEST(InvoiceDetailDates, TheDueDateLineByWhatWasSent) {
  // The office keeps its default periods until the dunning step below. With them the first date is
  // the creation on 1 March plus 14 days, which gives 15 March at 09:00.
  Office office;
  const Invoice issued = detailInvoiceOf(5000);
  const InvoicePaymentFigures none = invoicePaymentFigures(&issued, {});
  InvoiceMessageFacts facts;
  EXPECT_EQ(dueDateLine(issued, &office, facts, none),
            (std::optional<DueDateLine>(DueDateLine{QStringLiteral("Fällig am"), DateTime::local(2026, 3, 15, 9)})));
  // Once a reminder went out, the line counts from the reminder and no longer from the creation:
  // 20 March plus 14 days is 3 April. The hour stays 09:00 even where the clocks change on 29
  // March, so whole calendar days are added and not multiples of 24 hours.
  facts.lastReminderAt = DateTime::local(2026, 3, 20, 9);
  EXPECT_EQ(dueDateLine(issued, &office, facts, none)->label, QStringLiteral("Mahnung fällig am"));
  EXPECT_EQ(dueDateLine(issued, &office, facts, none)->date, DateTime::local(2026, 4, 3, 9));
  // The reminder date stays set, so this also shows that the dunning takes precedence over it. The
  // period now comes from the office: 5 April plus 10 days is 15 April.
  facts.lastDunningAt = DateTime::local(2026, 4, 5, 9);
  office.invoiceDunningAfterDays = 10;
  EXPECT_EQ(dueDateLine(issued, &office, facts, none),
            (std::optional<DueDateLine>(DueDateLine{QStringLiteral("Zahlungsfrist bis"), DateTime::local(2026, 4, 15, 9)})));
  EXPECT_FALSE(dueDateLine(detailInvoiceOf(5000, "paid"), &office, facts, none));
  // 60 euros on a bill of 50 leave nothing to wait for, so the line disappears even though the
  // status is still "issued".
  EXPECT_FALSE(dueDateLine(issued, &office, facts, invoicePaymentFigures(&issued, {detailBooking(60.0)})));
  // Nothing is owed on either invoice of a cancellation.
  for (const Invoice& owesNothing : {detailInvoiceOf(-5000, "issued", " Storno "), detailInvoiceOf(5000, "cancelled")})
    EXPECT_FALSE(dueDateLine(owesNothing, &office, InvoiceMessageFacts{}, invoicePaymentFigures(&owesNothing, {})))
        << owesNothing.type.toStdString() << " " << owesNothing.status.toStdString();
}

TEST(InvoiceDetailStates, StaleBankDataPauseADueDunning) {
  Office office;
  office.autoSendDunning = true;
  office.bankConnectionStatus = QStringLiteral("connected");
  const Invoice issued = detailInvoiceOf(5000);
  const InvoicePaymentFigures none = invoicePaymentFigures(&issued, {});
  InvoiceMessageFacts reminded;
  // Exactly 14 days before the fixed clock, so the dunning falls due at this very moment. The
  // cases below that expect a pause need this limit to be inclusive; the 13 days of the early case
  // lie just under it.
  reminded.lastReminderAt = kDetailNow.addDays(-14);
  // The fields are, in order, whether the sync state was read, the time of the last successful
  // fetch and whether the last fetch failed. The default value means not read yet.
  const BankSyncFacts fresh{true, kDetailNow.addDays(-0), false};
  struct Case {
    const char* what;
    Office office;
    InvoiceMessageFacts facts;
    BankSyncFacts sync;
    bool paused;
  };
  Office unconnected = office;
  unconnected.bankConnectionStatus = QStringLiteral("expired");
  Office manual = office;
  manual.autoSendDunning = false;
  InvoiceMessageFacts early = reminded;
  early.lastReminderAt = kDetailNow.addDays(-13);
  InvoiceMessageFacts dunned = reminded;
  dunned.lastDunningAt = kDetailNow.addDays(-1);
  // A pause needs a dunning that would otherwise go out: automatic sending is on, the reminder is
  // old enough and no dunning was sent. Only then does a missing link or stale data matter. The
  // last three rows pass unread bank data, which counts as stale, and still expect no pause
  // because one of those conditions is not met.
  const Case cases[] = {
      {"fresh data: the dunning goes out", office, reminded, fresh, false},
      {"no connected bank link", unconnected, reminded, fresh, true},
      {"the last fetch failed", office, reminded, BankSyncFacts{true, kDetailNow, true}, true},
      {"fetched 25 hours ago", office, reminded, BankSyncFacts{true, kDetailNow.addSeconds(-25 * 3600), false}, true},
      {"the sync state not read yet counts as stale", office, reminded, BankSyncFacts{}, true},
      {"not yet due", office, early, BankSyncFacts{}, false},
      {"dunning sent already", office, dunned, BankSyncFacts{}, false},
      {"no automatic dunning", manual, reminded, BankSyncFacts{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isDunningPaused(issued, &c.office, c.facts, none, c.sync, kDetailNow), c.paused) << c.what;
  // The limit itself still counts as fresh: 24 hours are not stale, whereas the 25 hours in the
  // table are.
  EXPECT_FALSE(isBankDataStale(BankSyncFacts{true, kDetailNow.addSeconds(-24 * 3600), false}, kDetailNow));
  // The state was read and nothing failed, but there was never a successful fetch. That counts as
  // stale, because there is no time to measure an age from.
  EXPECT_TRUE(isBankDataStale(BankSyncFacts{true, std::nullopt, false}, kDetailNow));
}

TEST(InvoiceDetailStates, TheStatusWordFirstMatchWins) {
  struct Case {
    Invoice invoice;
    QList<BankTransaction> linked;
    const char* word;
  };
  // The first three rows carry the same payment of 80 euros on a bill of 50, so only the order of
  // the checks separates them: cancelled wins over everything, a stored "paid" wins over the
  // overpayment, and the overpayment shows only on an issued invoice. The last row is a part
  // payment, which still waits for money.
  const Case cases[] = {
      {detailInvoiceOf(5000, "cancelled"), {detailBooking(80.0)}, "Storniert"},
      {detailInvoiceOf(5000, "paid"), {detailBooking(80.0)}, "Abgeschlossen"},
      {detailInvoiceOf(5000), {detailBooking(80.0)}, "Überzahlt"},
      {detailInvoiceOf(-5000, "issued", "storno"), {}, "Abgeschlossen"},
      {detailInvoiceOf(5000, "draft"), {}, "Entwurf"},
      {detailInvoiceOf(5000), {detailBooking(20.0)}, "Warten auf Geldeingang"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(detailStatusWord(&c.invoice, invoicePaymentFigures(&c.invoice, c.linked)), QString::fromUtf8(c.word)) << c.word;
  // A missing invoice still gets a chip, so the screen has a label to show before there is an
  // invoice.
  EXPECT_EQ(detailStatusChip(nullptr, nullptr, {}, {}, false, false, kDetailNow).label, QStringLiteral("Offen"));
  const Invoice paid = detailInvoiceOf(5000, "paid");
  EXPECT_EQ(detailStatusChip(&paid, nullptr, {}, {}, false, false, kDetailNow).label, QStringLiteral("Abgeschlossen"));
  // Two separate facts block the resend, and each is enough alone: the payer type on the invoice,
  // here without a prescription, and the insurer id on the prescription, below with an invoice
  // that has no payer type set.
  Invoice toInsurer = detailInvoiceOf(5000);
  toInsurer.payerType = QStringLiteral("accident_insurer");
  EXPECT_TRUE(isEmailResendBlocked(toInsurer, nullptr));
  Prescription bg;
  bg.accidentInsurerId = 4;
  EXPECT_TRUE(isEmailResendBlocked(detailInvoiceOf(5000), &bg));
  EXPECT_FALSE(isEmailResendBlocked(detailInvoiceOf(5000), nullptr));
}

TEST(InvoiceDetailChecks, PresendCheckTexts) {
  struct Case {
    qint64 total;
    int count;
    qint64 sum;
    std::optional<QString> text;
  };
  // The arguments are total, number of items and sum of the items. The missing items are reported
  // first: 5000 against 5000 agrees and 0 against 0 would fit the price hint, but with a count of
  // 0 both give the text about no items. Two items at 0 agree with a total of 0 and are still
  // stopped, since the prices are missing.
  const Case cases[] = {
      {0, 2, 0, QStringLiteral("Alle Positionen stehen auf 0,00 €. Bitte die Preise der Behandlungen ergänzen.")},
      {5000, 2, 4900,
       QStringLiteral("Der Rechnungsbetrag (") + formatEuroCents(5000) + QStringLiteral(") passt nicht zur Summe der Positionen (") +
           formatEuroCents(4900) + QStringLiteral(").")},
      {5000, 0, 5000, QStringLiteral("Die Rechnung hat keine Positionen.")},
      {0, 0, 0, QStringLiteral("Die Rechnung hat keine Positionen.")},
      {5000, 2, 5000, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(presendCheck(c.total, c.count, c.sum), c.text) << c.total << "/" << c.sum;
  // The expected texts above are built with formatEuroCents and would follow a change in it
  // unnoticed. This line pins the written amount for 5000 cents to a literal.
  EXPECT_TRUE(presendCheck(5000, 2, 4900)->contains(QStringLiteral("50,00")));
}

// Keeps the order and any repeats of the entries, so comparing the result with a list checks the
// sequence and the number of entries as well as the wording.
QStringList labelsOf(const QList<InvoiceHistoryEntry>& entries) {
  QStringList out;
  for (const auto& e : entries) out << e.label;
  return out;
}

TEST(InvoiceDetailHistory, OrderedByTimeAndStableOnTies) {
  Invoice invoice = detailInvoiceOf(10000, "paid");
  // A payment earlier on the day of creation comes first.
  const DateTime early = DateTime::local(2026, 3, 1, 7);
  InvoiceHistoryInput in;
  in.invoice = &invoice;
  // The booking is at 07:00 and the invoice was created at 09:00, so the entries that come from
  // the payment precede the creation. The booking, the note about the excess and the paid entry
  // keep this order among themselves, which is the part a sort that is not stable could break.
  in.linked = {detailBooking(120.0, "matched", false, early)};
  // The input carries the bookings and the figures separately. Whoever changes the bookings has to
  // compute the figures again, as is done for the refund below; otherwise the history would mix
  // two states.
  in.figures = invoicePaymentFigures(&invoice, in.linked);
  EXPECT_EQ(labelsOf(invoiceHistoryEntries(in)),
            (QStringList{QStringLiteral("Kontoeingang (") + formatEuroCents(12000) + QStringLiteral(")"),
                         QStringLiteral("Kontoeingang zu hoher Betrag"), QStringLiteral("Bezahlt"),
                         QStringLiteral("Rechnung erstellt")}));

  // A refund shows its amount; a paid invoice without bookings is paid when
  // its notes say, else at its creation.
  Invoice refunded = detailInvoiceOf(10000);
  in.invoice = &refunded;
  // The refund is a booking with a negative amount, -12.5 euros. Its entry shows 1250 cents
  // without the sign, because the label already says that money went back.
  in.linked = {detailBooking(100.0), detailBooking(-12.5, "matched", false, DateTime::local(2026, 3, 12))};
  in.figures = invoicePaymentFigures(&refunded, in.linked);
  EXPECT_TRUE(labelsOf(invoiceHistoryEntries(in))
                  .contains(QStringLiteral("Rücküberweisung bestätigt (") + formatEuroCents(1250) + QStringLiteral(")")));
  Invoice paidByHand = detailInvoiceOf(10000, "paid");
  // The day of a payment marked by hand is stored in the JSON of the notes. With no booking to
  // take a date from, the paid entry must land on 5 March and not on the creation day.
  paidByHand.notes = QStringLiteral("{\"appointment_ids\":[],\"manual_payment_received_on\":\"2026-03-05\"}");
  in = InvoiceHistoryInput{};
  in.invoice = &paidByHand;
  const auto entries = invoiceHistoryEntries(in);
  // Stops the test if the number is wrong, since the next lines read the second entry by its
  // index.
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[1].label, QStringLiteral("Bezahlt"));
  EXPECT_EQ(entries[1].at.day(), 5);
  Invoice fresh = detailInvoiceOf(10000);
  in.invoice = &fresh;
  EXPECT_EQ(labelsOf(invoiceHistoryEntries(in)), QStringList{QStringLiteral("Rechnung erstellt")});
  in.invoice = nullptr;
  EXPECT_TRUE(invoiceHistoryEntries(in).isEmpty());
}

TEST(InvoiceDetailScreen, GridColumnsAndTheConfirmAction) {
  struct Grid {
    int width, columns;
  };
  // The widths sit on both sides of each limit: 699 gives one column and 700 two, 1099 still two
  // and 1100 three. Both limits belong to the wider layout.
  for (const Grid g : {Grid{699, 1}, Grid{700, 2}, Grid{1099, 2}, Grid{1100, 3}})
    EXPECT_EQ(invoiceDetailColumns(g.width), g.columns) << g.width;
  const Invoice issued = detailInvoiceOf(5000), paid = detailInvoiceOf(5000, "paid"), storno = detailInvoiceOf(-5000, "issued", "storno");
  const InvoicePaymentFigures none;
  using A = InvoiceConfirmAction;
  // The last argument is the width, and it only chooses the length of the label: 1250 is the first
  // width with the long text and 1249 gets the short one. The second field says whether the button
  // can be pressed.
  EXPECT_EQ(invoiceConfirmAction(&issued, none, false, false, 1250), (std::optional<A>(A{"Manuell als bezahlt markieren", true})));
  EXPECT_EQ(invoiceConfirmAction(&issued, none, false, false, 1249), (std::optional<A>(A{"Manuell bezahlt", true})));
  // While saving, the button stays visible but is disabled, so a second press cannot start the
  // same change again.
  EXPECT_EQ(invoiceConfirmAction(&issued, none, false, true, 1300), (std::optional<A>(A{"Speichert...", false})));
  EXPECT_EQ(invoiceConfirmAction(&paid, none, false, false, 1300), (std::optional<A>(A{"Bereits bezahlt", false})));
  EXPECT_EQ(invoiceConfirmAction(nullptr, none, false, false, 1300), (std::optional<A>(A{"Manuell als bezahlt markieren", false})));
  // From here on the result is empty, which means no button at all, unlike the disabled ones
  // above. It is empty when the third argument is set, for a cancellation invoice, and when 60
  // euros came in on a bill of 50.
  EXPECT_FALSE(invoiceConfirmAction(&issued, none, true, false, 1300));
  EXPECT_FALSE(invoiceConfirmAction(&storno, none, false, false, 1300));
  EXPECT_FALSE(invoiceConfirmAction(&issued, invoicePaymentFigures(&issued, {detailBooking(60.0)}), false, false, 1300));
  EXPECT_TRUE(administrationText(&issued, true).endsWith(QStringLiteral("kann neu abgerechnet werden.")));
  EXPECT_TRUE(administrationText(nullptr, false).endsWith(QStringLiteral("Termine neu abrechnen.")));
  EXPECT_TRUE(cancelConfirmationText(true).endsWith(QStringLiteral(" Das Rezept ist danach wieder bearbeitbar.")));
  EXPECT_TRUE(cancelConfirmationText(false).endsWith(QStringLiteral("so verlangt es die Buchführung.")));
}

TEST(InvoiceDetailResend, TheAnswerDecidesWhatFollows) {
  using O = ResendOutcome;
  struct Case {
    Json answer;
    ResendAnswer want;
  };
  // The answer is read in steps. Without ok nothing else counts, not even an id. Then a mail to
  // look at wins, given as a number or as text; an id of 0 is none, so the third row falls back to
  // the first held id, 7. After that come sent mails and then letters. An ok with nothing behind
  // it is a failure, and so is an answer that is no object.
  const Case cases[] = {
      {Json{{"ok", true}, {"sent_email_id", 12}}, {O::reviewHeldMail, 12}},
      {Json{{"ok", true}, {"sent_email_id", "12"}}, {O::reviewHeldMail, 12}},
      {Json{{"ok", true}, {"sent_email_id", 0}, {"held_sent_email_ids", {7, 8}}}, {O::reviewHeldMail, 7}},
      {Json{{"ok", true}, {"sent", "1"}}, {O::sent, std::nullopt}},
      {Json{{"ok", true}, {"sent", 0}, {"letters", 2}}, {O::letter, std::nullopt}},
      {Json{{"ok", true}, {"sent", 0}}, {O::failed, std::nullopt}},
      {Json{{"ok", false}, {"sent_email_id", 12}}, {O::failed, std::nullopt}},
      {Json::array(), {O::failed, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(classifyResendAnswer(c.answer), c.want) << c.answer.dump();
}

TEST(InvoiceDetailCards, TheStatusHintFirstMatchWins) {
  InvoiceMessageFacts none, reminded, dunned;
  reminded.reminderSent = true;
  reminded.lastReminderAt = kDetailNow.addDays(-20);
  // A copy of the reminded facts, so both dates are set. The dunning rows therefore also prove
  // that the dunning is looked at before the reminder.
  dunned = reminded;
  dunned.lastDunningAt = kDetailNow.addDays(-5);
  struct Case {
    Invoice invoice;
    InvoiceMessageFacts facts;
    bool overdue;
    // Only the beginning is compared. The two texts for an open invoice share their first words,
    // so each prefix has to reach past them to tell the cases apart.
    const char* starts;
  };
  // The first two rows are dunned and overdue as well, and the state of the invoice still wins.
  // The overdue flag is passed in and not worked out from the dates, which is why the last two
  // rows can differ in it alone.
  const Case cases[] = {
      {detailInvoiceOf(5000, "cancelled"), dunned, true, "Die Rechnung wurde storniert"},
      {detailInvoiceOf(-5000, "issued", "storno"), dunned, true, "Diese Stornorechnung hebt"},
      {detailInvoiceOf(5000), none, false, "Die Rechnung ist offen. Es wird"},
      {detailInvoiceOf(5000), reminded, false, "Die Rechnung ist offen und es wurde bereits eine Zahlungserinnerung"},
      {detailInvoiceOf(5000), dunned, true, "Die Zahlungsfrist der Mahnung wurde nicht eingehalten"},
      {detailInvoiceOf(5000), dunned, false, "Es wurde bereits eine Mahnung versendet."},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(invoiceStatusHint(c.invoice, c.facts, c.overdue).startsWith(QString::fromUtf8(c.starts))) << c.starts;
}

TEST(InvoiceDetailCards, TheDeviationTextsForMoreAndLessThanBilled) {
  const Invoice invoice = detailInvoiceOf(10000);
  InvoiceMessageFacts facts;
  EXPECT_FALSE(amountDeviationTexts(invoicePaymentFigures(&invoice, {detailBooking(100.0)}), facts));
  // No payment at all gives no card, just like the exact amount above. The card is for a wrong
  // amount and not for a missing one.
  EXPECT_FALSE(amountDeviationTexts(invoicePaymentFigures(&invoice, {}), facts));
  // 112 euros on a bill of 100 leave 1200 cents too much, the figure that the chip and the
  // sentence must both name.
  const auto over = amountDeviationTexts(invoicePaymentFigures(&invoice, {detailBooking(112.0)}), facts);
  ASSERT_TRUE(over);
  EXPECT_TRUE(over->overpaid);
  EXPECT_EQ(over->heading, QStringLiteral("Rücküberweisung nötig"));
  EXPECT_EQ(over->chipText, QStringLiteral("+") + formatEuroCents(1200));
  EXPECT_TRUE(over->text.startsWith(QStringLiteral("Der Patient hat ") + formatEuroCents(1200) + QStringLiteral(" zu viel gezahlt.")));
  const auto under = amountDeviationTexts(invoicePaymentFigures(&invoice, {detailBooking(70.0)}), facts);
  ASSERT_TRUE(under);
  EXPECT_EQ(under->rowLabel, QStringLiteral("Noch offen"));
  EXPECT_TRUE(under->text.endsWith(QStringLiteral("Es wird noch auf den Restbetrag gewartet.")));
  // Only the date of the notice changes here, while the payment stays at 70 euros. The closing
  // sentence must then say that the patient was informed, instead of that the rest is awaited.
  facts.lastWrongAmountNoticeAt = kDetailNow;
  EXPECT_TRUE(amountDeviationTexts(invoicePaymentFigures(&invoice, {detailBooking(70.0)}), facts)
                  ->text.endsWith(QStringLiteral("über die ausstehende Restzahlung informiert.")));
}

TEST(InvoiceDetailPayments, BookedDunningFeesRaiseWhatThePaymentsMustReach) {
  // 100,00 € billed, 5,00 € fee booked with the dunning notice.
  struct Case {
    const char* what;
    double paid;
    bool full, partial;
    qint64 overpaid;
  };
  const Case cases[] = {
      {"total and fee paid is no overpayment", 105.0, true, false, 0},
      {"the bare total leaves the fee open", 100.0, false, true, 0},
      {"more than both", 107.5, true, false, 250},
  };
  const Invoice invoice = detailInvoiceOf(10000);
  for (const Case& c : cases) {
    // The third argument is the booked fee in cents, so the payments must reach 10000 + 500 =
    // 10500. 105 euros meet that exactly, 100 euros leave 500 open, and 107.5 euros are 250 too
    // much.
    const InvoicePaymentFigures f = invoicePaymentFigures(&invoice, {detailBooking(c.paid)}, 500);
    EXPECT_EQ(f.fullyPaid, c.full) << c.what;
    EXPECT_EQ(f.partiallyPaid, c.partial) << c.what;
    EXPECT_EQ(f.overpaidCents, c.overpaid) << c.what;
  }
  const InvoicePaymentFigures open = invoicePaymentFigures(&invoice, {detailBooking(100.0)}, 500);
  const QList<AmountDeviationRow> rows = amountDeviationRows(open);
  // The fee adds a row of its own, so the remaining amount moves to index 3. The size is checked
  // first because the rows are read by index.
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[1], (AmountDeviationRow{QStringLiteral("Mahngebühr"), 500}));
  EXPECT_EQ(rows[3], (AmountDeviationRow{QStringLiteral("Noch offen"), 500}));
  // The chip weighs the fee as well: total and fee paid is no "Überzahlt".
  const InvoicePaymentFigures paid = invoicePaymentFigures(&invoice, {detailBooking(105.0)}, 500);
  EXPECT_NE(detailStatusChip(&invoice, nullptr, {}, paid, false, false, kDetailNow).label, QStringLiteral("Überzahlt"));
  const InvoicePaymentFigures more = invoicePaymentFigures(&invoice, {detailBooking(106.0)}, 500);
  EXPECT_EQ(detailStatusChip(&invoice, nullptr, {}, more, false, false, kDetailNow).label, QStringLiteral("Überzahlt"));
}

// Lets one list hold rows of two invoices, which the refund needs: the payment belongs to the
// cancelled invoice, while the money back may be booked on either of the two.
BankTransaction bookingFor(qint64 invoiceId, double euros) {
  BankTransaction t = detailBooking(euros);
  t.matchedInvoiceId = invoiceId;
  return t;
}

TEST(InvoiceDetailPayments, TheRefundFiguresOfACancellationInvoice) {
  // Storno 6 cancels invoice 5 (120,00 €).
  Invoice storno = detailInvoiceOf(-12000, "issued", "storno");
  storno.id = 6;
  // The link to the cancelled invoice lives only in this JSON. Without it the payments on invoice
  // 5 cannot be found from the cancellation invoice, as the unlinked copy below shows.
  storno.notes = QStringLiteral(R"({"cancels_invoice_id":5})");
  struct Case {
    const char* what;
    QList<BankTransaction> rows;
    // The three values are, in cents, what is still to be paid back, what came in and what went
    // back already.
    CancellationRefund refund;
  };
  // What came in stays gross: with 120 in and 20 back the row expects 12000 and 2000, leaving
  // 10000, and not a receipt of 10000. A refund counts alike whether it is booked on invoice 6 or
  // on invoice 5.
  const Case cases[] = {
      {"nothing came in", {}, {0, 0, 0}},
      {"the cancelled invoice was paid", {bookingFor(5, 120.0)}, {12000, 12000, 0}},
      {"paid back on the cancellation invoice", {bookingFor(5, 120.0), bookingFor(6, -120.0)}, {0, 12000, 12000}},
      {"paid back in part on the cancelled invoice", {bookingFor(5, 120.0), bookingFor(5, -20.0)}, {10000, 12000, 2000}},
      {"other income counts for nothing", {[] {
                                              // Matched to invoice 5 like the paid case, so only
                                              // the status keeps the 12000 cents out of the
                                              // received sum.
                                              BankTransaction t = bookingFor(5, 120.0);
                                              t.matchingStatus = QStringLiteral("other_output");
                                              return t;
                                            }()},
       {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Both maps are keyed by the invoice id and built from the same rows. The function needs the
    // whole set, because the bookings of the cancelled invoice are not among those of the
    // cancellation invoice.
    const auto refund = cancellationRefundFigures(receivedCentsByInvoice(c.rows), storno, refundsByInvoice(c.rows));
    ASSERT_TRUE(refund) << c.what;
    EXPECT_EQ(*refund, c.refund) << c.what;
  }
  // Only a live cancellation invoice that names what it cancels has figures.
  const Invoice plain = detailInvoiceOf(12000);
  // There is money on invoice 5 in the map, but an ordinary invoice cancels nothing, so the result
  // is empty and not a refund of 0.
  EXPECT_FALSE(cancellationRefundFigures({{5, 12000}}, plain));
  Invoice unlinked = storno;
  unlinked.notes.reset();
  EXPECT_FALSE(cancellationRefundFigures({{5, 12000}}, unlinked));
  Invoice gone = storno;
  gone.deleted = true;
  EXPECT_FALSE(cancellationRefundFigures({{5, 12000}}, gone));

  // The detail's card: the refund due is the overpayment, in the storno's words.
  const QList<BankTransaction> paid{bookingFor(5, 120.0), bookingFor(5, -20.0)};
  // The cancellation invoice has no bookings of its own here, so the list is empty and the fee is
  // 0. The overpayment comes entirely from the refund figures: 12000 received less 2000 returned
  // gives 10000.
  const InvoicePaymentFigures f = invoicePaymentFigures(
      &storno, {}, 0, cancellationRefundFigures(receivedCentsByInvoice(paid), storno, refundsByInvoice(paid)));
  EXPECT_EQ(f.overpaidCents, 10000);
  const auto texts = amountDeviationTexts(f, {});
  ASSERT_TRUE(texts);
  EXPECT_TRUE(texts->text.startsWith(QStringLiteral("Die aufgehobene Rechnung war bereits bezahlt: ") + formatEuroCents(10000)));
  EXPECT_EQ(texts->chipText, QStringLiteral("+") + formatEuroCents(10000));
  EXPECT_EQ(amountDeviationRows(f),
            (QList<AmountDeviationRow>{{QStringLiteral("Eingegangen (aufgehobene Rechnung)"), 12000},
                                       {QStringLiteral("Bereits zurücküberwiesen"), 2000},
                                       {QStringLiteral("Zurückzuüberweisen"), 10000}}));
  // The same kind of invoice without an open refund reads "Abgeschlossen" in the status test. The
  // money still owed to the patient is what changes the word.
  EXPECT_EQ(detailStatusWord(&storno, f), QStringLiteral("Überzahlt"));
  EXPECT_EQ(refundConfirmationText(f),
            QStringLiteral("Wurde der überzahlte Betrag von ") + formatEuroCents(10000) +
                QStringLiteral(" sicher bereits an den Patienten zurücküberwiesen? Es wird dann eine Rücküberweisung "
                               "erfasst, sodass der Betrag der Rechnung genau aufgeht."));
  // Everything paid back: no card.
  const QList<BankTransaction> settled{bookingFor(5, 120.0), bookingFor(6, -120.0)};
  EXPECT_FALSE(amountDeviationTexts(
      invoicePaymentFigures(&storno, {}, 0,
                            cancellationRefundFigures(receivedCentsByInvoice(settled), storno, refundsByInvoice(settled))),
      {}));
}

TEST(InvoiceDetailBookings, AnAssignmentByTheInvoiceNumberIsKept) {
  struct Case {
    const char* what;
    std::optional<QString> number;
    const char* bookingText;
    const char* purpose;
    bool offered;
  };
  // The button to undo an assignment is withheld only when the stored number appears in the
  // purpose or in the booking text, whatever its case. In the first row the text names a number
  // but none is stored, so the assignment was made by hand. The blank number has to count as none:
  // once trimmed it is empty, and an empty string is contained in any text, which would hide the
  // button.
  const Case cases[] = {
      {"assigned by hand", std::nullopt, "Gutschrift", "Rechnung R2603-12", true},
      {"the purpose names the number", QStringLiteral("R2603-12"), "Gutschrift", "rechnung r2603-12 danke", false},
      {"the booking text names it", QStringLiteral("R2603-12"), "R2603-12 SEPA", "", false},
      {"another number", QStringLiteral("R2603-12"), "Gutschrift", "Rechnung R2603-13", true},
      {"a blank number", QStringLiteral("  "), "", "", true},
  };
  for (const Case& c : cases) {
    BankTransaction t = detailBooking(50.0);
    t.matchedPublicInvoiceNumber = c.number;
    t.bookingText = QString::fromUtf8(c.bookingText);
    t.purpose = QString::fromUtf8(c.purpose);
    EXPECT_EQ(offersUnassign(t), c.offered) << c.what;
  }
  // Names and purposes made only of blanks get the placeholders, just as empty ones would look to
  // the reader. The half cent of 12.345 is shown as 1235 cents, and the late hour does not move
  // the date to the next day.
  BankTransaction blank = detailBooking(12.345, "matched", false, DateTime::local(2026, 3, 7, 23, 30));
  blank.counterpartyName = QStringLiteral("  ");
  blank.purpose = QStringLiteral(" ");
  EXPECT_EQ(bookingCells(blank), (BookingCells{QStringLiteral("Unbekannt"), QStringLiteral("-"), formatEuroCents(1235),
                                               QStringLiteral("07.03.2026")}));
}

TEST(InvoiceDetailCards, ThePatientCardCountsTheUnitsOfTheCountedAppointments) {
  EXPECT_EQ(invoiceAppointmentFacts(nullptr), (InvoiceAppointmentFacts{QStringLiteral("-"), QStringLiteral("-")}));
  PrescriptionWithDetails rx;
  auto appointment = [](DateTime start, std::optional<qint64> units, const char* status) {
    Appointment a;
    a.start = start;
    a.units = units;
    a.status = QString::fromLatin1(status);
    return a;
  };
  // The completed appointment brings its 2 units and the missed one, which has no units, counts as
  // 1, so the sum is 3. The one cancelled by the patient adds nothing, and its date, 20 March,
  // must not become the last date although it is the latest in the list.
  rx.appointments = {appointment(DateTime::local(2026, 3, 2, 9), 2, "completed"),
                     appointment(DateTime::local(2026, 3, 20, 9), std::nullopt, "canceledByPatient"),
                     appointment(DateTime::local(2026, 3, 9, 9), std::nullopt, "didNotShowUp")};
  EXPECT_EQ(invoiceAppointmentFacts(&rx), (InvoiceAppointmentFacts{QStringLiteral("3"), QStringLiteral("09.03.2026")}));
  // The prescribed number only adds the "von 10" part; the counted units stay the same.
  rx.prescription.edit().numberOfAppointments = 10;
  EXPECT_EQ(invoiceAppointmentFacts(&rx).count, QStringLiteral("3 von 10"));
}

TEST(InvoiceDetailHistory, DotsAreBlendedTowardsWhite) {
  // Each channel moves towards 255 by the share given. For the green, 49 + 0.35 × 206 = 121.1,
  // which rounds to 121, and 136 + 0.35 × 119 = 177.65, which rounds to 178. The share depends on
  // the colour: the red's 195 becomes 195 + 0.30 × 60 = 213.
  EXPECT_EQ(historyDotColor(QColor(0x31, 0x88, 0x43)), QColor(121, 178, 133));  // green, by 35 %
  EXPECT_EQ(historyDotColor(QColor(0xC3, 0x4A, 0x36)), QColor(213, 128, 114));  // red, by 30 %
}

TEST(InvoiceDetailCards, TheBankDataWarningSaysWhyAndWhen) {
  // A failed import takes precedence over the age of the data, and only this text mentions that
  // dunnings are suspended. The last successful fetch is still named, with day and time padded to
  // two digits.
  BankSyncFacts failed{true, DateTime::local(2026, 12, 12, 7, 5), true};
  EXPECT_EQ(bankDataWarningText(failed),
            QStringLiteral("Der letzte Konto-Import ist fehlgeschlagen. Eingegangene Zahlungen sind eventuell nicht "
                           "zugeordnet, und automatische Mahnungen werden bis zu einem erfolgreichen Import ausgesetzt. "
                           "Letzter erfolgreicher Abruf: 12.12.2026 07:05."));
  // Never fetched: no "more than 24 hours ago" beside "nothing imported yet".
  BankSyncFacts never{true, std::nullopt, false};
  EXPECT_EQ(bankDataWarningText(never),
            QStringLiteral("Es wurden noch keine Kontodaten abgerufen oder importiert. Eingegangene Zahlungen sind "
                           "eventuell noch nicht zugeordnet."));
  // Read, not failed and with a date: what is left is the text about the age. The function is
  // passed no current time, so it is isBankDataStale that compares the age with the clock.
  BankSyncFacts stale{true, DateTime::local(2026, 12, 12, 7, 5), false};
  EXPECT_EQ(bankDataWarningText(stale),
            QStringLiteral("Der letzte Abruf der Kontodaten ist mehr als 24 Stunden her. Eingegangene Zahlungen sind "
                           "eventuell noch nicht zugeordnet. Letzter erfolgreicher Abruf: 12.12.2026 07:05."));
  // Failed and never fetched: the text must end with the note that there is no data, because there
  // is no date to print.
  BankSyncFacts failedNever{true, std::nullopt, true};
  EXPECT_TRUE(bankDataWarningText(failedNever).endsWith(QStringLiteral("Es liegen noch keine importierten Kontodaten vor.")));
}

}  // namespace
}  // namespace tolvane
