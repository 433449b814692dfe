#pragma once
// Printing the shipment papers from the runs panel: one run's papers
// ("Begleitzettel drucken") and the collective papers of runs that share an
// envelope ("Sammelbegleitpapiere drucken"). Where the paper acceptance
// office's address is unknown the person is asked once and the answer is
// saved for the insurer. The steps reach the services through Sources, so
// the flows run headless in tests.

#include "billing/gkv/screens/GkvShipmentPapers.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <functional>

class QWidget;

namespace tolvane {

class BackendClient;

struct GkvShipmentSources {
  std::function<QCoro::Task<GkvPayerIndex>()> payerIndex;
  std::function<QCoro::Task<GkvPaperRoute>(GkvPayerIndex index, QString insurerIk, QString practiceCode,
                                           std::optional<QString> stateCode)>
      route;
  std::function<QCoro::Task<std::optional<GkvPaperAddress>>(QString name)> askAddress;
  std::function<QCoro::Task<void>(GkvPaperAddress address, QString insurerIk, std::optional<qint64> officeId)> saveAddress;
  std::function<QCoro::Task<void>(GkvShipmentPapers papers, Office office)> print;
  std::function<bool()> mounted;
  std::function<void(const QString&)> warn;
  std::function<void(const QString&, std::exception_ptr)> error;
};

QCoro::Task<void> printShipmentPapersForRun(GkvShipmentSources sources, GkvBillingRun run, std::optional<Office> office);
QCoro::Task<void> printCollectivePapers(GkvShipmentSources sources, std::optional<Office> office, GkvCollectiveGroup group);

// The practice's logo (none on own stationery), the PDF, then the print
// dialog under the papers' file name.
QCoro::Task<void> printShipmentPapers(QPointer<QWidget> context, QPointer<BackendClient> client, GkvShipmentPapers papers,
                                      Office office);
// The logo a printed paper of the practice carries: none on its own
// stationery or when it cannot be loaded.
QCoro::Task<QByteArray> practiceLogoForPrint(QPointer<BackendClient> client, Office office);

}  // namespace tolvane
