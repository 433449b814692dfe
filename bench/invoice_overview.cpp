// The invoices overview of a large practice: 30,000 prescriptions and 20,000
// invoices with their items, bookings and dunning stages. Prints the first
// computation of the lists (the read model's join included), the work after
// one changed invoice, a full recomputation beside it, and one keystroke of the
// shared search over the waiting and completed rows:
//   INVOICE OVERVIEW first_ms= one_change_ms= full_ms= keystroke_ms= first_key_ms=
#include "Goal.h"
#include "billing/overview/InvoiceViewModel.h"
#include "core/ServiceLocator.h"
#include "ui/feedback/Toast.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace tolvane;
using namespace tolvane::billing;

namespace {

double msOf(const std::function<void()>& work) {
  QElapsedTimer t;
  t.start();
  work();
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ServiceLocator locator;
  locator.registerSingleton<ui::ToastService>(std::make_shared<ui::AppToastService>());
  const DateTime now = DateTime::local(2026, 12, 15, 10, 0);

  QList<Shared<PrescriptionWithDetails>> prescriptions;
  for (int i = 0; i < 30000; ++i) {
    auto p = std::make_shared<PrescriptionWithDetails>();
    p->prescription.edit().id = i + 1;
    p->prescription.edit().patientId = 1 + i % 5000;
    p->prescription.edit().numberOfAppointments = 6;
    p->prescription.edit().insuredType = QStringLiteral("private");
    p->prescription.edit().firstName = QStringLiteral("Vorname%1").arg(i % 700);
    p->prescription.edit().lastName = QStringLiteral("Nachname%1").arg(i % 900);
    const DateTime first = now.addDays(-(i % 500));
    for (int a = 0; a < 6; ++a) {
      Appointment ap;
      ap.start = first.addDays(7 * a - 40);
      ap.end = ap.start.addSeconds(1800);
      ap.status = QStringLiteral("completed");
      p->appointments << ap;
    }
    prescriptions << p;
  }
  QList<Invoice> invoices;
  for (int i = 0; i < 20000; ++i) {
    Invoice inv;
    inv.id = i + 1;
    inv.patientId = 1 + i % 5000;
    inv.prescriptionId = i + 1;
    inv.status = i % 3 == 0 ? QStringLiteral("paid") : QStringLiteral("issued");
    inv.totalCents = 5000 + i;
    inv.createdAt = now.addDays(-(i % 400));
    inv.publicInvoiceNumber = QStringLiteral("R2612-%1").arg(i + 1);
    invoices << inv;
  }

  // Every invoice has two items, every fourth a booking and every tenth a
  // dunning stage: the read model joins them.
  QList<InvoiceItem> invoiceItems;
  QList<BankTransaction> bookings;
  QList<InvoiceDunningStep> steps;
  for (int i = 0; i < 20000; ++i) {
    for (int k = 0; k < 2; ++k) {
      InvoiceItem item;
      item.id = 2 * i + k + 1;
      item.invoiceId = i + 1;
      item.description = QStringLiteral("KG");
      item.totalCents = 2500;
      item.createdAt = now;
      invoiceItems << item;
    }
    if (i % 4 == 0) {
      BankTransaction t;
      t.id = i + 1;
      t.matchedInvoiceId = i + 1;
      t.amount = 25.0;
      t.createdAt = t.updatedAt = t.bookingDate = t.valueDate = now;
      bookings << t;
    }
    if (i % 10 == 0) {
      InvoiceDunningStep s;
      s.id = i + 1;
      s.invoiceId = i + 1;
      s.level = 1;
      s.createdAt = now;
      steps << s;
    }
  }

  InvoiceViewModel viewModel(locator, InvoiceViewModel::Deps{nullptr, nullptr, [now] { return now; }, {}});
  InvoiceRowsBuilder rows;
  const PrescriptionItems items(prescriptions);
  // The figures hold the read model's join and the overview's work on it.
  const double first = msOf([&] {
    viewModel.onPrescriptions(items);
    viewModel.onInvoiceRows(rows.build(invoices, invoiceItems, steps, bookings));
  });
  QList<Invoice> changed = invoices;
  changed[123].status = QStringLiteral("paid");
  const double oneChange = msOf([&] { viewModel.onInvoiceRows(rows.build(changed, invoiceItems, steps, bookings)); });
  // A whole recomputation: a list whose changes are not known.
  const double full = msOf([&] {
    InvoiceRowsBuilder fresh;
    viewModel.onPrescriptions(items);
    viewModel.onInvoiceRows(fresh.build(invoices, invoiceItems, steps, bookings));
  });
  // The first key after a change puts each row's search text together; the
  // following keys only compare.
  const double firstKey = msOf([&] {
    viewModel.setSearchText(QStringLiteral("123"));
    (void)viewModel.waitingRows();
    (void)viewModel.completedRows();
  });
  const double keystroke = msOf([&] {
    viewModel.setSearchText(QStringLiteral("1234"));
    (void)viewModel.waitingRows();
    (void)viewModel.completedRows();
  });
  std::printf(
      "INVOICE OVERVIEW first_ms=%.1f one_change_ms=%.1f full_ms=%.1f keystroke_ms=%.1f first_key_ms=%.1f%s\n", first,
      oneChange, full, keystroke, firstKey,
      qPrintable(tolvane::bench::verdict(QStringLiteral("first computation under 150 ms"), first < 150,
                                         QStringLiteral("%1 ms").arg(first, 0, 'f', 1))));
  return 0;
}
