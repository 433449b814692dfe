#pragma once
// The select field in its three looks (drop-down, drop-down as a pill,
// read-only display or pill that calls a handler), the checkbox row and the
// switch. The select field reports a choice; it shows a new value only when
// the caller sets it. Colours are decided in ChoiceRules. UI thread only.
#include "ui/fields/ChoiceRules.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <QMenu>

namespace tolvane::ui {

struct SelectFieldOptions {
  QString label;
  bool readOnly = false;
  bool required = false;
  bool onDarkSurface = false;
  bool pillStyle = false;
  std::function<void()> onTap;  // read-only looks
};

SelectColors selectColorsOf(const QWidget* context);

// The untyped core: items by their labels, the value by index.
class SelectFieldBase : public QWidget {
  Q_OBJECT
 public:
  SelectFieldBase(SelectFieldOptions options, QStringList itemLabels, std::optional<int> index,
                  std::optional<QString> selectedLabel, std::function<void(int)> onChosen, QWidget* parent = nullptr);
  const SelectFieldOptions& options() const { return options_; }
  bool missing() const { return selectFieldMissing(options_.required, index_.has_value()); }
  SelectFieldLook look() const;
  // What the closed field, the display or the pill shows now, and in which
  // colour.
  QString shownText() const;
  // The label over the underlined drop-down as drawn at the field's width:
  // whole, or cut with an ellipsis where the field is narrower.
  QString shownLabel() const;
  QColor shownTextColor() const;
  QColor labelColor() const;
  std::optional<int> index() const { return index_; }
  // Opens the drop-down menu (none in the read-only looks).
  QMenu* openMenu();
  QMenu* menu() const { return menu_; }
  void choose(int index);  // reports; changes nothing shown
  QSize sizeHint() const override;

 protected:
  void setValue(std::optional<int> index, std::optional<QString> selectedLabel);
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override { update(); }
  void focusOutEvent(QFocusEvent*) override { update(); }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool hasFocusLook() const;
  QFont labelFont() const;
  std::optional<QString> valueLabel() const;
  SelectFieldOptions options_;
  QStringList labels_;
  std::optional<int> index_;
  std::optional<QString> selectedLabel_;
  std::function<void(int)> onChosen_;
  QPointer<QMenu> menu_;
  QWidget* value_ = nullptr;  // read-only display: the selectable value
};

// A choice of one T from a fixed list; value is none or one of the items.
template <class T>
class SelectField : public SelectFieldBase {
 public:
  struct Params {
    SelectFieldOptions options;
    QList<T> items;
    std::optional<T> value;
    std::function<QString(const T&)> itemLabel;
    std::function<QString(const T&)> selectedLabel;  // none: itemLabel
    std::function<void(std::optional<T>)> onChanged;
  };
  explicit SelectField(Params p, QWidget* parent = nullptr)
      : SelectFieldBase(p.options, labelsOf(p), indexOf(p, p.value), selectedOf(p, p.value),
                        [items = p.items, cb = p.onChanged](int i) {
                          if (cb && i >= 0 && i < items.size()) cb(items[i]);
                        }, parent),
        params_(std::move(p)) {}
  // The caller's rebuild with its new value.
  void setValue(std::optional<T> value) {
    params_.value = value;
    SelectFieldBase::setValue(indexOf(params_, value), selectedOf(params_, value));
  }

 private:
  static QStringList labelsOf(const Params& p) {
    QStringList out;
    for (const T& t : p.items) out.append(p.itemLabel(t));
    return out;
  }
  static std::optional<int> indexOf(const Params& p, const std::optional<T>& v) {
    if (!v) return std::nullopt;
    const qsizetype i = p.items.indexOf(*v);
    return i < 0 ? std::nullopt : std::optional<int>(int(i));
  }
  static std::optional<QString> selectedOf(const Params& p, const std::optional<T>& v) {
    if (!v || !p.selectedLabel) return std::nullopt;
    return p.selectedLabel(*v);
  }
  Params params_;
};

// A checkbox, with a label a row that toggles on a tap anywhere on it.
// Without onChanged the row and the box are inactive.
class CheckboxRow : public QWidget {
  Q_OBJECT
 public:
  CheckboxRow(bool value, std::function<void(bool)> onChanged, bool onDarkSurface = false,
              std::optional<QString> label = std::nullopt, QWidget* parent = nullptr);
  bool value() const { return value_; }
  void setValue(bool value);
  bool active() const { return bool(onChanged_); }
  QColor boxColor() const;
  QColor checkColor() const;
  void tap();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  bool value_;
  std::function<void(bool)> onChanged_;
  bool onDark_;
  std::optional<QString> label_;
};

class AppSwitch : public QWidget {
  Q_OBJECT
 public:
  AppSwitch(bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
  bool value() const { return value_; }
  void setValue(bool value);
  SwitchColors colors() const;
  void tap();
  QSize sizeHint() const override { return {52, 32}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  bool value_;
  std::function<void(bool)> onChanged_;
};

}  // namespace tolvane::ui
