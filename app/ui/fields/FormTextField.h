#pragma once
// The labelled text field of the master-data forms: label with the required
// star, underline states, validation on request of its FieldForm, the live
// empty mark, line-break handling of single-line fields, a suggestion list
// under the field driven by the keyboard, and a read-only display mode with
// the contact actions (call, copy, write, map). Every decision is in
// TextFieldRules; this widget wires them. UI thread only.
#include "ui/feedback/TextController.h"
#include "ui/fields/TextFieldRules.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
#include <QMenu>
class QPlainTextEdit;
class QVariantAnimation;

namespace tolvane::ui {

class FieldLabel;

struct FormTextFieldParams {
  QString label;
  QPointer<TextController> controller;  // none: the field owns one with initialText
  QString initialText;
  bool autofocus = false;
  std::function<void(const QString&)> onChanged;  // typing, and a chosen suggestion
  FieldValidator validator;
  bool displayMode = false;
  QStringList suggestions;
  std::function<void(const QString&)> onSuggestionSelected;
  std::optional<QColor> accentColor;
  std::optional<QColor> menuColor;  // suggestion list and contact menus; default secondary
  // A phone number, an e-mail address or a postal address: its keyboard,
  // its check and its read-only gestures.
  ContactKind contactKind = ContactKind::none;
  // A whole number: the one-line field takes the digits 0-9 only, typed or
  // pasted, and asks for the number keyboard.
  bool digitsOnly = false;
  QStringList autofillHints;
  std::optional<QString> infoText;
  bool multiLine = false;
  std::optional<QColor> cursorColor;
  std::optional<QColor> textColor;  // default on-primary-container
  std::function<void(const QString&)> onSubmitted;
  // The field checks itself (its contact kind's rule, its validator) when
  // the user leaves it with a text or presses Enter, and again on each edit
  // while its message shows; Enter hands on no text it refuses. Without it
  // only its FieldForm asks.
  bool checkWhenLeft = false;
  bool markEmptyLive = false;
  bool required = false;
  bool strongDisplayLabel = false;
  std::function<void()> onTap;  // display mode: start editing
  std::function<void()> onWriteEmail;
  std::optional<QString> hint;
  int minLines = 1;
  int maxLines = 1;
  bool obscure = false;
};

// A field that its FieldForm validates: shows its message, answers it.
class ValidatedField {
 public:
  virtual ~ValidatedField() = default;
  virtual std::optional<QString> validateField() = 0;
};

// There is no toolkit form: this one collects the validated fields of a
// subtree when asked, validates every one (not stopping at the first) and
// answers whether all passed.
class FieldForm {
 public:
  explicit FieldForm(QWidget* root) : root_(root) {}
  QList<ValidatedField*> fields() const;
  bool validate();

 private:
  QPointer<QWidget> root_;
};

// Where the suggestion list stands in its window: left at the field's, 8
// below it, the field's width but at least 120 (300 while the field has no
// size), at most 200 high.
QRect suggestionListGeometry(const QRect& fieldInWindow, int contentHeight);
// The same list above the field (its bottom 8 above the field's top) when
// below it would lie over another input of the window (`inputs`, in window
// coordinates), and above it lies over none and stays inside `window`: a
// click meant for the field below then reaches that field instead of
// choosing an entry. Else below.
QRect suggestionListGeometry(const QRect& fieldInWindow, int contentHeight, const QRect& window,
                             const QList<QRect>& inputs);

// The list under the field: a child of the window, not a popup window.
// Presses outside it and outside its field are watched with an application
// event filter; they close it and still reach what lies below.
class SuggestionList : public QWidget {
  Q_OBJECT
 public:
  SuggestionList(QWidget* field, QColor color, QWidget* window);
  ~SuggestionList() override;
  static constexpr int kRowHeight = 40;
  void setEntries(const QStringList& entries, int highlighted);
  const QStringList& entries() const { return entries_; }
  int highlighted() const { return highlighted_; }
  QColor color() const { return color_; }
  void reposition();
  void open();
  void close();
  bool isOpen() const { return open_; }
  QRect rowRect(int index) const;

  std::function<void(int)> onChoose;
  std::function<void()> onOutsidePress;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int contentHeight() const;
  void ensureVisible(int index);
  QPointer<QWidget> field_;
  QColor color_;
  QStringList entries_;
  int highlighted_ = 0;
  int scroll_ = 0;
  bool open_ = false;
  bool above_ = false;  // stands above its field (see suggestionListGeometry)
  double progress_ = 0;
  QVariantAnimation* animation_;
};

class FormTextField : public QWidget, public ValidatedField {
  Q_OBJECT
 public:
  explicit FormTextField(FormTextFieldParams params, QWidget* parent = nullptr);
  ~FormTextField() override;

  const FormTextFieldParams& params() const { return params_; }
  TextController* controller() const { return controller_; }
  QString text() const;
  void setDisplayMode(bool on);
  void setSuggestions(const QStringList& suggestions);

  std::optional<QString> validateField() override;
  std::optional<QString> message() const { return message_; }
  bool markedEmpty() const { return markedEmpty_; }

  // Edit mode.
  QWidget* input() const;  // QLineEdit, or QPlainTextEdit for several lines
  QLineEdit* lineEdit() const { return line_; }
  FieldLabel* label() const { return label_; }
  QWidget* infoIcon() const { return info_; }
  QLabel* messageLabel() const { return error_; }
  SuggestionList* suggestionList() const { return list_; }
  const SuggestionState& suggestions() const { return state_; }
  QColor labelColor() const;
  struct Underline {
    QColor color;
    int width = 0;
  };
  Underline currentUnderline() const;  // none inside BorderlessFieldsScope: width 0

  // Display mode.
  QLabel* valueLabel() const { return value_; }
  QWidget* addRow() const { return addRow_; }
  DisplayGestures gestures() const;
  // The tap logic with explicit times (the mouse handlers pass a steady
  // clock); tests drive it directly.
  void displayTapped(qint64 nowMs);
  void displayIntervalElapsed(qint64 nowMs);
  void setLastPress(std::optional<QPoint> inWindow) { lastPress_ = inWindow; }
  QMenu* lastMenu() const { return lastMenu_; }

  // The delayed close after focus loss, as its timer runs it.
  void focusLossDelayElapsed();
  void choose(const QString& entry);
  void submit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  void rebuild();
  void buildEdit();
  void buildDisplay();
  void onUserEdit();
  void onControllerChanged();
  void afterFrame();
  void refreshSuggestions();
  void showList();
  void closeList();
  void applyLook();
  void runDisplayTap(DisplayTap tap);
  void startEditing();
  bool inputHasFocus() const;
  QString inputText() const;
  void setInputText(const QString& text);
  void watchAncestors();
  void addInfoIcon(QHBoxLayout* row);

  FormTextFieldParams params_;
  QPointer<TextController> controller_;
  QWidget* content_ = nullptr;
  FieldLabel* label_ = nullptr;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* plain_ = nullptr;
  QWidget* info_ = nullptr;
  QLabel* error_ = nullptr;
  QLabel* value_ = nullptr;
  QWidget* addRow_ = nullptr;
  QPointer<SuggestionList> list_;
  SuggestionState state_;
  std::optional<QString> message_;
  bool markedEmpty_ = false;
  bool syncing_ = false;
  bool afterFrameQueued_ = false;
  QTimer focusLoss_{this};
  std::optional<QPoint> lastPress_;
  std::optional<TapSequence> taps_;
  QTimer tapWait_{this};
  QPointer<QMenu> lastMenu_;
  QList<QPointer<QWidget>> watched_;
};

}  // namespace tolvane::ui
