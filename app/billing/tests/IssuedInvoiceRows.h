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

// A draft invoice of `patient` (50,00 €, made on 10 March 2025) with
// `items` positions of KG at 50,00 €, written straight into the backend by
// `insert` (a test's insertBackend); `fields` replace its columns.
template <class Insert>
qint64 insertDraftInvoice(Insert insert, qint64 patient, const Json& fields, int items) {
  Json row{{"patient_id", patient}, {"status", "draft"}, {"type", "prescription"}, {"total_cents", 5000},
           {"created_at", "2025-03-10T10:00:00.000Z"}, {"deleted", false}};
  for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
  const qint64 id = insert(QStringLiteral("invoice"), row);
  for (int i = 0; i < items; ++i)
    insert(QStringLiteral("invoice_item"), Json{{"invoice_id", id}, {"quantity", 1}, {"unit_price_cents", 5000},
                                                {"total_cents", 5000}, {"description", "KG"}});
  return id;
}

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
