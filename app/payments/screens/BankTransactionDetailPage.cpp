/*
 * Shows one incoming payment with its hints, details and linked invoice, and starts the actions on
 * it: assigning an invoice, booking it as other income, marking a chargeback as settled. render
 * discards the body's content and builds it again from the view model's state. Taps reach the
 * model directly or through small coroutines that ask for confirmation first. While a save runs,
 * the picker rows and the buttons for other income and settling are built without handlers.
 * Handlers and coroutines hold the page through a QPointer and test it before touching the page,
 * which can be gone by then.
 */
#include "payments/screens/BankTransactionDetailPage.h"

#include "appointments/TimeFormats.h"
#include "core/ServiceLocator.h"
#include "model/InvoiceTexts.h"
#include "model/Money.h"
#include "payments/BankTransactionRules.h"
#include "shell/page/PageFlight.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/page/TableView.h"
#include "ui/text/TextComponents.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tolvane::payments {

namespace {

// Turns a left click into a callback, for the invoice card and the picker's rows. An empty
// callback makes the widget inert: it gets no hand cursor, and tap does nothing.
class Tappable : public QWidget {
 public:
  explicit Tappable(std::function<void()> onTap, QWidget* parent = nullptr) : QWidget(parent), onTap_(std::move(onTap)) {
    if (onTap_) setCursor(Qt::PointingHandCursor);
  }
  void tap() {
    if (onTap_) onTap_();
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The base handler is not called, so the event stays accepted and does not travel on to the
    // parent.
    if (e->button() == Qt::LeftButton) tap();
  }

 private:
  std::function<void()> onTap_;
};

// A section is named for the assistive tools and headed by its caption.
QWidget* section(const QString& name, const QString& caption, QWidget* content, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setAccessibleName(name);
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(6);
  l->addWidget(new ui::SmallTitleText(caption, {}, box));
  content->setParent(box);
  l->addWidget(content);
  return box;
}

QWidget* readOnlyField(const QString& label, const QString& value, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 4);
  l->setSpacing(0);
  l->addWidget(new ui::SmallText(label, {}, box));
  // A value of nothing but spaces counts as missing too and gets the pale placeholder; other text
  // is shown untrimmed. Callers turn an absent name or IBAN into an empty string to reach this
  // case.
  const bool empty = value.trimmed().isEmpty();
  l->addWidget(new ui::AppText(empty ? QStringLiteral("Hinzufügen") : value,
                               ui::textOptions(empty ? std::optional<QColor>(QColor(0, 0, 0, 110)) : std::nullopt),
                               box));
  return box;
}

QWidget* hintLine(const BankDetailHint& hint, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  l->addWidget(new ui::AppIcon(ui::icons::info, 18, hint.colour, row), 0, Qt::AlignTop);
  l->addWidget(new ui::AppText(hint.text, {}, row), 1);
  return row;
}

}  // namespace

BankTransactionDetailPage::BankTransactionDetailPage(Factory factory,
                                                     std::shared_ptr<shell::PaymentAssignDialogs> dialogs,
                                                     QWidget* parent)
    : ViewModelPageOf<BankTransactionDetailViewModel>(parent), dialogs_(std::move(dialogs)) {
  // The tag below needs model(), so the view model has to be built first. Transaction 42 gives
  // "bank_transaction_42" as object name, flight tag and page id alike.
  build(factory);
  const QString tag = QStringLiteral("bank_transaction_%1").arg(model().transactionId());
  setObjectName(tag);
  shell::declarePageFlightTag(this, tag);  // the row of the same tag is where the page grows from
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  body_ = new QWidget;
  body_->setObjectName(QStringLiteral("bank_transaction_body"));
  // render casts this layout back to QVBoxLayout to add its stretch, so it must stay a vertical
  // box layout.
  new QVBoxLayout(body_);
  shell::PageFrameConfig config;
  config.pageId = tag;
  config.pageTitle = QStringLiteral("Kontoeingang");
  config.pageBody = body_;
  config.scrollBody = true;
  config.backgroundImage = QStringLiteral("assets/images/background/money_incoming.webp");
  QPointer<BankTransactionDetailPage> self(this);
  config.primaryLabel = QStringLiteral("Schließen");
  config.onPrimary = [self] { if (self) self->close(); };
  layout->addWidget(new shell::PageFrame(std::move(config), nullptr, this));
  // The scroll area fills its content; the page's colour shows through instead.
  body_->setAutoFillBackground(false);
}

void BankTransactionDetailPage::close() {
  // Without a navigator nothing happens; the empty QVariant means the page hands back no result.
  if (shell::Navigator* navigator = shell::navigatorOf(this)) navigator->maybePop(QVariant());
}

// The title with the status badge and the actions.
QWidget* BankTransactionDetailPage::buildHeader(const BankTransaction& t) {
  const BankTransactionDetailState& s = state();
  QPointer<BankTransactionDetailPage> self(this);
  auto* header = new QWidget(body_);
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(0, 0, 0, 0);
  hl->addWidget(new ui::TitleText(QStringLiteral("Kontoeingang"), {}, header));
  ui::PillParams badge;
  badge.label = model().statusLabel();
  badge.chipColor = model().statusColour();
  badge.tooltip = bankTransactionExplanation(t);
  auto* pill = new ui::Pill(badge, header);
  pill->setObjectName(QStringLiteral("bank_transaction_status"));
  hl->addWidget(pill);
  hl->addStretch(1);
  // This button stays active during a save. A picker built then has rows without handlers, and
  // chooseInvoice returns while isSaving is set.
  ui::ButtonParams assign;
  assign.label = QStringLiteral("Rechnung zuweisen");
  assign.onPressed = [self] { if (self) self->openInvoicePicker(); };
  QWidget* assignButton = ui::makeOutlineButton(assign, header);
  assignButton->setObjectName(QStringLiteral("bank_transaction_assign"));
  hl->addWidget(assignButton);
  if (model().offersOtherIncome()) {
    ui::ButtonParams other;
    // During a save the button keeps its place under another label but is disabled and has no
    // handler, so a second click does not start another booking.
    other.label = s.isSaving ? QStringLiteral("Speichert...") : QStringLiteral("Als sonstige Einnahme");
    if (!s.isSaving) other.onPressed = [self] { if (self) ui::launch(self->markOtherIncomeFlow(), self); };
    QWidget* otherButton = ui::makeOutlineButton(other, header);
    otherButton->setObjectName(QStringLiteral("bank_transaction_other_income"));
    otherButton->setEnabled(!s.isSaving);
    hl->addWidget(otherButton);
  }
  return header;
}

void BankTransactionDetailPage::render() {
  QLayout* bl = body_->layout();
  // deleteLater keeps the old widgets until control returns to the event loop, so a button whose
  // handler led to this render is not destroyed while that handler still runs.
  while (QLayoutItem* item = bl->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const BankTransactionDetailState& s = state();
  if (!s.bankTransaction) return;
  const BankTransaction& t = *s.bankTransaction;
  QPointer<BankTransactionDetailPage> self(this);

  bl->addWidget(buildHeader(t));

  // Hints.
  auto* hints = new QWidget;
  auto* hil = new QVBoxLayout(hints);
  hil->setContentsMargins(0, 0, 0, 0);
  hil->addWidget(hintLine({bankTransactionExplanation(t), bankTransactionStatusColour(t, false)}, hints));
  // Both conditions count: a settled date on a payment that is no chargeback adds no line.
  if (isChargeback(t) && t.settledAt)
    hil->addWidget(hintLine({QStringLiteral("Als erledigt markiert am ") + formatDate(t.settledAt->toLocal()) +
                                 QStringLiteral("."),
                             QColor(0x318843)},
                            hints));
  if (model().offersSettle()) {
    ui::ButtonParams done;
    done.label = s.isSaving ? QStringLiteral("Speichert...") : QStringLiteral("Erledigt");
    if (!s.isSaving) done.onPressed = [self] { if (self) ui::launch(self->model().markChargebackSettled(), self); };
    QWidget* doneButton = ui::makeFilledButton(done, hints);
    doneButton->setObjectName(QStringLiteral("bank_transaction_settle"));
    doneButton->setEnabled(!s.isSaving);
    hil->addWidget(doneButton, 0, Qt::AlignLeft);
  }
  for (const BankDetailHint& h : model().invoiceHints()) hil->addWidget(hintLine(h, hints));

  auto* fields = new QWidget;
  auto* fl = new QVBoxLayout(fields);
  fl->setContentsMargins(0, 0, 0, 0);
  fl->addWidget(readOnlyField(QStringLiteral("Verwendungszweck"), t.purpose, fields));
  fl->addWidget(readOnlyField(QStringLiteral("Versender"), t.counterpartyName.value_or(QString()), fields));
  fl->addWidget(readOnlyField(QStringLiteral("IBAN"), t.counterpartyIban.value_or(QString()), fields));
  fl->addWidget(readOnlyField(QStringLiteral("Betrag"), formatEuroAmount(t.amount), fields));
  auto* dates = new QWidget;
  auto* dl = new QVBoxLayout(dates);
  dl->setContentsMargins(0, 0, 0, 0);
  dl->addWidget(readOnlyField(QStringLiteral("Buchungsdatum"), formatDate(t.bookingDate.toLocal()), dates));
  dl->addWidget(readOnlyField(QStringLiteral("Wertstellungsdatum"), formatDate(t.valueDate.toLocal()), dates));

  QList<QWidget*> sections{section(QStringLiteral("Hinweise"), QStringLiteral("Status & Hinweise"), hints, body_),
                           section(QStringLiteral("Transaktion"), QStringLiteral("Kontoeingang"), fields, body_),
                           section(QStringLiteral("Zeitraum"), QStringLiteral("Datumsangaben"), dates, body_)};
  // The link can be known while the invoice itself is not at hand. The number then comes from the
  // transaction's matched public number, or is "-" if that is absent or blank, and the line with
  // patient and total is left out.
  if (const std::optional<qint64> linkedId = model().linkedInvoiceId()) {
    const Invoice* invoice = model().linkedInvoice();
    QString number = invoice ? invoiceDisplayNumber(*invoice) : t.matchedPublicInvoiceNumber.value_or(QString()).trimmed();
    if (number.isEmpty()) number = QStringLiteral("-");
    // The tap handler gets a copy of the id and not the invoice pointer, which belongs to the
    // model and could be stale by the time of the tap.
    const qint64 invoiceId = *linkedId;
    auto* card = new Tappable([self, invoiceId] {
      if (!self) return;
      shell::InvoiceDetailRouteArgs args;
      args.invoiceId = invoiceId;
      ui::launch(shell::pushRouteFrom(self, shell::InvoiceDetailRoute(std::move(args))), self);
    });
    card->setObjectName(QStringLiteral("bank_transaction_invoice_card"));
    auto* cl = new QHBoxLayout(card);
    cl->setContentsMargins(8, 8, 8, 8);
    auto* texts = new QWidget(card);
    auto* tl = new QVBoxLayout(texts);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(new ui::AppText(QStringLiteral("Rechnung ") + number, {}, texts));
    if (invoice)
      tl->addWidget(new ui::SmallText(model().invoicePatientName(*invoice) + QStringLiteral(" · ") +
                                          formatEuroCents(invoice->totalCents),
                                      {}, texts));
    cl->addWidget(texts, 1);
    cl->addWidget(ui::AppIcon::chevron(card));
    sections << section(QStringLiteral("Zugewiesene Rechnung"), QStringLiteral("Verknüpfung"), card, body_);
  }
  // Two columns from a width of 700.
  auto* grid = new QWidget(body_);
  auto* gl = new QGridLayout(grid);
  gl->setContentsMargins(0, 12, 0, 0);
  gl->setHorizontalSpacing(24);
  gl->setVerticalSpacing(16);
  // The width is read once per render. At 800 the fourth section, i = 3, sits in row 1, column 1;
  // at 600 there is one column and it sits in row 3.
  const int columns = width() >= 700 ? 2 : 1;
  for (int i = 0; i < sections.size(); ++i) {
    sections[i]->setParent(grid);
    gl->addWidget(sections[i], i / columns, i % columns, Qt::AlignTop);
  }
  bl->addWidget(grid);
  static_cast<QVBoxLayout*>(bl)->addStretch(1);
}

// Formats the open invoices into row texts and hands them, with the search text, sort key and
// direction, to shownInvoicePickerRows, whose result is what the picker lists. Nothing is cached
// here, so a new call reflects the model's present search and sort.
QList<InvoicePickerRow> BankTransactionDetailPage::pickerRows() const {
  QList<InvoicePickerRow> rows;
  for (const Invoice& i : state().openInvoices) {
    InvoicePickerRow r;
    r.invoice = i;
    r.number = i.id ? invoiceDisplayNumber(i) : QStringLiteral("-");
    r.patient = model().invoicePatientName(i);
    r.units = model().invoiceUnitsText(i);
    r.total = formatEuroCents(i.totalCents);
    rows << r;
  }
  return shownInvoicePickerRows(rows, model().state().searchText, model().sortKey(), model().sortAscending());
}

// Builds the picker's whole content, either the text for an empty list or the table. The handle's
// two callbacks link it to the open dialog: rebuild is called after a change of sorting, close
// after a successful assignment.
QWidget* BankTransactionDetailPage::buildInvoicePickerContent(QWidget* parent, shell::SearchablePickerHandle handle) {
  const QList<InvoicePickerRow> rows = pickerRows();
  if (rows.isEmpty()) {
    auto* empty = new ui::AppText(invoicePickerEmptyText(model().state().searchText),
                                  ui::textOptions(std::nullopt, Qt::AlignHCenter), parent);
    empty->setObjectName(QStringLiteral("invoice_picker_empty"));
    return empty;
  }
  QPointer<BankTransactionDetailPage> self(this);
  // Makes one column header; without a key, as for "Termine", it is not sortable and gets no tap
  // handler. The captures by reference are used only while this method runs, whereas onTap
  // outlives it and therefore holds copies of the key and the rebuild callback.
  const auto header = [&](const char* label, std::optional<QString> key) {
    ui::ColumnHeaderParams p;
    p.label = QString::fromUtf8(label);
    p.sortable = key.has_value();
    p.sorted = key && model().sortKey() == key;
    p.ascending = model().sortAscending();
    if (key) {
      const QString k = *key;
      const auto rebuild = handle.rebuild;
      p.onTap = [self, k, rebuild] {
        if (!self) return;
        // A tap on the current sort column flips its direction, another column starts ascending.
        // Sorted by total ascending, a tap on "Betrag" gives total descending and a tap on
        // "Patient" gives patient ascending.
        const bool ascending = self->model().sortKey() == k ? !self->model().sortAscending() : true;
        self->model().setSort(k, ascending);
        if (rebuild) rebuild();
      };
    }
    return new ui::ColumnHeaderLabel(p);
  };
  ui::TableViewParams tp;
  const auto column = [](QWidget* headerWidget, double flex) {
    ui::TableColumn c;
    c.headerWidget = headerWidget;
    c.flex = flex;
    return c;
  };
  tp.columns = {column(header("Rechnung", QStringLiteral("number")), 1),
                column(header("Patient", QStringLiteral("patient")), 2), column(header("Termine", std::nullopt), 1),
                column(header("Betrag", QStringLiteral("total")), 1)};
  const bool saving = state().isSaving;
  for (int i = 0; i < rows.size(); ++i) {
    const InvoicePickerRow& r = rows[i];
    // rows ends with this method, so the tap handler needs its own copies of the invoice and the
    // close callback.
    const Invoice invoice = r.invoice;
    const auto close = handle.close;
    // Only the first cell of a row, the one with the number, reacts to a tap. During a save it
    // gets an empty function and is inert.
    auto* first = new Tappable(saving ? std::function<void()>()
                                      : std::function<void()>([self, invoice, close] {
                                          if (self) ui::launch(self->chooseInvoice(invoice, close), self);
                                        }));
    // The index is the row's place after searching and sorting, so the name stands for a position
    // and not for an invoice.
    first->setObjectName(QStringLiteral("invoice_picker_row_%1").arg(i));
    auto* fl = new QHBoxLayout(first);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(new ui::AppText(r.number, {}, first));
    tp.rows << QList<QWidget*>{first, new ui::AppText(r.patient), new ui::AppText(r.units), new ui::AppText(r.total)};
  }
  auto* table = new ui::TableView(std::move(tp), parent);
  table->setObjectName(QStringLiteral("invoice_picker_table"));
  return table;
}

void BankTransactionDetailPage::openInvoicePicker() {
  if (!state().bankTransaction || !dialogs_) return;
  shell::SearchablePickerParams p;
  p.title = QStringLiteral("Rechnung zuweisen");
  p.helpText = QStringLiteral(
      "Filtert die offenen Rechnungen nach Rechnungsnummer, Patient, Terminen oder Betrag (auch ohne Tausenderpunkt).");
  p.search = &model().search();
  QPointer<BankTransactionDetailPage> self(this);
  // If content is requested after the page is gone, the answer is null.
  p.content = [self](QWidget* parent, shell::SearchablePickerHandle handle) -> QWidget* {
    return self ? self->buildInvoicePickerContent(parent, std::move(handle)) : nullptr;
  };
  ui::launch(dialogs_->showSearchablePicker(this, std::move(p)), this);
}

// The parameters are taken by value because the coroutine suspends during the question and the
// save, and references could dangle by then. The picker closes only after a successful assignment;
// after a refusal or a failed save it stays open for another choice.
QCoro::Task<void> BankTransactionDetailPage::chooseInvoice(Invoice invoice, std::function<void()> closePicker) {
  QPointer<BankTransactionDetailPage> self(this);
  // Rows built before a save began still have their handlers, so the state is checked again here.
  if (state().isSaving) co_return;
  if (state().bankTransaction && dialogs_) {
    QCoro::Task<bool> asking = dialogs_->confirmPaymentBeforeInvoiceDate(this, state().bankTransaction->bookingDate, invoice);
    const bool go = co_await std::move(asking);
    // A refusal ends here, before the model is touched. self is tested before model() is used
    // because the page may have been deleted during the wait.
    if (!go || !self) co_return;
  }
  QCoro::Task<bool> assigning = model().assignInvoice(std::move(invoice));
  const bool done = co_await std::move(assigning);
  if (done && self && closePicker) closePicker();
}

// Asks first, then books, and closes the page only if both the answer and the save came back true.
// An assignment, by contrast, closes just the picker and leaves the page open.
QCoro::Task<void> BankTransactionDetailPage::markOtherIncomeFlow() {
  QPointer<BankTransactionDetailPage> self(this);
  QCoro::Task<bool> asking = confirmOtherIncome(this);
  const bool go = co_await std::move(asking);
  if (!go || !self) co_return;
  QCoro::Task<bool> marking = model().markOtherIncome();
  const bool done = co_await std::move(marking);
  if (done && self) self->close();
}

}  // namespace tolvane::payments
