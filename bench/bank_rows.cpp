// Cost of the incoming payments' list: the rows of 20,000 bookings against
// 5,000 invoices (received cents, status, colour, tooltip and texts of
// every row), one change of the status filter over all bookings, and the
// rows of 200 bookings in the same run. The filter change is the tab's own
// (`shownIncomingPayments`: the chosen states, newest first): what a click on
// a chip costs before the list is drawn (the target: under 16 ms). The whole
// click on the real tab, to the painted window, is `incoming_payments_tab`.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
//
//   bench_bank_rows [rounds]       (default 10 of each; the median is printed)

#include "Goal.h"
#include "BankBookings.h"
#include "payments/BankTransactionRules.h"
#include "payments/screens/BankFetchStatus.h"
#include "payments/screens/IncomingPayments.h"
#include "payments/screens/IncomingPaymentsTab.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace tolvane;
using namespace tolvane::payments;
using bench::bookings;
using bench::invoices;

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
  const QList<BankTransaction> shown = shownIncomingPayments(all, next);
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
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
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
  const double filter = median(filterMs);
  std::printf("BANK ROWS all_ms=%.1f filter_ms=%.2f ms_200=%.2f%s\n", median(allMs), filter, median(fewMs),
              qPrintable(tolvane::bench::verdict(QStringLiteral("the filter change under 16 ms"), filter < 16,
                                                 QStringLiteral("%1 ms").arg(filter, 0, 'f', 2))));
  return 0;
}
