#pragma once
// An issued invoice of one position (KG 45 Min., 2 × 45,00 €), written as
// the repository writes it: a draft with its item, then issued; mirrored
// locally. For the invoice tests over the local backend.

#include "core/tests/TaskWait.h"
#include "data/repositories/DataServices.h"
#include "model/Invoice.h"

#include <gtest/gtest.h>

#include <optional>

namespace tolvane::testing {

inline Invoice storeIssuedInvoice(EntityRepository& entities, ChildTableRepository& children, qint64 office,
                                  qint64 patient, const QString& number,
                                  std::optional<DateTime> createdAt = std::nullopt) {
  Invoice draft;
  draft.officeId = office;
  draft.patientId = patient;
  draft.status = QStringLiteral("draft");
  draft.totalCents = 9000;
  draft.publicInvoiceNumber = number;
  if (createdAt) draft.createdAt = *createdAt;
  const std::optional<Invoice> stored = await(entities.add(draft));
  EXPECT_TRUE(stored && stored->id);
  InvoiceItem item;
  item.invoiceId = stored ? stored->id.value_or(0) : 0;
  item.officeId = office;
  item.description = QStringLiteral("KG 45 Min.");
  item.quantity = 2;
  item.unitPriceCents = 4500;
  item.totalCents = 9000;
  EXPECT_TRUE(await(children.add(item)));
  Invoice issued = stored.value_or(draft);
  issued.status = QStringLiteral("issued");
  EXPECT_TRUE(await(entities.update(issued)));
  return issued;
}

}  // namespace tolvane::testing
