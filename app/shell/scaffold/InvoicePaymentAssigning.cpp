#include "shell/scaffold/InvoicePaymentAssigning.h"

namespace tolvane::shell {

namespace {

InvoicePaymentAssigner& slot() {
  static InvoicePaymentAssigner assigner;
  return assigner;
}

}  // namespace

void registerInvoicePaymentAssigner(InvoicePaymentAssigner assigner) { slot() = std::move(assigner); }

bool hasInvoicePaymentAssigner() { return static_cast<bool>(slot()); }

QCoro::Task<bool> assignIncomingPayment(QWidget* context, Invoice invoice) {
  const InvoicePaymentAssigner assigner = slot();
  if (!assigner) co_return false;
  QCoro::Task<bool> picking = assigner(context, std::move(invoice));
  co_return co_await std::move(picking);
}

}  // namespace tolvane::shell
