// The finance tab's figures over a handful of invoices and bank bookings,
// with "now" fixed (Europe/Berlin).

#include "statistics/FinanceStatistics.h"

#include <gtest/gtest.h>

namespace tolvane::statistics {
namespace {

// Works out the finance figures from invoices and bank bookings held in memory, with amounts in
// cents and a fixed clock. The two factory functions below build the records. The tests go from
// single rules, such as invoice class, payment date and period start, to the figures that combine
// them: receivables, payment times and monthly revenue. The last ones cover the small-business
// limit and the chart axes. Tests that need several inputs together fill a FinanceInputs of their
// own, so they share nothing but the clock.
const DateTime kNow = DateTime::local(2026, 3, 31, 12);

Invoice invoice(qint64 id, const char* status, qint64 cents, const DateTime& created, const char* type = "prescription",
                std::optional<QString> notes = std::nullopt) {
  Invoice i;
  i.id = id;
  i.status = QString::fromUtf8(status);
  i.type = QString::fromUtf8(type);
  i.totalCents = cents;
  i.createdAt = created;
  i.notes = std::move(notes);
  return i;
}

// The order of the two ids matters at the call sites: first the matched invoice, then the linked
// one.
BankTransaction booking(std::optional<qint64> matched, std::optional<qint64> linked, const DateTime& date) {
  BankTransaction t;
  t.matchedInvoiceId = matched;
  t.invoiceId = linked;
  t.bookingDate = date;
  return t;
}

// An invoice may be neither paid nor open: drafts, both spellings of cancelled, and an open
// invoice of type Storno. A status that is not known counts as open, so a new status enters the
// receivables unless it is excluded.
TEST(FinanceInvoiceClasses, StatusAndTypeReadTrimmedInAnyCase) {
  struct Case {
    const char* status;
    const char* type;
    bool paid;
    bool open;
  } cases[] = {
      {" Paid", "prescription", true, false}, {"open", "Storno", false, false}, {"issued", "self_pay", false, true},
      {"draft", "x", false, false},           {"canceled", "x", false, false},  {"cancelled", "x", false, false},
      {"whatever", "x", false, true},
  };
  for (const Case& c : cases) {
    const Invoice i = invoice(1, c.status, 100, kNow, c.type);
    EXPECT_EQ(isPaidInvoice(i), c.paid) << c.status;
    EXPECT_EQ(isOpenReceivable(i), c.open) << c.status << c.type;
  }
}

// Invoice 1 is reached by three bookings, two through the matched id and one through the linked
// id; 5 March is the latest and beats the manual date in its notes. Invoice 2 has no booking and
// falls back to the manual date. Notes that are not JSON, or whose date cannot be parsed, give no
// entry.
TEST(FinancePaymentDates, LatestBookingWinsOverTheManualDate) {
  const QString manual = QStringLiteral(R"({"manual_payment_received_on":"2026-02-01"})");
  const QList<Invoice> invoices = {invoice(1, "paid", 100, kNow, "prescription", manual),
                                   invoice(2, "paid", 100, kNow, "prescription", manual),
                                   invoice(3, "paid", 100, kNow, "prescription", QStringLiteral("not json")),
                                   invoice(4, "paid", 100, kNow, "prescription",
                                           QStringLiteral(R"({"manual_payment_received_on":"kein Datum"})"))};
  const QList<BankTransaction> bookings = {
      booking(1, std::nullopt, DateTime::local(2026, 3, 1)), booking(1, 9, DateTime::local(2026, 3, 5)),
      booking(std::nullopt, 1, DateTime::local(2026, 3, 3)), booking(std::nullopt, std::nullopt, DateTime::local(2026, 3, 9))};
  const QHash<qint64, DateTime> dates = paymentDateByInvoice(bookings, invoices);
  EXPECT_EQ(dates.value(1), DateTime::local(2026, 3, 5));
  EXPECT_EQ(dates.value(2), DateTime::local(2026, 2, 1));
  // Testing with contains matters here, since QHash::value would return a default DateTime for a
  // missing key.
  EXPECT_FALSE(dates.contains(3));
  EXPECT_FALSE(dates.contains(4));
  EXPECT_FALSE(dates.contains(9)) << "the matched id stands before the invoice id";
}

// The current month is one of the months counted, so twelve months from December 2026 start on 1
// January 2026, and three from March on 1 January. Going back 23 months from January 2026 crosses
// two year ends and gives 1 February 2024.
TEST(FinancePeriod, StartsOnTheFirstOfTheFirstMonth) {
  struct Case {
    DateTime now;
    FinanceTimeRange range;
    DateTime start;
  } cases[] = {
      {DateTime::local(2026, 12, 14, 9), FinanceTimeRange::months12, DateTime::local(2026, 1, 1)},
      {DateTime::local(2026, 1, 10, 9), FinanceTimeRange::months24, DateTime::local(2024, 2, 1)},
      {DateTime::local(2026, 3, 31, 23), FinanceTimeRange::months3, DateTime::local(2026, 1, 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(financeRangeStart(c.now, c.range), c.start) << c.now.toString().toStdString();
}

// Invoice 2 is exactly 30 times 24 hours old and invoice 3 one second older, which places them on
// either side of the overdue border. The storno invoice is open by status but must not appear in
// any sum.
TEST(FinanceReceivables, ReceiptsLowerTheAmountButNotTheCount) {
  FinanceInputs in;
  in.invoices = {invoice(1, "open", 10000, kNow.addSeconds(-3600)),
                 invoice(2, "issued", 5000, kNow.addSeconds(-30LL * 24 * 3600)),
                 invoice(3, "open", 7000, kNow.addSeconds(-30LL * 24 * 3600 - 1)),
                 invoice(4, "open", 9000, kNow, "storno")};
  // Invoice 1 has received 12000 for a total of 10000. Its rest counts as 0, not as -2000, yet the
  // invoice still adds to the count of three; invoice 3 keeps 7000 - 2000 = 5000.
  in.receivedCents = {{1, 12000}, {3, 2000}};
  EXPECT_EQ(openReceivables(in), (AmountAndCount{5000 + 5000, 3}));
  // Exactly 30 × 24 hours is not yet over 30 days.
  EXPECT_EQ(overdueReceivables(in, kNow), (AmountAndCount{5000, 1}));
  const auto buckets = receivablesBreakdown(in, kNow, FinanceTimeRange::months12);
  // Bucket 1 holds what is open but not overdue: 0 from invoice 1 and 5000 from invoice 2. Invoice
  // 3 is in bucket 2 alone, so the two together equal the open sum of 10000.
  EXPECT_EQ(buckets[1].cents, 5000);
  EXPECT_EQ(buckets[2].cents, 5000);
  EXPECT_EQ(buckets[2].label, QStringLiteral("Offen seit über 30 Tagen"));
}

// Half a day before creation is -0.5 days, which is cut to 0 and kept, whereas -10 days is
// dropped. Rounding down instead would turn the first into -1 and lose it.
TEST(FinancePaymentTimes, DaysAreCutTowardZeroAndNegativeSpansDropped) {
  FinanceInputs in;
  const DateTime created = DateTime::local(2026, 3, 1, 12);
  in.invoices = {invoice(1, "paid", 100, created), invoice(2, "paid", 100, created), invoice(3, "paid", 100, created),
                 invoice(4, "paid", 100, created), invoice(5, "paid", 100, created), invoice(6, "paid", 100, created)};
  in.bookings = {booking(1, {}, created.addSeconds(-12 * 3600)),       // 12 h before: 0 days
                 booking(2, {}, created.addSeconds(-10LL * 24 * 3600)),  // 10 days before: left out
                 booking(3, {}, created.addSeconds(9LL * 24 * 3600)),
                 booking(4, {}, created.addSeconds(20LL * 24 * 3600)),
                 booking(5, {}, DateTime::local(2025, 12, 20))};  // before the 3-month period
  // Invoice 6 has no payment date: revenue by its creation, no payment time.
  EXPECT_EQ(averagePaymentDays(in, kNow, FinanceTimeRange::months3), 10);  // (0 + 9 + 20) / 3 = 9.67
  QList<int> counts;
  for (const auto& b : paymentDurationBuckets(in, kNow, FinanceTimeRange::months3)) counts << b.count;
  // The three remaining spans of 0, 9 and 20 days each land in a bucket of their own, and the last
  // bucket stays in the list with a count of 0.
  EXPECT_EQ(counts, (QList<int>{1, 1, 1, 0}));
  // With no payments there is no average, which must stay distinct from an average of 0 days.
  EXPECT_EQ(averagePaymentDays(FinanceInputs{}, kNow, FinanceTimeRange::months3), std::nullopt);
}

// Revenue belongs to the month of payment, or to the month of creation when no payment date is
// known, as for invoice 1. Invoice 3 falls one day before the period, and invoice 4 is not paid.
TEST(FinanceRevenue, MonthsOldestFirstWithTheirLabels) {
  FinanceInputs in;
  in.invoices = {invoice(1, "paid", 1000, DateTime::local(2026, 1, 31, 23)),
                 invoice(2, "paid", 2000, DateTime::local(2026, 3, 2)),
                 invoice(3, "paid", 4000, DateTime::local(2025, 12, 31)),
                 invoice(4, "open", 8000, DateTime::local(2026, 3, 2))};
  in.bookings = {booking(2, {}, DateTime::local(2026, 3, 3))};
  in.dunningFeeCents = {{2, 500}};
  const QList<MonthRevenue> months = monthlyRevenue(in, kNow, FinanceTimeRange::months3);
  // March is 2000 plus the dunning fee of 500. February had no revenue but keeps its entry, so the
  // chart shows no gap.
  EXPECT_EQ(months, (QList<MonthRevenue>{{1000, "01/26"}, {0, "02/26"}, {2500, "03/26"}}));
  EXPECT_EQ(paidLast30DaysCents(in, kNow), 2500);
  // The paid bucket covers the whole period, 1000 + 2500 = 3500, unlike the 30-day figure above.
  EXPECT_EQ(receivablesBreakdown(in, kNow, FinanceTimeRange::months3)[0],
            (ReceivablesBucket{3500, QColor(0x4F, 0xA5, 0x71), QStringLiteral("Bezahlt (3 Monate)")}));
}

// A paid cancellation must not count as money earned, nor may the invoice
// it cancels: otherwise a cancelled and refunded invoice reads as revenue.
TEST(FinanceRevenue, CancellationInvoicesAndTheInvoicesTheyCancelCountNowhere) {
  // Invoices 1 and 2 refer to each other, but 4 carries no note and is only known as cancelled
  // through the note of 3. Reading just an invoice's own notes would let its 3000 through and give
  // 3700.
  FinanceInputs in;
  const DateTime day = DateTime::local(2026, 3, 20);
  in.invoices = {invoice(1, "paid", 5000, day, "prescription", QStringLiteral(R"({"cancelled_by_invoice_id":2})")),
                 invoice(2, "paid", -5000, day, "storno", QStringLiteral(R"({"cancels_invoice_id":1})")),
                 invoice(3, "paid", 3000, day, "Storno", QStringLiteral(R"({"cancels_invoice_id":4})")),
                 invoice(4, "paid", 3000, day), invoice(5, "paid", 700, day)};
  for (const BankTransaction& t : {booking(1, {}, day.addSeconds(86400)), booking(3, {}, day.addSeconds(86400)),
                                   booking(4, {}, day.addSeconds(86400)), booking(5, {}, day.addSeconds(86400))})
    in.bookings << t;
  EXPECT_EQ(paidLast30DaysCents(in, kNow), 700);
  EXPECT_EQ(monthlyRevenue(in, kNow, FinanceTimeRange::months3).last().cents, 700);
  EXPECT_EQ(receivablesBreakdown(in, kNow, FinanceTimeRange::months3)[0].cents, 700);
  QList<int> counts;
  for (const auto& b : paymentDurationBuckets(in, kNow, FinanceTimeRange::months3)) counts << b.count;
  // The one entry is invoice 5, paid after a day. Amounts that cancel out in a sum, like 5000 and
  // -5000, would still show up here as extra payments.
  EXPECT_EQ(counts, (QList<int>{1, 0, 0, 0}));
}

// The limit is 2500000 cents. The warning begins with exactly 500,00 € left, so 2450000 warns and
// one cent less does not. Reaching the limit exactly only warns; exceeded needs more than the
// limit.
TEST(FinanceSmallBusiness, BoundariesOfTheWarningAndTheLimit) {
  struct Case {
    qint64 used;
    bool warning;
    bool exceeded;
    QColor bar;
    const char* lastLineStart;
  } cases[] = {
      {2450000, true, false, QColor(0xC3, 0x4A, 0x36), "Nur noch 500,00 € bis zur Grenze"},
      {2449999, false, false, QColor(0xE0, 0xA2, 0x3C), "Noch 500,01 € bis zur Grenze."},
      {2500000, true, false, QColor(0xC3, 0x4A, 0x36), "Nur noch 0,00 €"},
      {2600000, true, true, QColor(0xC3, 0x4A, 0x36), "Grenze um 1.000,00 € überschritten"},
      {1000000, false, false, QColor(0x31, 0x88, 0x43), "Noch 15.000,00 €"},
  };
  for (const Case& c : cases) {
    const SmallBusinessState s = smallBusinessState(c.used);
    EXPECT_EQ(s.warning, c.warning) << c.used;
    EXPECT_EQ(s.exceeded, c.exceeded) << c.used;
    EXPECT_EQ(s.barColour, c.bar) << c.used;
    // The expected texts contain the euro sign, which takes several bytes in UTF-8, so they must
    // be read with fromUtf8 and not fromLatin1.
    EXPECT_TRUE(s.lastLine.startsWith(QString::fromUtf8(c.lastLineStart))) << s.lastLine.toStdString();
    // The case of 2600000 would be 1.04 of the limit; the share is capped so that the bar cannot
    // run past its end.
    EXPECT_LE(s.share, 1.0);
  }
  EXPECT_EQ(smallBusinessState(2449999).usageLine, QStringLiteral("24.499,99 € von 25.000,00 € ausgeschöpft"));
}

TEST(FinanceAxes, IntervalsAndLabels) {
  // Takes euros and stores cents, as MonthRevenue does, while the intervals and axis labels below
  // are in euros.
  auto months = [](double topEuros) { return QList<MonthRevenue>{{qint64(topEuros * 100), "x"}, {0, "y"}}; };
  // Without revenue the interval is still 1, as an axis cannot be divided into steps of 0.
  EXPECT_EQ(revenueAxisInterval(months(0)), 1);
  EXPECT_EQ(revenueAxisInterval(months(1000)), 250);
  // A quarter of the top would be 125000 here, so the plain quarter seen for 1000 does not hold
  // for every top value.
  EXPECT_EQ(revenueAxisInterval(months(500000)), 150000);
  // Large amounts are shortened to whole thousands, so 12345 loses its 345, while 2500 is still
  // written out in full with the German thousands point.
  EXPECT_EQ(revenueAxisLabel(12345), QStringLiteral("12 Tsd. €"));
  EXPECT_EQ(revenueAxisLabel(2500), QStringLiteral("2.500 €"));
  EXPECT_EQ(revenueAxisLabel(-750), QStringLiteral("-750 €"));
  EXPECT_EQ(paymentDurationAxisInterval(51), 11);
}

}  // namespace
}  // namespace tolvane::statistics
