#pragma once
// A field that holds several choices: an icon, the text the caller gives
// (usually the chosen values joined), and a drop-down mark. A tap opens the
// options as a ticked list under the field (as wide as the field, 4 below,
// corners 16, a raised shadow); every tick or untick runs the toggle action
// at once, and the list stays open until a tap beside it. The list lives
// over the window, so a caller that rebuilds the field on each toggle keeps
// it open. The field shows a new text only when the caller builds it anew
// or calls setText. UI thread only.

#include "ui/components/AnchoredPanel.h"
#include "ui/theme/Icons.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace tolvane::ui {

class AnchoredPanelLayer;

struct MultiChoiceFieldParams {
  IconGlyph icon;
  QString text;
  QVariantList options;
  QVariantList selected;
  std::function<QString(const QVariant&)> optionLabel;
  std::function<void(const QVariant&, bool)> onToggled;  // the option and its new state
  std::optional<QColor> background;  // none: the primary container
  std::optional<QColor> foreground;  // none: the on-primary-container colour
};

class MultiChoiceField : public QWidget {
  Q_OBJECT
 public:
  explicit MultiChoiceField(MultiChoiceFieldParams params, QWidget* parent = nullptr);
  ~MultiChoiceField() override;

  const MultiChoiceFieldParams& params() const { return params_; }
  QString text() const { return params_.text; }
  void setText(const QString& text);
  // The open list, or null.
  AnchoredPanelLayer* openList();
  AnchoredPanelLayer* list() const { return list_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  MultiChoiceFieldParams params_;
  QPointer<AnchoredPanelLayer> list_;
};

// The typed form: values of T through their labels; `same` tells two values
// apart (ids for entities).
template <class T>
MultiChoiceField* makeMultiChoiceField(IconGlyph icon, QString text, const QList<T>& options, const QList<T>& selected,
                                       std::function<QString(const T&)> optionLabel,
                                       std::function<bool(const T&, const T&)> same,
                                       std::function<void(const T&, bool)> onToggled, QWidget* parent = nullptr) {
  MultiChoiceFieldParams p;
  p.icon = icon;
  p.text = std::move(text);
  for (int i = 0; i < options.size(); ++i) {
    p.options << QVariant(i);
    for (const T& s : selected) {
      if (same(options[i], s)) {
        p.selected << QVariant(i);
        break;
      }
    }
  }
  p.optionLabel = [options, optionLabel](const QVariant& v) {
    const int i = v.toInt();
    return i >= 0 && i < options.size() ? optionLabel(options[i]) : QString();
  };
  p.onToggled = [options, onToggled](const QVariant& v, bool on) {
    const int i = v.toInt();
    if (onToggled && i >= 0 && i < options.size()) onToggled(options[i], on);
  };
  return new MultiChoiceField(std::move(p), parent);
}

}  // namespace tolvane::ui
