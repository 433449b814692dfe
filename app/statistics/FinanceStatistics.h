#pragma once
// The finance tab's figures: pure functions of the invoices, the bank
// bookings and the received cents per invoice that the caller hands in, and
// of an injected "now". Money is whole cents throughout.
//
// Cancellation invoices and the invoices they cancel are left out of every
// paid figure (revenue, paid bucket, payment times): a paid cancellation
// would otherwise count the cancelled amount as earned a second time.

#include "core/DateTime.h"
#include "model/FeatureEnums.h"
#include "model/Invoice.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane::statistics {

using tolvane::FinanceTimeRange;

// The § 19 UStG small-business limit and the remaining amount from which
// the card warns.
inline constexpr qint64 kSmallBusinessLimitCents = 2500000;
inline constexpr qint64 kSmallBusinessWarningRemainingCents = 50000;

struct FinanceInputs {
  QList<Invoice> invoices;            // not deleted
  QList<BankTransaction> bookings;    // not deleted
  QHash<qint64, qint64> receivedCents;  // per invoice id
  // Live dunning fee rows per invoice id: a paid invoice earned its total
  // and these fees.
  QHash<qint64, qint64> dunningFeeCents;
  // Worked out once for all figures of one memo generation when given;
  // otherwise each figure works them out from the lists above.
  std::optional<QHash<qint64, DateTime>> paymentDates;
  std::optional<QSet<qint64>> cancellationIds;
};

int financeRangeMonths(FinanceTimeRange range);
QString financeRangeLabel(FinanceTimeRange range);
// Local midnight of the first day of the period's first month.
DateTime financeRangeStart(const DateTime& now, FinanceTimeRange range);

bool isPaidInvoice(const Invoice& invoice);
bool isOpenReceivable(const Invoice& invoice);
// The ids of cancellation invoices and of the invoices they cancel (by the
// links either side keeps).
QSet<qint64> cancellationPairIds(const QList<Invoice>& invoices);

// Latest booking date per invoice (matched id, else the invoice id), else
// the manual receipt date in the invoice's notes.
QHash<qint64, DateTime> paymentDateByInvoice(const QList<BankTransaction>& bookings, const QList<Invoice>& invoices);

struct AmountAndCount {
  qint64 cents = 0;
  int count = 0;
  bool operator==(const AmountAndCount&) const = default;
};
struct MonthRevenue {
  qint64 cents = 0;
  QString label;
  bool operator==(const MonthRevenue&) const = default;
};
struct ReceivablesBucket {
  qint64 cents = 0;
  QColor colour;
  QString label;
  bool operator==(const ReceivablesBucket&) const = default;
};
struct PaymentDurationBucket {
  QColor colour;
  int count = 0;
  QString label;
  bool operator==(const PaymentDurationBucket&) const = default;
};

AmountAndCount openReceivables(const FinanceInputs& in);
AmountAndCount overdueReceivables(const FinanceInputs& in, const DateTime& now);
qint64 paidLast30DaysCents(const FinanceInputs& in, const DateTime& now);
std::optional<int> averagePaymentDays(const FinanceInputs& in, const DateTime& now, FinanceTimeRange range);
QList<PaymentDurationBucket> paymentDurationBuckets(const FinanceInputs& in, const DateTime& now,
                                                    FinanceTimeRange range);
QList<MonthRevenue> monthlyRevenue(const FinanceInputs& in, const DateTime& now, FinanceTimeRange range);
QList<ReceivablesBucket> receivablesBreakdown(const FinanceInputs& in, const DateTime& now, FinanceTimeRange range);

// The small-business card for the used cents of one year.
struct SmallBusinessState {
  qint64 usedCents = 0;
  qint64 remainingCents = 0;
  bool warning = false;   // at most 500,00 € left, an exceeded limit included
  bool exceeded = false;  // more than the limit used
  double share = 0;       // used / limit, within 0..1
  QColor barColour;
  QString usageLine;
  QString lastLine;
};
SmallBusinessState smallBusinessState(qint64 usedCents);

int revenueAxisInterval(const QList<MonthRevenue>& months);
QString revenueAxisLabel(double euros);
int paymentDurationAxisInterval(int largestCount);

}  // namespace tolvane::statistics
