#pragma once
// The one search input of the application: a rounded LabeledTextField with
// the search icon; Ctrl/Cmd+F jumps into it; Enter is guarded against
// double use; with a completer it offers the last word completed to a
// first name in a bubble under the field (Tab or Enter take it, Escape
// hides it); and it tells the guide character when the user searches again
// and again. The decisions are CompletionFieldState's and
// RepeatedSearchCheck's; this widget wires them. UI thread only.
#include "ui/feedback/TextController.h"
#include "ui/fields/NameCompletion.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QVariantAnimation;

namespace tolvane::ui {

class LabeledTextField;
class ShortcutScope;

struct AppSearchFieldParams {
  QPointer<TextController> controller;  // required, owned by the caller
  QString hint = QStringLiteral("Suchen");
  std::optional<QString> explanation;  // wraps the field in an ExplainedArea titled with the hint
  bool autofocus = false;
  bool emptyStateActionMode = false;
  std::function<void()> emptyStateAction;
  std::function<QWidget*(QWidget*)> emptyStateActionWrapper;
  std::function<void(const QString&)> onSubmitted;
  SearchCompleter completer;         // only the patient searches pass one
  std::optional<QString> key;        // object name, e.g. "calendar_control_bar_search"
  std::function<qint64()> nowMs;     // default: the wall clock
};

// Where the bubble stands in its window: 8 below the field, the field's
// width (300 while the field has none).
QRect completionBubbleGeometry(const QRect& fieldInWindow, int height);

// The bubble: a child of the window that follows the field; never takes
// the focus, so a click on it leaves the field focused.
class CompletionBubble : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 48;
  static constexpr int kFadeMs = 200;
  CompletionBubble(QWidget* field, QWidget* window);
  void setText(const QString& completion);
  QString text() const { return text_; }
  QWidget* row() const { return row_; }
  void reposition();
  // Fades out, taking no more taps, and deletes itself at the end.
  void close();
  bool closing() const { return closing_; }
  // The fade in after opening and out after close(); the bubble's opacity.
  QVariantAnimation* fade() const { return fade_; }
  double opacity() const { return opacity_; }
  std::function<void()> onTap;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fadeTo(double opacity);
  void setOpacity(double opacity);
  QPointer<QWidget> field_;
  QWidget* row_;
  QString text_;
  QVariantAnimation* fade_ = nullptr;
  double opacity_ = 0;
  bool closing_ = false;
};

class AppSearchField : public QWidget {
  Q_OBJECT
 public:
  explicit AppSearchField(AppSearchFieldParams params, QWidget* parent = nullptr);
  ~AppSearchField() override;

  QLineEdit* lineEdit() const;
  LabeledTextField* textField() const { return field_; }
  const CompletionFieldState& completion() const { return state_; }
  // The bubble while a completion is offered, else null.
  CompletionBubble* bubble() const { return bubble_; }
  const RepeatedSearchCheck& searchCheck() const { return searchCheck_; }
  bool searchHintPending() const { return searchHintTimer_.isActive(); }

  // What the key handler, the bubble and the timers run.
  void acceptCompletion();
  void dismissCompletion();
  void submit();
  void focusLossDelayElapsed();
  void searchHintDelayElapsed();
  void focusAndSelectAll();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onTextChanged();
  void onFocusChanged(bool focused);
  void showBubble(const std::optional<QString>& completion);
  QString currentText() const;
  bool fieldFocused() const;

  AppSearchFieldParams params_;
  std::function<qint64()> clock_;
  LabeledTextField* field_ = nullptr;
  CompletionFieldState state_;
  RepeatedSearchCheck searchCheck_;
  QPointer<CompletionBubble> bubble_;
  QTimer focusLoss_{this};
  QTimer searchHintTimer_{this};
};

}  // namespace tolvane::ui
