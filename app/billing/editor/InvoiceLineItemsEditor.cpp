/*
 * Draws one sheet's slice of the invoice positions and runs the row in which a new one is typed.
 * The lines shown change only through setInput, which stores the slice and rebuilds the rows;
 * edits leave through the callbacks, with indexes that count over the whole list. One flag,
 * adding_, decides whether the add row is open, and both rebuildRows and refreshAddArea read it,
 * so it is set before they run. Typing fills the suggestion list, and a chosen suggestion goes
 * straight to a callback without passing through the text fields. An event filter on the fields
 * and the list steers keys and presses.
 */
#include "billing/editor/InvoiceLineItemsEditor.h"

#include "billing/editor/EditorButtons.h"
#include "model/Money.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane {

namespace {

// Size handed to each row button. Rows without buttons reserve twice this, 80 pixels, to keep
// their columns in line with the others.
constexpr int kRowButton = 40;

QLabel* cell(const QString& text, Qt::Alignment align, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(align | Qt::AlignVCenter);
  label->setWordWrap(true);
  return label;
}

// The four cells in the weights 3 : 1 : 1 : 1, then room for two buttons.
void addCells(QHBoxLayout* row, QWidget* text, QWidget* quantity, QWidget* price, QWidget* amount) {
  row->addWidget(text, 3);
  row->addWidget(quantity, 1);
  row->addWidget(price, 1);
  row->addWidget(amount, 1);
}

// Empty, zero and overflowing texts all count as 1: "12" gives 12, "0" and "" give 1. The live
// amount and commit both read the quantity here, so what is shown matches what is added.
qint64 quantityOf(const QString& text) {
  bool ok = false;
  const qint64 q = text.trimmed().toLongLong(&ok);
  return ok && q >= 1 ? q : 1;
}

}  // namespace

InvoiceLineItemsEditor::InvoiceLineItemsEditor(InvoiceLineItemsActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("invoice_line_items"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(4);
  rowsBox_ = new QWidget(this);
  rows_ = new QVBoxLayout(rowsBox_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(2);
  outer->addWidget(rowsBox_);

  addRow_ = new QWidget(this);
  addRow_->setObjectName(QStringLiteral("invoice_item_add_row"));
  auto* row = new QHBoxLayout(addRow_);
  row->setContentsMargins(0, 0, 0, 0);
  description_ = new QLineEdit(addRow_);
  description_->setObjectName(QStringLiteral("invoice_item_description"));
  description_->setPlaceholderText(QStringLiteral("Beschreibung"));
  quantity_ = new QLineEdit(QStringLiteral("1"), addRow_);
  quantity_->setObjectName(QStringLiteral("invoice_item_quantity"));
  quantity_->setPlaceholderText(QStringLiteral("1"));
  quantity_->setAlignment(Qt::AlignCenter);
  // Digits only, so a credit is entered through the price, whose validator allows a minus. The
  // empty text passes too, so the field can be cleared while typing.
  quantity_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), quantity_));
  price_ = new QLineEdit(addRow_);
  price_->setObjectName(QStringLiteral("invoice_item_price"));
  price_->setPlaceholderText(QStringLiteral("0,00"));
  price_->setAlignment(Qt::AlignRight);
  // Limits the characters, not their order: "1,2,3" can be typed, and parseEuroToCentsOrZero has
  // to cope with it.
  price_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,\\.\\-]*")), price_));
  live_ = cell(QStringLiteral("0,00"), Qt::AlignRight, addRow_);
  live_->setObjectName(QStringLiteral("invoice_item_live_amount"));
  addCells(row, description_, quantity_, price_, live_);
  QPointer<InvoiceLineItemsEditor> self(this);
  row->addWidget(sheetIconButton(QStringLiteral("invoice_item_commit"), ui::icons::check,
                                 QStringLiteral("Posten übernehmen"), [self] {
                                   if (self) self->commit(false);
                                 },
                                 addRow_, kRowButton));
  row->addWidget(sheetIconButton(QStringLiteral("invoice_item_cancel"), ui::icons::close, QStringLiteral("Abbrechen"),
                                 [self] {
                                   if (self) self->cancelAdding();
                                 },
                                 addRow_, kRowButton));
  outer->addWidget(addRow_);

  addButton_ = new QPushButton(this);
  addButton_->setObjectName(QStringLiteral("invoice_item_add"));
  // The same button opens the add row and, while it is open, takes the position; refreshAddArea
  // switches its text to match.
  connect(addButton_, &QPushButton::clicked, this, [this] {
    if (adding_)
      commit(false);
    else
      startAdding();
  });
  outer->addWidget(addButton_, 0, Qt::AlignLeft);

  options_ = new QStringListModel(this);
  completer_ = new QCompleter(options_, this);
  // The model holds exactly the matching options: no second filter.
  completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  completer_->setMaxVisibleItems(kSuggestionLimit);
  // Attached with setWidget rather than QLineEdit::setCompleter, so a chosen entry is not written
  // into the field. The list therefore opens only when refreshOptions calls complete().
  completer_->setWidget(description_);
  completer_->popup()->setMaximumSize(320, 240);
  // After the completer's own filter, so this one sees a press first.
  completer_->popup()->installEventFilter(this);
  // The row number is the link back to the option: refreshOptions fills the labels and
  // shownOptions_ in the same order, so the label is never parsed.
  connect(completer_, qOverload<const QModelIndex&>(&QCompleter::activated), this, [this](const QModelIndex& index) {
    if (index.row() >= 0 && index.row() < shownOptions_.size()) chooseSuggestion(shownOptions_[index.row()]);
  });
  // textEdited fires for the user's typing only, so the clear() in resetFields does not come back
  // here. The amount listens to textChanged instead, to follow values set by code as well.
  connect(description_, &QLineEdit::textEdited, this, [this] { refreshOptions(); });
  connect(quantity_, &QLineEdit::textChanged, this, [this] { live_->setText(liveAmountText()); });
  connect(price_, &QLineEdit::textChanged, this, [this] { live_->setText(liveAmountText()); });
  for (QLineEdit* field : {description_, quantity_, price_}) field->installEventFilter(this);
  refreshAddArea();
}

void InvoiceLineItemsEditor::setInput(InvoiceLineItemsInput input) {
  input_ = std::move(input);
  // Closing the add row here leaves its texts in place; startAdding clears them before the row is
  // shown again.
  if (!input_.showsAddArea || !input_.editable) adding_ = false;
  rebuildRows();
  refreshAddArea();
}

void InvoiceLineItemsEditor::rebuildRows() {
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Hidden at once but deleted later: the rebuild may have been set off by a button inside
      // this very row, whose click is still being handled.
      w->hide();
      w->deleteLater();
    }
    // takeAt hands the layout item to the caller, and deleting the item does not delete its
    // widget.
    delete item;
  }
  // The hint appears on the first sheet only, and gives way as soon as a position is being typed.
  if (input_.lines.isEmpty() && input_.isFirstPage && !adding_) {
    auto* empty = cell(QStringLiteral("Noch keine Rechnungsposten"), Qt::AlignLeft, rowsBox_);
    empty->setObjectName(QStringLiteral("invoice_items_empty"));
    rows_->addWidget(empty);
    return;
  }
  for (int j = 0; j < input_.lines.size(); ++j) {
    const InvoiceEditorLine& line = input_.lines[j];
    // Index in the whole list, as the callbacks expect: with offset 8 the third line here (j = 2)
    // is 10.
    const int index = input_.offset + j;
    auto* rowWidget = new QWidget(rowsBox_);
    rowWidget->setObjectName(QStringLiteral("invoice_item_row_%1").arg(index));
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    addCells(row, cell(line.description, Qt::AlignLeft, rowWidget),
             cell(QString::number(line.quantity), Qt::AlignHCenter, rowWidget),
             cell(editorMoneyText(line.unitPriceCents), Qt::AlignRight, rowWidget),
             cell(editorMoneyText(lineTotalCents(line)), Qt::AlignRight, rowWidget));
    // Tested before editable, so a dunning fee has no buttons on a draft either, and keeps its
    // lock on an issued invoice.
    if (isDunningFeeLine(line)) {
      auto* lock = cell(QStringLiteral("🔒"), Qt::AlignCenter, rowWidget);
      lock->setObjectName(QStringLiteral("invoice_item_lock_%1").arg(index));
      lock->setToolTip(QStringLiteral("Beim Mahnversand gebucht — nicht änderbar"));
      lock->setFixedSize(2 * kRowButton, kRowButton);
      row->addWidget(lock);
    } else if (input_.editable) {
      QPointer<InvoiceLineItemsEditor> self(this);
      row->addWidget(sheetIconButton(QStringLiteral("invoice_item_edit_%1").arg(index), editoricons::edit,
                                     QStringLiteral("Posten bearbeiten"), [self, index] {
                                       if (self && self->actions_.edit) self->actions_.edit(index);
                                     },
                                     rowWidget, kRowButton));
      row->addWidget(sheetIconButton(QStringLiteral("invoice_item_remove_%1").arg(index), ui::icons::deleteIcon,
                                     QStringLiteral("Posten entfernen"), [self, index] {
                                       if (self && self->actions_.remove) self->actions_.remove(index);
                                     },
                                     rowWidget, kRowButton));
    } else {
      row->addSpacing(2 * kRowButton);
    }
    rows_->addWidget(rowWidget);
  }
}

void InvoiceLineItemsEditor::refreshAddArea() {
  const bool shown = input_.showsAddArea && input_.editable;
  addButton_->setVisible(shown);
  addRow_->setVisible(shown && adding_);
  addButton_->setText(adding_ ? QStringLiteral("✓ Posten übernehmen") : QStringLiteral("+ Posten hinzufügen"));
  live_->setText(liveAmountText());
}

QString InvoiceLineItemsEditor::liveAmountText() const {
  // The amount as it will be stored: a negative price stays negative (a
  // credit), it is not shown as 0,00.
  const qint64 price = parseEuroToCentsOrZero(price_->text().trimmed());
  // A price of 1250 cents and a quantity of 3 are shown as the text for 3750 cents.
  return editorMoneyText(price * quantityOf(quantity_->text()));
}

QList<InvoiceItemSuggestion> InvoiceLineItemsEditor::currentOptions() const {
  return matchingItemSuggestions(input_.suggestions, description_->text());
}

// Keeps the options it displays in shownOptions_, so that a later click is resolved against the
// list as drawn.
void InvoiceLineItemsEditor::refreshOptions() {
  shownOptions_ = currentOptions();
  QStringList labels;
  for (const InvoiceItemSuggestion& s : shownOptions_)
    labels << (s.serviceBlockId ? QStringLiteral("▦ %1   Block").arg(s.label)
                                : QStringLiteral("%1   %2").arg(s.label.trimmed(), editorMoneyText(s.unitPriceCents)));
  options_->setStringList(labels);
  // With blank text the list stays closed even if there are options to offer.
  if (!description_->isVisible() || labels.isEmpty() || description_->text().trimmed().isEmpty()) {
    completer_->popup()->hide();
    return;
  }
  completer_->complete();
}

void InvoiceLineItemsEditor::resetFields(qint64 quantity) {
  description_->clear();
  quantity_->setText(QString::number(quantity));
  price_->clear();
  // clear() does not run refreshOptions, so an open list has to be closed here.
  completer_->popup()->hide();
  live_->setText(liveAmountText());
}

void InvoiceLineItemsEditor::focusDescriptionLater() {
  QPointer<QLineEdit> field = description_;
  // Runs once control is back in the event loop, after the current click or key is finished. The
  // field may have been hidden or deleted by then, hence the second look.
  QTimer::singleShot(0, this, [field] {
    if (field && field->isVisible()) field->setFocus(Qt::OtherFocusReason);
  });
}

void InvoiceLineItemsEditor::startAdding() {
  adding_ = true;
  resetFields(1);
  rebuildRows();
  refreshAddArea();
  focusDescriptionLater();
}

// Drops what was typed. It is also the closing half of commit, and the rebuild brings the hint
// back when the sheet is still empty.
void InvoiceLineItemsEditor::cancelAdding() {
  adding_ = false;
  resetFields(1);
  rebuildRows();
  refreshAddArea();
}

void InvoiceLineItemsEditor::commit(bool keepOpen) {
  const QString text = description_->text().trimmed();
  // Without a description nothing is added and the row stays open, with the quantity and price
  // kept.
  if (text.isEmpty()) {
    description_->setFocus(Qt::OtherFocusReason);
    return;
  }
  const qint64 quantity = quantityOf(quantity_->text());
  const qint64 price = parseEuroToCentsOrZero(price_->text().trimmed());
  QPointer<InvoiceLineItemsEditor> self(this);
  if (actions_.add) actions_.add(text, quantity, price);
  // The callback may have destroyed this editor; no member may be touched before this test.
  if (!self) return;
  if (keepOpen) {
    resetFields(1);
    focusDescriptionLater();
  } else {
    cancelAdding();
  }
}

// Adds the suggestion at once and ignores the quantity and price typed so far. A service block
// goes out by its id alone. Another option takes the quantity found most often among this sheet's
// lines, and that quantity stays in the field for the next position: if it is 6, the line is added
// with 6 and the field shows 6, where commit would go back to 1.
void InvoiceLineItemsEditor::chooseSuggestion(const InvoiceItemSuggestion& suggestion) {
  QPointer<InvoiceLineItemsEditor> self(this);
  qint64 quantity = 1;
  if (suggestion.serviceBlockId) {
    if (actions_.addServiceBlock) actions_.addServiceBlock(*suggestion.serviceBlockId);
  } else {
    quantity = mostFrequentQuantity(input_.lines);
    if (actions_.add) actions_.add(suggestion.label.trimmed(), quantity, suggestion.unitPriceCents);
  }
  if (!self) return;
  resetFields(quantity);
  focusDescriptionLater();
}

bool InvoiceLineItemsEditor::passPressOutsideSuggestions(QMouseEvent* press) {
  QAbstractItemView* popup = completer_->popup();
  // Both the rectangle and the position are in the list's own coordinates. A press inside is left
  // to the list, which makes the choice.
  if (popup->rect().contains(press->position().toPoint())) return false;
  // The list would swallow the press that closes it, and the focus would
  // stay in the text: what is typed next would land there. So the press
  // goes on to the field or button under the pointer.
  const QPointF global = press->globalPosition();
  popup->hide();
  QWidget* target = QApplication::widgetAt(global.toPoint());
  // Over another window, or none, the press only closes the list.
  if (!target || target->window() != window()) return true;
  // Tests the bit, so StrongFocus and WheelFocus, which contain it, count as well.
  if (target->focusPolicy() & Qt::ClickFocus) target->setFocus(Qt::MouseFocusReason);
  // The position is mapped anew because the original is relative to the list: with the list at
  // (100, 200), a press at (-10, 5) is (90, 205) on screen, and (30, 15) in a field at (60, 190).
  QMouseEvent moved(press->type(), target->mapFromGlobal(global), global, press->button(), press->buttons(),
                    press->modifiers());
  QApplication::sendEvent(target, &moved);
  return true;
}

// Returning true consumes the event. The handled keys need that, or Tab would go on to move the
// focus a second time.
bool InvoiceLineItemsEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == completer_->popup()) {
    if (event->type() == QEvent::MouseButtonPress && completer_->popup()->isVisible())
      return passPressOutsideSuggestions(static_cast<QMouseEvent*>(event));
    return QWidget::eventFilter(watched, event);
  }
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->modifiers() & Qt::ShiftModifier) return QWidget::eventFilter(watched, event);
  const bool tab = key->key() == Qt::Key_Tab;
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  if (!tab && !enter) return QWidget::eventFilter(watched, event);
  if (watched == description_) {
    if (enter) {
      // Asked anew from the current text, not from the list on display. Tab skips this step, so a
      // text that matches a suggestion can still be entered as typed.
      const QList<InvoiceItemSuggestion> options = currentOptions();
      if (!options.isEmpty() && !description_->text().trimmed().isEmpty()) {
        chooseSuggestion(options.first());
        return true;
      }
    }
    quantity_->setFocus(Qt::TabFocusReason);
    return true;
  }
  if (watched == quantity_) {
    price_->setFocus(Qt::TabFocusReason);
    return true;
  }
  if (watched == price_) {
    // Afterwards the focus goes back to the description, whether the position was taken or its
    // text was missing.
    commit(true);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tolvane
