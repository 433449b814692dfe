// Saving the editor's lines as a draft against the local backend: the row
// and its items, the dunning fee never written, issued invoices and a role
// without the finance right left as they were.

#include "../../data/tests/RepositoryFixture.h"

#include "billing/editor/InvoiceDraftSaving.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/EntityRepository.h"
#include "model/FieldCipher.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvane {
namespace {

using testing::await;

// Quantity is a count and the price is in cents for one unit, so a line is worth their product.
// The text is read as UTF-8 because "Mahngebühr" has to arrive with its umlaut to be recognised as
// the fee.
InvoiceEditorLine draftLine(const char* text, qint64 quantity, qint64 price, std::optional<qint64> id = std::nullopt) {
  InvoiceEditorLine l;
  l.id = id;
  l.description = QString::fromUtf8(text);
  l.quantity = quantity;
  l.unitPriceCents = price;
  return l;
}

class InvoiceDraftSavingTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    patient = insertBackend("patient", Json{{"first_name", "Eva"}});
  }
  std::shared_ptr<EntityRepository> invoiceRepo() { return locator.get<EntityRepository>(); }
  std::shared_ptr<ChildTableRepository> itemRepo() { return locator.get<ChildTableRepository>(); }
  // Waits for the asynchronous save to finish, so a test can read the backend on its next line and
  // see the final state.
  Result<Invoice> save(InvoiceDraftInput input) { return await(saveInvoiceDraft(invoiceRepo(), itemRepo(), std::move(input))); }
  InvoiceDraftInput fresh(QList<InvoiceEditorLine> lines) {
    // The field stored stays empty, which makes the save create an invoice from the values in
    // fresh. A test that continues a draft sets stored instead.
    InvoiceDraftInput in;
    in.fresh.officeId = office();
    in.fresh.patientId = patient;
    in.fresh.type = QStringLiteral("without_prescription");
    in.lines = std::move(lines);
    return in;
  }
  // The live items of an invoice as "description×quantity@price", sorted.
  QStringList storedItems(qint64 invoiceId) {
    QStringList out;
    // Reads the backend's rows and not the result of the save, so the tests see what was really
    // written. A row without a deleted field counts as live, and the description is decrypted
    // because it is stored encrypted.
    for (const Json& r : backendRows(QStringLiteral("invoice_item")))
      if (r.value("invoice_id", Json()) == Json(invoiceId) && r.value("deleted", Json(false)) != Json(true))
        out << QStringLiteral("%1×%2@%3")
                   .arg(FieldCipher::instance().decryptText(QString::fromStdString(r.value("description", std::string()))))
                   .arg(r.value("quantity", Json(0)).get<qint64>())
                   .arg(r.value("unit_price_cents", Json(0)).get<qint64>());
    // The order of the rows does not matter to the tests, so the expected lists have to be written
    // in sorted order.
    std::sort(out.begin(), out.end());
    return out;
  }
  Invoice stored(qint64 id) { return Invoice::fromJson(backendRow("invoice", id)); }
  qint64 patient = 0;
};

TEST_F(InvoiceDraftSavingTest, ANewDraftAndItsContinuationStoreTheLinesWithoutTheDunningFee) {
  const Result<Invoice> first =
      save(fresh({draftLine("KG", 6, 2500), draftLine("Hausbesuch-Pauschale", 1, 1200), draftLine("Mahngebühr", 1, 500)}));
  ASSERT_TRUE(first.hasValue()) << first.error().text.toStdString();
  const qint64 id = *first->id;
  EXPECT_EQ(stored(id).status, QStringLiteral("draft"));
  // The fee is missing from the total as well as from the items: 15000 + 1200 = 16200, and not
  // 16700. If only one of the two left it out, the total would no longer match the sum of the
  // items.
  EXPECT_EQ(stored(id).totalCents, 6 * 2500 + 1200);
  EXPECT_EQ(stored(id).publicInvoiceNumber, std::nullopt);
  EXPECT_EQ(storedItems(id), (QStringList{"Hausbesuch-Pauschale×1@1200", "KG×6@2500"}));

  // Continued: one line changed, one removed, one added; the set is replaced.
  InvoiceDraftInput again;
  again.stored = stored(id);
  // The lines carry no ids, so nothing links them to the stored items. The old set must disappear
  // as a whole, or the 6 × KG and the flat rate would remain beside the new lines. The new total
  // is 12500 + 3600 = 16100.
  again.lines = {draftLine("KG", 5, 2500), draftLine("Massage", 2, 1800)};
  again.serviceDates = QStringLiteral("[\"2026-03-02\"]");
  const Result<Invoice> second = save(again);
  ASSERT_TRUE(second.hasValue()) << second.error().text.toStdString();
  EXPECT_EQ(storedItems(id), (QStringList{"KG×5@2500", "Massage×2@1800"}));
  EXPECT_EQ(stored(id).totalCents, 5 * 2500 + 2 * 1800);
  EXPECT_EQ(stored(id).serviceDates, QStringLiteral("[\"2026-03-02\"]"));
  // A draft carries no export stamp, before or after.
  EXPECT_EQ(stored(id).datevExportedAt, std::nullopt);
}

TEST_F(InvoiceDraftSavingTest, RefusalsWriteNothing) {
  const Result<Invoice> base = save(fresh({draftLine("KG", 1, 2500)}));
  ASSERT_TRUE(base.hasValue());
  // Inserted straight into the backend, because saving through the editor yields only drafts.
  const qint64 issuedId = insertBackend("invoice", Json{{"patient_id", patient}, {"status", "issued"},
                                                        {"public_invoice_number", "R2603-4"}, {"total_cents", 100},
                                                        {"type", "prescription"}});
  const qint64 cancelledId = insertBackend("invoice", Json{{"patient_id", patient}, {"status", "cancelled"},
                                                           {"total_cents", 100}, {"type", "prescription"}});
  struct Case {
    const char* what;
    std::optional<qint64> stored;
    QList<InvoiceEditorLine> lines;
    QString refusal;
  };
  // A fee alone counts as no lines, since it is never stored and the invoice would be empty. One
  // good line does not make up for another whose text is only blanks: the whole save is refused.
  const Case cases[] = {
      {"no lines", std::nullopt, {}, QString::fromUtf8(kNoLines)},
      {"only a dunning fee", std::nullopt, {draftLine("Mahngebühr", 1, 500)}, QString::fromUtf8(kNoLines)},
      {"a line without text", std::nullopt, {draftLine("KG", 1, 10), draftLine("  ", 1, 10)}, QString::fromUtf8(kLineWithoutDescription)},
      {"an issued invoice", issuedId, {draftLine("KG", 1, 10)}, QString::fromUtf8(kIssuedInvoiceReadOnlyText)},
      {"a cancelled invoice", cancelledId, {draftLine("KG", 1, 10)},
       QStringLiteral("Diese Rechnung wurde storniert und lässt sich nicht mehr ändern. Bitte den Editor schließen und neu "
                      "öffnen — dann entsteht eine neue Rechnung mit neuer Nummer.")},
  };
  // Counted after the setup rows are in place, so any difference at the end comes from a refused
  // save.
  const int invoicesBefore = int(backendRows(QStringLiteral("invoice")).size());
  for (const Case& c : cases) {
    InvoiceDraftInput in = fresh(c.lines);
    if (c.stored) in.stored = stored(*c.stored);
    const Result<Invoice> r = save(in);
    ASSERT_FALSE(r.hasValue()) << c.what;
    EXPECT_EQ(r.error().text, c.refusal) << c.what;
  }
  EXPECT_EQ(int(backendRows(QStringLiteral("invoice")).size()), invoicesBefore);
  // The refused line was worth 10 cents, so a total still at 100 shows that the row was not
  // touched before the status was checked.
  EXPECT_EQ(stored(issuedId).totalCents, 100);
  EXPECT_TRUE(storedItems(issuedId).isEmpty());
}

TEST_F(InvoiceDraftSavingTest, ARoleThatMayNotRemoveItemsLeavesAStoredDraftAsItWas) {
  const Result<Invoice> base = save(fresh({draftLine("KG", 2, 2500)}));
  ASSERT_TRUE(base.hasValue());
  const qint64 id = *base->id;
  const auto therapist = fx.backend().createUser(office(), QStringLiteral("therapeut@praxis-a.test"),
                                                 QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
  // Replaces the session of the first user, so the saves below run with the therapist's rights on
  // the draft stored before.
  await(client.auth().signInWithPassword(therapist.email, therapist.password));
  // A new draft removes nothing: the therapist may save it.
  const Result<Invoice> own = save(fresh({draftLine("KG", 1, 2500)}));
  ASSERT_TRUE(own.hasValue()) << own.error().text.toStdString();
  EXPECT_EQ(storedItems(*own->id), (QStringList{"KG×1@2500"}));
  // Continuing the stored draft would remove its items: refused, and the
  // row keeps the total of the items it still has.
  InvoiceDraftInput again;
  again.stored = stored(id);
  again.lines = {draftLine("KG", 9, 2500)};
  const Result<Invoice> r = save(again);
  ASSERT_FALSE(r.hasValue());
  EXPECT_EQ(r.error().text, QString::fromUtf8(kItemsNotSaved));
  EXPECT_EQ(storedItems(id), (QStringList{"KG×2@2500"}));
  // The total must not be written before the removal of the items has succeeded. Otherwise the row
  // would say 9 × 2500 = 22500 while its items still add up to 2 × 2500 = 5000.
  EXPECT_EQ(stored(id).totalCents, 5000);
}

}  // namespace
}  // namespace tolvane
