#pragma once
// Assigning an incoming bank payment to an invoice, from the pages of
// other areas that show one invoice (the invoice detail). The payments
// area registers its picker of free incoming payments at start-up; until
// it does, nobody offers the action. UI thread only.

#include "model/Invoice.h"

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

namespace tolvane::shell {

// Opens the picker over `context` for `invoice`; true when a payment was
// assigned.
using InvoicePaymentAssigner = std::function<QCoro::Task<bool>(QWidget* context, Invoice invoice)>;

// Replaces the registered picker (an empty one removes it).
void registerInvoicePaymentAssigner(InvoicePaymentAssigner assigner);
bool hasInvoicePaymentAssigner();
// False at once when no area registered a picker.
QCoro::Task<bool> assignIncomingPayment(QWidget* context, Invoice invoice);

}  // namespace tolvane::shell
