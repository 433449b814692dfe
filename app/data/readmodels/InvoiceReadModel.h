#pragma once
// The read side of invoices: each live invoice with its line items, its
// booked reminder and dunning stages (their fees) and the bank bookings
// linked to it, as one shared list. The overview, the payment screens and
// the statistics read this one list instead of joining the tables each.
//
// A change recomputes only the rows it touches: a row whose invoice and
// children are unchanged keeps its item (the same pointer), and the list
// says which ids changed, came or went (core/SharedItems.h). UI thread only.

#include "core/SharedItems.h"
#include "core/Stream.h"
#include "model/Invoice.h"
#include "model/InvoiceDunningStep.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tolvane {

class EntityRepository;
class StreamCombiner;

struct InvoiceWithDetails {
  Invoice invoice;
  // The live items, in the items' list order.
  QList<InvoiceItem> items;
  // The live stages, lowest level first.
  QList<InvoiceDunningStep> dunningSteps;
  // The live bookings that name the invoice: matched to it, else linked by
  // `invoice_id` (the same rows as the invoice's own bank list).
  QList<BankTransaction> bookings;
  // Cents received through the bookings matched to it (model/InvoiceMoney.h).
  qint64 receivedCents = 0;
  // The fees of the live stages; the issued total stays as issued.
  qint64 dunningFeeCents = 0;

  // What is still to be paid: the total plus the fees, less what came in.
  qint64 openCents() const { return invoice.totalCents + dunningFeeCents - receivedCents; }
};

using InvoiceRows = SharedList<InvoiceWithDetails>;

// "InvoiceWithDetails(invoice: Invoice(id: 5))": the text form the state
// records that hold one print.
QString recordText(const InvoiceWithDetails& value);

// The join, kept between two builds: each build compares its lists with
// those of the build before and makes a new item only for the rows that
// differ. Where the lists hold the same rows in the same order (an edit,
// not a new or removed row), only the invoices of the rows that differ are
// joined again.
class InvoiceRowsBuilder {
 public:
  // One row per live invoice with an id, in the invoices' order; deleted
  // invoices, items, stages and bookings are left out.
  InvoiceRows build(const QList<Invoice>& invoices, const QList<InvoiceItem>& items,
                    const QList<InvoiceDunningStep>& steps, const QList<BankTransaction>& bookings);

 private:
  // The invoices whose row may differ, when the lists line up with the
  // last build's; none when they do not.
  std::optional<QSet<qint64>> touchedInvoices(const QList<Invoice>& invoices, const QList<InvoiceItem>& items,
                                              const QList<InvoiceDunningStep>& steps,
                                              const QList<BankTransaction>& bookings) const;

  QHash<qint64, Shared<InvoiceWithDetails>> previous_;
  bool built_ = false;
  bool duplicates_ = false;
  QList<Invoice> lastInvoices_;
  QList<InvoiceItem> lastItems_;
  QList<InvoiceDunningStep> lastSteps_;
  QList<BankTransaction> lastBookings_;
};

class InvoiceReadModel {
 public:
  // `children` keeps the invoice items (the child table repository).
  InvoiceReadModel(EntityRepository& entities, EntityRepository& children, const StreamCombiner& combiner);
  InvoiceReadModel(const InvoiceReadModel&) = delete;
  InvoiceReadModel& operator=(const InvoiceReadModel&) = delete;

  // All live invoices of the practice with their details, shared; the same
  // stream until `resetStreams` runs or the entity repository hands out a
  // new invoice stream. Kept running once asked for.
  Stream<InvoiceRows> watchInvoicesWithDetails();

  // Drops the shared stream and its listener (after a change of the data
  // window); the next watch builds a new one.
  void resetStreams();

 private:
  EntityRepository* entities_;
  EntityRepository* children_;
  const StreamCombiner* combiner_;
  std::optional<Stream<InvoiceRows>> memoised_;
  std::optional<Stream<QList<Invoice>>> memoisedSource_;
  Subscription keepAlive_;
};

}  // namespace tolvane
