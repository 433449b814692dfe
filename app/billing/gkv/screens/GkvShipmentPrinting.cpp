/*
 * Prints the papers for one billing run or for a group of runs, both along the same path: check
 * that a stored file exists, fetch the payer index, settle the destination address, build the
 * papers and hand them to the print callback. Services and dialogs are reached through the
 * callbacks in the sources, and an exception from these steps ends in the error callback. The last
 * two functions do the concrete work: load the logo, lay out the PDF and open the print dialog.
 */
#include "billing/gkv/screens/GkvShipmentPrinting.h"

#include "data/client/StorageUrls.h"
#include "documents/PdfPrinting.h"

namespace tolvane {

namespace {

// An empty mounted callback counts as mounted, so a headless flow may leave it unset.
bool isMounted(const GkvShipmentSources& s) { return !s.mounted || s.mounted(); }

void warnIfMounted(const GkvShipmentSources& s, const QString& text) {
  if (isMounted(s) && s.warn) s.warn(text);
}

}  // namespace

// The arguments come by value because the coroutine frame has to own them across its suspensions;
// a reference could dangle once the caller has moved on.
QCoro::Task<void> printShipmentPapersForRun(GkvShipmentSources s, GkvBillingRun run, std::optional<Office> office) {
  const QString ik = run.insurerIk.value_or(QString()).trimmed();
  if (!office || run.edifactText.value_or(QString()).isEmpty() || ik.isEmpty()) {
    if (s.warn) s.warn(QString::fromUtf8("Für diesen Lauf gibt es keine Abrechnungsdatei — kein Begleitzettel möglich."));
    co_return;
  }
  try {
    QCoro::Task<GkvPayerIndex> indexing = s.payerIndex();
    const GkvPayerIndex index = co_await std::move(indexing);
    QCoro::Task<GkvPaperRoute> routing =
        s.route(index, ik, gkvPracticeBillingCode(*office), gkvPracticeStateCode(*office));
    const GkvPaperRoute route = co_await std::move(routing);
    std::optional<GkvPaperAddress> address = route.address;
    if (!address) {
      if (!isMounted(s)) co_return;
      QCoro::Task<std::optional<GkvPaperAddress>> asking = s.askAddress(run.insurerName);
      address = co_await std::move(asking);
      if (!address) {
        warnIfMounted(s, QStringLiteral("Ohne Name, Postleitzahl und Ort der Annahmestelle kein Begleitzettel."));
        co_return;
      }
      // The answer is stored before the papers are built, so it outlives a failing print; if
      // saving itself throws, nothing is printed.
      QCoro::Task<void> saving = s.saveAddress(*address, ik, office->id);
      co_await std::move(saving);
    }
    const GkvShipmentPapers papers =
        GkvShipmentPapers::fromRun(run, index, GkvSenderData::fromOffice(*office), address, route.paperOfficeIk);
    QCoro::Task<void> printing = s.print(papers, *office);
    co_await std::move(printing);
  } catch (...) {
    if (isMounted(s) && s.error) s.error(QStringLiteral("Der Begleitzettel ließ sich nicht erstellen."), std::current_exception());
  }
}

QCoro::Task<void> printCollectivePapers(GkvShipmentSources s, std::optional<Office> office, GkvCollectiveGroup group) {
  QList<GkvBillingRun> runs;
  // Runs without a billing file or insurer number drop out here; the rest still print, even when
  // just one is left.
  for (const GkvBillingRun& r : group.runs)
    if (!r.edifactText.value_or(QString()).isEmpty() && !r.insurerIk.value_or(QString()).trimmed().isEmpty()) runs << r;
  if (!office || runs.isEmpty()) {
    if (s.warn)
      s.warn(QString::fromUtf8("Für diese Läufe gibt es keine Abrechnungsdatei — keine Begleitpapiere möglich."));
    co_return;
  }
  try {
    QCoro::Task<GkvPayerIndex> indexing = s.payerIndex();
    const GkvPayerIndex index = co_await std::move(indexing);
    std::optional<GkvPaperAddress> address = group.destination.address;
    if (!address) {
      if (!isMounted(s)) co_return;
      QCoro::Task<std::optional<GkvPaperAddress>> asking = s.askAddress(group.destination.label);
      address = co_await std::move(asking);
      if (!address) {
        warnIfMounted(s, QStringLiteral("Ohne Name, Postleitzahl und Ort der Annahmestelle keine Begleitpapiere."));
        co_return;
      }
      QStringList saved;
      for (const GkvBillingRun& r : runs) {
        const QString ik = r.insurerIk.value_or(QString()).trimmed();
        // One save per insurer number: runs for 101, 102 and 101 lead to two saves.
        if (saved.contains(ik)) continue;
        saved << ik;
        QCoro::Task<void> saving = s.saveAddress(*address, ik, office->id);
        co_await std::move(saving);
      }
    }
    const GkvSenderData sender = GkvSenderData::fromOffice(*office);
    QList<GkvShipmentPapers> parts;
    // The parts get no address of their own; destination and acceptance office belong to the
    // collective papers that wrap them.
    for (const GkvBillingRun& r : runs) parts << GkvShipmentPapers::fromRun(r, index, sender);
    const GkvShipmentPapers papers = GkvShipmentPapers::collective(group.destination.paperOfficeIk, address, parts);
    QCoro::Task<void> printing = s.print(papers, *office);
    co_await std::move(printing);
  } catch (...) {
    if (isMounted(s) && s.error)
      s.error(QStringLiteral("Die Sammelbegleitpapiere ließen sich nicht erstellen."), std::current_exception());
  }
}

QCoro::Task<QByteArray> practiceLogoForPrint(QPointer<BackendClient> client, Office office) {
  // The client is a weak pointer and may have gone by now; the papers are then printed without a
  // logo.
  if (office.usesOwnLetterStationery || office.invoiceLogoUrl.value_or(QString()).trimmed().isEmpty() || !client)
    co_return QByteArray();
  QCoro::Task<std::optional<QByteArray>> loading = downloadPublicStorageObject(client, *office.invoiceLogoUrl);
  const std::optional<QByteArray> bytes = co_await std::move(loading);
  co_return bytes.value_or(QByteArray());
}

QCoro::Task<void> printShipmentPapers(QPointer<QWidget> context, QPointer<BackendClient> client, GkvShipmentPapers papers,
                                      Office office) {
  QCoro::Task<QByteArray> logo = practiceLogoForPrint(client, office);
  // The bytes must be there before buildPdf, which is synchronous and cannot wait for a download.
  const QByteArray logoBytes = co_await std::move(logo);
  const QByteArray pdf = papers.buildPdf(logoBytes, office);
  QCoro::Task<documents::PrintResult> printing = documents::printPdf(context, pdf, papers.fileName());
  co_await std::move(printing);
}

}  // namespace tolvane
