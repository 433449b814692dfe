#pragma once
// What the underlined form fields share: the label with its required star,
// the underline (top corners rounded 4, a resting and a focused state) and
// the tappable decorated box of the pick fields (date, choice menu,
// therapist, select). UI thread only.
#include "ui/theme/Icons.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

class ThemedText;

// The label, and with `required` one space and a bold "*" in the error
// colour whose tooltip says "Pflichtfeld". Inside the paper form's text
// scope (looked up from `context`) at most 2 lines with an ellipsis.
class FieldLabel : public QWidget {
  Q_OBJECT
 public:
  FieldLabel(const QWidget* context, QString label, bool required, QWidget* parent = nullptr);
  QString text() const;
  QWidget* star() const { return star_; }  // null without `required`
  void setColor(const QColor& c);
  QColor color() const;

 private:
  ThemedText* text_;
  QWidget* star_ = nullptr;
};
FieldLabel* fieldLabel(const QWidget* context, const QString& label, bool required, QWidget* parent = nullptr);

// The resting and the focused underline; `none` inside BorderlessFieldsScope.
struct UnderlineLook {
  QColor enabled;
  int enabledWidth = 1;
  QColor focused;
  int focusedWidth = 2;
  bool none = false;
  bool operator==(const UnderlineLook&) const = default;
};
void paintUnderline(QPainter& p, const QRectF& box, const UnderlineLook& look, bool focused);

// The colours of an underlined pick field (date, choice menu, therapist):
// the label and underline in the error colour while missing, else the
// field colour at 85 % and the secondary / primary colours; on a dark
// surface on-primary at 60 % resting and full when focused.
struct PickFieldLook {
  QColor field;  // value text and icon base
  QColor label;
  QColor floatingLabel;
  UnderlineLook underline;
  bool operator==(const PickFieldLook&) const = default;
};
struct PickFieldColors {
  QColor primary, onPrimary, secondary, onPrimaryContainer, error;
};
PickFieldColors pickFieldColorsOf(const QWidget* context);
PickFieldLook pickFieldLook(const PickFieldColors& c, bool missing, bool onDarkSurface, bool borderless);

// A focusable, tappable box: the label above, the value (or a faded
// placeholder) with a trailing icon, and the underline. A click or
// Space/Enter runs onTap.
class PickFieldBox : public QWidget {
  Q_OBJECT
 public:
  PickFieldBox(QString label, IconGlyph trailing, QWidget* parent = nullptr);
  void setLook(const PickFieldLook& look);
  const PickFieldLook& look() const { return look_; }
  void setValueText(const QString& text, bool placeholder);
  QString valueText() const { return value_; }
  bool showsPlaceholder() const { return placeholder_; }
  void setTrailingIcon(int size, int maxBoxWidth = 0);
  void setValueFamily(std::optional<QString> family) { family_ = std::move(family); update(); }
  FieldLabel* label() const { return label_; }
  QRect valueRect() const;

  std::function<void()> onTap;
  std::function<void(Qt::FocusReason)> onFocusIn;
  std::function<void()> onFocusOut;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {60, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  FieldLabel* label_;
  IconGlyph trailing_;
  int iconSize_ = 20;
  int iconBoxMax_ = 0;
  PickFieldLook look_;
  QString value_;
  bool placeholder_ = false;
  std::optional<QString> family_;
};

}  // namespace tolvane::ui
