#pragma once
// The rounded, filled single input of dialogs, search rows and chat boxes:
// hint inside the box, optional leading icon, and one trailing element
// (password toggle, clear button or empty-state action) chosen on every
// change by `labeledTrailing`. Reads and writes only through the caller's
// controller and callbacks. UI thread only.
#include "ui/feedback/TextController.h"
#include "ui/theme/Icons.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace tolvane::ui {

class IconActionButton;

enum class LabeledTrailing { none, showPassword, hidePassword, emptyStateAction, clear };
// Password mode: the toggle (an open eye while hidden); else with the clear
// button: the empty-state action while empty in that mode, the clear
// button while there is text, nothing while empty.
LabeledTrailing labeledTrailing(bool password, bool textHidden, bool clearButton, bool emptyStateActionMode,
                                bool textEmpty);

struct LabeledTextFieldParams {
  QString hint;
  int minLines = 1;
  int maxLines = 1;  // a chat input uses 8 and 20
  bool autofocus = false;
  QPointer<TextController> controller;  // required, owned by the caller
  std::optional<QColor> fillColor;      // default primary container
  std::optional<QColor> borderColor;    // set: 1.5 wide
  double cornerRadius = 32;
  bool clearButton = false;
  bool emptyStateActionMode = false;
  bool password = false;
  std::function<void()> emptyStateAction;
  std::function<QWidget*(QWidget*)> emptyStateActionWrapper;
  std::optional<IconGlyph> leadingIcon;
  std::function<void(const QString&)> onChanged;
  std::function<void(const QString&)> onSubmitted;
};

class LabeledTextField : public QWidget {
  Q_OBJECT
 public:
  explicit LabeledTextField(LabeledTextFieldParams params, QWidget* parent = nullptr);
  QWidget* input() const;
  QLineEdit* lineEdit() const { return line_; }
  bool textHidden() const { return hidden_; }
  LabeledTrailing trailing() const { return trailingKind_; }
  QWidget* trailingWidget() const { return trailing_; }
  // What the trailing button does, as a click runs it.
  void pressTrailing();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void syncFromController();
  void onUserEdit();
  void rebuildTrailing();
  LabeledTextFieldParams params_;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* plain_ = nullptr;
  QWidget* trailingSlot_ = nullptr;
  QWidget* trailing_ = nullptr;
  LabeledTrailing trailingKind_ = LabeledTrailing::none;
  bool hidden_ = true;
  bool syncing_ = false;
};

}  // namespace tolvane::ui
