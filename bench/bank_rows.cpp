// Cost of the incoming payments' list: the rows of 20,000 bookings against
// 5,000 invoices (received cents, status, colour, tooltip and texts of
// every row), one change of the status filter over all bookings, and the
// rows of 200 bookings in the same run. The filter change is what a click
// on a chip costs before the list is drawn (the target: under 16 ms).
//
//   bench_bank_rows [rounds]       (default 10 of each; the median is printed)

#include "payments/BankTransactionRules.h"
#include "payments/screens/BankFetchStatus.h"
#include "payments/screens/IncomingPayments.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace tolvane;
using namespace tolvane::payments;

QList<Invoice> invoices(int count) {
  QList<Invoice> out;
  for (int i = 1; i <= count; ++i) {
    Invoice inv;
    inv.id = i;
    inv.patientId = 1000 + i;
    inv.totalCents = 5000 + (i % 300) * 100;
    inv.status = i % 4 ? QStringLiteral("issued") : QStringLiteral("paid");
    inv.publicInvoiceNumber = QStringLiteral("R25%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(i);
    inv.createdAt = DateTime::local(2025, 1 + i % 12, 1 + i % 28);
    out << inv;
  }
  return out;
}

QList<BankTransaction> bookings(int count, int invoiceCount) {
  static const char* statuses[] = {"unmatched", "matched", "amount_mismatch", "other_output"};
  QList<BankTransaction> out;
  for (int i = 1; i <= count; ++i) {
    BankTransaction t;
    t.id = i;
    t.amount = (i % 7 ? 1 : -1) * (50.0 + (i % 300));
    t.matchingStatus = QString::fromLatin1(statuses[i % 4]);
    if (t.matchingStatus != QStringLiteral("unmatched") && t.matchingStatus != QStringLiteral("other_output"))
      t.matchedInvoiceId = 1 + i % invoiceCount;
    if (i % 11 == 0) t.matchedPublicInvoiceNumber = QStringLiteral("R2503-%1").arg(i % invoiceCount);
    t.purpose = QStringLiteral("Rechnung R25%1-%2 Erika Muster").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(i);
    t.counterpartyName = QStringLiteral("Erika Muster %1").arg(i);
    t.counterpartyIban = QStringLiteral("DE8937040044053201%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
    t.bookingDate = DateTime::local(2025, 1 + i % 12, 1 + i % 28);
    out << t;
  }
  return out;
}

// The tab's filter: a booking shows when its state (a chargeback counting as
// "reversal") is chosen, or nothing is.
QList<BankTransaction> filtered(const QList<BankTransaction>& all, const QSet<QString>& chosen) {
  if (chosen.isEmpty()) return all;
  QList<BankTransaction> out;
  for (const BankTransaction& t : all)
    if (chosen.contains(isChargeback(t) ? QStringLiteral("reversal") : matchingStatusOf(t))) out << t;
  return out;
}

double rowsOnce(const QList<BankTransaction>& list, const QList<Invoice>& invoiceList) {
  QElapsedTimer timer;
  timer.start();
  const QHash<qint64, qint64> received = receivedCentsByInvoice(list);
  const IncomingPaymentLookup lookup(invoiceList, received);
  qsizetype characters = 0;
  for (const BankTransaction& t : list) characters += incomingPaymentRow(t, lookup).statusTooltip.size();
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  if (characters == 0) std::abort();
  return ms;
}

double filterOnce(const QList<BankTransaction>& all, QSet<QString> chosen, const QString& chip) {
  QElapsedTimer timer;
  timer.start();
  const QSet<QString> next = toggledBankStatuses(chosen, chip, !chosen.contains(chip));
  const QList<BankTransaction> shown = filtered(all, next);
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  if (shown.size() > all.size()) std::abort();
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const QList<Invoice> invoiceList = invoices(5000);
  const QList<BankTransaction> all = bookings(20000, 5000);
  const QList<BankTransaction> few = all.mid(0, 200);
  std::vector<double> allMs, filterMs, fewMs;
  for (int i = 0; i < rounds; ++i) {
    allMs.push_back(rowsOnce(all, invoiceList));
    filterMs.push_back(filterOnce(all, {QStringLiteral("unmatched")}, QStringLiteral("matched")));
    fewMs.push_back(rowsOnce(few, invoiceList));
  }
  std::printf("BANK ROWS all_ms=%.1f filter_ms=%.2f ms_200=%.2f\n", median(allMs), median(filterMs), median(fewMs));
  return 0;
}
