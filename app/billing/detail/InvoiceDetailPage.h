#pragma once
// The invoice detail (InvoiceDetailRoute): one invoice with its amount,
// positions, history and the "Verwaltung" card, and what can be done with
// it here: mark it paid by hand, save its PDF, cancel it. Its decisions
// live in InvoiceDetailRules.h and in the view model; the page draws them.
// UI thread only.

#include "billing/detail/InvoiceDetailViewModel.h"
#include "shell/routing/RouteArgs.h"
#include "ui/ViewModelPage.h"

#include <QCoro/QCoroTask>

namespace tolvane {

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
  QWidget* buildBody();
  void runCancel();
  void runMarkPaid();
  void runConfirmRefund();
  void runUnassign(const BankTransaction& transaction);
  QWidget* frame_ = nullptr;
  QWidget* body_ = nullptr;
  int columns_ = 0;
  bool wide_ = false;
};

void registerInvoiceDetailPage();

}  // namespace tolvane
