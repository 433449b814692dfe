#pragma once
// The bookings and invoices of the bank benchmarks: `count` bookings of all
// four states (every seventh a debit, every eleventh naming an invoice
// number) against `invoiceCount` invoices, the same in every run.
#include "model/Invoice.h"

#include <QList>
#include <QString>

namespace tolvane::bench {

inline QList<Invoice> invoices(int count) {
  QList<Invoice> out;
  for (int i = 1; i <= count; ++i) {
    Invoice inv;
    inv.id = i;
    inv.officeId = 1;
    inv.patientId = 1000 + i;
    inv.totalCents = 5000 + (i % 300) * 100;
    inv.status = i % 4 ? QStringLiteral("issued") : QStringLiteral("paid");
    inv.publicInvoiceNumber = QStringLiteral("R25%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(i);
    inv.createdAt = DateTime::local(2025, 1 + i % 12, 1 + i % 28);
    out << inv;
  }
  return out;
}

inline QList<BankTransaction> bookings(int count, int invoiceCount) {
  static const char* statuses[] = {"unmatched", "matched", "amount_mismatch", "other_output"};
  QList<BankTransaction> out;
  for (int i = 1; i <= count; ++i) {
    BankTransaction t;
    t.id = i;
    t.officeId = 1;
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

}  // namespace tolvane::bench
