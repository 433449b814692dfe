#include "model/InvoiceDisplay.h"

#include "model/Invoice.h"

namespace tolvane {

QString invoiceDisplayNumber(const Invoice& invoice) {
  const QString number = invoice.publicInvoiceNumber.value_or(QString()).trimmed();
  if (!number.isEmpty()) return number;
  if (!invoice.id) return QStringLiteral("-");
  const DateTime created = invoice.createdAt.toLocal();
  // The magnitude of the id's last four digits; computed on the remainder so
  // that the smallest 64-bit value has one too.
  const qint64 rest = *invoice.id % 10000;
  const qint64 lastFour = rest < 0 ? -rest : rest;
  return QStringLiteral("R%1%2-0%3")
      .arg(created.year() % 100, 2, 10, QLatin1Char('0'))
      .arg(created.month(), 2, 10, QLatin1Char('0'))
      .arg(lastFour, 4, 10, QLatin1Char('0'));
}

}  // namespace tolvane
