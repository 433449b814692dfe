// Cost of the money documents: a two-page invoice of 25 items with its
// payment code (laid out from the loaded rows, then written), and a dossier
// that embeds that invoice as 144 dpi page images (the rasterising of the
// embedded PDF included). Each prints the median of its rounds.
//
//   bench_invoice_documents_bench [rounds]     (default 10)
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise; the
// fonts are Debian's Roboto (fonts-roboto) and Noto Sans (fonts-noto-core).

#include "Goal.h"
#include "documents/dossier/InvoiceDossier.h"
#include "documents/invoice/InvoiceDocument.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using namespace tolvane;
using namespace tolvane::documents;

InvoiceDocumentSource invoiceOf25Items() {
  InvoiceDocumentSource s;
  s.office.name = QStringLiteral("Praxis am Markt");
  s.office.street = QStringLiteral("Marktplatz");
  s.office.houseNumber = QStringLiteral("1");
  s.office.zip = QStringLiteral("12345");
  s.office.city = QStringLiteral("Musterstadt");
  s.office.invoiceIban = QStringLiteral("DE02 1203 0000 0000 2020 51");
  s.office.invoiceBic = QStringLiteral("BYLADEM1001");
  s.invoice.id = 123;
  s.invoice.patientId = 42;
  s.invoice.publicInvoiceNumber = QStringLiteral("R2503-00123");
  s.invoice.serviceDates = QStringLiteral("[\"2025-03-03\",\"2025-03-05\",\"2025-03-10\"]");
  Patient p;
  p.firstName = QStringLiteral("Max");
  p.lastName = QStringLiteral("Muster");
  s.patient = p;
  for (int i = 0; i < 25; ++i) {
    InvoiceItem item;
    item.description = QStringLiteral("Krankengymnastik");
    item.unitPriceCents = 2500;
    item.totalCents = 2500;
    s.items.append(item);
  }
  return s;
}

double medianMs(int rounds, const std::function<void()>& run) {
  run();  // warm up: fonts opened, caches filled
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer timer;
    timer.start();
    run();
    ms.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
  for (const char* cut : {"Regular", "Medium", "Bold", "Italic"})
    QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-%1.ttf").arg(QLatin1String(cut)));
  const InvoiceDocumentSource source = invoiceOf25Items();
  QByteArray invoicePdf;
  const double invoiceMs = medianMs(rounds, [&] { invoicePdf = writeInvoicePdf(invoiceLayoutInput(source)); });
  InvoiceDossierInput dossier;
  dossier.invoice = source.invoice;
  dossier.invoicePdf = invoicePdf;
  const InvoiceDossierService service;
  QByteArray dossierPdf;
  const double dossierMs = medianMs(rounds, [&] { dossierPdf = service.build(dossier); });
  if (invoicePdf.isEmpty() || dossierPdf.isEmpty()) {
    std::fprintf(stderr, "invoice_documents: a document came out empty\n");
    return 1;
  }
  std::printf("INVOICE DOCUMENTS invoice_25_items_ms=%.1f dossier_with_2_page_images_ms=%.1f%s\n", invoiceMs, dossierMs,
              qPrintable(tolvane::bench::verdict(QStringLiteral("the invoice under 100 ms, the dossier under 500 ms"),
                                                 invoiceMs < 100 && dossierMs < 500,
                                                 QStringLiteral("invoice %1 ms, dossier %2 ms")
                                                     .arg(invoiceMs, 0, 'f', 1)
                                                     .arg(dossierMs, 0, 'f', 1))));
  return 0;
}
