/*
 * Turns the invoices and bookings in FinanceInputs into sums, counts, chart buckets and axis
 * steps. The paid figures run through earnedInvoices, which picks the invoices that count and
 * gives each a payment date; the open ones go through isOpenReceivable and outstandingCents.
 * Month-based periods begin at financeRangeStart, while the 30-day figures count back from now.
 * Nothing is kept between calls, so without the precomputed paymentDates and cancellationIds a
 * paid figure derives both again from the lists.
 */
#include "statistics/FinanceStatistics.h"

#include "model/InvoiceLinks.h"
#include "model/InvoiceNotes.h"
#include "model/InvoiceTexts.h"
#include "model/Money.h"

#include <algorithm>
#include <cmath>

namespace tolvane::statistics {

using namespace Qt::StringLiterals;

namespace {

// The LL suffix makes the product 64-bit; 86,400,000,000 does not fit a 32-bit int.
constexpr qint64 kUsPerDay = 24LL * 3600 * 1000000;

const QColor kFinanceGreen(0x4F, 0xA5, 0x71);
const QColor kFinanceBlue(0x57, 0x7D, 0xBA);
const QColor kAmber(0xE0, 0xA2, 0x3C);
const QColor kCoral(0xE0, 0x7A, 0x5E);

// Trimmed, in any case; no copy of the text.
bool is(const QString& text, QLatin1StringView word) {
  return QStringView(text).trimmed().compare(word, Qt::CaseInsensitive) == 0;
}

// A fixed span of 30 times 24 hours, not calendar days and not midnight, so the limit moves with
// the time of day of now.
DateTime thirtyDaysAgo(const DateTime& now) { return now.addSeconds(-30LL * 24 * 3600); }

// The age of a receivable runs from its issue date; an invoice without one ages from its creation.
DateTime ageDate(const Invoice& invoice) { return invoice.issuedAt.value_or(invoice.createdAt); }

// An overpaid invoice reads 0 and never lowers a sum: 5000 cents billed and 6000 received give 0,
// not -1000. An invoice without an id cannot be looked up and counts with its full total.
qint64 outstandingCents(const Invoice& invoice, const QHash<qint64, qint64>& received) {
  const qint64 got = invoice.id ? received.value(*invoice.id, 0) : 0;
  const qint64 rest = invoice.totalCents - got;
  return rest < 1 ? 0 : rest;
}

// The first day of now's month shifted by `back` months, at local midnight.
DateTime monthStart(const DateTime& now, int back) {
  // Counting months from year 0 lets the shift cross a year end without a special case: February
  // 2025 with back 3 gives 24300 + 1 - 3 = 24298, which is year 2024, remainder 10, so November
  // 2024.
  const int index = now.year() * 12 + (now.month() - 1) - back;
  return DateTime::local(index / 12, index % 12 + 1, 1);
}

// The paid invoices that count as earned money, with their payment date
// (`withFallback`: the creation date where none is known, else left out).
struct PaidInvoice {
  // Points into the invoice list of the FinanceInputs passed in, so it must not outlive them.
  const Invoice* invoice;
  DateTime paidAt;
  qint64 earnedCents;
};

// The common filter behind every paid figure; change it and revenue, the paid bucket and the
// payment times all change together. Dates and cancelled ids come from the inputs when present and
// are derived here otherwise.
QList<PaidInvoice> earnedInvoices(const FinanceInputs& in, bool withFallback) {
  const QHash<qint64, DateTime> dates = in.paymentDates ? *in.paymentDates : paymentDateByInvoice(in.bookings, in.invoices);
  const QSet<qint64> cancellations = in.cancellationIds ? *in.cancellationIds : cancellationPairIds(in.invoices);
  QList<PaidInvoice> out;
  for (const Invoice& invoice : in.invoices) {
    if (!isPaidInvoice(invoice)) continue;
    // Checked by type as well as by id below, because an invoice without an id can only be
    // recognised by its type.
    if (is(invoice.type, "storno"_L1)) continue;
    if (invoice.id && cancellations.contains(*invoice.id)) continue;
    const auto date = invoice.id ? dates.constFind(*invoice.id) : dates.cend();
    if (date == dates.cend() && !withFallback) continue;
    const qint64 fees = invoice.id ? in.dunningFeeCents.value(*invoice.id, 0) : 0;
    out.append({&invoice, date != dates.cend() ? *date : invoice.createdAt, invoice.totalCents + fees});
  }
  return out;
}

// Whole days from creation to payment of the paid invoices paid within the
// period with a known payment date; negative spans are dropped.
QList<qint64> paymentDays(const FinanceInputs& in, const DateTime& now, FinanceTimeRange range) {
  const DateTime start = financeRangeStart(now, range);
  QList<qint64> days;
  // No fallback here: an invoice dated by its own creation would read as paid after 0 days and
  // pull the average down.
  for (const PaidInvoice& p : earnedInvoices(in, false)) {
    if (p.paidAt.isBefore(start)) continue;
    // Truncated toward zero: 20 hours either way read 0 days.
    const qint64 d = (p.paidAt.microsecondsSinceEpoch() - p.invoice->createdAt.microsecondsSinceEpoch()) / kUsPerDay;
    if (d < 0) continue;
    days << d;
  }
  return days;
}

QString euros(qint64 cents) { return formatEuroCents(cents); }

}  // namespace

int financeRangeMonths(FinanceTimeRange range) {
  switch (range) {
    case FinanceTimeRange::months3: return 3;
    case FinanceTimeRange::months6: return 6;
    case FinanceTimeRange::months12: return 12;
    case FinanceTimeRange::months24: return 24;
  }
  // Reached only by a value outside the enum; the switch has no default, so the compiler can warn
  // when a new period is not handled.
  return 12;
}

QString financeRangeLabel(FinanceTimeRange range) {
  return QStringLiteral("Letzte %1 Monate").arg(financeRangeMonths(range));
}

DateTime financeRangeStart(const DateTime& now, FinanceTimeRange range) {
  // The current month is one of the period's months, hence the minus 1: three months seen from any
  // day in March start on 1 January.
  return monthStart(now, financeRangeMonths(range) - 1);
}

bool isPaidInvoice(const Invoice& invoice) { return is(invoice.status, "paid"_L1); }

// Works by exclusion: any status other than paid, draft or cancelled, an unknown or empty one
// included, counts as open. Both spellings of cancelled are matched.
bool isOpenReceivable(const Invoice& invoice) {
  if (is(invoice.type, "storno"_L1)) return false;
  const QString& s = invoice.status;
  return !is(s, "paid"_L1) && !is(s, "draft"_L1) && !is(s, "cancelled"_L1) && !is(s, "canceled"_L1);
}

QSet<qint64> cancellationPairIds(const QList<Invoice>& invoices) {
  QSet<qint64> ids;
  for (const Invoice& invoice : invoices) {
    const bool storno = is(invoice.type, "storno"_L1);
    // Only notes can hold links; most invoices have none.
    if (!storno && (!invoice.notes || !invoice.notes->contains("cancel"_L1))) continue;
    const InvoiceLinks links = InvoiceLinks::parse(invoice.notes);
    // A cancellation counts with its own id even when its notes name no counterpart. The pair may
    // be found from both sides; the set absorbs the duplicates.
    if (storno) {
      if (invoice.id) ids.insert(*invoice.id);
      if (links.cancelsInvoiceId) ids.insert(*links.cancelsInvoiceId);
    }
    if (links.cancelledByInvoiceId && invoice.id) {
      ids.insert(*invoice.id);
      ids.insert(*links.cancelledByInvoiceId);
    }
  }
  return ids;
}

// With several bookings for one invoice the latest wins, so instalments on 3 and 10 March date the
// payment to 10 March. The notes are read only for invoices that no booking mentions, so a booking
// always outranks a manual date.
QHash<qint64, DateTime> paymentDateByInvoice(const QList<BankTransaction>& bookings, const QList<Invoice>& invoices) {
  QHash<qint64, DateTime> dates;
  for (const BankTransaction& t : bookings) {
    const std::optional<qint64> key = t.matchedInvoiceId ? t.matchedInvoiceId : t.invoiceId;
    if (!key) continue;
    auto it = dates.find(*key);
    if (it == dates.end())
      dates.insert(*key, t.bookingDate);
    else if (it->isBefore(t.bookingDate))
      *it = t.bookingDate;
  }
  for (const Invoice& invoice : invoices) {
    if (!invoice.id || dates.contains(*invoice.id)) continue;
    if (const auto manual = manualPaymentReceivedOn(invoice.notes)) dates.insert(*invoice.id, *manual);
  }
  return dates;
}

AmountAndCount openReceivables(const FinanceInputs& in) {
  AmountAndCount out;
  for (const Invoice& invoice : in.invoices) {
    if (!isOpenReceivable(invoice)) continue;
    out.cents += outstandingCents(invoice, in.receivedCents);
    // Counted even when the received cents already cover the total, so the count can rise while
    // the sum does not.
    ++out.count;
  }
  return out;
}

AmountAndCount overdueReceivables(const FinanceInputs& in, const DateTime& now) {
  const DateTime limit = thirtyDaysAgo(now);
  AmountAndCount out;
  for (const Invoice& invoice : in.invoices) {
    // The comparison is strict: an invoice exactly 30 days old is not overdue yet.
    if (!isOpenReceivable(invoice) || !ageDate(invoice).isBefore(limit)) continue;
    out.cents += outstandingCents(invoice, in.receivedCents);
    ++out.count;
  }
  return out;
}

qint64 paidLast30DaysCents(const FinanceInputs& in, const DateTime& now) {
  const DateTime limit = thirtyDaysAgo(now);
  qint64 sum = 0;
  // An invoice without a known payment date is placed by its creation date, so it still appears in
  // the sum.
  for (const PaidInvoice& p : earnedInvoices(in, true))
    if (p.paidAt.isAfter(limit)) sum += p.earnedCents;
  return sum;
}

std::optional<int> averagePaymentDays(const FinanceInputs& in, const DateTime& now, FinanceTimeRange range) {
  const QList<qint64> days = paymentDays(in, now, range);
  // Keeps "no payments in the period" apart from an average of 0 days and avoids dividing by zero.
  if (days.isEmpty()) return std::nullopt;
  qint64 sum = 0;
  for (qint64 d : days) sum += d;
  // Halves round up: 3 and 4 days average 3.5 and give 4.
  return int(std::lround(double(sum) / double(days.size())));
}

QList<PaymentDurationBucket> paymentDurationBuckets(const FinanceInputs& in, const DateTime& now,
                                                    FinanceTimeRange range) {
  QList<PaymentDurationBucket> buckets = {{kFinanceGreen, 0, QStringLiteral("0-7")},
                                          {kFinanceBlue, 0, QStringLiteral("8-14")},
                                          {kAmber, 0, QStringLiteral("15-30")},
                                          {kCoral, 0, QStringLiteral("über 30")}};
  // The upper bounds are inclusive: 7 days fall in the first bucket, 8 in the second, 30 in the
  // third and 31 in the last. The indexes rely on the order of the list above.
  for (qint64 d : paymentDays(in, now, range)) ++buckets[d <= 7 ? 0 : d <= 14 ? 1 : d <= 30 ? 2 : 3].count;
  return buckets;
}

QList<MonthRevenue> monthlyRevenue(const FinanceInputs& in, const DateTime& now, FinanceTimeRange range) {
  const int n = financeRangeMonths(range);
  QList<MonthRevenue> months;
  QHash<int, int> indexOfMonth;
  // Every month is entered up front, oldest first, so a month without revenue still gets its entry
  // with 0. For three months in March 2025 the labels are 01/25, 02/25 and 03/25.
  for (int back = n - 1; back >= 0; --back) {
    const DateTime m = monthStart(now, back);
    indexOfMonth.insert(m.year() * 12 + m.month(), int(months.size()));
    months.append({0, QStringLiteral("%1/%2").arg(m.month(), 2, 10, QLatin1Char('0')).arg(m.year() % 100)});
  }
  for (const PaidInvoice& p : earnedInvoices(in, true)) {
    // The month keys are local months, so the payment is converted before its month is read;
    // otherwise one shortly after local midnight on the first could land in the month before.
    // Payments outside the period find no key and drop out.
    const DateTime local = p.paidAt.toLocal();
    const auto it = indexOfMonth.constFind(local.year() * 12 + local.month());
    if (it != indexOfMonth.cend()) months[*it].cents += p.earnedCents;
  }
  return months;
}

// The period limits only the paid bucket. Open invoices are counted however old they are and split
// at 30 days, with exactly 30 days still in the younger bucket.
QList<ReceivablesBucket> receivablesBreakdown(const FinanceInputs& in, const DateTime& now, FinanceTimeRange range) {
  const DateTime start = financeRangeStart(now, range);
  const DateTime limit = thirtyDaysAgo(now);
  qint64 paid = 0;
  for (const PaidInvoice& p : earnedInvoices(in, true))
    if (!p.paidAt.isBefore(start)) paid += p.earnedCents;
  qint64 young = 0;
  qint64 old = 0;
  for (const Invoice& invoice : in.invoices) {
    if (isPaidInvoice(invoice) || !isOpenReceivable(invoice)) continue;
    (ageDate(invoice).isBefore(limit) ? old : young) += outstandingCents(invoice, in.receivedCents);
  }
  return {{paid, kFinanceGreen, QStringLiteral("Bezahlt (%1 Monate)").arg(financeRangeMonths(range))},
          {young, kFinanceBlue, QStringLiteral("Offen bis 30 Tage")},
          {old, kCoral, QStringLiteral("Offen seit über 30 Tagen")}};
}

SmallBusinessState smallBusinessState(qint64 usedCents) {
  SmallBusinessState s;
  s.usedCents = usedCents;
  s.remainingCents = kSmallBusinessLimitCents - usedCents;
  // An exceeded limit has a negative remainder, so it also sets the warning. Using exactly the
  // limit warns without being exceeded.
  s.warning = s.remainingCents <= kSmallBusinessWarningRemainingCents;
  s.exceeded = usedCents > kSmallBusinessLimitCents;
  s.share = std::clamp(double(usedCents) / double(kSmallBusinessLimitCents), 0.0, 1.0);
  // Red takes precedence; amber applies from 18.750 € used until the warning begins at 24.500 €.
  s.barColour = s.warning ? QColor(0xC3, 0x4A, 0x36) : s.share >= 0.75 ? kAmber : QColor(0x31, 0x88, 0x43);
  s.usageLine = euros(usedCents) + QStringLiteral(" von ") + euros(kSmallBusinessLimitCents) +
                QStringLiteral(" ausgeschöpft");
  // Must be tested before the warning, which is also set here and would announce a negative
  // remainder.
  if (s.exceeded)
    s.lastLine = QStringLiteral("Grenze um ") + euros(usedCents - kSmallBusinessLimitCents) +
                 QStringLiteral(" überschritten — die Kleinunternehmerregelung greift ab dem Folgejahr nicht mehr.");
  else if (s.warning)
    s.lastLine = QStringLiteral("Nur noch ") + euros(s.remainingCents) +
                 QStringLiteral(" bis zur Grenze — weitere Termine ohne Rezept können die "
                                "Kleinunternehmerregelung kippen.");
  else
    s.lastLine = QStringLiteral("Noch ") + euros(s.remainingCents) + QStringLiteral(" bis zur Grenze.");
  return s;
}

int revenueAxisInterval(const QList<MonthRevenue>& months) {
  double top = 0;
  for (const MonthRevenue& m : months) top = std::max(top, double(m.cents) / 100.0);
  if (top <= 0) return 1;
  const double quarter = top / 4;
  for (int step : {10, 25, 50, 100, 250, 500, 1000, 2500, 5000, 10000, 25000})
    if (step >= quarter) return step;
  return int(std::ceil(quarter / 50000.0)) * 50000;
}

QString revenueAxisLabel(double euros) {
  if (std::abs(euros) >= 10000) return QStringLiteral("%1 Tsd. €").arg(std::lround(euros / 1000));
  const long whole = std::lround(euros);
  // The sign is taken off first so that the grouping counts digits only, then put back. Dots go in
  // from the right, which keeps the remaining positions valid: 1500 becomes 1.500.
  QString digits = QString::number(std::labs(whole));
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char('.'));
  return (whole < 0 ? QStringLiteral("-") : QString()) + digits + QStringLiteral(" €");
}

int paymentDurationAxisInterval(int largestCount) {
  if (largestCount <= 5) return 1;
  if (largestCount <= 10) return 2;
  if (largestCount <= 25) return 5;
  if (largestCount <= 50) return 10;
  // Division rounded up, which keeps the axis at five steps or fewer: 51 gives 55 / 5 = 11.
  return (largestCount + 4) / 5;
}

}  // namespace tolvane::statistics
