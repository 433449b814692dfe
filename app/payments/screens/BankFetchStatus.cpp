/*
 * Draws the fetch status line, the status filter bar and the payment details grid from plain
 * values handed in by the caller. Free functions work out the texts, the edited status set and the
 * cell positions; the widgets lay the results out. The status line and the filter bar keep their
 * last input, skip an equal one and otherwise empty their layout and fill it again. The filter bar
 * does not change its own selection on a click: a chip reports the new set through the callback,
 * and the chips follow once the owner passes that set to setState.
 */
#include "payments/screens/BankFetchStatus.h"

#include "appointments/TimeFormats.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/Choices.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"
#include "ui/Launch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>

namespace tolvane::payments {

namespace {

QString shownTime(const DateTime& t) { return formatDateTime(t.toLocal()); }

// Widgets go through deleteLater because a rebuild can start inside a chip's own handler, when the
// owner answers the callback with setState; an immediate delete would destroy the chip under its
// running code. Deleting the layout item alone would leave the widget behind as a child.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
}

}  // namespace

QString bankFetchStatusText(const BankFetchStatus& s) {
  // Time and failure are independent: an account fetched earlier whose last attempt failed keeps
  // its "Stand: " time and gains the suffix, and one that never succeeded reads "Noch kein Abruf ·
  // Abruf fehlgeschlagen".
  QString text = s.lastFetchedAt ? QStringLiteral("Stand: ") + shownTime(*s.lastFetchedAt)
                                 : QStringLiteral("Noch kein Abruf");
  if (s.failed()) text += QStringLiteral(" · Abruf fehlgeschlagen");
  return text;
}

QString bankFetchStatusTooltip(const BankFetchStatus& s) {
  // The failure is tested first, so it wins over both an older successful fetch and a missing one.
  if (s.failed()) return QStringLiteral("Der letzte Konto-Abruf ist fehlgeschlagen — antippen für die Fehlermeldung.");
  if (!s.lastFetchedAt) return QStringLiteral("Es wurden noch keine Umsätze vom Bankkonto abgerufen.");
  return QStringLiteral("Zuletzt vom Konto abgerufen am ") + shownTime(*s.lastFetchedAt) + QStringLiteral(" Uhr.");
}

QString bankFetchFailureText(const BankFetchStatus& s) {
  QString text;
  if (s.lastAttemptAt)
    text += QStringLiteral("Letzter Versuch am ") + shownTime(*s.lastAttemptAt) + QStringLiteral(" Uhr.\n\n");
  text += QStringLiteral("Antwort der Bank-Schnittstelle:\n") + s.lastError.value_or(QString()).trimmed();
  text += QStringLiteral(
      "\n\nSolange der Abruf scheitert, kommen keine neuen Kontoeingänge an und automatische Mahnungen bleiben "
      "ausgesetzt. Admins sehen das vollständige Protokoll in den Abrechnungs-Einstellungen.");
  return text;
}

BankFetchStatusLine::BankFetchStatusLine(BankFetchStatus status, QWidget* parent)
    : QWidget(parent), status_(std::move(status)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  rebuild();
}

void BankFetchStatusLine::setStatus(BankFetchStatus status) {
  if (status == status_) return;
  status_ = std::move(status);
  rebuild();
}

void BankFetchStatusLine::rebuild() {
  clearLayout(layout());
  const bool failed = status_.failed();
  // The object name changes with the status, so a lookup by name has to expect either of the two.
  setObjectName(failed ? QStringLiteral("bank_fetch_error_button") : QStringLiteral("bank_fetch_status"));
  setCursor(failed ? Qt::PointingHandCursor : Qt::ArrowCursor);
  auto* icon = new ui::AppIcon(failed ? ui::icons::warningRounded : ui::icons::infoOutline, 16,
                               failed ? std::optional<QColor>(ui::errorColor(this)) : std::nullopt, this);
  if (failed) icon->setObjectName(QStringLiteral("bank_fetch_error_icon"));
  auto* text = new ui::SmallText(bankFetchStatusText(status_), {}, this);
  text->setObjectName(QStringLiteral("bank_fetch_status_text"));
  layout()->addWidget(icon);
  layout()->addWidget(text);
  setToolTip(bankFetchStatusTooltip(status_));
}

void BankFetchStatusLine::showFailure() {
  if (!status_.failed()) return;
  ui::AppDialogParams p;
  p.title = QStringLiteral("Konto-Abruf fehlgeschlagen");
  p.message = bankFetchFailureText(status_);
  p.confirmLabel = QStringLiteral("Verstanden");
  p.cancelLabel = QStringLiteral("Abbrechen");
  ui::AppDialog::open(this, std::move(p));
}

void BankFetchStatusLine::mouseReleaseEvent(QMouseEvent* event) {
  // A press released outside the line opens nothing, and without a failure showFailure returns at
  // once. The base handler ignores the event, which lets it travel on to the parent widget.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) showFailure();
  QWidget::mouseReleaseEvent(event);
}

// ---- the status filter ----

QList<BankStatusChip> bankStatusChips() {
  return {{QStringLiteral("Keine Rechnung"), QStringLiteral("unmatched")},
          {QStringLiteral("Teilzahlung"), QStringLiteral("amount_mismatch")},
          {QStringLiteral("Zugeordnet"), QStringLiteral("matched")},
          {QStringLiteral("Sonstige Einnahme"), QStringLiteral("other_output")},
          {QStringLiteral("Rückbuchungen"), QStringLiteral("reversal")}};
}

QSet<QString> toggledBankStatuses(const QSet<QString>& selected, const QString& status, bool isSelected) {
  QSet<QString> next = selected;
  if (isSelected)
    next.insert(status);
  else
    next.remove(status);
  return next;
}

BankTransactionStatusFilterBar::BankTransactionStatusFilterBar(bool visible, QSet<QString> selected,
                                                               std::function<void(QSet<QString>)> onChange,
                                                               std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      visible_(visible),
      selected_(std::move(selected)),
      onChange_(std::move(onChange)),
      onClose_(std::move(onClose)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

void BankTransactionStatusFilterBar::setState(bool visible, QSet<QString> selected) {
  if (visible == visible_ && selected == selected_) return;
  visible_ = visible;
  selected_ = std::move(selected);
  rebuild();
}

void BankTransactionStatusFilterBar::rebuild() {
  clearLayout(layout());
  // The old panel is already queued for deletion, so the pointer is cleared before the hidden case
  // returns; panel() yields null while the bar is hidden.
  panel_ = nullptr;
  setVisible(visible_);
  if (!visible_) return;
  QList<ui::FilterChipEntry> entries;
  QPointer<BankTransactionStatusFilterBar> self(this);
  for (const BankStatusChip& chip : bankStatusChips()) {
    ui::FilterChipEntry e;
    e.label = chip.label;
    e.selected = selected_.contains(chip.status);
    // The handler outlives this loop, while chip refers into a temporary list that ends with it,
    // hence the copy.
    const QString status = chip.status;
    e.onSelected = [self, status](bool on) {
      if (!self || !self->onChange_) return;
      // The set is built from the selection at the time of the click: with {matched} selected,
      // switching on unmatched reports {matched, unmatched}, while selected_ stays {matched} until
      // setState.
      self->onChange_(toggledBankStatuses(self->selected_, status, on));
    };
    entries << e;
  }
  ui::ChoiceChipsParams p;
  p.label = QStringLiteral("Filtern:");
  p.filters = entries;
  p.visible = true;
  p.onClose = [self] { if (self && self->onClose_) self->onClose_(); };
  auto* panel = new ui::ChoiceChipsField(std::move(p), this);
  panel->setObjectName(QStringLiteral("bank_status_filter"));
  panel_ = panel;
  layout()->addWidget(panel);
}

// ---- the payment details grid ----

QList<PaymentDetailCell> paymentDetailCells(const QList<QPair<QString, QString>>& pairs) {
  QList<PaymentDetailCell> cells;
  for (int i = 0; i < pairs.size(); ++i) {
    // A pair takes two neighbouring cells. The fourth pair, i = 3, lands in row 1 with its label
    // in column 2 and its value in column 3.
    const int row = i / 2;
    const int column = (i % 2) * 2;
    cells << PaymentDetailCell{row, column, pairs[i].first, true} << PaymentDetailCell{row, column + 1, pairs[i].second, false};
  }
  return cells;
}

PaymentDetailsGrid::PaymentDetailsGrid(const QList<QPair<QString, QString>>& pairs, QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(4);
  for (const PaymentDetailCell& c : paymentDetailCells(pairs)) {
    ui::TextOptions o = ui::textOptions(std::nullopt, std::nullopt, 2, ui::TextOverflow::ellipsis);
    ui::ThemedText* t = c.isLabel ? static_cast<ui::ThemedText*>(new ui::SmallText(c.text, o, this))
                                  : static_cast<ui::ThemedText*>(new ui::AppText(c.text, o, this));
    grid->addWidget(t, c.row, c.column, Qt::AlignTop);
  }
  // All four columns get the same stretch even when a single pair fills only two of them.
  for (int column = 0; column < 4; ++column) grid->setColumnStretch(column, 1);
}

}  // namespace tolvane::payments
