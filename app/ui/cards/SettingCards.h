#pragma once
// Rows and pieces of the settings and detail pages: SettingsChoiceField (the
// current choice, opening an anchored option list), IconTextField (a text
// that turns into an input and saves on Enter or on leaving) and
// CheckListMenu (checkbox rows of a multi-selection). UI thread only.

#include "ui/theme/Icons.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace tolvane::ui {

class AnchoredPanelLayer;
class CheckboxRow;
class IconTextField;
class LabeledTextField;
class TextController;

struct SettingsChoiceFieldParams {
  QString key;
  IconGlyph icon;
  std::optional<QString> valueLabel;  // the current value's label; none: no value
  QString label;
  QStringList optionLabels;
  std::function<void(int)> onChanged;  // the chosen option's index
};

class SettingsChoiceField : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kListMaxHeight = 360;
  static constexpr int kListOpenMs = 200;
  explicit SettingsChoiceField(SettingsChoiceFieldParams params, QWidget* parent = nullptr);
  void openList();
  AnchoredPanelLayer* openLayer() const { return layer_; }
  // The list's panel growing to its height; null once it has.
  QVariantAnimation* listAnimation() const;
  // With a value: the row that shows it (not editable), else null.
  IconTextField* valueRow() const { return valueRow_; }
  // What the row shows: the value's label, else the label.
  QString shownText() const;
  // A tap on option `index` of the open list.
  void choose(int index);

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  SettingsChoiceFieldParams params_;
  QPointer<AnchoredPanelLayer> layer_;
  QPointer<QVariantAnimation> listAnimation_;
  IconTextField* valueRow_ = nullptr;
};

// Values of any type T through their labels.
template <class T>
SettingsChoiceField* makeSettingsChoiceField(QString key, IconGlyph icon, std::optional<T> value, QString label,
                                             QList<T> options, std::function<QString(const T&)> optionLabel,
                                             std::function<void(const T&)> onChanged, QWidget* parent = nullptr) {
  SettingsChoiceFieldParams p;
  p.key = std::move(key);
  p.icon = icon;
  if (value) p.valueLabel = optionLabel(*value);
  p.label = std::move(label);
  for (const T& o : options) p.optionLabels << optionLabel(o);
  p.onChanged = [options, onChanged](int i) {
    if (onChanged && i >= 0 && i < options.size()) onChanged(options[i]);
  };
  return new SettingsChoiceField(std::move(p), parent);
}

struct IconTextFieldParams {
  IconGlyph icon;
  int iconIndent = 0;
  IconGlyph saveIcon{0xE5CA};  // check mark
  IconGlyph editIcon{0xE3C9};  // pencil
  QString hint;
  std::optional<QString> placeholder;
  std::function<void()> onEditStart;
  std::function<void(const QString&)> onSubmitted;
  bool autofocus = false;
  bool busy = false;
  bool editingAfterSave = false;
  bool saveOnLeaving = false;
  QPointer<TextController> controller;  // required
  std::optional<QColor> accentColor;
  bool editable = true;  // false: a tap only calls onEditStart
};

class IconTextField : public QWidget {
  Q_OBJECT
 public:
  explicit IconTextField(IconTextFieldParams params, QWidget* parent = nullptr);
  // A field with save on leaving that goes while its changed text is being
  // edited commits that text once (a dialog closing under it).
  ~IconTextField() override;
  bool editing() const { return editing_; }
  void setBusy(bool busy);
  void startEditing();
  // Enter or the save button: ignored while busy.
  void save();
  // The edit goes on in `next`, this field drawn anew by its parent: `next`
  // edits too, with the focus and the cursor when this one had them, and
  // compares with the text the focus came with; this one takes nothing any
  // more, neither on losing the focus nor when it goes. Nothing while this
  // one is not editing.
  void handOverTo(IconTextField& next);
  LabeledTextField* input() const { return input_; }
  bool hovered() const { return hovered_; }
  static constexpr int kHoverFadeMs = 300;
  // View mode: the edit button fading in while hovered and out after;
  // null in edit mode.
  QWidget* editButton() const { return editButton_; }
  QVariantAnimation* hoverFade() const { return hoverFade_; }

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void fadeEditButton();
  void showHoverShare(double share);
  bool commitDue() const;
  IconTextFieldParams params_;
  bool editing_;
  bool hovered_ = false;
  bool focusGained_ = false;  // since the last commit on focus loss
  bool handedOver_ = false;   // the edit went on in a field drawn anew
  QString remembered_;        // the text when the focus came
  LabeledTextField* input_ = nullptr;
  QWidget* trailing_ = nullptr;
  QWidget* editButton_ = nullptr;
  QVariantAnimation* hoverFade_ = nullptr;
  QLabel* text_ = nullptr;
};

// Items of any type as QVariant; the selection may hold items that are not
// among the items (kept as they are).
class CheckListMenu : public QWidget {
  Q_OBJECT
 public:
  CheckListMenu(QVariantList items, QVariantList selected, std::function<QString(const QVariant&)> itemLabel,
                std::function<void(const QVariant&, bool)> onChanged, QWidget* parent = nullptr);
  QVariantList selection() const { return selection_; }
  // A tap on the row of item `index`.
  void toggle(int index);
  bool isChecked(int index) const;

 private:
  QVariantList items_;
  QVariantList selection_;
  std::function<void(const QVariant&, bool)> onChanged_;
  QList<CheckboxRow*> rows_;
};

}  // namespace tolvane::ui
