/*
 * Filters and sorts the rows of the two assignment pickers, builds their German texts and runs the
 * dialogs as coroutines. Both pickers follow one path: the typed text is normalised once, each
 * row's search texts are tested against it, and the remaining rows are stably sorted if a sort key
 * is set. The searchable dialog rebuilds its content from a callback whenever the search text
 * changes. The confirmations turn the dialog's answer into a plain result and store nothing
 * themselves.
 */
#include "payments/screens/AssignPicker.h"

#include "appointments/TimeFormats.h"
#include "core/ServiceLocator.h"
#include "model/Money.h"
#include "payments/BankTransactionRules.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/AppSearchField.h"

#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::payments {

// The texts searched go through this function too, so spacing and case cancel out on both sides:
// "Max  Muster" and "maxmuster" both become "maxmuster".
QString assignPickerQuery(const QString& text) {
  QString q = text.toLower();
  q.remove(QRegularExpression(QStringLiteral("\\s")));
  return q;
}

// The query must already have passed through assignPickerQuery, because only the texts are
// normalised here. A raw "Max M" would find nothing, as no normalised text holds a space or a
// capital.
bool assignPickerMatches(const QStringList& searchTexts, const QString& query) {
  if (query.isEmpty()) return true;
  // Each text is tested alone, so a match cannot run from the end of one field into the next.
  for (const QString& t : searchTexts)
    if (assignPickerQuery(t).contains(query)) return true;
  return false;
}

QStringList InvoicePickerRow::searchTexts() const {
  // The total is listed twice, the second time without dots, so that "1.234,50" is also found by
  // typing "1234,50". The removal works on a copy because remove() changes the string in place.
  // The date searched is the creation date in ISO form.
  return {number, patient, units, total, QString(total).remove(QLatin1Char('.')), invoice.createdAt.toIso8601String()};
}

QList<InvoicePickerRow> shownInvoicePickerRows(const QList<InvoicePickerRow>& rows, const QString& searchText,
                                               const std::optional<QString>& sortKey, bool ascending) {
  const QString query = assignPickerQuery(searchText);
  QList<InvoicePickerRow> out;
  for (const InvoicePickerRow& r : rows)
    if (assignPickerMatches(r.searchTexts(), query)) out << r;
  if (!sortKey) return out;
  const QString key = *sortKey;
  // Rows that compare equal keep their incoming order, in descending order too. A key other than
  // "total" and "patient" sorts by number.
  std::stable_sort(out.begin(), out.end(), [&](const InvoicePickerRow& a, const InvoicePickerRow& b) {
    int c = 0;
    if (key == QStringLiteral("total"))
      c = a.invoice.totalCents < b.invoice.totalCents ? -1 : (a.invoice.totalCents > b.invoice.totalCents ? 1 : 0);
    else if (key == QStringLiteral("patient"))
      c = QString::compare(a.patient, b.patient);
    else
      c = QString::compare(a.number, b.number);
    // Both directions use a strict comparison, so equal rows give false either way. The sort
    // requires this; negating the ascending result for descending order would break it.
    return ascending ? c < 0 : c > 0;
  });
  return out;
}

// Blank input counts as no search, in line with the filter, where a query of spaces becomes empty
// and keeps every row.
QString invoicePickerEmptyText(const QString& searchText) {
  return searchText.trimmed().isEmpty() ? QStringLiteral("Keine offenen Rechnungen gefunden.")
                                        : QStringLiteral("Keine passenden Rechnungen gefunden.");
}

QString transactionPickerEmptyText(const QString& searchText) {
  return searchText.trimmed().isEmpty() ? QStringLiteral("Keine freien Kontoeingänge gefunden.")
                                        : QStringLiteral("Keine passenden freien Kontoeingänge gefunden.");
}

QStringList transactionPickerSearchTexts(const BankTransaction& t) {
  // The amount is searchable in three spellings: as formatted, as formatted without dots, and with
  // a decimal point from the cents, where 123450 gives "1234.50".
  const QString money = formatEuroAmount(t.amount);
  return {shownCounterparty(t),
          shownPurpose(t),
          t.bookingText,
          t.counterpartyIban.value_or(QString()),
          money,
          QString(money).remove(QLatin1Char('.')),
          QString::number(double(euroToCents(t.amount)) / 100.0, 'f', 2),
          formatDate(t.bookingDate)};
}

QList<BankTransaction> shownTransactionPickerRows(const QList<BankTransaction>& rows, const QString& searchText,
                                                  const std::optional<QString>& sortKey, bool ascending) {
  const QString query = assignPickerQuery(searchText);
  QList<BankTransaction> out;
  for (const BankTransaction& t : rows)
    if (assignPickerMatches(transactionPickerSearchTexts(t), query)) out << t;
  if (!sortKey) return out;
  const QString key = *sortKey;
  std::stable_sort(out.begin(), out.end(), [&](const BankTransaction& a, const BankTransaction& b) {
    int c = 0;
    if (key == QStringLiteral("amount"))
      c = a.amount < b.amount ? -1 : (a.amount > b.amount ? 1 : 0);
    else if (key == QStringLiteral("date"))
      c = a.bookingDate.isBefore(b.bookingDate) ? -1 : (b.bookingDate.isBefore(a.bookingDate) ? 1 : 0);
    else
      c = QString::compare(shownCounterparty(a), shownCounterparty(b));
    return ascending ? c < 0 : c > 0;
  });
  return out;
}

namespace {
// The day test and the warning text both take the date from here, so the dialog names the very
// date that triggered it.
DateTime invoiceDate(const Invoice& invoice) { return invoice.issuedAt.value_or(invoice.createdAt); }
}  // namespace

bool paymentPredatesInvoice(const DateTime& bookingDate, const Invoice& invoice) {
  // Whole local days are compared, not instants: a booking at 08:00 and an invoice at 15:00 on the
  // same day do not count as predating. The conversion to local time comes first because 23:30 UTC
  // already belongs to the next day in a zone one hour ahead.
  return bookingDate.toLocal().dateOnly().isBefore(invoiceDate(invoice).toLocal().dateOnly());
}

QString paymentBeforeInvoiceText(const DateTime& bookingDate, const Invoice& invoice) {
  return QStringLiteral("Der Kontoeingang vom ") + formatDate(bookingDate.toLocal()) +
         QStringLiteral(" liegt vor dem Rechnungsdatum (") + formatDate(invoiceDate(invoice).toLocal()) +
         QStringLiteral("). Gehört die Zahlung wirklich zu dieser Rechnung?");
}

QString partialAssignText(double transactionAmount, double missingAmount) {
  return QStringLiteral("Der Kontoeingang (") + formatEuroAmount(transactionAmount) +
         QStringLiteral(") deckt die Rechnung nicht vollständig. Es fehlen noch ") + formatEuroAmount(missingAmount) +
         QStringLiteral(". Die Rechnung bleibt offen — du kannst weitere Kontoeingänge zuordnen, bis der Betrag "
                        "stimmt.");
}

// ---- the dialogs ----

namespace {

// The search field and the content below it, rebuilt on every change.
class PickerBody : public QWidget {
 public:
  PickerBody(shell::SearchablePickerParams params, std::function<void()> close, QWidget* parent = nullptr)
      : QWidget(parent), params_(std::move(params)), close_(std::move(close)) {
    setObjectName(QStringLiteral("assign_picker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    ui::AppSearchFieldParams sp;
    sp.controller = params_.search;
    sp.hint = QStringLiteral("Suchen");
    sp.explanation = params_.helpText;
    sp.autofocus = true;
    auto* search = new ui::AppSearchField(sp, this);
    search->setToolTip(params_.helpText);
    layout->addWidget(search);
    // The search field stays outside this box, so a rebuild replaces the results without
    // disturbing the focus or cursor of the person typing.
    layout->addWidget(contentBox_ = new QWidget(this), 1);
    auto* cl = new QVBoxLayout(contentBox_);
    cl->setContentsMargins(0, 0, 0, 0);
    if (params_.search) connect(params_.search.data(), &ui::TextController::changed, this, [this] { rebuild(); });
    rebuild();
  }

  void rebuild() {
    QLayout* cl = contentBox_->layout();
    while (QLayoutItem* item = cl->takeAt(0)) {
      // The layout item does not own its widget, so both are released separately. The widget goes
      // later because the rebuild may have been started from one of its own handlers.
      if (QWidget* w = item->widget()) w->deleteLater();
      delete item;
    }
    if (!params_.content) return;
    QPointer<PickerBody> self(this);
    shell::SearchablePickerHandle handle;
    // The rebuild is queued, so a row's click handler can ask for it and still finish before its
    // widget is replaced. The guarded pointer makes a handle kept longer than the body harmless.
    handle.rebuild = [self] { if (self) QMetaObject::invokeMethod(self.data(), [self] { if (self) self->rebuild(); }, Qt::QueuedConnection); };
    handle.close = close_;
    if (QWidget* content = params_.content(contentBox_, handle)) cl->addWidget(content);
  }

 private:
  shell::SearchablePickerParams params_;
  std::function<void()> close_;
  QWidget* contentBox_ = nullptr;
};

}  // namespace

QCoro::Task<void> PaymentAssignDialogsImpl::showSearchablePicker(QPointer<QWidget> context,
                                                                 shell::SearchablePickerParams params) {
  if (!context) co_return;
  const QString title = params.title;
  // The body needs its close callback before the dialog exists. Both share this slot, which is
  // filled after opening; until then, closing does nothing.
  auto dialog = std::make_shared<QPointer<ui::AppDialog>>();
  const auto close = [dialog] {
    if (*dialog) (*dialog)->closeWith(std::nullopt);
  };
  const QScreen* screen = context->screen() ? context->screen() : QGuiApplication::primaryScreen();
  const QSize screenSize = screen ? screen->size() : QSize(1280, 800);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll->setWidget(new PickerBody(std::move(params), close));
  scroll->setMaximumHeight(int(screenSize.height() * 0.7));
  // The minimum is capped by the same 70 percent as the maximum, so it cannot exceed it: a screen
  // height of 800 gives 420 to 560, a height of 500 gives 350 for both.
  scroll->setMinimumHeight(std::min(int(screenSize.height() * 0.7), 420));
  ui::AppDialogParams p;
  p.kind = DialogAlertKind::panel;
  p.title = title;
  p.body = scroll;
  p.width = std::clamp(int(screenSize.width() * 0.9), 0, 760);
  p.confirmLabel = QStringLiteral("OK");
  p.cancelLabel = QStringLiteral("Schließen");
  p.submitOnEnter = false;
  ui::AppDialog* opened = ui::AppDialog::open(context.data(), std::move(p));
  *dialog = opened;
  QPointer<ui::AppDialog> shown(opened);
  // A dialog that has already closed is not awaited, since its finished signal would not come
  // again and the coroutine would hang.
  if (shown && !shown->isClosed()) co_await qCoro(shown.data(), &ui::AppDialog::finished);
}

QCoro::Task<bool> PaymentAssignDialogsImpl::confirmPaymentBeforeInvoiceDate(QPointer<QWidget> context,
                                                                            DateTime bookingDate, Invoice invoice) {
  // The date is tested before the widget, so an unremarkable payment is accepted even when the
  // asking screen is gone. If a question is needed but cannot be shown, the answer is no.
  if (!paymentPredatesInvoice(bookingDate, invoice)) co_return true;
  if (!context) co_return false;
  ui::AppDialogParams p;
  p.title = QStringLiteral("Zahlung vor Rechnungsdatum");
  p.message = paymentBeforeInvoiceText(bookingDate, invoice);
  p.confirmLabel = QStringLiteral("Trotzdem zuweisen");
  p.cancelLabel = QStringLiteral("Abbrechen");
  QCoro::Task<std::optional<bool>> asking = ui::showAppDialog(context.data(), std::move(p));
  co_return (co_await std::move(asking)) == true;
}

QCoro::Task<std::optional<shell::PartialAssignChoice>> PaymentAssignDialogsImpl::askPartialAssignChoice(
    QPointer<QWidget> context, double transactionAmount, double missingAmount) {
  if (!context) co_return std::nullopt;
  // Shared between this coroutine and the callback stored in the dialog, because the extra button
  // reports through the callback and not through the answer.
  auto extra = std::make_shared<bool>(false);
  ui::AppDialogParams p;
  p.title = QStringLiteral("Beträge stimmen nicht überein");
  p.message = partialAssignText(transactionAmount, missingAmount);
  p.confirmLabel = QStringLiteral("Zuweisen + Patient benachrichtigen");
  p.extraLabel = QStringLiteral("Nur zuweisen");
  p.onExtra = [extra] { *extra = true; };
  p.cancelLabel = QStringLiteral("Abbrechen");
  QCoro::Task<std::optional<bool>> asking = ui::showAppDialog(context.data(), std::move(p));
  const std::optional<bool> answer = co_await std::move(asking);
  // The extra button is checked first, whatever answer the dialog gave with it. After that, true
  // means assign and notify, false means cancel, and no answer is passed on as an empty result.
  if (*extra) co_return shell::PartialAssignChoice::assignOnly;
  if (answer == true) co_return shell::PartialAssignChoice::assignAndNotify;
  if (answer == false) co_return shell::PartialAssignChoice::cancel;
  co_return std::nullopt;
}

QCoro::Task<bool> confirmOtherIncome(QPointer<QWidget> context) {
  if (!context) co_return false;
  ui::AppDialogParams p;
  p.title = QStringLiteral("Als sonstige Einnahme markieren?");
  p.message = QStringLiteral("Der Kontoeingang wird dauerhaft als sonstige Einnahme eingeordnet und keiner Rechnung "
                             "zugewiesen.");
  p.confirmLabel = QStringLiteral("Markieren");
  p.cancelLabel = QStringLiteral("Abbrechen");
  QCoro::Task<std::optional<bool>> asking = ui::showAppDialog(context.data(), std::move(p));
  // Closing the dialog without an answer counts as no, just like an explicit false. The marking
  // itself is left to the caller.
  co_return (co_await std::move(asking)) == true;
}

}  // namespace tolvane::payments
