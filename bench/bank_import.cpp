// Cost of reading a bank statement for the import dialog, which parses the
// whole file again on every change of a column choice: a 10,000-row CSV
// statement (raw rows, the table found, the columns proposed, every row
// parsed into a record with its external id) against a 100-row one in the
// same run.
//
//   bench_bank_import [rounds]       (default 10 of each; the median is printed)

#include "Goal.h"
#include "core/ImportTable.h"
#include "payments/import/BankStatementRows.h"
#include "payments/import/BankStatementTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace tolvane;
using namespace tolvane::payments;

QByteArray statement(int rows) {
  QByteArray csv = "Kontoinhaber:;Praxis am Markt\r\nIBAN:;DE02120300000000202051\r\n\r\n";
  csv += "Buchungstag;Valuta;Buchungstext;Verwendungszweck;Beguenstigter/Zahlungspflichtiger;Kontonummer/IBAN;"
         "Betrag;Waehrung\r\n";
  for (int i = 0; i < rows; ++i) {
    const int day = 1 + i % 28;
    const int month = 1 + (i / 28) % 12;
    csv += QStringLiteral("%1.%2.2025;%1.%2.2025;%3;Rechnung R25%2-%4 Auftraggeber: Erika Muster %4;Erika Muster %4;"
                          "DE89 3704 0044 0532 0130 %5;%6%7,%8;EUR\r\n")
               .arg(day, 2, 10, QLatin1Char('0'))
               .arg(month, 2, 10, QLatin1Char('0'))
               .arg(i % 3 ? QStringLiteral("Gutschrift") : QStringLiteral("Lastschrift"))
               .arg(i)
               .arg(i % 100, 2, 10, QLatin1Char('0'))
               .arg(i % 3 ? QString() : QStringLiteral("-"))
               .arg(10 + i % 900)
               .arg(i % 100, 2, 10, QLatin1Char('0'))
               .toUtf8();
  }
  return csv;
}

double parseOnce(const QByteArray& csv, int expected) {
  QElapsedTimer timer;
  timer.start();
  const QList<QStringList> rows = readImportRows(csv, QStringLiteral("umsaetze.csv"));
  const std::optional<StatementTable> table = findStatementTable(rows, QStringLiteral("umsaetze.csv"), QDate(2026, 1, 1));
  if (!table) std::abort();
  const QHash<BankImportField, QString> columns = fieldColumns(proposeBankImportMapping(table->headers), table->headers);
  const StatementParseResult result = parseStatementRows(*table, columns, QDate(2026, 1, 1));
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  if (result.records.size() != expected) {
    std::fprintf(stderr, "expected %d records, parsed %lld\n", expected, static_cast<long long>(result.records.size()));
    std::abort();
  }
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const QByteArray large = statement(10000);
  const QByteArray small = statement(100);
  std::vector<double> largeMs, smallMs;
  for (int i = 0; i < rounds; ++i) {
    largeMs.push_back(parseOnce(large, 10000));
    smallMs.push_back(parseOnce(small, 100));
  }
  const double largeMedian = median(largeMs);
  std::printf("BANK IMPORT ms_10000=%.1f ms_100=%.2f%s\n", largeMedian, median(smallMs),
              qPrintable(tolvane::bench::verdict(QStringLiteral("a column choice's re-read of 10,000 bookings under 100 ms"),
                                                 largeMedian < 100, QStringLiteral("%1 ms").arg(largeMedian, 0, 'f', 1))));
  return 0;
}
