// The invoice read model: the join and what it keeps between two lists, and
// the stream and the dunning stages over a real encrypted database file.
#include "data/readmodels/InvoiceReadModel.h"

#include "ReadModelRows.h"

namespace tolvane {
namespace {

using testing::Collector;

Invoice invoiceRow(qint64 id, qint64 totalCents, QString status = QStringLiteral("issued")) {
  Invoice i;
  i.id = id;
  i.officeId = 1;
  i.patientId = 10;
  i.status = std::move(status);
  i.totalCents = totalCents;
  // The time is a fixed base plus one minute per id, not the clock, so equal arguments give equal
  // rows and a higher id is a later invoice.
  i.createdAt = DateTime::fromMillisecondsSinceEpoch(1767225600000LL + id * 60000);
  return i;
}

InvoiceItem itemRow(qint64 id, qint64 invoiceId, qint64 cents, bool deleted = false) {
  InvoiceItem i;
  i.id = id;
  i.invoiceId = invoiceId;
  i.officeId = 1;
  i.description = QStringLiteral("KG");
  i.unitPriceCents = cents;
  i.totalCents = cents;
  i.createdAt = DateTime::fromMillisecondsSinceEpoch(1767225600000LL);
  i.deleted = deleted;
  return i;
}

InvoiceDunningStep stepRow(qint64 id, qint64 invoiceId, qint64 level, qint64 fee, bool deleted = false) {
  InvoiceDunningStep s;
  s.id = id;
  s.officeId = 1;
  s.invoiceId = invoiceId;
  s.level = level;
  s.feeCents = fee;
  // The creation time grows with the level and not with the id, so a stage of level 2 is later
  // than one of level 1 in whatever order their ids run.
  s.createdAt = DateTime::fromMillisecondsSinceEpoch(1767225600000LL + level);
  s.deleted = deleted;
  return s;
}

// matched fills matchedInvoiceId and linked fills invoiceId, apart from each other, so a test can
// set one without the other. The amount is in euros as a double, while invoices, items and fees
// count whole cents.
BankTransaction bookingRow(qint64 id, std::optional<qint64> matched, std::optional<qint64> linked, double euros,
                           QString status = QStringLiteral("matched")) {
  BankTransaction t;
  t.id = id;
  t.officeId = 1;
  t.externalId = QStringLiteral("ext-") + QString::number(id);
  t.matchedInvoiceId = matched;
  t.invoiceId = linked;
  t.matchingStatus = std::move(status);
  t.amount = euros;
  t.createdAt = t.updatedAt = t.bookingDate = t.valueDate = DateTime::fromMillisecondsSinceEpoch(1767225600000LL);
  return t;
}

QList<qint64> idsOf(const InvoiceRows& rows) {
  QList<qint64> ids;
  // The id is an optional read without a check, so each row passed in must have one.
  for (const Shared<InvoiceWithDetails>& r : rows) ids << *r->invoice.id;
  return ids;
}

TEST(InvoiceRows, JoinsItemsFeesAndBookingsAndLeavesDeletedRowsOut) {
  InvoiceRowsBuilder builder;
  Invoice gone = invoiceRow(3, 100);
  gone.deleted = true;
  // Ids tie the lists together: items 11 and 12 belong to invoice 1, item 21 to invoice 2. The
  // stages are given with level 2 before level 1, so the order checked below has to come from the
  // builder.
  const InvoiceRows rows = builder.build(
      {invoiceRow(1, 9000), invoiceRow(2, 5000), gone},
      {itemRow(11, 1, 4500), itemRow(12, 1, 4500), itemRow(13, 1, 999, true), itemRow(21, 2, 5000)},
      // Two fees and a deleted one: 1000 of fees.
      {stepRow(2, 1, 2, 500), stepRow(1, 1, 1, 500), stepRow(3, 1, 2, 700, true)},
      {bookingRow(1, 1, std::nullopt, 30.00), bookingRow(2, std::nullopt, 1, 12.00),
       bookingRow(3, 1, std::nullopt, 99.00, QStringLiteral("other_output")), bookingRow(4, 2, 2, -10.005)});
  // A first build has no earlier list to compare with, so its changes are reported as not known.
  EXPECT_FALSE(rows.changes().known);
  ASSERT_EQ(idsOf(rows), (QList<qint64>{1, 2}));
  const InvoiceWithDetails& first = *rows[0];
  EXPECT_EQ(first.items.size(), 2);
  ASSERT_EQ(first.dunningSteps.size(), 2);
  EXPECT_EQ(first.dunningSteps[0].level, 1);  // by level
  EXPECT_EQ(first.dunningFeeCents, 1000);
  // The plain link lists the booking; only the match brings money, and
  // "other income" brings none.
  EXPECT_EQ(first.bookings.size(), 3);
  EXPECT_EQ(first.receivedCents, 3000);
  // The open amount is the total plus the fees minus what came in: 9000 + 1000 - 3000 = 7000
  // cents.
  EXPECT_EQ(first.openCents(), 9000 + 1000 - 3000);
  EXPECT_EQ(first.invoice.totalCents, 9000);  // the issued total stays
  // A refund lowers what came in (half away from zero).
  EXPECT_EQ(rows[1]->receivedCents, -1001);
  // Invoice 2 has no fees, and subtracting a negative receipt raises the open amount: 5000 -
  // (-1001) = 6001.
  EXPECT_EQ(rows[1]->openCents(), 6001);
}

TEST(InvoiceRows, AChangeRemakesOnlyTheRowsItTouches) {
  InvoiceRowsBuilder builder;
  QList<Invoice> invoices;
  for (qint64 id = 1; id <= 600; ++id) invoices << invoiceRow(id, 1000 * id);
  QList<InvoiceItem> items = {itemRow(1, 5, 5000), itemRow(2, 7, 7000)};
  QList<InvoiceDunningStep> steps = {stepRow(1, 9, 1, 0)};
  QList<BankTransaction> bookings = {bookingRow(1, 11, std::nullopt, 5.0)};
  // This build gives the builder the list that the first case is compared with.
  const InvoiceRows before = builder.build(invoices, items, steps, bookings);

  struct Case {
    const char* name;
    std::function<void()> change;
    ItemChanges expected;
  };
  // The cases run in order on the same lists and each builds on the ones before, so an expectation
  // names only the difference from the previous build. Its lists are the changed, added and
  // removed ids. A booking that moves from invoice 11 to 12 changes both, and an invoice flagged
  // as deleted counts as removed although its row is still in the input.
  const QList<Case> cases = {
      {"same rows read afresh", [] {}, {true, {}, {}, {}}},
      {"an invoice's status", [&] { invoices[299].status = QStringLiteral("paid"); }, {true, {300}, {}, {}}},
      {"an item's amount", [&] { items[1].totalCents = 7100; }, {true, {7}, {}, {}}},
      {"a new dunning stage", [&] { steps << stepRow(2, 9, 2, 500); }, {true, {9}, {}, {}}},
      {"a booking moves to another invoice",
       [&] { bookings[0].matchedInvoiceId = 12; }, {true, {11, 12}, {}, {}}},
      {"an item is deleted", [&] { items[0].deleted = true; }, {true, {5}, {}, {}}},
      {"an invoice is deleted", [&] { invoices[9].deleted = true; }, {true, {}, {}, {10}}},
      {"an invoice comes and one goes",
       [&] {
         // Entry 0 is still invoice 1, because the case before only flagged invoice 10 and took no
         // entry out. After removeAt(0) the entries shift, so a case added behind this one can no
         // longer find invoice n at index n - 1.
         invoices << invoiceRow(601, 1);
         invoices.removeAt(0);
       },
       {true, {}, {601}, {1}}},
  };
  InvoiceRows last = before;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    const InvoiceRows next = builder.build(invoices, items, steps, bookings);
    EXPECT_EQ(next.changes(), c.expected);
    // Every row the change did not name is the item of the list before.
    QHash<qint64, const InvoiceWithDetails*> was;
    // Plain addresses are enough here: last keeps the earlier items alive, so a new item cannot
    // turn up at an old address.
    for (const Shared<InvoiceWithDetails>& r : last) was.insert(*r->invoice.id, r.get());
    for (const Shared<InvoiceWithDetails>& r : next) {
      const qint64 id = *r->invoice.id;
      const bool named = c.expected.changed.contains(id) || c.expected.added.contains(id);
      // A named id must have a new object and an unnamed one the old object. For an added id the
      // lookup gives a null pointer, which differs from the new item as required. Removed ids do
      // not occur in next and are covered by the comparison of changes above.
      EXPECT_EQ(was.value(id) == r.get(), !named) << id;
    }
    last = next;
  }
  // The reference points into an item held by last, so it is valid only while last is left as it
  // is. An id that is not found throws, which fails the test instead of reading past the list.
  auto row = [&last](qint64 id) -> const InvoiceWithDetails& {
    for (const Shared<InvoiceWithDetails>& r : last)
      if (r->invoice.id == id) return *r;
    throw std::runtime_error("no row");
  };
  EXPECT_EQ(row(300).invoice.status, QStringLiteral("paid"));
  EXPECT_EQ(row(7).items.value(0).totalCents, 7100);
  EXPECT_TRUE(row(5).items.isEmpty());
  EXPECT_EQ(row(9).dunningFeeCents, 500);
  EXPECT_EQ(row(12).receivedCents, 500);
  EXPECT_EQ(row(11).receivedCents, 0);
  // The flagged row of invoice 10 went into one more build after its removal and must not come
  // back.
  EXPECT_FALSE(idsOf(last).contains(10));
}

// Two rows of one id (a list not read from the table) give one row, the
// first, in every later build too.
TEST(InvoiceRows, TheFirstOfTwoRowsWithOneIdCounts) {
  InvoiceRowsBuilder builder;
  QList<Invoice> invoices = {invoiceRow(1, 100), invoiceRow(1, 200), invoiceRow(2, 300)};
  EXPECT_EQ(idsOf(builder.build(invoices, {}, {}, {})), (QList<qint64>{1, 2}));
  // Only invoice 2 is edited. The second row of id 1, with 200 cents, must neither replace the
  // first nor be taken for a change of it.
  invoices[2].totalCents = 301;
  const InvoiceRows next = builder.build(invoices, {}, {}, {});
  EXPECT_EQ(idsOf(next), (QList<qint64>{1, 2}));
  EXPECT_EQ(next[0]->invoice.totalCents, 100);
  EXPECT_EQ(next.changes().changed, QList<qint64>{2});
}

class InvoiceReadModelTest : public testing::ReadModelTest {
 protected:
  InvoiceReadModel& model() {
    // The model is made at the first call and kept, so every call within a test reaches the same
    // one. The stream comparison at the end of the test below relies on that.
    if (!model_) model_ = std::make_unique<InvoiceReadModel>(entities(), children(), combiner);
    return *model_;
  }
  std::unique_ptr<InvoiceReadModel> model_;
};

TEST_F(InvoiceReadModelTest, FollowsEveryTableItJoins) {
  db::invoiceDao(*database).insertOrReplace(invoiceRow(1, 9000));
  Collector<InvoiceRows> screen(model().watchInvoicesWithDetails());
  ASSERT_TRUE(screen.waitUntil([](const InvoiceRows& l) { return l.size() == 1; }));

  using List = InvoiceRows;
  struct Change {
    const char* source;
    std::function<void()> write;
    std::function<bool(const List&)> seen;
  };
  // The writes add up, so their order matters: the item brings no fee, the stages bring 500 cents,
  // and 95.00 euros then settle 9000 + 500 exactly. The second invoice comes last, when the first
  // is in its final state.
  const QList<Change> changes = {
      {"invoice_item", [&] { db::invoiceItemDao(*database).insertOrReplace(itemRow(11, 1, 9000)); },
       [](const List& l) { return l.size() == 1 && l[0]->items.size() == 1; }},
      {"invoice_dunning_step",
       [&] { db::invoiceDunningStepDao(*database).insertAllOrReplace({stepRow(1, 1, 1, 0), stepRow(2, 1, 2, 500)}); },
       [](const List& l) { return l.size() == 1 && l[0]->dunningFeeCents == 500; }},
      {"bank_transaction",
       [&] { db::bankTransactionDao(*database).insertOrReplace(bookingRow(1, 1, std::nullopt, 95.0)); },
       [](const List& l) { return l.size() == 1 && l[0]->openCents() == 0; }},
      {"invoice", [&] { db::invoiceDao(*database).insertOrReplace(invoiceRow(2, 100)); },
       [](const List& l) { return l.size() == 2 && l.changes().added == QList<qint64>{2}; }},
  };
  const InvoiceWithDetails* paid = nullptr;
  for (const Change& change : changes) {
    // Taken before each write, so after the loop it is the item of invoice 1 as shown just before
    // invoice 2 was written.
    if (!screen.values->isEmpty()) paid = screen.last()[0].get();
    change.write();
    EXPECT_TRUE(screen.waitUntil(change.seen)) << change.source;
  }
  // The invoice that did not change kept its item through the new invoice.
  EXPECT_EQ(screen.last().changes().changed, QList<qint64>{});
  EXPECT_EQ(screen.last()[0].get(), paid);
  // One stream for every reader.
  EXPECT_TRUE(model().watchInvoicesWithDetails().isSameStream(model().watchInvoicesWithDetails()));
}

}  // namespace
}  // namespace tolvane
