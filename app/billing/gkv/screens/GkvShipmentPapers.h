#pragma once
// The papers that travel on paper with the prescriptions of billing runs:
// a cover letter for a window envelope, the collective list (several runs
// in one envelope), per total invoice a cover sheet (with the total invoice
// on paper in the trial phase before it) and the sort and pack list that
// stays in the practice. Every figure is read back from the run's stored
// billing file, so the papers match what was sent. Headless; the PDF is
// laid out by the documents engine with "Seite n von m" over the whole file.

#include "billing/gkv/GkvRouting.h"
#include "billing/gkv/GkvSenderData.h"
#include "billing/gkv302/Gkv302Reader.h"
#include "model/FeatureEnums.h"
#include "model/GkvPayer.h"
#include "model/Invoice.h"
#include "model/Office.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

struct GkvShipmentPapers;

struct GkvShipmentPage {
  GkvShipmentPageKind kind = GkvShipmentPageKind::coverLetter;
  int partIndex = -1;  // the part of an invoice page; -1 for the whole papers
  std::optional<Gkv302StoredInvoice> invoice;
  int invoiceIndex = -1;
  bool operator==(const GkvShipmentPage&) const = default;
};

struct GkvShipmentPapers {
  QString label;
  QList<Gkv302StoredInvoice> invoices;
  QList<GkvShipmentPapers> partList;  // empty for one run
  std::optional<GkvPaperAddress> paperAddress;
  std::optional<QString> acceptanceOfficeIk;
  bool isTest = false;
  bool isTrial = false;
  std::optional<QString> physicalFileName;

  static GkvShipmentPapers fromRun(const GkvBillingRun& run, const GkvPayerIndex& payers, const GkvSenderData& sender,
                                   std::optional<GkvPaperAddress> address = std::nullopt,
                                   std::optional<QString> acceptanceOfficeIk = std::nullopt);
  static GkvShipmentPapers collective(std::optional<QString> acceptanceOfficeIk, std::optional<GkvPaperAddress> address,
                                      QList<GkvShipmentPapers> parts);

  bool isCollective() const { return !partList.isEmpty(); }
  // The parts, or the papers themselves when they have none.
  QList<GkvShipmentPapers> parts() const;
  QStringList runLabels() const;
  std::optional<GkvSenderData> firstSender() const;
  // "Begleitzettel_<label>.pdf" / "Sammelbegleitpapiere_<l1>_<l2>.pdf".
  QString fileName() const;
  QString documentTitle() const;
  QList<GkvShipmentPage> pagePlan() const;

  // The PDF; `now` is the cover letter's date.
  QByteArray buildPdf(const QByteArray& logoBytes, const Office& office, const DateTime& now = DateTime::now()) const;
};

// 600 → "6", 650 → "6,50", 5 → "0,05".
QString formatStoredQuantity(qint64 hundredths);
// "1 Urbeleg", else "<n> Urbelege".
QString receiptCountText(qint64 count);

// Runs whose papers may go in one envelope: created or submitted runs with
// a billing file, grouped by paper destination and test flag; only groups
// of two or more, each held oldest first.
struct GkvCollectiveGroup {
  GkvPaperDestination destination;
  bool isTest = false;
  QList<GkvBillingRun> runs;
};
QList<GkvCollectiveGroup> collectiveGroupsOf(
    const QList<GkvBillingRun>& runs,
    const std::function<GkvPaperDestination(const QString& payerKey, const QString& name)>& destinationFor);
// "Sammelbegleitpapiere drucken[ (Test)]: <destination> (<n> Läufe)".
QString collectiveGroupButtonLabel(const GkvCollectiveGroup& group);

}  // namespace tolvane
