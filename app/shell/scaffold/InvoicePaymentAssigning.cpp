/*
 * Holds a single replaceable picker in a function-local static and awaits it on request.
 */
#include "shell/scaffold/InvoicePaymentAssigning.h"

namespace tolvane::shell {

namespace {

InvoicePaymentAssigner& assignerSlot() {
  static InvoicePaymentAssigner assigner;
  return assigner;
}

}  // namespace

void registerInvoicePaymentAssigner(InvoicePaymentAssigner assigner) { assignerSlot() = std::move(assigner); }

bool hasInvoicePaymentAssigner() { return static_cast<bool>(assignerSlot()); }

QCoro::Task<bool> assignIncomingPayment(QWidget* context, Invoice invoice) {
  // The copy lives in the coroutine frame, so replacing the picker during the await cannot destroy
  // the running callable.
  const InvoicePaymentAssigner assigner = assignerSlot();
  if (!assigner) co_return false;
  QCoro::Task<bool> picking = assigner(context, std::move(invoice));
  co_return co_await std::move(picking);
}

}  // namespace tolvane::shell
