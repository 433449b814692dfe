#pragma once
// The invoice detail (InvoiceDetailRoute): one invoice with its amount,
// positions, history and the "Verwaltung" card, and what can be done with
// it here: mark it paid by hand, save its PDF, cancel it. Its decisions
// live in InvoiceDetailRules.h and in the view model; the page draws them.
// UI thread only.

#include "billing/detail/InvoiceDetailViewModel.h"
#include "shell/routing/RouteArgs.h"
#include "ui/ViewModelPage.h"

namespace tolvane {

namespace shell {
struct PageFrameConfig;
}

class InvoiceDetailPage : public ui::ViewModelPageOf<InvoiceDetailViewModel> {
  Q_OBJECT
 public:
  InvoiceDetailPage(ServiceLocator& locator, shell::InvoiceDetailRouteArgs args, QWidget* parent = nullptr);
  ~InvoiceDetailPage() override;
  QWidget* body() const { return body_; }

 protected:
  void render() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct CardFacts;
  QWidget* buildBody();
  // The cards in their order; each adds itself where it is shown.
  void addHintsCard(QList<QWidget*>& cards, QWidget* body, const CardFacts& f);
  void addDeviationCard(QList<QWidget*>& cards, QWidget* body, const CardFacts& f);
  void addInvoiceCard(QList<QWidget*>& cards, QWidget* body, const CardFacts& f);
  void addPatientCard(QList<QWidget*>& cards, QWidget* body, const CardFacts& f);
  void addItemsCard(QList<QWidget*>& cards, QWidget* body, const CardFacts& f);
  void addHistoryCard(QList<QWidget*>& cards, QWidget* body, const CardFacts& f);
  void addBookingsCard(QList<QWidget*>& cards, QWidget* body, const CardFacts& f);
  void addAdministrationCard(QList<QWidget*>& cards, QWidget* body, const CardFacts& f);
  // The title over the status chip, and the output menu.
  void addStatusHead(shell::PageFrameConfig& config);
  void addOutputMenu(shell::PageFrameConfig& config);
  void runCancel();
  void runMarkPaid();
  void runConfirmRefund();
  void runUnassign(const BankTransaction& transaction);
  QWidget* frame_ = nullptr;
  QWidget* body_ = nullptr;
  int columns_ = 0;
  bool wide_ = false;
};

}  // namespace tolvane
