#pragma once
// Field components of the form screens: SearchSelectField (several chosen
// items, changed in SearchPickerDialog), PickerField (one item, changed in
// the insurer picker dialog), MultilineLabeledField (an underlined input on
// light or coloured surfaces) and DisplayValueRow (a read-only value that
// offers its prompt while empty and hands over to editing). The choice fields
// never change their own value: the caller rebuilds them from onChanged.
// UI thread only.
#include "ui/feedback/TextController.h"
#include "ui/fields/PickerDialogs.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tolvane::ui {

// "-" for nothing, else the texts joined by ", ".
QString searchSelectFieldText(const QStringList& displayLabels);

// The tappable box of both choice fields: the label resting inside while
// the box is empty and floating above otherwise, the text, a trailing
// icon and the underline (resting 1 in the secondary colour, focused 2 in
// the primary colour).
class ChoiceValueBox : public QWidget {
  Q_OBJECT
 public:
  ChoiceValueBox(QString label, QString text, double restingLabelOpacity, QWidget* parent = nullptr);
  bool labelFloats() const { return !text_.isEmpty(); }
  QString text() const { return text_; }
  QColor labelColor() const;
  std::function<void()> onTap;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override { update(); }
  void focusOutEvent(QFocusEvent*) override { update(); }

 private:
  QString label_;
  QString text_;
  double restingOpacity_;
};

// The read-only form of both: small label, 4 below it the selectable text.
QWidget* readOnlyValueColumn(const QString& label, const QString& text, QWidget* parent);

class ChoiceFieldBase : public QWidget {
  Q_OBJECT
 public:
  ChoiceFieldBase(QString label, QString fieldText, bool readOnly, double restingLabelOpacity, QWidget* parent);
  QString fieldText() const { return fieldText_; }
  bool isReadOnly() const { return box_ == nullptr; }
  ChoiceValueBox* box() const { return box_; }  // null when read-only
  QLabel* valueLabel() const { return value_; }  // the read-only text
  // What a tap runs; nothing when read-only.
  void tap();

 protected:
  std::function<void()> open_;

 private:
  QString fieldText_;
  ChoiceValueBox* box_ = nullptr;
  QLabel* value_ = nullptr;
};

template <class T>
struct SearchSelectFieldParams {
  QString label;
  QList<T> items;
  QList<T> selected;
  std::function<QString(const T&)> displayLabel;
  std::function<QString(const T&)> itemLabel;
  std::function<QStringList(const T&)> searchTerms;  // optional
  std::function<QVariant(const T&)> itemKey;         // optional
  std::optional<QString> searchHint;
  std::function<void(const QList<T>&)> onChanged;
  bool readOnly = false;
};

// The search dialog a SearchSelectField opens on a tap, over `context`.
template <class T>
AppDialog* openSearchSelectDialog(QWidget* context, const SearchSelectFieldParams<T>& p) {
  SearchPickerParams<T> d;
  d.title = p.label;
  d.items = p.items;
  d.selected = p.selected;
  d.label = p.itemLabel;
  d.searchTexts = p.searchTerms;
  d.identity = p.itemKey;
  d.onConfirm = p.onChanged;
  if (p.searchHint) d.explanation = *p.searchHint;
  return openSearchPicker<T>(context, d);
}

template <class T>
class SearchSelectField : public ChoiceFieldBase {
 public:
  explicit SearchSelectField(SearchSelectFieldParams<T> p, QWidget* parent = nullptr)
      : ChoiceFieldBase(p.label, textOf(p), p.readOnly, 0.70, parent) {
    open_ = [this, p] { openSearchSelectDialog<T>(this, p); };
  }

 private:
  static QString textOf(const SearchSelectFieldParams<T>& p) {
    QStringList labels;
    for (const T& item : p.selected) labels.append(p.displayLabel(item));
    return searchSelectFieldText(labels);
  }
};

template <class T>
struct PickerFieldParams {
  QString label;
  QList<T> items;
  std::optional<T> value;
  std::function<QString(const T&)> itemLabel;
  std::function<QStringList(const T&)> searchTerms;
  QString searchHint;
  QString noneLabel;
  std::optional<T> lastUsed;
  QString lastUsedLabel;
  std::function<void(const std::optional<T>&)> onChanged;
  bool readOnly = false;
  std::optional<QString> notice;  // a line above the dialog's entries
};

template <class T>
class PickerField : public ChoiceFieldBase {
 public:
  explicit PickerField(PickerFieldParams<T> p, QWidget* parent = nullptr)
      : ChoiceFieldBase(p.label, p.value ? p.itemLabel(*p.value) : QString(), p.readOnly, 0.85, parent) {
    open_ = [this, p] {
      InsurerPickerParams<T> d;
      d.title = p.label;
      d.items = p.items;
      d.current = p.value;
      d.label = p.itemLabel;
      d.searchTexts = p.searchTerms;
      d.noneLabel = p.noneLabel;
      d.lastUsed = p.lastUsed;
      d.lastUsedCaption = p.lastUsedLabel;
      d.onSelected = p.onChanged;
      d.explanation = p.searchHint;
      d.notice = p.notice;
      accidentInsurerPickerDialog<T>(this, d);
    };
  }
};

struct MultilineLabeledFieldParams {
  QPointer<TextController> controller;
  QString label;
  std::optional<QString> hint;
  bool onDarkSurface = false;
  int minLines = 1;
  int maxLines = 1;
  std::optional<Qt::InputMethodHints> keyboardType;
  std::function<void(const QString&)> onChanged;
};

struct MultilineFieldColors {
  QColor text, label, restingUnderline;
  bool operator==(const MultilineFieldColors&) const = default;
};
MultilineFieldColors multilineFieldColors(bool onDarkSurface);
// The given type, else plain text for one line and multi-line text above.
Qt::InputMethodHints multilineKeyboardType(std::optional<Qt::InputMethodHints> given, int maxLines);

class MultilineLabeledField : public QWidget {
  Q_OBJECT
 public:
  explicit MultilineLabeledField(MultilineLabeledFieldParams params, QWidget* parent = nullptr);
  QWidget* input() const;
  QLineEdit* lineEdit() const { return line_; }
  QPlainTextEdit* plainEdit() const { return plain_; }
  MultilineFieldColors colors() const { return multilineFieldColors(params_.onDarkSurface); }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onEdited();
  void syncFromController();
  MultilineLabeledFieldParams params_;
  QLabel* label_ = nullptr;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* plain_ = nullptr;
  bool syncing_ = false;
};

struct DisplayValueRowParams {
  QString label;
  std::optional<QString> value;
  std::function<void()> onEdit;
  QPointer<QWidget> focus;  // the input that replaces the row
  bool selectAll = false;
  QString prompt = QStringLiteral("Hinzufügen");
};

class DisplayValueRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFocusDelayMs = 80;
  explicit DisplayValueRow(DisplayValueRowParams params, QWidget* parent = nullptr);
  // A value that is blank after trimming counts as none.
  bool showsPrompt() const { return prompt_ != nullptr; }
  QLabel* valueLabel() const { return value_; }
  QWidget* promptRow() const { return prompt_; }
  bool focusPending() const { return focusTimer_.isActive(); }
  void tap();
  // The delayed focus, as its timer runs it.
  void focusDelayElapsed();

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  DisplayValueRowParams params_;
  QLabel* value_ = nullptr;
  QWidget* prompt_ = nullptr;
  QTimer focusTimer_{this};
};

}  // namespace tolvane::ui
