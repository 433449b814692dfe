#pragma once
// The tab "GKV-Abrechnung" of the invoices page: the billable statutory
// prescriptions per acceptance office and insurer with "abrechnen" and
// "Alle abrechnen", and the billing runs with their status, money and file
// actions. A thin widget over GkvBillingRunsViewModel. The invoices page shows
// the tab only while statutory billing is on and the person holds the
// billing right (`backoffice_tabs`); the server refuses run and deduction
// writes without that right, so the tab and the server agree.

#include "billing/gkv/screens/GkvBillingRunsViewModel.h"
#include "billing/gkv/screens/GkvShipmentPapers.h"

#include <QSet>
#include <QWidget>

class QVBoxLayout;

namespace tolvane {

class ServiceLocator;
struct GkvBundleInsurerGroup;
struct GkvRunMoneySummary;

class GkvBillingRunsPanel : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(GkvBillingRun run)> saveFile;
    std::function<void(GkvBillingRun run)> saveEncrypted;
    // "Absetzung erfassen": loads the run's prescriptions and shows the
    // deductions dialog; true when a deduction was added or taken back.
    std::function<QCoro::Task<bool>(GkvBillingRun run, QList<GkvDeduction> deductions)> openDeductions;
    // "Begleitzettel drucken" of one run; the collective papers of runs in one envelope.
    std::function<void(GkvBillingRun run)> printPapers;
    std::function<void(GkvCollectiveGroup group)> printCollective;
  };
  GkvBillingRunsPanel(GkvBillingRunsViewModel* model, Actions actions, QWidget* parent = nullptr);
  GkvBillingRunsViewModel* model() const { return model_; }
  void rebuild();
  // The run row's deductions button; reloads the panel after a change.
  QCoro::Task<void> openDeductionsFor(GkvBillingRun run, QList<GkvDeduction> deductions);
  bool deductionsBusy(qint64 runId) const { return deductionsBusy_.contains(runId); }

 protected:
  // Loads each time the tab is opened (shown), unless a load is under way.
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<void> loadOnShow();
  // The steps of a rebuild, from the top of the column down.
  void addNoticeCards(const GkvBillingRunsState& s);
  QWidget* insurerCard(const GkvBundleInsurerGroup& insurer, const GkvBillingRunsState& s);
  void addCandidateCards(const GkvBillingRunsState& s);
  QWidget* runsCard(const GkvBillingRunsState& s);
  QWidget* runChips(const GkvBillingRun& run, const GkvRunMoneySummary& money, const QList<GkvDeduction>& deductions);
  QWidget* runActions(const GkvBillingRun& run, const QList<GkvDeduction>& deductions);

  GkvBillingRunsViewModel* model_;
  Actions actions_;
  QVBoxLayout* column_ = nullptr;
  bool loadingOnShow_ = false;
  QSet<qint64> deductionsBusy_;
};

// The tab's widget over the services of the locator, for the invoices page's
// "GKV-Abrechnung" slot; `scheduleRecount` asks the page to recount its
// statutory prescriptions.
QWidget* createGkvBillingRunsTab(ServiceLocator& locator, std::function<void()> scheduleRecount, QWidget* parent = nullptr);

}  // namespace tolvane
