#pragma once
// The bar the page layout shows at the bottom of a page in place of its
// action bar while the on-screen keyboard is open: previous and next text
// input, the name of the focused field, "Fertig" (drops the focus, which
// closes the keyboard; nothing is saved) and, when the page has no bar of
// its own, the page's main action. Whether the keyboard counts as open is
// the page layout's decision. UI thread only.
#include "ui/theme/Icons.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVariantAnimation;

namespace tolvane::ui {

class ThemedText;

// The label of the focused text input: its FormTextField's label, else the
// input's placeholder; blank counts as none.
std::optional<QString> focusedFieldLabel();
// Moves the focus along the focus chain to the next (or previous) text
// input, at most 200 steps; when there is none the focus stays where it was.
void focusAdjacentTextField(bool forward);
// The widget is, or lies inside, a QLineEdit, QTextEdit, QPlainTextEdit or
// QAbstractSpinBox.
bool isTextInput(const QWidget* widget);

struct KeyboardToolbarParams {
  std::optional<QColor> background;  // default primary
  std::optional<QString> actionLabel;
  std::optional<IconGlyph> actionIcon;
  std::function<void()> action;
};

class KeyboardToolbar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 56;
  explicit KeyboardToolbar(KeyboardToolbarParams params = {}, QWidget* parent = nullptr);
  ThemedText* label() const { return label_; }
  QWidget* actionButton() const { return action_; }  // null unless label, icon and action are all given
  void setBackground(const QColor& color);
  QColor background() const { return color_; }
  // The focus moved: the label names the new field.
  void refresh();
  void done();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  KeyboardToolbarParams params_;
  ThemedText* label_ = nullptr;
  QWidget* action_ = nullptr;
  QColor color_;
  QVariantAnimation* fade_ = nullptr;
};

}  // namespace tolvane::ui
