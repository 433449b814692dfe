#pragma once
// The positions of one sheet of the invoice editor, edited in place: a row
// per position (text, quantity, unit price, amount, and edit and remove
// buttons; a booked dunning fee shows a lock instead), and on the sheet a
// new position would land on, the add row with its suggestions. It
// decides nothing itself: every change goes to the callbacks (the view
// model's `setLine`, `insertServiceBlock`, the line dialog, `removeLine`).
//
// Keys in the add row: Tab moves from text to quantity to price, and from
// the price it takes the position and stays open for the next; Enter does
// the same, except that in the text field it first takes the first
// suggestion when there is one. With Shift held the keys keep their usual
// meaning. A click beside the open suggestion list closes it and still
// reaches the field or button it was meant for.

#include "billing/editor/InvoiceEditorValues.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCompleter;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QStringListModel;
class QVBoxLayout;

namespace tolvane {

struct InvoiceLineItemsInput {
  QList<InvoiceEditorLine> lines;  // this sheet's slice
  int offset = 0;                  // index of the first line in the whole list
  QList<InvoiceItemSuggestion> suggestions;
  bool showsAddArea = false;
  bool isFirstPage = false;
  bool editable = true;  // false for an issued invoice: no buttons, no add row
};

struct InvoiceLineItemsActions {
  std::function<void(const QString& description, qint64 quantity, qint64 unitPriceCents)> add;
  std::function<void(qint64 serviceBlockId)> addServiceBlock;
  std::function<void(int index)> edit;
  std::function<void(int index)> remove;
};

class InvoiceLineItemsEditor : public QWidget {
  Q_OBJECT

 public:
  explicit InvoiceLineItemsEditor(InvoiceLineItemsActions actions, QWidget* parent = nullptr);
  // Draws the rows anew; the add row keeps what is being typed.
  void setInput(InvoiceLineItemsInput input);

  bool isAdding() const { return adding_; }
  QLineEdit* descriptionField() const { return description_; }
  QLineEdit* quantityField() const { return quantity_; }
  QLineEdit* priceField() const { return price_; }
  QCompleter* completer() const { return completer_; }
  // The live amount of the add row, as shown.
  QString liveAmountText() const;
  // The options the text field offers now (at most 8).
  QList<InvoiceItemSuggestion> currentOptions() const;

  void startAdding();
  void cancelAdding();
  // Takes the typed position; keepOpen leaves the add row open for the next.
  void commit(bool keepOpen);
  void chooseSuggestion(const InvoiceItemSuggestion& suggestion);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildRows();
  void refreshAddArea();
  void refreshOptions();
  void resetFields(qint64 quantity);
  void focusDescriptionLater();
  // A press outside the open suggestion list closes it and reaches what
  // lies under the pointer; true when it was handled so.
  bool passPressOutsideSuggestions(QMouseEvent* press);

  InvoiceLineItemsActions actions_;
  InvoiceLineItemsInput input_;
  bool adding_ = false;
  QVBoxLayout* rows_ = nullptr;
  QWidget* rowsBox_ = nullptr;
  QWidget* addRow_ = nullptr;
  QLineEdit* description_ = nullptr;
  QLineEdit* quantity_ = nullptr;
  QLineEdit* price_ = nullptr;
  QLabel* live_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QCompleter* completer_ = nullptr;
  QStringListModel* options_ = nullptr;
  QList<InvoiceItemSuggestion> shownOptions_;
};

}  // namespace tolvane
