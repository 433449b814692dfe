/*
 * Joins invoices with their items, dunning steps and bank bookings into shared rows, and reuses
 * the last build's rows where nothing differs. The builder first walks the four new lists against
 * the remembered ones: if they line up, only the touched invoices are joined again and its row
 * index is patched, otherwise everything is joined and the index replaced. Either way the list
 * carries the ids that changed, came or went. The read model runs one builder per pipeline, shares
 * its stream and replaces it when the invoice source is a different stream.
 */
#include "data/readmodels/InvoiceReadModel.h"

#include "data/repositories/EntityRepository.h"
#include "data/repositories/StreamCombiner.h"
#include "model/InvoiceMoney.h"
#include "model/TextForm.h"

#include <algorithm>
#include <tuple>

namespace tolvane {

namespace {

// Field by field: the entities have no equality of their own, and a list
// read afresh holds new values for unchanged rows.
bool sameInvoice(const Invoice& a, const Invoice& b) {
  // Both ties must name the same fields in the same order. A field left out of them is invisible
  // to the builder: an edit of it alone would keep the old row.
  return std::tie(a.id, a.officeId, a.patientId, a.prescriptionId, a.createdAt, a.publicInvoiceNumber, a.payerType,
                  a.type, a.status, a.currency, a.totalCents, a.notes, a.datevExportedAt, a.pdfExportedAt, a.issuedAt,
                  a.serviceDates, a.prescriptionDates, a.serviceCount, a.recipientOverride, a.deleted,
                  a.dunningLevel, a.lastReminderAt) ==
         std::tie(b.id, b.officeId, b.patientId, b.prescriptionId, b.createdAt, b.publicInvoiceNumber, b.payerType,
                  b.type, b.status, b.currency, b.totalCents, b.notes, b.datevExportedAt, b.pdfExportedAt, b.issuedAt,
                  b.serviceDates, b.prescriptionDates, b.serviceCount, b.recipientOverride, b.deleted,
                  b.dunningLevel, b.lastReminderAt);
}

bool sameItem(const InvoiceItem& a, const InvoiceItem& b) {
  return std::tie(a.id, a.invoiceId, a.officeId, a.appointmentId, a.description, a.quantity, a.unitPriceCents,
                  a.totalCents, a.createdAt, a.deleted) ==
         std::tie(b.id, b.invoiceId, b.officeId, b.appointmentId, b.description, b.quantity, b.unitPriceCents,
                  b.totalCents, b.createdAt, b.deleted);
}

// `updatedAt` counts as well, so a booking that differs only in that time still gives its invoice
// a new row.
bool sameBooking(const BankTransaction& a, const BankTransaction& b) {
  return std::tie(a.id, a.createdAt, a.updatedAt, a.officeId, a.externalId, a.invoiceId, a.matchedInvoiceId,
                  a.matchedPublicInvoiceNumber, a.matchingStatus, a.amount, a.currency, a.purpose, a.bookingText,
                  a.counterpartyName, a.counterpartyIban, a.bookingDate, a.valueDate, a.hash, a.settledAt,
                  a.deleted) ==
         std::tie(b.id, b.createdAt, b.updatedAt, b.officeId, b.externalId, b.invoiceId, b.matchedInvoiceId,
                  b.matchedPublicInvoiceNumber, b.matchingStatus, b.amount, b.currency, b.purpose, b.bookingText,
                  b.counterpartyName, b.counterpartyIban, b.bookingDate, b.valueDate, b.hash, b.settledAt,
                  b.deleted);
}

template <class T, class Same>
bool sameLists(const QList<T>& a, const QList<T>& b, Same same) {
  // The sizes are compared first because std::equal takes its length from `a` alone and would read
  // past a shorter `b`. Order matters: the same rows in another order are not equal.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same);
}

}  // namespace

QString recordText(const InvoiceWithDetails& value) {
  return records::TextForm("InvoiceWithDetails").add("invoice", value.invoice).done();
}

namespace {

// Walks two lists of one table that hold the same rows in the same order
// and marks the invoices of every row that differs; false when the lists do
// not line up (a row came, went or moved), which leaves only a whole join.
template <class T, class Same, class InvoiceOf>
bool markChangedRows(const QList<T>& before, const QList<T>& now, Same same, InvoiceOf invoiceOf,
                     QSet<qint64>& touched) {
  // On a false return `touched` may already hold some ids; the caller discards them.
  if (before.size() != now.size()) return false;
  for (qsizetype i = 0; i < now.size(); ++i) {
    const T& a = before[i];
    const T& b = now[i];
    if (a.id != b.id) return false;
    if (same(a, b)) continue;
    // Both sides are marked because a child can change its invoice: a booking moved from invoice 5
    // to 8 must leave row 5 and appear in row 8.
    if (const std::optional<qint64> id = invoiceOf(a)) touched.insert(*id);
    if (const std::optional<qint64> id = invoiceOf(b)) touched.insert(*id);
  }
  return true;
}

}  // namespace

// An empty set and no set mean opposite things: with an empty set every row is kept, with nullopt
// every invoice is joined again. The first list that does not line up ends the walk.
std::optional<QSet<qint64>> InvoiceRowsBuilder::touchedInvoices(const QList<Invoice>& invoices,
                                                                const QList<InvoiceItem>& items,
                                                                const QList<InvoiceDunningStep>& steps,
                                                                const QList<BankTransaction>& bookings) const {
  QSet<qint64> touched;
  const bool lined =
      markChangedRows(lastInvoices_, invoices, sameInvoice, [](const Invoice& i) { return i.id; }, touched) &&
      markChangedRows(lastItems_, items, sameItem,
                      [](const InvoiceItem& i) { return std::optional<qint64>(i.invoiceId); }, touched) &&
      markChangedRows(
          lastSteps_, steps, [](const InvoiceDunningStep& a, const InvoiceDunningStep& b) { return a == b; },
          [](const InvoiceDunningStep& s) { return std::optional<qint64>(s.invoiceId); }, touched) &&
      markChangedRows(lastBookings_, bookings, sameBooking, bookingInvoiceId, touched);
  if (!lined) return std::nullopt;
  return touched;
}

// Groups the wanted children by invoice, then goes through the invoices in order, taking over or
// making each row, and last works out the removed ids and remembers the input for the next call.
InvoiceRows InvoiceRowsBuilder::build(const QList<Invoice>& invoices, const QList<InvoiceItem>& items,
                                      const QList<InvoiceDunningStep>& steps,
                                      const QList<BankTransaction>& bookings) {
  // Lists that line up with the last ones name the invoices to look at
  // again; the others keep their rows without a look at their children.
  const std::optional<QSet<qint64>> touched =
      built_ && !duplicates_ ? touchedInvoices(invoices, items, steps, bookings) : std::nullopt;
  auto wanted = [&touched](qint64 invoiceId) { return !touched || touched->contains(invoiceId); };

  QHash<qint64, QList<InvoiceItem>> itemsOf;
  for (const InvoiceItem& i : items)
    if (!i.deleted && wanted(i.invoiceId)) itemsOf[i.invoiceId].append(i);
  QHash<qint64, QList<InvoiceDunningStep>> stepsOf;
  for (const InvoiceDunningStep& s : steps)
    if (!s.deleted && wanted(s.invoiceId)) stepsOf[s.invoiceId].append(s);
  // The stable sort keeps stages of equal level in their list order, so unchanged input gives the
  // same sequence and passes the comparison with the old row.
  for (QList<InvoiceDunningStep>& list : stepsOf)
    std::stable_sort(list.begin(), list.end(),
                     [](const InvoiceDunningStep& a, const InvoiceDunningStep& b) { return a.level < b.level; });
  QHash<qint64, QList<BankTransaction>> bookingsOf;
  for (const BankTransaction& t : bookings)
    if (!t.deleted)
      if (const auto id = bookingInvoiceId(t); id && wanted(*id)) bookingsOf[*id].append(t);

  ItemChanges changes;
  // The first build has nothing to compare with, so its changes are marked as not known although
  // `added` fills up.
  changes.known = built_;
  // A whole join builds the index of the rows anew; lists that line up
  // change it only where they were touched.
  QHash<qint64, Shared<InvoiceWithDetails>> next;
  if (!touched) next.reserve(invoices.size());
  QSet<qint64> listed;  // the touched invoices still listed
  bool duplicates = false;
  SharedList<InvoiceWithDetails>::Builder out;
  for (const Invoice& invoice : invoices) {
    if (!invoice.id || invoice.deleted) continue;
    const qint64 id = *invoice.id;
    if (touched && !touched->contains(id)) {
      const auto kept = previous_.constFind(id);
      if (kept != previous_.constEnd()) {
        out.append(*kept);  // neither it nor a row of its children changed
        continue;
      }
    }
    if (touched ? listed.contains(id) : next.contains(id)) {
      duplicates = true;  // a second row of one id: the first one counts
      continue;
    }
    const auto before = previous_.constFind(id);
    Shared<InvoiceWithDetails> row;
    {
      const QList<InvoiceItem> ownItems = itemsOf.value(id);
      const QList<InvoiceDunningStep> ownSteps = stepsOf.value(id);
      const QList<BankTransaction> ownBookings = bookingsOf.value(id);
      // A touched invoice can still come out the same: an edit of a deleted item marks its
      // invoice, but the live children are equal, so the old pointer stays and no change is
      // reported.
      if (before != previous_.constEnd()) {
        const InvoiceWithDetails& was = **before;
        if (sameInvoice(was.invoice, invoice) && sameLists(was.items, ownItems, sameItem) &&
            was.dunningSteps == ownSteps && sameLists(was.bookings, ownBookings, sameBooking))
          row = *before;
      }
      if (!row) {
        auto made = std::make_shared<InvoiceWithDetails>();
        made->invoice = invoice;
        made->items = ownItems;
        made->dunningSteps = ownSteps;
        made->bookings = ownBookings;
        // Both sums are computed from the id and the children compared above, so a row that is
        // kept keeps valid sums.
        made->receivedCents = receivedCentsOf(id, ownBookings);
        made->dunningFeeCents = dunningFeeCentsOf(ownSteps, id);
        row = std::move(made);
        (before == previous_.constEnd() ? changes.added : changes.changed).append(id);
      }
    }
    if (touched)
      listed.insert(id);
    else
      next.insert(id, row);
    out.append(row);
    // Comes last in the loop: `row` is moved from here, and the insert may invalidate `before`.
    if (touched) previous_.insert(id, std::move(row));
  }
  if (touched) {
    // Touched ids without a live invoice: with 5 just marked deleted and 12 named only by a
    // booking, `removed` gets 5 alone, as 12 had no row to remove.
    for (qint64 id : *touched)
      if (!listed.contains(id) && previous_.remove(id) > 0) changes.removed.append(id);
  } else {
    for (auto it = previous_.constBegin(); it != previous_.constEnd(); ++it)
      if (!next.contains(it.key())) changes.removed.append(it.key());
    previous_ = std::move(next);
  }
  // The ids were gathered in list or hash order; sorting makes the result independent of both.
  std::sort(changes.changed.begin(), changes.changed.end());
  std::sort(changes.added.begin(), changes.added.end());
  std::sort(changes.removed.begin(), changes.removed.end());
  built_ = true;
  // Lists with two rows of one id are always joined whole: walking them
  // against the last ones would list the second row as well.
  duplicates_ = duplicates;
  // The lists are kept whole, deleted rows included, because the next walk compares them position
  // by position with lists that hold those rows too. QList shares its data, so this copies no
  // rows.
  lastInvoices_ = invoices;
  lastItems_ = items;
  lastSteps_ = steps;
  lastBookings_ = bookings;
  InvoiceRows rows = out.take();
  rows.setChanges(std::move(changes));
  return rows;
}

namespace {

// Not a lambda: the combination's step is a coroutine, and its builder is
// passed as a parameter instead of a capture.
QCoro::Task<InvoiceRows> buildInvoiceRows(std::shared_ptr<InvoiceRowsBuilder> builder, QList<Invoice> invoices,
                                          QList<InvoiceItem> items, QList<InvoiceDunningStep> steps,
                                          QList<BankTransaction> bookings) {
  // Nothing is awaited here, so a build runs through without a pause and cannot interleave with
  // another on the same builder.
  co_return builder->build(invoices, items, steps, bookings);
}

}  // namespace

// Only the addresses are kept: the repositories and the combiner must outlive the model.
InvoiceReadModel::InvoiceReadModel(EntityRepository& entities, EntityRepository& children,
                                   const StreamCombiner& combiner)
    : entities_(&entities), children_(&children), combiner_(&combiner) {}

Stream<InvoiceRows> InvoiceReadModel::watchInvoicesWithDetails() {
  Stream<QList<Invoice>> source = entities_->watchAll<Invoice>();
  // The repository is asked on every call just to notice a new invoice stream; the shared one is
  // returned only while the source is the same.
  if (memoised_ && memoisedSource_ && memoisedSource_->isSameStream(source)) return *memoised_;
  keepAlive_.cancel();
  memoisedSource_ = source;
  // Each pipeline starts with an empty builder, so its first list is a whole join and is not
  // compared with rows of the previous source.
  auto builder = std::make_shared<InvoiceRowsBuilder>();
  memoised_ = StreamCombiner::shareLatest(combiner_->combineInto<InvoiceRows>(
      QStringLiteral("invoices"), std::move(source),
      std::tuple{children_->watchAll<InvoiceItem>(), entities_->watchAll<InvoiceDunningStep>(),
                 entities_->watchAll<BankTransaction>()},
      [builder](QList<Invoice> invoices, QList<InvoiceItem> items, QList<InvoiceDunningStep> steps,
                QList<BankTransaction> bookings) {
        return buildInvoiceRows(builder, std::move(invoices), std::move(items), std::move(steps),
                                std::move(bookings));
      }));
  // The listener ignores what it gets; it is there so that the shared stream keeps a listener when
  // the screens have gone.
  keepAlive_ = memoised_->listen([](const InvoiceRows&) {}, [](std::exception_ptr) {});
  return *memoised_;
}

// The source is forgotten too, so the next watch builds a new pipeline even if the repository
// returns the same stream.
void InvoiceReadModel::resetStreams() {
  keepAlive_.cancel();
  memoised_.reset();
  memoisedSource_.reset();
}

}  // namespace tolvane
