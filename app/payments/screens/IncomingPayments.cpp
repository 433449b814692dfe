/*
 * Turns bookings into display rows and draws them as a table inside a scroll area of its own. A
 * lookup finds the invoice behind a booking, the row function turns both into texts and colours,
 * and the list widget hands that function to the table, which calls it row by row. New input
 * throws away the old widgets and builds fresh ones, so nothing in the table is updated in place.
 * Taps and header clicks leave through callbacks. Sorting uses the same lookup and label as the
 * rows, so the status order follows the text on screen.
 */
#include "payments/screens/IncomingPayments.h"

#include "appointments/TimeFormats.h"
#include "model/InvoiceTexts.h"
#include "payments/BankTransactionRules.h"
#include "shell/page/PageFlight.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "ui/Launch.h"
#include "ui/cards/Cards.h"
#include "ui/page/TableView.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace tolvane::payments {

// Both containers are held by reference, so they must outlive the lookup and stay unchanged while
// it is used: the indexes store positions in `invoices`, and the returned pointers point into it.
IncomingPaymentLookup::IncomingPaymentLookup(const QList<Invoice>& invoices, const QHash<qint64, qint64>& receivedCents)
    : invoices_(invoices), received_(receivedCents) {
  // On a duplicate id the first invoice wins. Invoices without an id are left out here and can
  // only be found by their number.
  for (qsizetype i = 0; i < invoices.size(); ++i)
    if (invoices[i].id && !byId_.contains(*invoices[i].id)) byId_.insert(*invoices[i].id, i);
}

const Invoice* IncomingPaymentLookup::byId(const BankTransaction& t) const {
  const std::optional<qint64> id = linkedInvoiceId(t);
  if (!id) return nullptr;
  const auto it = byId_.constFind(*id);
  return it == byId_.constEnd() ? nullptr : &invoices_[*it];
}

const Invoice* IncomingPaymentLookup::linked(const BankTransaction& t) const {
  // An id that is set but not among the invoices also falls through to the number, not just a
  // missing id.
  if (const Invoice* i = byId(t)) return i;
  const QString number = t.matchedPublicInvoiceNumber.value_or(QString()).trimmed();
  if (number.isEmpty()) return nullptr;
  // This fills a mutable member from a const method, so one lookup must not be shared between
  // threads. A blank number has returned above and never pays for the index.
  if (!byNumber_) {
    byNumber_.emplace();
    for (qsizetype i = 0; i < invoices_.size(); ++i) {
      const QString shown = invoiceDisplayNumber(invoices_[i]);
      if (!byNumber_->contains(shown)) byNumber_->insert(shown, i);
    }
  }
  const auto it = byNumber_->constFind(number);
  return it == byNumber_->constEnd() ? nullptr : &invoices_[*it];
}

// An invoice without an entry gives nullopt rather than 0, so the caller can tell "nothing known"
// from "zero cents received".
std::optional<qint64> IncomingPaymentLookup::received(const Invoice* invoice) const {
  if (!invoice || !invoice->id) return std::nullopt;
  const auto it = received_.constFind(*invoice->id);
  return it == received_.constEnd() ? std::nullopt : std::optional<qint64>(*it);
}

IncomingPaymentRow incomingPaymentRow(const BankTransaction& t, const IncomingPaymentLookup& lookup) {
  IncomingPaymentRow row;
  row.id = t.id;
  row.name = shownCounterparty(t);
  row.purpose = shownPurpose(t);
  row.amount = formatEuroAmount(t.amount);
  row.date = formatDate(t.bookingDate.toLocal());
  const QString iban = t.counterpartyIban.value_or(QString()).trimmed();
  // An IBAN of nothing but spaces is trimmed to empty and shows the dash too, so `maskIban` is
  // only given text.
  row.iban = iban.isEmpty() ? QStringLiteral("-") : maskIban(iban);
  // The label looks the invoice up by id; the summary also by number.
  const Invoice* byId = lookup.byId(t);
  const PaymentLabel label = bankTransactionPaymentLabel(t, byId, lookup.received(byId));
  row.status = label.text;
  // The label's overpaid flag drives both the colour and the tooltip, which keeps them in step
  // with the status text.
  row.statusColour = bankTransactionStatusColour(t, label.overpaid);
  row.statusTooltip = bankTransactionSummary(t, lookup.linked(t), label.overpaid);
  row.tappable = t.id.has_value();
  if (t.id) row.transitionTag = QStringLiteral("bank_transaction_%1").arg(*t.id);
  return row;
}

IncomingPaymentRow incomingPaymentRow(const BankTransaction& t, const QList<Invoice>& invoices,
                                      const QHash<qint64, qint64>& receivedCents) {
  // The temporary lookup lives until the call returns, and the row holds no pointer into it. Each
  // call indexes all invoices again, so loops should build one lookup and use the other overload.
  return incomingPaymentRow(t, IncomingPaymentLookup(invoices, receivedCents));
}

// The order is a contract: `rebuild()` attaches the sort headers by position (0, 2, 3, 5) and
// makes its cells in the same sequence. Moving a column means changing all three places.
QList<ui::TableColumn> incomingPaymentColumns() {
  const auto column = [](const char* header, int fromWidth) {
    ui::TableColumn c;
    c.header = QString::fromUtf8(header);
    c.minTableWidth = fromWidth;
    c.flex = 1;
    return c;
  };
  QList<ui::TableColumn> columns{column("Name", 0), column("Buchungstext", 700), column("Betrag", 0),
                                 column("Datum", 0), column("IBAN", 900), column("Status", 0)};
  columns[1].flex = 2;
  return columns;
}

void sortIncomingPayments(QList<BankTransaction>& rows, const QString& key, bool ascending,
                          const IncomingPaymentLookup& lookup) {
  // Runs for both sides of each comparison when sorting by status, so it goes by id only and never
  // triggers the costlier number index.
  const auto statusOf = [&lookup](const BankTransaction& t) {
    const Invoice* invoice = lookup.byId(t);
    return bankTransactionPaymentLabel(t, invoice, lookup.received(invoice)).text;
  };
  const auto order = [&](const BankTransaction& a, const BankTransaction& b) -> int {
    if (key == QLatin1String("name")) return QString::compare(shownCounterparty(a), shownCounterparty(b));
    if (key == QLatin1String("amount")) return a.amount < b.amount ? -1 : (b.amount < a.amount ? 1 : 0);
    if (key == QLatin1String("date"))
      return a.bookingDate.isBefore(b.bookingDate) ? -1 : (b.bookingDate.isBefore(a.bookingDate) ? 1 : 0);
    if (key == QLatin1String("status")) return QString::compare(statusOf(a), statusOf(b));
    // An unknown key makes all rows equal, and the stable sort then leaves them where they are.
    return 0;
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const BankTransaction& a, const BankTransaction& b) {
    const int c = order(a, b);
    // Descending flips the test instead of reversing the list, so ties keep their incoming order
    // both ways. With amounts A 50, B 80, C 50 the result is A, C, B ascending and B, A, C
    // descending.
    return ascending ? c < 0 : c > 0;
  });
}

namespace {

// A cell that opens its row.
class RowCell : public QWidget {
 public:
  RowCell(QWidget* content, std::function<void()> onTap) : onTap_(std::move(onTap)) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);
    if (onTap_) setCursor(Qt::PointingHandCursor);
  }
  // Passes the content's height-for-width through the wrapper, so that a text which wraps in a
  // narrow column can ask for more height. Content without such a rule falls back to its size
  // hint.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    return layout()->hasHeightForWidth() ? layout()->heightForWidth(w) : layout()->sizeHint().height();
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// The list's scroll area: as high as its rows want, so that a short list
// shows whole where there is room; a long one scrolls in what it is given.
class RowsScroll : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override {
    const QSize base = QScrollArea::sizeHint();
    const QWidget* content = widget();
    if (!content) return base;
    // Until its first resize reaches it the viewport keeps a new widget's
    // size: the rows are measured for the width the area gives them.
    const int viewportWidth =
        testAttribute(Qt::WA_PendingResizeEvent) ? maximumViewportSize().width() : viewport()->width();
    // Before any layout the viewport can be 0 wide; the base hint's width then stands in, so the
    // rows are not measured for no width.
    const int width = viewportWidth > 0 ? viewportWidth : base.width();
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    // The base height is the lower bound. With a base of 200 and no frame, rows of 120 give 200
    // and rows of 640 give 640.
    return {base.width(), std::max(base.height(), height + 2 * frameWidth())};
  }
};

}  // namespace

IncomingPaymentsList::IncomingPaymentsList(IncomingPaymentsInput input, QWidget* parent,
                                           std::function<void(const BankTransaction&)> onOpen)
    : QWidget(parent), input_(std::move(input)), onOpen_(std::move(onOpen)) {
  setObjectName(QStringLiteral("incoming_payments_list"));
  if (!onOpen_) {
    // The default handler is stored in the widget itself and hands it on as context, hence the
    // guarded pointer.
    QPointer<IncomingPaymentsList> self(this);
    onOpen_ = [self](const BankTransaction& t) { if (self) openBankTransactionDetail(self, t); };
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

void IncomingPaymentsList::setInput(IncomingPaymentsInput input) {
  input_ = std::move(input);
  rebuild();
}

void IncomingPaymentsList::open(int row) {
  // Cells carry the index they were made with, so an index outside the current input is ignored.
  // Rows without an id do nothing even when called directly.
  if (row < 0 || row >= input_.transactions.size()) return;
  const BankTransaction& t = input_.transactions[row];
  if (t.id && onOpen_) onOpen_(t);
}

void IncomingPaymentsList::rebuild() {
  QLayout* layout = this->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // A header click reaches this code through `onSort` and `setInput`, while the clicked button
      // is still emitting. Deleting at once would destroy it under its own signal; hiding keeps
      // the old widgets off the screen until the event loop removes them.
      w->hide();
      w->deleteLater();
    }
    // `takeAt` gives up ownership of the item, and deleting the item does not delete its widget.
    delete item;
  }
  if (input_.transactions.isEmpty()) {
    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("incoming_payments_empty"));
    auto* el = new QVBoxLayout(empty);
    el->setAlignment(Qt::AlignCenter);
    el->addWidget(new ui::AppIcon(ui::icons::infoOutline, 32, std::nullopt, empty), 0, Qt::AlignHCenter);
    el->addWidget(new ui::AppText(input_.emptyText, ui::textOptions(std::nullopt, Qt::AlignHCenter), empty));
    layout->addWidget(empty);
    return;
  }
  // The rows are made as they come near the view: a list of 20,000
  // bookings makes the cells of the few on the screen.
  struct Source {
    // The row factory works on this snapshot, not on `input_`, and shares its ownership for as
    // long as the table can still ask for rows. The lookup refers to its sibling fields, so a
    // Source must stay where it was made and not be copied.
    QList<BankTransaction> transactions;
    QList<Invoice> invoices;
    QHash<qint64, qint64> received;
    std::optional<IncomingPaymentLookup> lookup;
  };
  auto source = std::make_shared<Source>();
  source->transactions = input_.transactions;
  source->invoices = input_.invoices;
  source->received = input_.receivedCents;
  // Comes after the fields are filled, because the constructor indexes the invoices right away.
  source->lookup.emplace(source->invoices, source->received);
  ui::TableViewParams tp;
  tp.columns = incomingPaymentColumns();
  if (input_.onSort) {
    const QList<std::pair<int, QString>> sortable{{0, QStringLiteral("name")}, {2, QStringLiteral("amount")},
                                                  {3, QStringLiteral("date")}, {5, QStringLiteral("status")}};
    for (const auto& [index, key] : sortable) {
      auto* header = new QPushButton(tp.columns[index].header);
      header->setObjectName(QStringLiteral("incoming_sort_") + key);
      header->setFlat(true);
      header->setStyleSheet(QStringLiteral("text-align: left; font-weight: 600;"));
      const std::function<void(QString)> sort = input_.onSort;
      // The button keeps its own copy of the callback, as the click leads to `setInput`, which
      // replaces `input_.onSort` while the callback is still running.
      QObject::connect(header, &QPushButton::clicked, header, [sort, key = key] { sort(key); });
      tp.columns[index].headerWidget = header;
    }
  }
  tp.rowCount = int(source->transactions.size());
  QPointer<IncomingPaymentsList> self(this);
  tp.makeRow = [self, source](int i) -> QList<QWidget*> {
    // Read only: a write access would copy the whole list away from the tab's.
    const IncomingPaymentRow r = incomingPaymentRow(std::as_const(source->transactions)[i], *source->lookup);
    // An empty function makes the cell inert, without the hand cursor. Otherwise the tap passes
    // only the index, and `open()` reads the booking from the current input.
    const std::function<void()> tap = r.tappable ? std::function<void()>([self, i] { if (self) self->open(i); })
                                                 : std::function<void()>();
    const auto cell = [&](QWidget* content) { return new RowCell(content, tap); };
    auto* purpose = new ui::AppText(r.purpose, ui::textOptions(std::nullopt, std::nullopt, 1, ui::TextOverflow::ellipsis));
    purpose->setToolTip(r.purpose);
    ui::PillParams pill;
    pill.label = r.status;
    pill.chipColor = r.statusColour;
    pill.tooltip = r.statusTooltip;
    auto* badge = new QWidget;
    auto* bl = new QHBoxLayout(badge);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(new ui::Pill(pill));
    // The stretch takes the spare width, so the pill keeps its natural size at the left instead of
    // filling the column.
    bl->addStretch(1);
    QList<QWidget*> cells{cell(new ui::AppText(r.name)), cell(purpose),           cell(new ui::AppText(r.amount)),
                          cell(new ui::AppText(r.date)), cell(new ui::AppText(r.iban)), cell(badge)};
    if (!r.transitionTag.isEmpty()) {
      // The row's page grows out of it: the marker carries the page's tag.
      cells.first()->setObjectName(r.transitionTag);
      auto* origin = new shell::FlightOriginMarker(cells.first());
      origin->setFlightTag(r.transitionTag);
      cells.first() = origin;
    }
    return cells;
  };
  // In a scroll area of its own: the tab gives the list the room left under
  // its filter, and the rows below that room were cut off and out of reach.
  auto* scroll = new RowsScroll(this);
  scroll->setObjectName(QStringLiteral("incoming_payments_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);  // the tab's picture shows through
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  // The scroll area takes the list's place before it holds the table: a new
  // one measured its content at the few sizes a new widget has (and each
  // of them broke every made row's texts into lines) before its first show
  // gave it its real width.
  scroll->setWidget(content);
  content->setAutoFillBackground(false);  // setWidget turned it on
  layout->addWidget(scroll);
  // If the list already has its size, the area gets it now rather than at the next layout pass, so
  // the table created below starts with the real width.
  if (testAttribute(Qt::WA_Resized) || isVisible()) scroll->setGeometry(contentsRect());
  auto* table = new ui::TableView(std::move(tp), content);
  table->setObjectName(QStringLiteral("incoming_payments_table"));
  column->addWidget(table);
  // Keeps a table shorter than the view at the top.
  column->addStretch(1);
}

void openBankTransactionDetail(QWidget* context, const BankTransaction& t) {
  if (!t.id || !context) return;
  shell::BankTransactionDetailRouteArgs args;
  args.bankTransactionId = *t.id;
  // The route gets a copy of its own, so the caller's booking may go away after this call.
  args.initialTransaction = std::make_shared<const BankTransaction>(t);
  ui::launch(shell::pushRouteFrom(context, shell::BankTransactionDetailRoute(std::move(args))), context);
}

}  // namespace tolvane::payments
