#pragma once
// The dunning fees booked on one invoice. The dunning run books each stage
// with its fee as an `invoice_dunning_step` row and leaves the invoice's
// total and items as they were, so the fee is read from those rows alone.
// Until the local store mirrors the table, the backend is asked; the
// detail reads through this one function only.

#include <QCoro/QCoroTask>

#include <optional>

namespace tolvane {

class ServiceLocator;

// The sum of `fee_cents` over the invoice's live stages; none when they
// could not be read (no backend, a failed request).
QCoro::Task<std::optional<qint64>> bookedDunningFeeCents(ServiceLocator& locator, qint64 invoiceId);

}  // namespace tolvane
